#pragma once

#include "host/ITestSetup.h"
#include "host/Report.h"

#include <QDir>
#include <QString>
#include <memory>

namespace orvex::test {

// The folder review/<folder> under the build tree (ORVEX_BUILD_DIR, else the temporary folder),
// made if missing: where printed reports are kept for review.
inline QString reviewDir(const QString& folder) {
    const QString dir =
        qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/review/") + folder;
    QDir().mkpath(dir);
    return dir;
}

// Prints what `printable` prints (a result or a test element) into a new report at `pdf` with the
// content flags, as the host prints a document; whether the report writer finished the file.
template <class Printable>
bool printReport(Printable& printable, const std::shared_ptr<orvex::ITestSetup>& setup, const QString& pdf,
                 long contentFlags) {
    auto report = std::make_shared<orvex::Report>(pdf, contentFlags, 0);
    printable.PrintReport(report, setup);
    return report->finish();
}

} // namespace orvex::test
