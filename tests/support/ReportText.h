#pragma once

// What the tests read of a printed report: its text and its pages as pictures for review. The
// poppler tools are among the packages the project installs: without them a test fails rather
// than passing over the report.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace orvex::test {

// What pdftotext writes of a PDF with `option` (-raw, -bbox); empty, with a failure, without the
// tool.
inline QString pdftotextOutput(const QString& pdf, const char* option) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext is not installed";
        return {};
    }
    QProcess text;
    text.start(tool, {QString::fromLatin1(option), pdf, "-"});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The text of a PDF (pdftotext -raw); empty, with a failure, without the tool.
inline QString pdfText(const QString& pdf) {
    return pdftotextOutput(pdf, "-raw");
}

// The text of each page of a PDF (pdftotext -raw, which ends every page with a form feed), the
// first page first.
inline QStringList pdfPageTexts(const QString& pdf) {
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The words of a PDF where poppler places them (pdftotext -bbox): one line for each word,
// "page <n>: <xMin> <yMin> <xMax> <yMax> <word>", in points to two decimals, the first page's
// first; empty, with a failure, without the tool. Two reports read alike, word for word and
// place for place, when their lists are equal.
inline QStringList pdfWordBoxes(const QString& pdf) {
    const QString html = pdftotextOutput(pdf, "-bbox");
    static const QRegularExpression item(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QStringList words;
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        QString line = QStringLiteral("page %1:").arg(page);
        for (int i = 1; i <= 4; ++i)
            line += QStringLiteral(" %1").arg(m.captured(i).toDouble(), 0, 'f', 2);
        words << line + QLatin1Char(' ') + m.captured(5);
    }
    return words;
}

// Where a printed result table reads wrongly: one line for each result row (a line that starts
// with one of the `measurements`' captions and ends with the name of the `standard`) that stands on
// its page without the table's column heading ("Result:") above it, or without its channel's
// caption row (a line that is one of the `channels`' captions, or one marked "(continued)")
// between that heading and it.
inline QStringList rowsWithoutTheirHeading(const QString& pdf, const QStringList& measurements,
                                           const QStringList& channels, const QString& standard) {
    QStringList problems;
    const QStringList pages = pdfPageTexts(pdf);
    for (int p = 0; p < pages.size(); ++p) {
        bool heading = false;
        QString channel;
        for (QString line : pages.at(p).split(QLatin1Char('\n'))) {
            line = line.simplified();
            if (line.startsWith(QLatin1String("Result:"))) {
                heading = true;
                channel.clear();
            } else if (channels.contains(line) || (line.endsWith(QLatin1String(" (continued)")) &&
                                                   channels.contains(line.chopped(12)))) {
                // Repeated at the top of a page the table goes on to, marked so.
                channel = line;
            } else if (line.endsWith(standard) &&
                       std::any_of(measurements.begin(), measurements.end(),
                                   [&](const QString& m) { return line.startsWith(m + QLatin1Char(' ')); })) {
                if (!heading || channel.isEmpty())
                    problems << QStringLiteral("page %1: \"%2\" without %3")
                                    .arg(p + 1)
                                    .arg(line, heading ? QStringLiteral("its channel's caption")
                                                       : QStringLiteral("the column heading"));
            }
        }
    }
    return problems;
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
