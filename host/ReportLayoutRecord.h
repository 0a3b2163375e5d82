#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

namespace orvex {

// A record of where the report writer put its text, kept beside the PDF as "<report>.layout" when
// the environment setting ORVEX_REPORT_LAYOUT is 1, so that a reader of the PDF's word boxes can
// tell whether each table cell's text stayed on one line inside its cell and everything stayed in
// the page's text area. Lengths are twips from the page's top left corner. Lines of the record:
//   page <width> <height>
//   text-area <left> <top> <right> <bottom>
//   cell <page> <left> <top> <right> <bottom> <text without markup>
class ReportLayoutRecord {
public:
    // Whether the environment asks for the record.
    static bool wanted();

    void setPage(long width, long height) { m_page = QRect(0, 0, static_cast<int>(width), static_cast<int>(height)); }
    void setTextArea(const QRect& area) { m_textArea = area; }
    void addCell(int page, const QRect& inner, const QString& plainText);
    // Writes "<pdfPath>.layout"; false when it cannot be written.
    bool write(const QString& pdfPath) const;

private:
    QRect m_page;
    QRect m_textArea;
    QStringList m_cells;
};

} // namespace orvex
