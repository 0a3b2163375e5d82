/*
 * Gathers one line of text per table cell in memory and writes them, after the page and text area,
 * to a file beside the PDF.
 */
#include "host/ReportLayoutRecord.h"

#include <QSaveFile>

namespace orvex {

bool ReportLayoutRecord::wanted() { return qEnvironmentVariable("ORVEX_REPORT_LAYOUT") == QLatin1String("1"); }

void ReportLayoutRecord::addCell(int page, const QRect& inner, const QString& plainText) {
    QString text = plainText;
    // A cell must stay one line of the record, so its line breaks are spelt out.
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // The text is filled in last, so that a "%1" inside it is not taken for a place to fill. Right
    // and bottom are summed because QRect::right() and bottom() lie one less.
    m_cells << QStringLiteral("cell %1 %2 %3 %4 %5 %6")
                   .arg(page)
                   .arg(inner.left())
                   .arg(inner.top())
                   .arg(inner.left() + inner.width())
                   .arg(inner.top() + inner.height())
                   .arg(text);
}

bool ReportLayoutRecord::write(const QString& pdfPath) const {
    QSaveFile file(pdfPath + QStringLiteral(".layout"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QStringList lines;
    lines << QStringLiteral("page %1 %2").arg(m_page.width()).arg(m_page.height());
    lines << QStringLiteral("text-area %1 %2 %3 %4")
                 .arg(m_textArea.left())
                 .arg(m_textArea.top())
                 .arg(m_textArea.left() + m_textArea.width())
                 .arg(m_textArea.top() + m_textArea.height());
    lines << m_cells;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // QSaveFile puts the file in place only here, and reports an earlier failed write as well.
    return file.commit();
}

} // namespace orvex
