#include "host/Report.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/ReportFont.h"
#include "host/ReportLayoutRecord.h"
#include "host/ReportRichText.h"
#include "host/ReportTableFormat.h"
#include "platform/grid/DesignFont.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPageSize>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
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

Report::Report(const QString& pdfPath, long contentFlags, long reportMode)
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

void Report::SetCurrentY(long y) { m_y = y; }

void Report::NewPage() {
    requireOpen();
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

void Report::AddTable(const QString& format, const QString& header, const QString& body, long, long, long) {
    requireOpen();
    const ReportTableFormat table = ReportTableFormat::parse(format);
    const auto& columns = table.columns();
    std::vector<long> widths = table.widths(PageWidth(-1));
    // A table wider than the line is narrowed column by column in proportion, so that it stays
    // inside the page's text area.
    long tableWidth = 0;
    for (long w : widths)
        tableWidth += w;
    if (const long line = PageWidth(-1) - CurrentX(); tableWidth > line && line > 0) {
        for (long& w : widths)
            w = static_cast<long>(std::floor(double(w) * double(line) / double(tableWidth)));
    }
    if (columns.empty())
        return;

    std::vector<QStringList> headerRows;
    if (!header.isEmpty()) headerRows = ReportTableFormat::parseRows(header);
    const std::vector<QStringList> bodyRows = ReportTableFormat::parseRows(body);
    if (headerRows.empty() && bodyRows.empty()) return;
    // The rows of the call come after the heading its table repeats at the top of a new page;
    // those are laid out with them but drawn only there.
    std::vector<QStringList> rows = tableHeading(format, headerRows, bodyRows);
    const size_t repeated = rows.size();
    const size_t firstBody = repeated + headerRows.size();
    rows.insert(rows.end(), headerRows.begin(), headerRows.end());
    rows.insert(rows.end(), bodyRows.begin(), bodyRows.end());

    // A table narrower than the line gives the room it leaves to the columns whose texts do not
    // fit on one line, each as much as it needs.
    if (long spare = PageWidth(-1) - CurrentX() - tableWidth; spare > 0) {
        QFont bold = tableFont();
        bold.setBold(true);
        const QFontMetrics fm(bold, &m_writer);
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
                    needed = std::max<long>(needed, fm.horizontalAdvance(ReportRichText::plain(row.at(static_cast<qsizetype>(c)))) + 2 * kCellPadX);
            if (needed > widths[c]) {
                const long add = std::min(spare, needed - widths[c]);
                widths[c] += add;
                spare -= add;
            }
        }
    }

    // Lay every cell out first: the table's height decides the page break.
    struct Cell {
        std::unique_ptr<QTextDocument> doc;
        long height = 0;
    };
    std::vector<std::vector<Cell>> cells(rows.size());
    std::vector<long> rowHeights(rows.size(), 0);
    const QFont font = tableFont();
    const long lineHeight = QFontMetrics(font, &m_writer).height();
    for (size_t r = 0; r < rows.size(); ++r) {
        long h = lineHeight;
        const qsizetype n = std::min<qsizetype>(rows[r].size(), static_cast<qsizetype>(columns.size()));
        for (qsizetype c = 0; c < n; ++c) {
            const auto& col = columns[static_cast<size_t>(c)];
            const long inner = std::max(1L, widths[static_cast<size_t>(c)] - 2 * kCellPadX);
            // A text wider than its cell is set on one line a little smaller; else it wraps inside
            // the cell, which grows: at its blanks, then also before the units of its long words,
            // and only then smaller, down to kMinTableFontPoints; a word too long even then is
            // broken anywhere.
            auto layoutCell = [&](double points, QTextOption::WrapMode wrap, double breakWidth = 0) {
                QFont cellFont = font;
                cellFont.setPointSizeF(points);
                auto d = std::make_unique<QTextDocument>();
                d->documentLayout()->setPaintDevice(&m_writer);
                d->setDocumentMargin(0);
                d->setDefaultFont(cellFont);
                QTextOption option;
                option.setAlignment(col.align == ReportTableFormat::Align::Right    ? Qt::AlignRight
                                    : col.align == ReportTableFormat::Align::Centre ? Qt::AlignHCenter
                                                                                    : Qt::AlignLeft);
                option.setWrapMode(wrap);
                d->setDefaultTextOption(option);
                QFont bold = cellFont;
                bold.setBold(true);
                bold.setItalic(true);
                const QFontMetricsF wide(bold, &m_writer);
                QTextCursor cursor(d.get());
                for (const ReportRichText::Run& run : ReportRichText::parse(rows[r].at(c))) {
                    QTextCharFormat f;
                    f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
                    f.setFontItalic(run.italic);
                    f.setFontUnderline(run.underline);
                    QString text = run.text;
                    if (breakWidth > 0) {
                        // A word wider than the cell takes a line break (drawn as nothing) before
                        // each of its break points.
                        QStringList words = text.split(QLatin1Char(' '));
                        for (QString& word : words)
                            if (wide.horizontalAdvance(word) > breakWidth)
                                for (qsizetype i = word.size() - 1; i > 0; --i)
                                    if (breaksBefore(word.at(i))) word.insert(i, QChar::LineSeparator);
                        text = words.join(QLatin1Char(' '));
                    }
                    cursor.insertText(text, f);
                }
                return d;
            };
            auto doc = layoutCell(kTableFontPoints, col.plain ? QTextOption::NoWrap : QTextOption::WordWrap);
            bool wrapped = false;
            if (const double natural = doc->idealWidth(); natural > inner) {
                const double oneLine = std::floor(kTableFontPoints * inner / natural * 4) / 4;
                if (oneLine >= kMinOneLineFontPoints) {
                    doc = layoutCell(oneLine, QTextOption::NoWrap);
                } else {
                    const QString plainText = ReportRichText::plain(rows[r].at(c));
                    const QFontMetricsF fm(font, &m_writer);
                    auto widestOf = [&](const QStringList& words) {
                        double widest = 0;
                        // Bold and italic runs are wider.
                        for (const QString& word : words)
                            widest = std::max(widest, fm.horizontalAdvance(word) * 1.08);
                        return widest;
                    };
                    const double wholeWords = widestOf(wordsOf(plainText, false));
                    const bool breaks = wholeWords > inner;
                    const double widest = breaks ? widestOf(wordsOf(plainText, true)) : wholeWords;
                    const double fitted = widest > inner ? std::floor(kTableFontPoints * inner / widest * 4) / 4 : kTableFontPoints;
                    const double points = std::max<double>(kMinTableFontPoints, fitted);
                    const bool wordsFit = widest * points / kTableFontPoints <= inner;
                    doc = layoutCell(
                        points, wordsFit ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere,
                        breaks ? inner : 0);
                    wrapped = true;
                }
            }
            doc->setTextWidth(inner);
            const long cellHeight =
                col.plain && !wrapped ? lineHeight : std::max(lineHeight, static_cast<long>(doc->size().height() + 0.5));
            h = std::max(h, cellHeight);
            cells[r].push_back(Cell{std::move(doc), cellHeight});
        }
        rowHeights[r] = h + 2 * kCellPadY;
    }

    // A row without text is spacing: where it does not fit on the page it is dropped, as the page
    // break already gives the space, and the next page starts only with what follows; at the top
    // of a page that is due it is dropped too. So the spacing never makes a page that stays blank.
    std::vector<bool> blank(rows.size(), true);
    bool anyText = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const QString& cell : rows[r])
            if (!ReportRichText::plain(cell).trimmed().isEmpty())
                blank[r] = false;
        anyText = anyText || !blank[r];
    }
    long total = 0;
    for (size_t r = repeated; r < rows.size(); ++r)
        total += rowHeights[r];
    if (anyText && m_pageHasContent && m_y + total > PageBottom(-1))
        NewPage();

    const long left = PageLeft(-1) + CurrentX();
    const auto drawRow = [&](size_t r) {
        const long h = rowHeights[r];
        if (startDrawing()) {
            QPainter& p = m_painter;
            long x = left;
            for (size_t c = 0; c < columns.size(); ++c) {
                const long w = widths[c];
                if (c < cells[r].size()) {
                    const auto& col = columns[c];
                    Cell& cell = cells[r][c];
                    if (m_layout)
                        m_layout->addCell(m_pages,
                                          QRect(x + kCellPadX, m_y + kCellPadY,
                                                std::max(0L, w - 2 * kCellPadX), h - 2 * kCellPadY),
                                          ReportRichText::plain(rows[r].at(static_cast<qsizetype>(c))));
                    p.save();
                    p.translate(x + kCellPadX, m_y + kCellPadY);
                    const QRectF clipRect(0, 0, std::max(0L, w - 2 * kCellPadX), h - 2 * kCellPadY);
                    if (col.plain && cell.height <= lineHeight)
                        cell.doc->drawContents(&p, clipRect);
                    else
                        cell.doc->drawContents(&p);
                    p.restore();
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
                if (!blank[k]) drawRow(k);
        drawRow(r);
        m_table.lastPage = page;
    }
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
        m_table = OpenTable{true, format, headerRows, {}, true, 0};
    } else if (!m_table.open || format != m_table.format) {
        m_table = OpenTable{};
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
        for (auto it = bodyRows.rbegin(); it != bodyRows.rend(); ++it)
            if (textCells(*it) == 1) {
                m_table.caption.push_back(*it);
                break;
            }
        return heading;
    }
    heading.insert(heading.end(), m_table.caption.begin(), m_table.caption.end());
    return heading;
}

} // namespace orvex
