#pragma once

#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "host/SafeFile.h"

#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orvex {

class ReportFont;
class ReportLayoutRecord;
class ReportTextMeasure;

// The host's report writer: renders to a PDF file on A4 portrait pages through QPdfWriter, one
// device unit a twip. The printable area has margins of 1134 twips (2 cm) on every side; tables
// start at the current position and move it down; the drawing surface draws on the current page.
class Report : public IReport, public IReportCanvas {
public:
    // Raises the host error ReportFileError (the path and the system's reason) when the file
    // cannot be written. The PDF is written beside the file and takes its place only when
    // finish() succeeds (SafeFile): a report that fails or is never finished leaves the file as it
    // was.
    // `title` is the PDF's Title (its document information), set before anything is written.
    explicit Report(const QString& pdfPath, long contentFlags = 0, long reportMode = 0,
                    const QString& title = QString());
    // A report that only counts its pages (pageCount()): every table, text and graph is laid out
    // and measured as the PDF's would be, so its pages break where the PDF's do, but nothing is
    // drawn and no file is written. Pages are reserved their numbers' band (numberPages(0)).
    struct CountPagesOnly {};
    explicit Report(CountPagesOnly, long contentFlags = 0, long reportMode = 0);
    // A report that was not finished is dropped.
    ~Report() override;

    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Ends the document and puts the file in place; false when it could not be written, with the
    // reason in failure(). Nothing can be added afterwards.
    bool finish();
    const QString& failure() const { return m_file.reason(); }
    int pageCount() const { return m_pages; }
    bool countsPagesOnly() const { return m_countOnly; }

    // Numbers every page "page n of N" at the foot of its text area, in a band the content
    // leaves free (PageBottom is above it); with a `label` (the document and its run) the line
    // reads "<label> – page n of N", so that a loose page can be traced to its report. N is
    // `total`; 0 keeps the band free without numbers, for a first writing of the same report
    // that counts its pages (pageCount()).
    void numberPages(int total, const QString& label = QString());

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
    // Places a heading that waits for the rows it heads first: the position is below it.
    long CurrentY() const override;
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
    bool Draws() const override { return !m_countOnly; }

    static QColor colorOf(long rgb);
    // The pen Line draws with in a line style (see SetLineStyle) and colour.
    static QPen linePen(long style, long rgb);

private:
    // A4 portrait at 1440 device units an inch, no margins of the writer's own.
    void setUpPage();
    // Raises the host error once the report is finished.
    void requireOpen() const;
    // Starts the page a dropped spacing row left due; whether anything is to be drawn (a report
    // that counts its pages draws nothing). Every drawing goes through it.
    bool startDrawing();
    // Ends the current page (its number drawn) and starts the next.
    void nextPage();
    void markContent() { m_pageHasContent = true; }
    // Draws the current page's number, when pages are numbered; before the page is left.
    void drawPageNumber();
    // The page the next drawing goes on.
    int pageOfNextDrawing() const { return m_pages + (m_pageDue ? 1 : 0); }

    // The table that the next AddTable call with the same format and no header continues. Only a
    // table opened with a header has a heading: its header rows, the rows that head its blocks
    // (the analyzer) and the caption row of its current block (a row with one text, the first
    // call's or the first after a blank row: the result's channel name), which are drawn again at
    // the top of each page the table goes on (the caption marked "(continued)"). Rows of one text just above
    // a block's caption head it and the blocks after it, until another block brings its own; a table opened
    // again with the same format keeps them.
    struct OpenTable {
        bool open = false;
        QString format;
        std::vector<QStringList> header;
        std::vector<QStringList> context;
        std::vector<QStringList> caption; // none or one row
        bool captionDue = false;          // the next call with text starts a block
        int lastPage = 0;                 // the page its last row went on; 0 before any
    };
    OpenTable m_table;
    // The rows the call's table repeats at the top of a page it goes on to (none for a table
    // without a header); takes the call into the open table, or opens or closes one.
    std::vector<QStringList> tableHeading(const QString& format, const std::vector<QStringList>& headerRows,
                                          const std::vector<QStringList>& bodyRows);
    // A call of headings alone waits for the next call, which is placed with it (AddTable).
    struct HeldHeading {
        QString format;
        std::vector<QStringList> headerRows;
        std::vector<QStringList> bodyRows;
        bool withHeading = false;
    };
    std::optional<HeldHeading> m_heldHeading;
    // Places the waiting heading where it stands, before anything else is drawn or positioned.
    void placeHeldHeading();
    struct PreparedTable;
    void prepareTable(PreparedTable& table, const QString& format, std::vector<QStringList> heading,
                      const std::vector<QStringList>& headerRows, const std::vector<QStringList>& bodyRows,
                      bool withHeading);
    void layOutRow(PreparedTable& table, size_t row);
    // Places the call's rows; `afterHeading`: a heading was just placed for them, so the call does
    // not move to a new page as a whole.
    void addTableNow(const QString& format, const std::vector<QStringList>& headerRows,
                     const std::vector<QStringList>& bodyRows, bool withHeading, bool afterHeading);
    // Whether a row heads what follows it, and is kept with the first row after it: a row of one
    // text in a table with a heading, or one whose text ends in a colon or is all bold or italic.
    static bool isHeadingRow(const QStringList& row, bool inTableWithHeading);
    // The table font's sizes and styles, with the widths of the texts measured so far.
    ReportTextMeasure& textMeasure();
    std::unique_ptr<ReportTextMeasure> m_measure;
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
    QString m_pageLabel;
    const bool m_countOnly = false;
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
