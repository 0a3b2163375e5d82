#include "tests/support/Screenshot.h"

#include "tests/support/TextFit.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace orvex::test {

QString screenshotDir(const QString& folder) {
    QString dir = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    if (!folder.isEmpty())
        dir += QLatin1Char('/') + folder;
    QDir().mkpath(dir);
    return dir;
}

QString screenshot(QWidget& widget, const QString& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = screenshotDir(folder) + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    expectTextFits(&widget, name);
    return path;
}

} // namespace orvex::test
