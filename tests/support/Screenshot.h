#pragma once

#include <QString>

class QWidget;

namespace orvex::test {

// Saves what the widget shows as screenshots/<folder>/<name>.png under the build tree (ORVEX_BUILD_DIR,
// else the temporary folder) for review, and fails the running test for every text of it that
// does not show whole (see TextFit.h), naming the control and the text. Answers the file's path.
QString screenshot(QWidget& widget, const QString& folder, const QString& name);

// The folder screenshots/<folder> under the build tree, made if missing.
QString screenshotDir(const QString& folder);

// Saves the first page of a printed report as screenshots/<folder>/<name>.png (pdftoppm at 72 dpi)
// for review, and fails the running test when no picture is made. Answers the picture's path.
QString reportPageShot(const QString& pdf, const QString& folder, const QString& name);

} // namespace orvex::test
