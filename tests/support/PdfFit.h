#pragma once

#include <QString>
#include <QStringList>

namespace orvex::test {

// The environment setting that makes the report writer keep a record of its page layout beside
// each PDF (see host/ReportLayoutRecord.h); a test sets it before the report is printed, in its own
// process or in the environment of the program that prints.
inline constexpr const char* kReportLayoutSetting = "ORVEX_REPORT_LAYOUT";

// Reads a printed report as poppler shows it (pdftotext -bbox-layout word boxes, pdftoppm page
// pictures) against the layout record the writer kept beside it, and answers one line for each
// fault a reader would see:
//  - a table cell whose text breaks a word onto a second line (a wrap at its blanks, or before a
//    unit in brackets, inside the cell, whose row grows for it, is how a long caption fits),
//    runs past the cell's right edge, or does not show whole (clipped letters);
//  - a text under 6 pt (read from the height of poppler's word boxes);
//  - a page without text (a blank sheet);
//  - a word outside the page's text area;
//  - ink (a rule, a graph, a stray line) outside the page's text area;
//  - a page that ends with a heading (a table's column captions, a title ending in a colon, an
//    analyzer's row, a channel's caption) with nothing it heads under it.
// Answers one line saying so when the tools or the record are missing.
QStringList pdfFitProblems(const QString& pdf);

// Adds one test failure for each problem of the report, prefixed with what, and keeps its pages as
// pictures (screenshots/reports/<what>-<page>.png) for review.
void expectPdfFits(const QString& pdf, const QString& what);

} // namespace orvex::test
