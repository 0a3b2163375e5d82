#pragma once

#include "link/client/ECommsStatus.h"

#include <QString>
#include <cstdint>

// Communication status of the link server and the instrument library: one type, the one the
// port objects report, so a status passes from the link to the caller unchanged.
using ECommsStatus = OrvexQueloLink::ECommsStatus;
using enum OrvexQueloLink::ECommsStatus;

// The message text of each communication status, in translatable form ("number::English").
class CVTIError {
public:
    // Stores the number and sets the description from the status table.
    void setErrorNumber(int32_t value);
    // Library: sets the description directly.
    void setErrorDescription(const QString& text) { m_description = text; }

    // For the library's own messages (the class publishes no reads).
    int32_t errorNumber() const { return m_number; }
    const QString& errorDescription() const { return m_description; }

    // The text of a status; empty for 1, 7, 11 and unknown values.
    static QString textOf(int32_t status);

private:
    int32_t m_number = 0;
    QString m_description;
};
