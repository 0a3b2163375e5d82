#pragma once

// Small helpers shared by the end-to-end tests.
#include "host/IPlugIn.h"
#include "host/ProgressLog.h"
#include "host/app/PlugInLoader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <memory>

namespace orvex::test {

// The plug-in, loaded into this process through its class factory as the program loads it, and
// initialised once.
inline std::shared_ptr<IPlugIn> loadedPlugIn() {
    static app::PlugInLoader loader;
    static std::shared_ptr<IPlugIn> p = [] {
        auto created = loader.create();
        if (created) created->Initialize(std::make_shared<ProgressLog>());
        return created;
    }();
    return p;
}

// The text of a PDF as pdftotext gives it in reading order; empty without the tool.
inline QString pdfText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace orvex::test
