#pragma once

// What the tests read of a printed report: its text and its pages as pictures for review. The
// poppler tools are among the packages the project installs: without them a test fails rather
// than passing over the report.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

namespace orvex::test {

// The text of a PDF (pdftotext -raw); empty, with a failure, without the tool.
inline QString pdfText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext is not installed";
        return {};
    }
    QProcess text;
    text.start(tool, {"-raw", pdf, "-"});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The PDF's pages as PNG files <base>-<page>.png (pdftoppm at 60 dpi), for review.
inline void pdfPagesAsPng(const QString& pdf, const QString& base) {
    const QString tool = QStandardPaths::findExecutable("pdftoppm");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftoppm is not installed";
        return;
    }
    QProcess png;
    png.start(tool, {"-png", "-r", "60", pdf, base});
    png.waitForFinished(120000);
}

} // namespace orvex::test
