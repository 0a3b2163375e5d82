#pragma once

#include <QString>

namespace orvex {

// What a program's `--version` says: the system's version and the commit its build was made
// from, so that a lab can tell which build wrote a document or a report, or ran beside it.
class BuildInfo {
public:
    // "1.0.1"
    static QString version();
    // The full hash of the commit; empty for a build from sources that are no git checkout.
    static QString commit();
    // Whether the sources held changes that were not committed when it was built.
    static bool changed();
    // "orvex 1.0.1 (commit 0123456789ab...)", with ", with uncommitted changes" or "(commit unknown:
    // not built from a git checkout)"; the program named first.
    static QString versionLine(const QString& program = QStringLiteral("orvex"));
};

} // namespace orvex
