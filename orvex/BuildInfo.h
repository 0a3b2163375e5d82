#pragma once

#include <QString>

namespace orvex::app {

// What `orvex --version` says: the program's version and the commit its build was made from, so
// that a lab can tell which build wrote a document or a report.
class BuildInfo {
public:
    // "1.0.1"
    static QString version();
    // The full hash of the commit; empty for a build from sources that are no git checkout.
    static QString commit();
    // Whether the sources held changes that were not committed when it was built.
    static bool changed();
    // "orvex 1.0.1 (commit 0123456789ab...)", with ", with uncommitted changes" or "(commit unknown:
    // not built from a git checkout)".
    static QString versionLine();
};

} // namespace orvex::app
