/*
 * A table grid addressed by rows and columns counted from 1, while the Qt table beneath counts
 * from 0. Writes go through writableCell, which creates an item on demand; reads go through cell
 * and fall back to defaults. Changes of columns, rows or size lead to fitColumnsToWidth, which
 * works from the design widths. The grid holds no editor: startEdit asks the owner through
 * requestEdit and remembers the cell, and endEdit tells the owner through cancelEdit. Colours are
 * kept as OLE numbers and reach the screen through applyPalette.
 */
#include "platform/grid/GridControl.h"

#include "platform/grid/ElidingDelegate.h"
#include "platform/grid/GridHeader.h"

#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

namespace orvex {
namespace {

// These roles keep the codes as the caller gave them, beside the Qt roles that hold the resulting
// icon, colour or alignment. The getters read them back, as the code cannot be recovered from what
// is painted. AlignCodeRole is used on header items as well as on cells.
enum Role {
    OleColorRole = Qt::UserRole + 1,
    IconIndexRole,
    IndentRole,
    ItemDataRole,
    AlignCodeRole,
};

Qt::Alignment alignmentOf(int code) {
    switch (code) {
    case 1:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Draws a cell with its text indent, and without the focus frame when the grid has it off.
class CellDelegate : public ElidingDelegate {
public:
    // The delegate keeps a pointer to the grid's own flag, not a copy, so setFocusRectangle has
    // just to change the flag and repaint. The flag must outlive any painting done here.
    CellDelegate(GridControl* grid, const bool* focusRect)
        : ElidingDelegate(grid), m_focusRect(focusRect) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        int indent = index.data(IndentRole).toInt();
        if (indent > 0 && index.data(Qt::DecorationRole).isValid()) {
            // The picture stays whole inside the cell, however far the cell's indent asks.
            const int margin =
                2 * (option.widget ? option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                                         nullptr, option.widget) +
                                         1
                                   : 2);
            // With a cell 60 wide, a picture of 16 and a margin of 6, at most 60 - 16 - 6 = 38 is
            // left, so an indent of 50 becomes 38. In a cell 20 wide the sum is -2 and the indent
            // becomes 0.
            indent = std::clamp(option.rect.width() - option.decorationSize.width() - margin, 0, indent);
        }
        // Only the copy's rectangle moves. The fill below needs the untouched option.rect to find
        // the strip that the indent leaves free, which the base class no longer paints.
        if (indent > 0) opt.rect.adjust(indent, 0, 0, 0);
        if (!*m_focusRect) opt.state &= ~QStyle::State_HasFocus;
        if (indent > 0) {
            // The indent keeps the cell's background.
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), indent, option.rect.height()),
                              option.palette.brush(QPalette::Base));
        }
        ElidingDelegate::paint(painter, opt, index);
    }

    // The room a cell's text needs includes the indent it is drawn after.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = ElidingDelegate::sizeHint(option, index);
        if (const int indent = index.data(IndentRole).toInt(); indent > 0 && !index.data(Qt::DisplayRole).toString().isEmpty())
            hint.rwidth() += indent;
        return hint;
    }

private:
    const bool* m_focusRect;
};

Qt::Alignment headerAlignmentOf(int code) {
    switch (code) {
    case GridControl::HeaderRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case GridControl::HeaderCentre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

GridControl::GridControl(QWidget* parent)
    : QTableWidget(parent), m_backColor(ole::SysWindowBackground), m_foreColor(ole::SysWindowText),
      m_highlightBack(0x8000000D), m_noFocusHighlightBack(0x8000000F), m_highlightFore(0x8000000E) {
    // In place of the table's own header, set up as the table sets up its own.
    auto* columnHeader = new GridHeader(this);
    columnHeader->setSectionsClickable(true);
    setHorizontalHeader(columnHeader);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    // This has to follow setHorizontalHeader: a filter installed earlier would sit on the viewport
    // of the replaced header, and eventFilter would see no presses on this one.
    horizontalHeader()->viewport()->installEventFilter(this);
    setWordWrap(false);
    ElidingDelegate::install(this, new CellDelegate(this, &m_focusRect));
    applyPalette();
}

void GridControl::setRedraw(bool on) {
    m_redraw = on;
    setUpdatesEnabled(on);
    if (on) viewport()->update();
}

void GridControl::addColumn(const QString& key, const QString& header, int headerAlign, int widthPx,
                            bool visible) {
    const int col = columnCount();
    setColumnCount(col + 1);
    setHorizontalHeaderItem(col, new QTableWidgetItem(header));
    setHeaderAlign(col + 1, headerAlign);
    setColumnWidth(col, widthPx);
    setColumnHidden(col, !visible);
    // The keys, design widths and least widths are parallel lists with one entry for each added
    // column, and clearGrid empties them together with the columns. They are filled before the
    // fit, which reads them.
    m_keys.append(key);
    m_designWidths.append(widthPx);
    m_leastWidths.append(0);
    fitColumnsToWidth();
}

int GridControl::headerAlign(int col) const {
    if (col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    // A missing code stands for the default alignment, which setHeaderAlign stores by clearing
    // this role.
    const QVariant code = horizontalHeaderItem(col - 1)->data(AlignCodeRole);
    return code.isValid() ? code.toInt() : HeaderAlignDefault;
}

void GridControl::setHeaderAlign(int col, int code) {
    if (col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    QTableWidgetItem* header = horizontalHeaderItem(col - 1);
    if (!header) {
        header = new QTableWidgetItem;
        setHorizontalHeaderItem(col - 1, header);
    }
    // A grid whose columns narrow lets a header too long for its column wrap at its blanks.
    const Qt::Alignment wrap = m_fitColumns ? Qt::Alignment(Qt::TextWordWrap) : Qt::Alignment();
    // Without wrapping, the default clears the alignment role so that the header's own default
    // applies. With wrapping, an explicit alignment is needed to carry the wrap flag, so the
    // header's default is copied into it.
    if (code == HeaderAlignDefault) {
        header->setData(AlignCodeRole, QVariant());
        if (wrap)
            header->setTextAlignment(horizontalHeader()->defaultAlignment() | wrap);
        else
            header->setData(Qt::TextAlignmentRole, QVariant());
    } else {
        header->setData(AlignCodeRole, code);
        header->setTextAlignment(headerAlignmentOf(code) | wrap);
    }
}

void GridControl::setFitColumns(bool on) {
    if (m_fitColumns == on) return;
    m_fitColumns = on;
    // Setting each header's own code again looks idle but adds or removes the wrap flag, which
    // setHeaderAlign derives from m_fitColumns; the flag is therefore changed before this loop.
    for (int c = 1; c <= columnCount(); ++c)
        setHeaderAlign(c, headerAlign(c));
    if (on) {
        fitColumnsToWidth();
        return;
    }
    // Switching the fit off undoes what it changed: the columns return to their design widths, and
    // the header gives up the minimum height set for wrapped texts.
    for (int c = 0; c < columnCount() && c < m_designWidths.size(); ++c)
        setColumnWidth(c, m_designWidths.at(c));
    horizontalHeader()->setMinimumHeight(0);
    updateGeometries();
}

void GridControl::setColumnLeastWidth(int col, int widthPx) {
    if (col < 1 || col > m_leastWidths.size()) orvex::raise(err::SubscriptOutOfRange);
    // A negative width counts as 0, meaning no floor of the caller's own; the header text's least
    // width still holds in the fit.
    m_leastWidths[col - 1] = std::max(0, widthPx);
    fitColumnsToWidth();
}

int GridControl::columnDesignWidth(int col) const {
    if (col < 1 || col > m_designWidths.size()) orvex::raise(err::SubscriptOutOfRange);
    return m_designWidths.at(col - 1);
}

int GridControl::columnNeededWidth(int col) const {
    if (col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    // The cell part is measured through CellDelegate::sizeHint, so a text's indent counts towards
    // the needed width.
    return std::max(sizeHintForColumn(col - 1), horizontalHeader()->sectionSizeHint(col - 1));
}

// The width a header's text needs on at most two lines, broken at the blank that makes the
// longer line shortest, with the section's margins.
int GridControl::headerLeastWidth(int col) const {
    const QTableWidgetItem* item = horizontalHeaderItem(col);
    const QString text = item ? item->text() : QString();
    if (text.isEmpty()) return 0;
    const QFontMetrics fm = horizontalHeader()->fontMetrics();
    // Starts from the unbroken text, then tries each blank. If each character were 6 wide, "Mean
    // time value" would take 90 whole, max(24, 60) = 60 broken after "Mean" and max(54, 30) = 54
    // after "time", so 54 is kept. The column index here counts from 0, unlike in the public
    // methods.
    int least = fm.horizontalAdvance(text);
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
        least = std::min(least, std::max(fm.horizontalAdvance(text.left(i)), fm.horizontalAdvance(text.mid(i + 1))));
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    // A pixel of air each side, so that no letter touches the section's edge.
    return least + 2 * margin + 2;
}

// The width the columns have without a horizontal scroll bar, less the vertical bar's when the
// rows need it.
int GridControl::availableWidth() const {
    const QSize room = maximumViewportSize();
    int width = room.width();
    // The vertical header is hidden but still keeps the row heights, so its length is the height
    // of all rows.
    const bool rowsOverflow = verticalHeader()->length() > room.height();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && rowsOverflow))
        width -= verticalScrollBar()->sizeHint().width();
    return width;
}

void GridControl::fitColumnsToWidth() {
    // Setting widths and updating the geometry can resize the viewport and come back here through
    // resizeEvent. The flag stops that nested run, and the rollback clears it on leaving.
    if (!m_fitColumns || m_fitting) return;
    const QScopedValueRollback fitting(m_fitting, true);
    QHeaderView* header = horizontalHeader();
    // The header's height changes the rows' room, which may bring in the vertical bar and so
    // change the width: a second pass settles it.
    for (int pass = 0; pass < 2; ++pass) {
        const int available = availableWidth();
        QList<int> widths;
        QList<int> least;
        int designTotal = 0;
        int leastTotal = 0;
        for (int c = 0; c < columnCount(); ++c) {
            // Each pass starts from the design width, not from the present one, so columns grow
            // back when the grid gets wider. A column without an entry in the lists counts with
            // its present width and a floor of 0.
            const int design = c < m_designWidths.size() ? m_designWidths.at(c) : columnWidth(c);
            const int own = c < m_leastWidths.size() ? m_leastWidths.at(c) : 0;
            widths.append(design);
            // The floor is the larger of the caller's least width and the header's, but no more
            // than the design width: with 50 and 65 it is 65 in a column designed 80 wide, and 40
            // in one designed 40 wide.
            least.append(std::min(design, std::max(own, headerLeastWidth(c))));
            // Hidden columns get their list entries, so that the indexes stay in step, but take no
            // part in the totals.
            if (isColumnHidden(c)) continue;
            designTotal += design;
            leastTotal += least.last();
        }
        if (designTotal > available) {
            // Each column gives up its share of what is missing; rounding leaves a few pixels,
            // taken from the columns that can still give from the right.
            const int missing = std::min(designTotal - available, designTotal - leastTotal);
            // The amount to take off is capped at this spare width, so no column falls below its
            // floor. If the floors together exceed the room, the columns stay wider than the
            // viewport. A spare of 0 is skipped in the loop, where it would be a divisor.
            const int spare = designTotal - leastTotal;
            int given = 0;
            for (int c = 0; c < columnCount(); ++c) {
                if (isColumnHidden(c) || spare == 0) continue;
                // Design widths 100, 80, 60 with floors 40, 50, 60 and a room of 200 give 40
                // missing and 90 spare. The shares round down to 60 * 40 / 90 = 26, then 13 and 0,
                // together 39. The loop after this takes the last pixel from the second column,
                // leaving 74, 66 and 60.
                const int share = (widths[c] - least[c]) * missing / spare;
                widths[c] -= share;
                given += share;
            }
            for (int c = columnCount() - 1; c >= 0 && given < missing; --c) {
                if (isColumnHidden(c) || widths[c] <= least[c]) continue;
                const int more = std::min(widths[c] - least[c], missing - given);
                widths[c] -= more;
                given += more;
            }
        }
        for (int c = 0; c < columnCount(); ++c)
            if (columnWidth(c) != widths[c]) setColumnWidth(c, widths[c]);

        // The header row takes the lines its wrapped texts need.
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QFontMetrics fm = header->fontMetrics();
        int height = 0;
        for (int c = 0; c < columnCount(); ++c) {
            const QTableWidgetItem* item = horizontalHeaderItem(c);
            if (isColumnHidden(c) || !item || item->text().isEmpty()) continue;
            // Takes off the same margins that headerLeastWidth adds, so that both reckon with the
            // same room for the text.
            const QRect room(0, 0, std::max(1, widths[c] - 2 * margin - 2), 100000);
            height = std::max(height, fm.boundingRect(room, Qt::TextWordWrap, item->text()).height() + 2 * margin);
        }
        // The minimum is set only when the wrapped texts need more than the header's usual height;
        // 0 hands the height back to the size hint, so the row shrinks again when columns widen.
        header->setMinimumHeight(height > header->sizeHint().height() ? height : 0);
        updateGeometries();
        if (availableWidth() == available) break;
    }
    // m_fitting is still set while the listeners run, so a call back into the fit from one of them
    // returns at once.
    emit columnsFitted();
}

void GridControl::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumnsToWidth();
}

int GridControl::columnIndex(const QString& key) const {
    // An unknown key gives -1 + 1 = 0, which is no valid column number; of equal keys the first is
    // found.
    return static_cast<int>(m_keys.indexOf(key)) + 1;
}

QString GridControl::columnKey(int col) const {
    if (col < 1 || col > m_keys.size()) orvex::raise(err::SubscriptOutOfRange);
    return m_keys.at(col - 1);
}

void GridControl::setRows(int rows) {
    if (rows < 0) orvex::raise(err::InvalidProcedureCall);
    // The edit ends before its row goes, so the owner hears cancelEdit while the cell still
    // exists. With row 5 in edit, 5 rows keep the edit and 4 end it.
    if (rows < m_editRow) endEdit();
    setRowCount(rows);
    fitColumnsToWidth(); // more rows may bring in the vertical scroll bar
}

void GridControl::removeGridRow(int row) {
    if (row < 1 || row > rowCount()) orvex::raise(err::SubscriptOutOfRange);
    if (row == m_editRow) endEdit();
    removeRow(row - 1);
    fitColumnsToWidth();
}

void GridControl::clearGrid(bool columnsToo) {
    if (m_editRow > 0) endEdit();
    setRowCount(0);
    if (!columnsToo) return;
    setColumnCount(0);
    m_keys.clear();
    m_designWidths.clear();
    m_leastWidths.clear();
}

// Gives null for a cell in range that has not been written yet, so each reader supplies its own
// default; a position out of range raises an error instead.
QTableWidgetItem* GridControl::cell(int row, int col) const {
    if (row < 1 || row > rowCount() || col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    return item(row - 1, col - 1);
}

QTableWidgetItem* GridControl::writableCell(int row, int col) {
    // Writing to the row just after the last one appends it: with 3 rows, row 4 is created while
    // row 5 raises an error in cell. The column is checked first, so that a bad column does not
    // leave an empty row behind.
    if (row == rowCount() + 1 && col >= 1 && col <= columnCount()) {
        setRowCount(row);
        fitColumnsToWidth();
    }
    if (auto* existing = cell(row, col)) return existing;
    auto* created = new QTableWidgetItem;
    created->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // An unset role would read as 0, the first picture of the list, when applyIcon goes over the
    // items; -1 marks a cell without one.
    created->setData(IconIndexRole, -1);
    created->setTextAlignment(alignmentOf(0));
    setItem(row - 1, col - 1, created);
    return created;
}

// Replaces all that the details cover: a colour or font that is not given is cleared rather than
// kept, and the cell falls back to the grid's. The icon index must be stored before applyIcon,
// which reads it from the item.
void GridControl::setCellDetails(int row, int col, const CellDetails& d) {
    auto* it = writableCell(row, col);
    it->setText(d.text);
    it->setData(AlignCodeRole, d.align);
    it->setTextAlignment(alignmentOf(d.align));
    it->setData(IconIndexRole, d.icon);
    applyIcon(it);
    if (d.color) {
        // The number is kept beside the resolved colour because a system colour such as 0x80000008
        // could not be told from the fixed colour it resolves to.
        it->setData(OleColorRole, static_cast<qulonglong>(*d.color));
        it->setForeground(ole::toColor(*d.color));
    } else {
        it->setData(OleColorRole, QVariant());
        it->setData(Qt::ForegroundRole, QVariant());
    }
    if (d.font)
        it->setFont(*d.font);
    else
        it->setData(Qt::FontRole, QVariant());
    it->setData(IndentRole, d.indent);
    it->setData(ItemDataRole, static_cast<qlonglong>(d.itemData));
}

QString GridControl::cellText(int row, int col) const {
    auto* it = cell(row, col);
    return it ? it->text() : QString();
}

void GridControl::setCellText(int row, int col, const QString& text) {
    writableCell(row, col)->setText(text);
}

uint32_t GridControl::cellTextColor(int row, int col) const {
    auto* it = cell(row, col);
    if (!it) return m_foreColor;
    const QVariant v = it->data(OleColorRole);
    // A cell with no colour of its own reports the grid's present text colour, so the answer
    // changes with setForeColor.
    return v.isValid() ? static_cast<uint32_t>(v.toULongLong()) : m_foreColor;
}

void GridControl::setCellTextColor(int row, int col, uint32_t color) {
    auto* it = writableCell(row, col);
    it->setData(OleColorRole, static_cast<qulonglong>(color));
    it->setForeground(ole::toColor(color));
}

int64_t GridControl::cellItemData(int row, int col) const {
    auto* it = cell(row, col);
    return it ? it->data(ItemDataRole).toLongLong() : 0;
}

void GridControl::setCellItemData(int row, int col, int64_t value) {
    writableCell(row, col)->setData(ItemDataRole, static_cast<qlonglong>(value));
}

int GridControl::cellIcon(int row, int col) const {
    auto* it = cell(row, col);
    if (!it) return -1;
    const QVariant v = it->data(IconIndexRole);
    return v.isValid() ? v.toInt() : -1;
}

void GridControl::setCellIcon(int row, int col, int icon) {
    auto* it = writableCell(row, col);
    it->setData(IconIndexRole, icon);
    applyIcon(it);
}

int GridControl::cellIndent(int row, int col) const {
    auto* it = cell(row, col);
    return it ? it->data(IndentRole).toInt() : 0;
}

void GridControl::setCellIndent(int row, int col, int indentPx) {
    writableCell(row, col)->setData(IndentRole, indentPx);
}

int GridControl::cellAlign(int row, int col) const {
    auto* it = cell(row, col);
    return it ? it->data(AlignCodeRole).toInt() : 0;
}

QFont GridControl::cellFont(int row, int col) const {
    auto* it = cell(row, col);
    return it ? it->font() : font();
}

void GridControl::applyIcon(QTableWidgetItem* it) const {
    const int icon = it->data(IconIndexRole).toInt();
    // An index outside the list shows no picture but stays in its role, so a longer list given to
    // setImageList later can still bring the picture up.
    if (icon >= 0 && icon < m_images.size())
        it->setIcon(m_images.at(icon));
    else
        it->setData(Qt::DecorationRole, QVariant());
}

void GridControl::setImageList(const QList<QIcon>& images) {
    m_images = images;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (auto* it = item(r, c)) applyIcon(it);
}

QRect GridControl::cellBoundary(int row, int col) const {
    if (row < 1 || row > rowCount() || col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    const int x = columnOffset() + columnViewportPosition(col - 1);
    // The row position counts from the top of the viewport, so the frame and the header are added:
    // with a frame of 1, a header of 20 and rows of 24, the second row starts at 1 + 20 + 24 = 45
    // pixels when not scrolled, before the conversion to twips.
    const int y = frameWidth() + headerHeight() + rowViewportPosition(row - 1);
    return twips::fromPixels(QRect(x, y, columnWidth(col - 1), rowHeight(row - 1)));
}

int GridControl::headerHeight() const {
    const QHeaderView* header = horizontalHeader();
    if (header->isHidden()) return 0;
    // Until the grid is visible the header's height is not relied on; the larger of its size hint
    // and the minimum set by the fit stands in for it.
    return header->height() > 0 && isVisible() ? header->height()
                                                : std::max(header->minimumHeight(), header->sizeHint().height());
}

int GridControl::columnOffset() const {
    return frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width()) -
           horizontalHeader()->offset();
}

void GridControl::applyPalette() {
    // Events that setPalette raises come back to event(), which would apply the palette again; the
    // flag breaks that circle.
    const QScopedValueRollback applying(m_applyingPalette, true);
    QPalette p = palette();
    p.setColor(QPalette::Base, ole::toColor(m_backColor));
    p.setColor(QPalette::Text, ole::toColor(m_foreColor));
    p.setColor(QPalette::Active, QPalette::Highlight, ole::toColor(m_highlightBack));
    p.setColor(QPalette::Inactive, QPalette::Highlight, ole::toColor(m_noFocusHighlightBack));
    p.setColor(QPalette::Active, QPalette::HighlightedText, ole::toColor(m_highlightFore));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, ole::toColor(m_highlightFore));
    setPalette(p);
}

bool GridControl::event(QEvent* event) {
    // The base class goes first, as it is the polishing that brings the old palette back; colours
    // applied before it would be lost.
    const bool handled = QTableWidget::event(event);
    // A style sheet (the pages set their font through one) gives the grid back the palette it had
    // when the sheet was first applied each time it polishes the grid again: the colours set since
    // then (the pages' selection colours) are set anew, or a selected cell shows in the colours of
    // a selection the page never asked for.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) && !m_applyingPalette) applyPalette();
    return handled;
}

void GridControl::setBackColor(uint32_t c) {
    m_backColor = c;
    applyPalette();
}
void GridControl::setForeColor(uint32_t c) {
    // Cells without a colour of their own follow the change, as their foreground role is empty;
    // the others keep theirs.
    m_foreColor = c;
    applyPalette();
}
void GridControl::setHighlightBackColor(uint32_t c) {
    m_highlightBack = c;
    applyPalette();
}
void GridControl::setNoFocusHighlightBackColor(uint32_t c) {
    m_noFocusHighlightBack = c;
    applyPalette();
}
void GridControl::setHighlightForeColor(uint32_t c) {
    m_highlightFore = c;
    applyPalette();
}

void GridControl::setGridLines(bool on) {
    setShowGrid(on);
}
void GridControl::setRowMode(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}
void GridControl::setMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
void GridControl::setHeaderButtons(bool on) {
    horizontalHeader()->setSectionsClickable(on);
}
void GridControl::setHeaderDragReorder(bool on) {
    horizontalHeader()->setSectionsMovable(on);
}
void GridControl::setHeaderHotTrack(bool on) {
    horizontalHeader()->setAttribute(Qt::WA_Hover, on);
}
void GridControl::setHeaderSpans(bool on) {
    // The cast relies on the constructor having installed a GridHeader; another header type put in
    // its place would break it.
    static_cast<GridHeader*>(horizontalHeader())->setSpans(on);
}
void GridControl::setEditable(bool on) {
    if (!on) endEdit();
    m_editable = on;
}
void GridControl::setFocusRectangle(bool on) {
    m_focusRect = on;
    viewport()->update();
}
void GridControl::setScrollBars(bool on) {
    // The policy also enters availableWidth: with the bars off, no width is set aside for the
    // vertical one.
    const auto policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}
void GridControl::setHeaderVisible(bool on) {
    horizontalHeader()->setVisible(on);
}

void GridControl::endEdit() {
    if (m_editRow == 0) return;
    // The cell is cleared before the signal, so a listener that causes another endEdit finds no
    // edit open and the owner hears one cancelEdit.
    m_editRow = m_editCol = 0;
    emit cancelEdit();
}

void GridControl::startEdit(int row, int col) {
    if (!m_editable || row < 1 || row > rowCount() || col < 1 || col > columnCount()) return;
    // Asking again for the cell in edit does nothing; callers that want a new request call endEdit
    // first.
    if (row == m_editRow && col == m_editCol) return;
    endEdit();
    bool cancel = false;
    // The owner may move the request on (goToCell) while it handles it; a request nested in a
    // message loop of the owner's leaves the outer one's cell as it was.
    const int outerRow = std::exchange(m_requestRow, row);
    const int outerCol = std::exchange(m_requestCol, col);
    // m_editRow is 0 at this point, so a move of the current cell by the owner does not end the
    // edit being set up. If the request is for row 3, column 2 and the owner calls goToCell(4, 1),
    // the exchange below returns 4 and 1, and that cell becomes the one in edit.
    emit requestEdit(row, col, 0, cancel);
    const int editRow = std::exchange(m_requestRow, outerRow);
    const int editCol = std::exchange(m_requestCol, outerCol);
    if (!cancel) {
        m_editRow = editRow;
        m_editCol = editCol;
    }
}

void GridControl::goToCell(int row, int col) {
    if (row < 1 || row > rowCount() || col < 1 || col > columnCount()) orvex::raise(err::SubscriptOutOfRange);
    // A request row other than 0 means that startEdit is waiting for the owner's answer, so the
    // target is redirected. Otherwise just the current cell moves, which ends an edit open on
    // another cell.
    if (m_requestRow != 0) {
        m_requestRow = row;
        m_requestCol = col;
    }
    setCurrentCell(row - 1, col - 1);
    scrollTo(model()->index(row - 1, col - 1));
}

void GridControl::mousePressEvent(QMouseEvent* event) {
    // The cell is looked up before the base class handles the press, since that may scroll and put
    // another cell under the pointer. The edit starts afterwards, as a scroll or a change of
    // current cell would end it again.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid()) startEdit(index.row() + 1, index.column() + 1);
}

void GridControl::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second click on the cell: the owner sees two edit requests.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        // The first click has usually put this cell in edit already, and startEdit would then
        // return without a request.
        endEdit();
        startEdit(index.row() + 1, index.column() + 1);
    }
}

void GridControl::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // The signal goes out before the key is acted on, so the owner also sees the Space that starts
    // an edit below. Tab is left out, as are keys without a single character.
    if (typed.size() == 1 && typed.at(0) != QLatin1Char('\t')) emit keyPress(typed.at(0).unicode());
    switch (event->key()) {
    case Qt::Key_F2:
    case Qt::Key_Space:
        if (currentIndex().isValid()) {
            endEdit();
            startEdit(currentRow() + 1, currentColumn() + 1);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // Escape first closes an open edit and stops there; with none open it is passed on.
        if (m_editRow != 0) {
            endEdit();
            event->accept();
        } else {
            event->ignore(); // the window's own Esc handling
        }
        return;
    default:
        QTableWidget::keyPressEvent(event);
    }
}

void GridControl::focusOutEvent(QFocusEvent* event) {
    QTableWidget::focusOutEvent(event);
    // A message box or another window taking the keyboard is no focus change within the window.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit lostFocus();
}

void GridControl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableWidget::currentChanged(current, previous);
    // Adding 1 turns the index into the grid's counting. An invalid index has row -1, which
    // becomes 0 and matches no edit cell, so losing the current cell ends the edit as well.
    if (m_editRow != 0 && (current.row() + 1 != m_editRow || current.column() + 1 != m_editCol)) endEdit();
}

void GridControl::scrollContentsBy(int dx, int dy) {
    // An editor laid over a cell would no longer cover it.
    endEdit();
    QTableWidget::scrollContentsBy(dx, dy);
    if (dx != 0) emit scrollChange(ScrollHorizontal);
    if (dy != 0) emit scrollChange(ScrollVertical);
}

bool GridControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QHeaderView* header = horizontalHeader();
        const int x = mouse->position().toPoint().x();
        // The grip margin is the distance from a section's edge within which a press counts as the
        // start of a resize, on either side of the edge.
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
        int resized = -1;
        const int logical = header->logicalIndexAt(x);
        if (logical >= 0) {
            const int left = header->sectionViewportPosition(logical);
            const int right = left + header->sectionSize(logical);
            // With a grip of 4 and section 1 reaching from 100 to 180, a press at 178 resizes
            // section 1 and is reported as column 2; a press at 102 is on the left edge and
            // belongs to section 0, reported as column 1.
            if (std::abs(x - right) <= grip)
                resized = logical;
            else if (std::abs(x - left) <= grip && logical > 0)
                resized = logical - 1;
        } else if (columnCount() > 0) {
            // Right of the last section no index is found, yet the outer half of that section's
            // grip lies there.
            const int last = columnCount() - 1;
            const int right = header->sectionViewportPosition(last) + header->sectionSize(last);
            if (std::abs(x - right) <= grip) resized = last;
        }
        if (resized >= 0) {
            bool cancel = false;
            emit columnWidthStartChange(resized + 1, cancel);
            // Returning true swallows the press, so the header does not begin the resize that the
            // owner refused.
            if (cancel) return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

} // namespace orvex
