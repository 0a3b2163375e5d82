#pragma once

// What the access object's source files and its helpers share: the name its procedures trace
// under, the line settings and the end of a command line, and the reading of the run's port
// list and of a channel's key.

#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"

#include <QString>
#include <QStringList>
#include <cstdint>

#define VTI_WHERE(proc) "OrvexQuelo4vti.CQuelo4VTI." proc

namespace vti::access {

inline const QString kSettings = QStringLiteral("19200,n,8,1");
inline const QString kCrLf = QStringLiteral("\r\n");

// Decimal port numbers of a port list ("3,5,"); the empty entry after the last "," is no entry.
inline QStringList portEntries(const QString& list) {
    QStringList entries = list.split(u',');
    if (!entries.isEmpty()) entries.removeLast();
    return entries;
}

inline int32_t portNumberAt(const QString& list, int32_t position) {
    const QStringList entries = portEntries(list);
    if (position < 0 || position >= entries.size()) return 0;
    return static_cast<int32_t>(orvex::rt::leadingNumber(entries.at(position)));
}

inline int32_t keyOf(const CChannelRun& c) {
    return static_cast<int32_t>(orvex::rt::leadingNumber(c.Key()));
}

} // namespace vti::access
