/*
 * Turns widgets and printed reports into PNG files under the build tree, failing the running test
 * when a picture cannot be made. Both shot functions get their folder from screenshotDir(), which
 * creates it first.
 */
#include "tests/support/Screenshot.h"

#include "tests/support/TextFit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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
    // Lets pending layout and show events take effect before the widget is drawn.
    QApplication::processEvents();
    const QString path = screenshotDir(folder) + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    expectTextFits(&widget, name);
    return path;
}

QString reportPageShot(const QString& pdf, const QString& folder, const QString& name) {
    const QString base = screenshotDir(folder) + QLatin1Char('/') + name;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftoppm is not installed";
        return {};
    }
    QProcess png;
    // With -singlefile pdftoppm appends just .png to the base name, without a page number, which
    // is the name the check below looks for.
    png.start(tool, {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, base});
    png.waitForFinished(30000);
    EXPECT_TRUE(QFile::exists(base + QStringLiteral(".png"))) << base.toStdString();
    return base + QStringLiteral(".png");
}

} // namespace orvex::test
