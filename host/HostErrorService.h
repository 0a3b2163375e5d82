#pragma once

#include "host/HostError.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <source_location>

namespace orvex {

// The host's error service, one application-wide object. RaiseError reports a host error and
// raises it back into the caller as a HostError, which the caller's own guard traps.
// ReportError reports an error the caller has trapped itself.
class HostErrorService {
public:
    // Every reported error passes through the reporter; the host program shows them, tests
    // look at them. Without a reporter the service only keeps the last one.
    using Reporter = std::function<void(const HostError&)>;

    [[noreturn]] static void RaiseError(const QString& moduleKey, uint32_t code, const QString& source,
                                        long flags, const QStringList& parameters = {},
                                        std::source_location where = std::source_location::current());

    // Reports the error held by `error` (any exception; a HostError keeps its code), with the
    // given source.
    static void ReportError(std::exception_ptr error, const QString& source);

    static void setReporter(Reporter reporter);
    // What the user is shown: errors handed to ReportError (a raised error is the raiser's
    // caller's to trap, and many are trapped at once). The host program shows them in a message
    // box, or writes them to the error output when it runs without a desktop.
    static void setDisplay(Reporter display);
    // The last error that was raised or reported, with the number of errors so far.
    static const HostError* lastError();
    static int errorCount();
    static void clear();
};

} // namespace orvex
