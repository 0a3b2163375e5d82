/*
 * Puts the version and commit macros, fixed at compile time, into the one line a program prints
 * about its build.
 */
#include "common/program/BuildInfo.h"

#include "common/BuildCommit.h"

namespace orvex {

QString BuildInfo::version() {
    return QStringLiteral(ORVEX_VERSION);
}

QString BuildInfo::commit() {
    return QStringLiteral(ORVEX_BUILD_COMMIT);
}

bool BuildInfo::changed() {
    return ORVEX_BUILD_CHANGED != 0;
}

QString BuildInfo::versionLine(const QString& program) {
    const QString line = program + u' ' + version();
    // Without a commit the line ends here, and changed() is not consulted.
    if (commit().isEmpty()) return line + QStringLiteral(" (commit unknown: not built from a git checkout)");
    return line + QStringLiteral(" (commit ") + commit() +
           (changed() ? QStringLiteral(", with uncommitted changes)") : QStringLiteral(")"));
}

} // namespace orvex
