/*
 * Turns a communication status into its message text and keeps the status together with that text.
 * setErrorNumber looks the text up through textOf, which needs no object and changes nothing.
 */
#include "vti/CVTIError.h"

#include "common/Guard.h"

QString CVTIError::textOf(int32_t status) {
    switch (status) {
    case ecsUnknownMsg:
        return QStringLiteral("29000::The MTI did not recognize the message.");
    case ecsClientAborted:
        return QStringLiteral("29001::The client aborted the communications.");
    case ecsTimedOut:
        return QStringLiteral("29002::MTI fails to respond to a request within a specified time.");
    case ecsIllegalPort:
        return QStringLiteral("29003::The specified port doesn't exist on the system.");
    case ecsMTINotFound:
        return QStringLiteral("29004::No MTI was found connected. Check that your device is connected and "
                              "that it has been powered on.");
    case ecsErrorReadingPort:
        return QStringLiteral("29005::Unable to read from port.");
    case ecsPortBusy:
        return QStringLiteral("29006::Port is currently being used.");
    case ecsOperationAborted:
        return QStringLiteral("29007::Initial communications were aborted due to physical breakdown.");
    case ecsUnexpectedReply:
        return QStringLiteral("29008::The format of the reply was unrecognised.");
    case ecsErrorUnknown:
        return QStringLiteral("29009::An unrecognised communications error occured.");
    default:
        return QString();
    }
}

void CVTIError::setErrorNumber(int32_t value) {
    orvex::guarded("OrvexQuelo4vti.CVTIError.ErrorNumber", [&] {
        // For ecsTimedOut the text begins with 29002, while the number kept is the status as
        // passed in.
        m_number = value;
        // Replaces whatever description was there, with an empty one for a status that has no
        // text, so a caller's own description must be set after the number.
        m_description = textOf(value);
    });
}
