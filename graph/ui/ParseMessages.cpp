/*
 * Maps the status of a parsed time spans text to a fixed message through a single switch, with no
 * state.
 */
#include "graph/ui/ParseMessages.h"

QString parseStatusMessage(int status) {
    switch (status) {
    // The resource numbers do not follow the order of the cases, so match number and text by
    // status when changing one.
    case epsInvalidChar:
        return QStringLiteral(
            "20319::The time spans string contains invalid characters. Please correct and try again.");
    case epsInvalidTime:
        return QStringLiteral(
            "20320::The time spans string contains an invalid time. Please correct and try again.");
    case epsSyntaxError:
        return QStringLiteral(
            "20318::The time spans string contains a syntax error. Please correct and try again.");
    case epsNoString:
        return QStringLiteral("20322::The time spans string is empty. Please correct and try again.");
    case epsIllegalRange:
        return QStringLiteral(
            "20321::The time spans string contains an illegal interval. Please correct and try again.");
    // The returned string is null as well as empty, so isEmpty is enough to tell that there is
    // nothing to report.
    default:
        return QString();
    }
}
