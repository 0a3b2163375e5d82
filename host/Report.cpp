#include "host/Report.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/ReportCellLayout.h"
#include "host/ReportFont.h"
#include "host/ReportLayoutRecord.h"
#include "host/ReportRichText.h"
#include "host/ReportTableFormat.h"
#include "host/ReportTextMeasure.h"
#include "platform/grid/DesignFont.h"

#include <QFontMetrics>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace orvex {

namespace {
const QString kHostModule = QStringLiteral("Orvex");
const QString kReportSource = QStringLiteral("Report");

// Tables are set in the writer's own table font; the font the printouts set (Font()) is for text
// boxes and measurements only.
constexpr float kTableFontPoints = 8.0f;
// No printed text is smaller: below it a reader needs a lens.
constexpr float kMinTableFontPoints = 6.0f;
constexpr float kMinOneLineFontPoints = 7.0f;
constexpr long kCellPadX = 30;
constexpr long kCellPadY = 30;
constexpr long kThinLine = 10;

// Where a word too wide for its cell may break besides its blanks: before a unit in brackets
// ("reached[hh:mm]") or parentheses.
bool breaksBefore(QChar c) {
    return c == QLatin1Char('[') || c == QLatin1Char('(');
}

// The parts of a text that stay on one line when it wraps at its blanks, and with breaks also
// before the break points of its words.
QStringList wordsOf(const QString& text, bool breaks) {
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!breaks) {
            words << word;
            continue;
        }
        qsizetype start = 0;
        for (qsizetype i = 1; i < word.size(); ++i)
            if (breaksBefore(word.at(i))) {
                words << word.mid(start, i - start);
                start = i;
            }
        words << word.mid(start);
    }
    return words;
}

QFont tableFont() {
    QFont f(designfont::family(QStringLiteral("Arial")));
    f.setPointSizeF(kTableFontPoints);
    ReportFont::keepLettersApart(f);
    return f;
}
} // namespace

Report::Report(const QString& pdfPath, long contentFlags, long reportMode, const QString& title)
    : m_file(pdfPath), m_writer(&m_file), m_contentFlags(contentFlags), m_reportMode(reportMode),
      m_font(std::make_shared<ReportFont>()), m_pdfPath(pdfPath) {
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_finished = true;
        HostErrorService::RaiseError(kHostModule, hosterr::ReportFileError, kReportSource, 0,
                                     {pdfPath, m_file.reason()});
    }
    if (ReportLayoutRecord::wanted()) {
        m_layout = std::make_unique<ReportLayoutRecord>();
        m_layout->setPage(kPageWidth, kPageHeight);
        m_layout->setTextArea(QRect(QPoint(kMargin, kMargin), QPoint(kPageWidth - kMargin - 1, kPageHeight - kMargin - 1)));
    }
    setUpPage();
    if (!title.isEmpty()) m_writer.setTitle(title);
    if (!m_painter.begin(&m_writer)) {
        m_finished = true;
        m_file.cancel();
        HostErrorService::RaiseError(kHostModule, hosterr::ReportFileError, kReportSource, 0,
                                     {pdfPath, QStringLiteral("The PDF cannot be started")});
    }
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

// The writer is the measure of every text, as in the PDF, but no painter draws on it: it writes
// nothing, and the file it would write to is never opened.
Report::Report(CountPagesOnly, long contentFlags, long reportMode)
    : m_file(QString()), m_writer(&m_file), m_countOnly(true), m_contentFlags(contentFlags),
      m_reportMode(reportMode), m_font(std::make_shared<ReportFont>()) {
    setUpPage();
    numberPages(0);
}

void Report::setUpPage() {
    m_writer.setPageSize(QPageSize(QPageSize::A4));
    m_writer.setPageOrientation(QPageLayout::Portrait);
    m_writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    m_writer.setResolution(1440);
    m_writer.setCreator(QStringLiteral("Orvex"));
}

Report::~Report() {
    if (m_finished) return;
    m_finished = true;
    if (m_countOnly) return;
    m_painter.end();
    m_file.cancel();
}

void Report::numberPages(int total, const QString& label) {
    m_numbered = true;
    m_pageTotal = total;
    m_pageLabel = label;
}

void Report::drawPageNumber() {
    if (!m_numbered || m_pageTotal < 1 || m_countOnly) return;
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setClipping(false);
    m_painter.setPen(QPen(Qt::black));
    const QFont font = tableFont();
    m_painter.setFont(font);
    const QRect band(kMargin, PageBottom(-1), kPageWidth - 2 * kMargin,
                     kPageHeight - kMargin - PageBottom(-1));
    QString text = QStringLiteral("page %1 of %2").arg(m_pages).arg(m_pageTotal);
    if (!m_pageLabel.isEmpty()) {
        // A long document name gives way in its middle: the page number and the run stay whole.
        const QFontMetrics fm(font, &m_writer);
        const QString after = QStringLiteral(" \u2013 ") /* an en dash */ + text;
        const int room = std::max(0, band.width() - fm.horizontalAdvance(after));
        text = fm.elidedText(m_pageLabel, Qt::ElideMiddle, room) + after;
    }
    m_painter.drawText(band, Qt::AlignRight | Qt::AlignBottom, text);
    if (m_layout) m_layout->addCell(m_pages, band, text);
    m_painter.restore();
}

bool Report::finish() {
    if (m_finished)
        return false;
    placeHeldHeading();
    drawPageNumber();
    m_finished = true;
    if (m_countOnly) return true;
    if (!m_painter.end()) {
        m_file.cancel();
        return false;
    }
    if (!m_file.commit()) return false;
    if (m_layout) m_layout->write(m_pdfPath);
    return true;
}

void Report::requireOpen() const {
    if (m_finished)
        HostErrorService::RaiseError(kHostModule, hosterr::ReportFileError, kReportSource, 0,
                                     {QStringLiteral("The report is already finished")});
}

bool Report::startDrawing() {
    requireOpen();
    if (m_pageDue) {
        m_pageDue = false;
        nextPage();
    }
    return !m_countOnly;
}

void Report::nextPage() {
    drawPageNumber();
    if (!m_countOnly) m_writer.newPage();
    ++m_pages;
}

QColor Report::colorOf(long rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

QString Report::Translate(const QString& moduleKey, const QString& text, const QStringList& parameters) {
    return HostTranslator::Translate(moduleKey, text, parameters);
}

long Report::PageWidth(int area) const {
    const long full = kPageWidth - 2 * kMargin;
    return area == 7 ? full - 2 * kTableIndent : full;
}

long Report::PageLeft(int area) const { return area == 7 ? kMargin + kTableIndent : kMargin; }

long Report::PageRight(int area) const { return area == 7 ? kPageWidth - kMargin - kTableIndent : kPageWidth - kMargin; }

long Report::PageTop(int) const { return kMargin; }

long Report::PageBottom(int) const {
    return kPageHeight - kMargin - (m_numbered ? kPageNumberBand : 0);
}

long Report::CurrentY() const {
    // The heading waits only for table rows: whoever asks where the next drawing goes gets the
    // position below it.
    if (m_heldHeading && !m_finished) const_cast<Report*>(this)->placeHeldHeading();
    return m_y;
}

void Report::SetCurrentY(long y) {
    placeHeldHeading();
    m_y = y;
}

void Report::NewPage() {
    requireOpen();
    placeHeldHeading();
    // A page that is due is a fresh page already.
    if (!m_pageDue) nextPage();
    m_y = PageTop(-1);
    m_pageHasContent = false;
}

QPen Report::linePen(long style, long rgb) {
    QPen pen(colorOf(rgb));
    pen.setWidth(kThinLine);
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

void Report::DrawFrame(long x1, long y1, long x2, long y2) {
    placeHeldHeading();
    if (!startDrawing()) {
        markContent();
        return;
    }
    QPainter& p = m_painter;
    p.save();
    QPen pen(Qt::black);
    pen.setWidth(kThinLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (x1 == x2 || y1 == y2)
        p.drawLine(QPoint(x1, y1), QPoint(x2, y2));
    else
        p.drawRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))));
    p.restore();
    markContent();
}

std::shared_ptr<IReportFont> Report::Font() const { return m_font; }

long Report::TextHeight(const QString& text) const {
    QFontMetrics fm(m_font->font(), &m_writer);
    const long lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return lines * fm.height();
}

long Report::TextWidth(const QString& text) const {
    QFontMetrics fm(m_font->font(), &m_writer);
    long widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max<long>(widest, fm.horizontalAdvance(line));
    return widest;
}

void Report::Line(long x1, long y1, long x2, long y2) {
    placeHeldHeading();
    if (!startDrawing()) {
        markContent();
        return;
    }
    QPainter& p = m_painter;
    p.save();
    p.setPen(linePen(m_lineStyle, m_lineColor));
    p.drawLine(QPoint(x1, y1), QPoint(x2, y2));
    p.restore();
    markContent();
}

void Report::Rectangle(long x1, long y1, long x2, long y2, long rx, long ry) {
    placeHeldHeading();
    if (!startDrawing()) {
        markContent();
        return;
    }
    QPainter& p = m_painter;
    p.save();
    QPen pen(colorOf(m_lineColor));
    pen.setWidth(kThinLine);
    p.setPen(pen);
    p.setBrush(m_fillStyle == 0 ? QBrush(colorOf(m_fillColor)) : QBrush(Qt::NoBrush));
    const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    if (rx > 0 || ry > 0)
        p.drawRoundedRect(r, rx, ry);
    else
        p.drawRect(r);
    p.restore();
    markContent();
}

void Report::TextBox(const QString& text, long x, long y, long width, long height, bool clip, bool frame,
                     bool centreVertically) {
    placeHeldHeading();
    if (!startDrawing()) {
        markContent();
        return;
    }
    QPainter& p = m_painter;
    p.save();
    p.setFont(m_font->font());
    p.setPen(Qt::black);
    // The box turns about its origin, so with 900 it reaches upwards from (x, y).
    p.translate(x, y);
    if (m_textAngle != 0)
        p.rotate(-m_textAngle / 10.0);
    const QRect box(0, 0, std::max(0L, width), std::max(0L, height));
    int flags = centreVertically ? Qt::AlignVCenter : Qt::AlignTop;
    flags |= m_textAlign == 1 ? Qt::AlignHCenter : m_textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
    if (!clip)
        flags |= Qt::TextDontClip;
    if (frame) {
        QPen pen(Qt::black);
        pen.setWidth(kThinLine);
        p.setPen(pen);
        p.drawRect(box);
        p.setPen(Qt::black);
    }
    p.drawText(box, flags, text);
    p.restore();
    markContent();
}

// A table call measured and set: its rows after the heading its table repeats at the top of a new
// page (laid out only where a page needs it), each cell's lines, each row's height.
struct Report::PreparedTable {
    struct Cell {
        std::vector<ReportRichText::Run> runs;
        double points = kTableFontPoints;
        ReportCellLayout::Wrap wrap = ReportCellLayout::Wrap::None;
        bool breaks = false;
        long height = 0;
        std::optional<ReportCellLayout> lines;
    };
    std::vector<ReportTableFormat::Column> columns;
    std::vector<long> widths;
    std::vector<QStringList> rows;
    size_t repeated = 0;
    size_t firstBody = 0;
    std::vector<std::vector<Cell>> cells;
    std::vector<long> rowHeights;
    std::vector<bool> blank;
    std::vector<bool> keeps;
    long lineHeight = 0;
    long rowsTotal = 0;         // the call's own rows
    bool endsInHeading = false; // its last row with text heads what follows
    bool anyText = false;
    bool allHeadings = false; // each of its rows with text heads what follows
    // The rows with text from the first up to the first that is no heading.
    long firstRows = 0;
};

namespace {
// Which rows are spacing (no text) and which head what follows, in rows from `from` on.
void classifyRows(const std::vector<QStringList>& rows, size_t from, size_t firstBody, bool withHeading,
                  std::vector<bool>& blank, std::vector<bool>& keeps,
                  bool (*isHeading)(const QStringList&, bool)) {
    blank.assign(rows.size(), true);
    keeps.assign(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const QString& cell : rows[r])
            if (!ReportRichText::plain(cell).trimmed().isEmpty()) {
                blank[r] = false;
                break;
            }
        if (r >= from) keeps[r] = !blank[r] && (r < firstBody || isHeading(rows[r], withHeading));
    }
}
} // namespace

void Report::prepareTable(PreparedTable& t, const QString& format, std::vector<QStringList> heading,
                          const std::vector<QStringList>& headerRows,
                          const std::vector<QStringList>& bodyRows, bool withHeading) {
    const ReportTableFormat table = ReportTableFormat::parse(format);
    t.columns = table.columns();
    const auto& columns = t.columns;
    std::vector<long>& widths = t.widths;
    widths = table.widths(PageWidth(-1));
    // A table wider than the line is narrowed column by column in proportion, so that it stays
    // inside the page's text area.
    long tableWidth = 0;
    for (long w : widths)
        tableWidth += w;
    if (const long line = PageWidth(-1) - CurrentX(); tableWidth > line && line > 0) {
        for (long& w : widths)
            w = static_cast<long>(std::floor(double(w) * double(line) / double(tableWidth)));
    }
    t.rows = std::move(heading);
    t.repeated = t.rows.size();
    t.firstBody = t.repeated + headerRows.size();
    t.rows.insert(t.rows.end(), headerRows.begin(), headerRows.end());
    t.rows.insert(t.rows.end(), bodyRows.begin(), bodyRows.end());
    const auto& rows = t.rows;
    ReportTextMeasure& measure = textMeasure();

    // A table narrower than the line gives the room it leaves to the columns whose texts do not
    // fit on one line, each as much as it needs.
    if (long spare = PageWidth(-1) - CurrentX() - tableWidth; spare > 0) {
        const int bold = ReportTextMeasure::styleOf(true, false);
        // Plain cells first: they have one line, where the others can wrap at their blanks.
        std::vector<size_t> order;
        for (size_t c = 0; c < widths.size() && c < columns.size(); ++c)
            if (columns[c].plain) order.push_back(c);
        for (size_t c = 0; c < widths.size() && c < columns.size(); ++c)
            if (!columns[c].plain) order.push_back(c);
        for (size_t c : order) {
            if (spare <= 0) break;
            long needed = 0;
            for (const QStringList& row : rows)
                if (static_cast<qsizetype>(c) < row.size())
                    needed =
                        std::max<long>(needed, static_cast<long>(std::ceil(measure.width(
                                                   ReportRichText::plain(row.at(static_cast<qsizetype>(c))),
                                                   kTableFontPoints, bold))) +
                                                   2 * kCellPadX);
            if (needed > widths[c]) {
                const long add = std::min(spare, needed - widths[c]);
                widths[c] += add;
                spare -= add;
            }
        }
    }

    t.cells.assign(rows.size(), {});
    t.rowHeights.assign(rows.size(), 0);
    t.lineHeight = static_cast<long>(std::lround(measure.height(kTableFontPoints)));
    // The repeated heading is laid out only where a page needs it.
    for (size_t r = t.repeated; r < rows.size(); ++r)
        layOutRow(t, r);

    classifyRows(rows, t.repeated, t.firstBody, withHeading, t.blank, t.keeps, &Report::isHeadingRow);
    const long oneRow = t.lineHeight + 2 * kCellPadY;
    t.rowsTotal = 0;
    t.anyText = false;
    t.allHeadings = true;
    t.endsInHeading = false;
    t.firstRows = 0;
    bool firstDone = false;
    for (size_t r = t.repeated; r < rows.size(); ++r) {
        t.rowsTotal += t.rowHeights[r];
        if (!firstDone) t.firstRows += t.rowHeights[r];
        if (t.blank[r]) continue;
        t.anyText = true;
        t.endsInHeading = t.keeps[r];
        if (!t.keeps[r]) {
            t.allHeadings = false;
            firstDone = true;
        }
    }
    if (!firstDone) t.firstRows += oneRow;
    t.allHeadings = t.allHeadings && t.anyText;
}

void Report::layOutRow(PreparedTable& t, size_t r) {
    ReportTextMeasure& measure = textMeasure();
    const long lineHeight = t.lineHeight;
    long h = lineHeight;
    const qsizetype n = std::min<qsizetype>(t.rows[r].size(), static_cast<qsizetype>(t.columns.size()));
    t.cells[r].resize(static_cast<size_t>(n));
    for (qsizetype c = 0; c < n; ++c) {
        const auto& col = t.columns[static_cast<size_t>(c)];
        const double inner =
            static_cast<double>(std::max(1L, t.widths[static_cast<size_t>(c)] - 2 * kCellPadX));
        PreparedTable::Cell& cell = t.cells[r][static_cast<size_t>(c)];
        cell.runs = ReportRichText::parse(t.rows[r].at(c));
        // A text wider than its cell is set on one line a little smaller; else it wraps inside
        // the cell, which grows: at its blanks, then also before the units of its long words,
        // and only then smaller, down to kMinTableFontPoints; a word too long even then is
        // broken anywhere. Words in a left-aligned cell (a row's caption) wrap rather than
        // shrink: a row set smaller stood out of its column, its indent narrower than its
        // neighbours'. A cell is set in lines here only where its height needs it; else when it
        // is drawn (a page count sets none of them).
        bool wrapped = false;
        if (const double natural = ReportCellLayout::naturalWidth(cell.runs, measure, kTableFontPoints);
            natural > inner) {
            const double oneLine = std::floor(kTableFontPoints * inner / natural * 4) / 4;
            const bool words = col.align == ReportTableFormat::Align::Left && !col.plain &&
                               ReportRichText::plain(t.rows[r].at(c)).trimmed().contains(QLatin1Char(' '));
            if (oneLine >= kMinOneLineFontPoints && !words) {
                cell.points = oneLine;
            } else {
                const QString plainText = ReportRichText::plain(t.rows[r].at(c));
                auto widestOf = [&](const QStringList& words) {
                    double widest = 0;
                    // Bold and italic runs are wider.
                    for (const QString& word : words)
                        widest = std::max(widest, measure.width(word, kTableFontPoints, 0) * 1.08);
                    return widest;
                };
                const double wholeWords = widestOf(wordsOf(plainText, false));
                cell.breaks = wholeWords > inner;
                const double widest = cell.breaks ? widestOf(wordsOf(plainText, true)) : wholeWords;
                const double fitted =
                    widest > inner ? std::floor(kTableFontPoints * inner / widest * 4) / 4 : kTableFontPoints;
                cell.points = std::max<double>(kMinTableFontPoints, fitted);
                const bool wordsFit = widest * cell.points / kTableFontPoints <= inner;
                cell.wrap =
                    wordsFit ? ReportCellLayout::Wrap::Words : ReportCellLayout::Wrap::WordsOrAnywhere;
                cell.lines.emplace(cell.runs, measure, cell.points, cell.wrap, inner, cell.breaks);
                wrapped = true;
            }
        }
        cell.height =
            col.plain && !wrapped
                ? lineHeight
                : std::max(lineHeight, cell.lines ? static_cast<long>(cell.lines->height() + 0.5)
                                                  : static_cast<long>(measure.height(cell.points) + 0.5));
        h = std::max(h, cell.height);
    }
    t.rowHeights[r] = h + 2 * kCellPadY;
}

void Report::AddTable(const QString& format, const QString& header, const QString& body, long, long, long) {
    requireOpen();
    if (ReportTableFormat::parse(format).columns().empty()) return;
    std::vector<QStringList> headerRows;
    if (!header.isEmpty()) headerRows = ReportTableFormat::parseRows(header);
    std::vector<QStringList> bodyRows = ReportTableFormat::parseRows(body);
    if (headerRows.empty() && bodyRows.empty()) return;
    const bool withHeading = (m_table.open && format == m_table.format) || !headerRows.empty();

    // A call of headings alone (a title, a table's column captions with the analyzer and the
    // channel's caption) waits for the call with the rows it heads: the two are placed together,
    // so the heading never ends a page without them.
    bool afterHeading = false;
    if (m_heldHeading) {
        const HeldHeading held = std::move(*m_heldHeading);
        m_heldHeading.reset();
        PreparedTable next, heading;
        prepareTable(next, format, {}, headerRows, bodyRows, withHeading);
        prepareTable(heading, held.format, {}, held.headerRows, held.bodyRows, held.withHeading);
        const long oneRow = next.lineHeight + 2 * kCellPadY;
        // The call moves to a new page when all of it does not fit below the heading; the heading
        // goes with it unless the two do not fit on any page.
        const long withNext = next.anyText ? next.rowsTotal + (next.endsInHeading ? oneRow : 0) : 0;
        if (next.anyText && m_pageHasContent && m_y + heading.rowsTotal + withNext > PageBottom(-1) &&
            heading.rowsTotal + next.firstRows <= PageBottom(-1) - PageTop(-1))
            NewPage();
        addTableNow(held.format, held.headerRows, held.bodyRows, held.withHeading, true);
        afterHeading = next.anyText;
    }
    std::vector<bool> blank, keeps;
    std::vector<QStringList> rows = headerRows;
    rows.insert(rows.end(), bodyRows.begin(), bodyRows.end());
    classifyRows(rows, 0, headerRows.size(), withHeading, blank, keeps, &Report::isHeadingRow);
    bool allHeadings = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (blank[r]) continue;
        allHeadings = keeps[r];
        if (!keeps[r]) break;
    }
    if (allHeadings) {
        m_heldHeading = HeldHeading{format, std::move(headerRows), std::move(bodyRows), withHeading};
        return;
    }
    addTableNow(format, headerRows, bodyRows, withHeading, afterHeading);
}

void Report::placeHeldHeading() {
    if (!m_heldHeading) return;
    const HeldHeading held = std::move(*m_heldHeading);
    m_heldHeading.reset();
    addTableNow(held.format, held.headerRows, held.bodyRows, held.withHeading, false);
}

void Report::addTableNow(const QString& format, const std::vector<QStringList>& headerRows,
                         const std::vector<QStringList>& bodyRows, bool withHeading, bool afterHeading) {
    PreparedTable t;
    prepareTable(t, format, tableHeading(format, headerRows, bodyRows), headerRows, bodyRows, withHeading);
    const auto& columns = t.columns;
    const auto& widths = t.widths;
    const auto& rows = t.rows;
    const size_t repeated = t.repeated;
    const size_t firstBody = t.firstBody;
    const auto& rowHeights = t.rowHeights;
    const auto& blank = t.blank;
    const auto& keeps = t.keeps;
    const long lineHeight = t.lineHeight;
    ReportTextMeasure& measure = textMeasure();

    // A heading stays with what it heads: the row it heads may come with the next call, so a
    // heading that ends a call keeps room for one row more.
    const long oneRow = lineHeight + 2 * kCellPadY;
    const auto heldTogether = [&](size_t r) {
        long needed = 0;
        for (size_t k = r; k < rows.size(); ++k) {
            needed += rowHeights[k];
            if (!blank[k] && !keeps[k]) return needed;
        }
        return needed + oneRow;
    };
    // A call that does not fit below what the page holds starts a new page; not so the call whose
    // heading was just placed for it (the two were placed together).
    if (!afterHeading && t.anyText && m_pageHasContent &&
        m_y + t.rowsTotal + (t.endsInHeading ? oneRow : 0) > PageBottom(-1))
        NewPage();

    const long left = PageLeft(-1) + CurrentX();
    const auto drawRow = [&](size_t r) {
        const long h = rowHeights[r];
        if (startDrawing()) {
            QPainter& p = m_painter;
            long x = left;
            for (size_t c = 0; c < columns.size(); ++c) {
                const long w = widths[c];
                if (c < t.cells[r].size()) {
                    const auto& col = columns[c];
                    PreparedTable::Cell& cell = t.cells[r][c];
                    const long inner = std::max(0L, w - 2 * kCellPadX);
                    if (m_layout)
                        m_layout->addCell(m_pages,
                                          QRect(x + kCellPadX, m_y + kCellPadY, inner, h - 2 * kCellPadY),
                                          ReportRichText::plain(rows[r].at(static_cast<qsizetype>(c))));
                    if (!cell.runs.empty()) {
                        if (!cell.lines)
                            cell.lines.emplace(cell.runs, measure, cell.points, cell.wrap,
                                               double(std::max(1L, inner)), cell.breaks);
                        p.save();
                        p.translate(x + kCellPadX, m_y + kCellPadY);
                        if (col.plain && cell.height <= lineHeight)
                            p.setClipRect(QRectF(0, 0, inner, h - 2 * kCellPadY));
                        cell.lines->draw(
                            p,
                            col.align == ReportTableFormat::Align::Right    ? ReportCellLayout::Align::Right
                            : col.align == ReportTableFormat::Align::Centre ? ReportCellLayout::Align::Centre
                                                                            : ReportCellLayout::Align::Left,
                            double(inner));
                        p.restore();
                    }
                    if (col.rule && w > 0) {
                        p.save();
                        QPen pen(Qt::black);
                        pen.setWidth(kThinLine);
                        p.setPen(pen);
                        p.drawLine(QPoint(x, m_y + h), QPoint(x + w, m_y + h));
                        p.restore();
                    }
                }
                x += w;
            }
        }
        m_y += h;
        markContent();
    };
    for (size_t r = repeated; r < rows.size(); ++r) {
        const long h = rowHeights[r];
        if (blank[r] && m_pageDue)
            continue;
        if (m_pageHasContent && m_y + h > PageBottom(-1)) {
            if (blank[r]) {
                m_pageDue = true;
                m_y = PageTop(-1);
                m_pageHasContent = false;
                continue;
            }
            NewPage();
        } else if (keeps[r] && m_pageHasContent) {
            // A heading at a page's foot without room for the first row it heads goes over with it,
            // unless the two do not fit on any page.
            const long needed = heldTogether(r);
            if (m_y + needed > PageBottom(-1) && needed <= PageBottom(-1) - PageTop(-1)) NewPage();
        }
        if (blank[r]) {
            drawRow(r);
            continue;
        }
        // A table that goes on at the top of a page it did not start on carries its heading there:
        // a reader of that page sees which columns and which channel the rows are.
        const int page = pageOfNextDrawing();
        if (r >= firstBody && !m_pageHasContent && m_table.lastPage > 0 && m_table.lastPage < page)
            for (size_t k = 0; k < repeated; ++k)
                if (!blank[k]) {
                    if (rowHeights[k] == 0) layOutRow(t, k);
                    drawRow(k);
                }
        drawRow(r);
        m_table.lastPage = page;
    }
}

bool Report::isHeadingRow(const QStringList& row, bool inTableWithHeading) {
    const QString* text = nullptr;
    for (const QString& cell : row)
        if (!ReportRichText::plain(cell).trimmed().isEmpty()) {
            if (text) return false;
            text = &cell;
        }
    if (!text) return false;
    if (inTableWithHeading || ReportRichText::plain(*text).trimmed().endsWith(QLatin1Char(':'))) return true;
    const auto runs = ReportRichText::parse(*text);
    return std::all_of(runs.begin(), runs.end(), [](const ReportRichText::Run& run) {
        return run.text.trimmed().isEmpty() || run.bold || run.italic;
    });
}

ReportTextMeasure& Report::textMeasure() {
    if (!m_measure) m_measure = std::make_unique<ReportTextMeasure>(tableFont(), &m_writer);
    return *m_measure;
}

std::vector<QStringList> Report::tableHeading(const QString& format,
                                              const std::vector<QStringList>& headerRows,
                                              const std::vector<QStringList>& bodyRows) {
    const auto textCells = [](const QStringList& row) {
        return std::count_if(row.begin(), row.end(), [](const QString& cell) {
            return !ReportRichText::plain(cell).trimmed().isEmpty();
        });
    };
    if (!headerRows.empty()) {
        std::vector<QStringList> context;
        if (format == m_table.format) context = std::move(m_table.context);
        m_table = OpenTable{true, format, headerRows, std::move(context), {}, true, 0};
    } else if (!m_table.open || format != m_table.format) {
        // The rows that head the blocks stay for a table opened again with the same format (the
        // next channel's table after its graph).
        OpenTable closed;
        closed.format = std::move(m_table.format);
        closed.context = std::move(m_table.context);
        m_table = std::move(closed);
        return {};
    }
    std::vector<QStringList> heading = m_table.header;
    const bool anyText = std::any_of(bodyRows.begin(), bodyRows.end(),
                                     [&](const QStringList& row) { return textCells(row) > 0; });
    if (!anyText) {
        // A blank row ends the block: the next one has a caption of its own.
        m_table.caption.clear();
        m_table.captionDue = true;
        return heading;
    }
    if (m_table.captionDue) {
        // This call starts a block: its caption is among its own rows, the last with one text.
        m_table.captionDue = false;
        m_table.caption.clear();
        for (size_t last = bodyRows.size(); last-- > 0;)
            if (textCells(bodyRows[last]) == 1) {
                m_table.caption.push_back(bodyRows[last]);
                size_t first = last;
                while (first > 0 && textCells(bodyRows[first - 1]) == 1)
                    --first;
                if (first < last)
                    m_table.context.assign(bodyRows.begin() + long(first), bodyRows.begin() + long(last));
                break;
            }
        return heading;
    }
    heading.insert(heading.end(), m_table.context.begin(), m_table.context.end());
    // The caption again at the top of a page says that its block goes on there.
    for (QStringList row : m_table.caption) {
        for (QString& cell : row)
            if (!ReportRichText::plain(cell).trimmed().isEmpty()) {
                cell += QStringLiteral(" (continued)");
                break;
            }
        heading.push_back(std::move(row));
    }
    return heading;
}

} // namespace orvex
