#pragma once

#include "platform/automation/RuntimeError.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <source_location>

namespace orvex {

// The error the host's error service raises: a host error code (an HRESULT-style 32-bit
// value such as 0x8004A4EE), the module key of the raiser ("Quelo4"), the source (the raising
// class's type name), the flags the raiser passed and up to five message parameters. It is a
// RuntimeError, so every guard of this system traps and traces it like any other error; its
// number() is the code as an unsigned 32-bit value.
class HostError : public RuntimeError {
public:
    HostError(uint32_t code, const QString& moduleKey, const QString& source, long flags,
              const QStringList& parameters = {},
              std::source_location where = std::source_location::current());

    uint32_t code() const { return static_cast<uint32_t>(number()); }
    const QString& moduleKey() const { return m_moduleKey; }
    const QString& source() const { return m_source; }
    long flags() const { return m_flags; }
    const QStringList& parameters() const { return m_parameters; }

    // "Host error 0x8004A4EE" (upper-case hex, as the codes are written everywhere).
    static QString codeText(uint32_t code);

private:
    QString m_moduleKey;
    QString m_source;
    long m_flags;
    QStringList m_parameters;
};

} // namespace orvex
