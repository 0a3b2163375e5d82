#pragma once

#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/SafeFile.h"

#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <memory>

namespace orvex {

class ReportFont;
class ReportLayoutRecord;

// The host's report writer: renders to a PDF file on A4 portrait pages through QPdfWriter, one
// device unit a twip. The printable area has margins of 1134 twips (2 cm) on every side; tables
// start at the current position and move it down; the drawing surface draws on the current page.
class Report : public IReport, public IReportCanvas {
public:
    // Raises the host error ReportFileError (the path and the system's reason) when the file
    // cannot be written. The PDF is written beside the file and takes its place only when
    // finish() succeeds (SafeFile): a report that fails or is never finished leaves the file as it
    // was.
    explicit Report(const QString& pdfPath, long contentFlags = 0, long reportMode = 0);
    // A report that was not finished is dropped.
    ~Report() override;

    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Ends the document and puts the file in place; false when it could not be written, with the
    // reason in failure(). Nothing can be added afterwards.
    bool finish();
    const QString& failure() const { return m_file.reason(); }
    int pageCount() const { return m_pages; }

    // Numbers every page "page n of N" at the foot of its text area, in a band the content
    // leaves free (PageBottom is above it). N is `total`; 0 keeps the band free without numbers,
    // for a first writing of the same report that counts its pages (pageCount()).
    void numberPages(int total);

    void setContentFlags(long flags) { m_contentFlags = flags; }
    void setReportMode(long mode) { m_reportMode = mode; }

    static constexpr long kPageWidth = 11906;  // A4, twips
    static constexpr long kPageHeight = 16838;
    static constexpr long kMargin = 1134;
    static constexpr long kTableIndent = 560;
    // The foot of the text area that holds the page number when pages are numbered.
    static constexpr long kPageNumberBand = 300;

    // IReport
    QString Translate(const QString& moduleKey, const QString& text, const QStringList& parameters = {}) override;
    void AddTable(const QString& format, const QString& header, const QString& body, long a = 0, long b = 0,
                  long c = 0) override;
    long PageWidth(int area) const override;
    long PageLeft(int area) const override;
    long PageRight(int area) const override;
    long PageTop(int area) const override;
    long PageBottom(int area) const override;
    long CurrentX() const override { return 0; }
    long CurrentY() const override { return m_y; }
    void SetCurrentY(long y) override;
    void NewPage() override;
    long ContentFlags() const override { return m_contentFlags; }
    long ReportMode() const override { return m_reportMode; }
    void DrawFrame(long x1, long y1, long x2, long y2) override;
    long TableStyle() const override { return m_tableStyle; }
    void SetTableStyle(long style) override { m_tableStyle = style; }
    int16_t TableMode() const override { return m_tableMode; }
    void SetTableMode(int16_t mode) override { m_tableMode = mode; }
    long TableLevel() const override { return m_tableLevel; }
    void SetTableLevel(long level) override { m_tableLevel = level; }
    int16_t TableFlags() const override { return m_tableFlags; }
    void SetTableFlags(int16_t flags) override { m_tableFlags = flags; }
    std::shared_ptr<IReportFont> Font() const override;
    int TextAlign() const override { return m_textAlign; }
    void SetTextAlign(int alignment) override { m_textAlign = alignment; }
    long TextHeight(const QString& text) const override;
    long TextWidth(const QString& text) const override;

    // IReportCanvas
    void SetFillColor(long rgb) override { m_fillColor = rgb; }
    void SetFillStyle(int style) override { m_fillStyle = style; }
    void SetLineStyle(long style) override { m_lineStyle = style; }
    void SetLineColor(long rgb) override { m_lineColor = rgb; }
    long TextAngle() const override { return m_textAngle; }
    void SetTextAngle(long tenths) override { m_textAngle = tenths; }
    void Line(long x1, long y1, long x2, long y2) override;
    void Rectangle(long x1, long y1, long x2, long y2, long rx = 0, long ry = 0) override;
    void TextBox(const QString& text, long x, long y, long width, long height, bool clip, bool frame,
                 bool centreVertically) override;

    static QColor colorOf(long rgb);
    // The pen Line draws with in a line style (see SetLineStyle) and colour.
    static QPen linePen(long style, long rgb);

private:
    // Raises the host error once the report is finished.
    void requireOpen() const;
    // The painter for drawing on the current page; starts the page a dropped spacing row left due.
    QPainter& painter();
    void markContent() { m_pageHasContent = true; }
    // Draws the current page's number, when pages are numbered; before the page is left.
    void drawPageNumber();

    SafeFile m_file;
    QPdfWriter m_writer;
    QPainter m_painter;
    bool m_finished = false;
    int m_pages = 1;
    long m_y = kMargin;
    bool m_pageHasContent = false;
    // A spacing row at a page's end moved the position to the next page's top without starting
    // it: the page starts with the next drawing, so a report never ends in a blank page.
    bool m_pageDue = false;
    bool m_numbered = false;
    int m_pageTotal = 0;
    long m_contentFlags;
    long m_reportMode;
    long m_tableStyle = 0;
    int16_t m_tableMode = 0;
    long m_tableLevel = 0;
    int16_t m_tableFlags = 0;
    std::shared_ptr<ReportFont> m_font;
    // Where the text went, for readers of the PDF; only when the environment asks for it.
    std::unique_ptr<ReportLayoutRecord> m_layout;
    QString m_pdfPath;
    int m_textAlign = 0;
    long m_fillColor = 0xFFFFFF;
    int m_fillStyle = 0;
    long m_lineStyle = 0;
    long m_lineColor = 0;
    long m_textAngle = 0;
};

} // namespace orvex
