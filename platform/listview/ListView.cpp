#include "platform/listview/ListView.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/ElidingDelegate.h"
#include "platform/grid/Twips.h"
#include "platform/listview/ListModel.h"
#include "platform/listview/VirtualKey.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <memory>

namespace orvex {
namespace {

int buttonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

ListView::ListView(QWidget* parent)
    : QTableView(parent), m_model(new ListModel(this)), m_foreColor(ole::SysWindowText) {
    setModel(m_model);
    ElidingDelegate::install(this, new ElidingDelegate(this));
    // A report-view list: no grid lines, no row numbers, captions that are no buttons.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Sideways by the pixel, so a column wider than the list can be scrolled through.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    QHeaderView* captions = horizontalHeader();
    captions->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    captions->setHighlightSections(false);
    captions->setSectionsClickable(false);
    captions->setStretchLastSection(false);
    captions->setSectionsMovable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list (a table view's Tab goes to the next cell, and a list hidden while it
    // has the focus would move its current row so).
    setTabKeyNavigation(false);
    // The current row is framed whole (paintEvent), not its one cell.
    setProperty(ElidingDelegate::kRowFocus, true);
    fitLineHeight();
    connect(m_model, &ListModel::ticked, this, &ListView::onTicked);
    connect(this, &QAbstractItemView::clicked, this, &ListView::onClicked);
    // A wrapping row's height follows its columns' widths.
    connect(captions, &QHeaderView::sectionResized, this, [this] {
        if (wordWrap()) remeasure();
    });
}

ListView::~ListView() {
    // The rows go with the model; nothing is to hear of them meanwhile.
    m_rows.clear();
}

void ListView::setWrapsText(bool on) {
    if (on == wordWrap()) return;
    setWordWrap(on);
    // The item delegate grows the cells of such a list instead of eliding their texts.
    setProperty(ElidingDelegate::kRowsFollowText, on);
    if (!on) resetRowHeights();
    remeasure();
}

void ListView::addColumn(const QString& key, const QString& caption, int widthTwips, Qt::Alignment align) {
    if (!key.isEmpty() && m_columnKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    m_columnKeys.append(key);
    m_model->addColumn(caption, align);
    setColumnWidthTwips(columns(), widthTwips);
}

QString ListView::columnKey(int column) const {
    if (column < 1 || column > columns()) orvex::raise(err::ListIndexOutOfBounds);
    return m_columnKeys.at(column - 1);
}

int ListView::columnWidthTwips(int column) const {
    if (column < 1 || column > columns()) orvex::raise(err::ListIndexOutOfBounds);
    return twips::fromPixelsX(columnWidth(column - 1));
}

void ListView::setColumnWidthTwips(int column, int twips) {
    if (column < 1 || column > columns()) orvex::raise(err::ListIndexOutOfBounds);
    setColumnWidth(column - 1, twips::toPixelsX(std::max(0, twips)));
}

void ListView::clearColumns() {
    m_columnKeys.clear();
    m_model->clearColumns();
}

ListRow* ListView::addRow(const QString& key, const QString& text, int position) {
    return addRow(key, text, position, {});
}

ListRow* ListView::addRow(const QString& key, const QString& text, int position,
                          const QList<std::pair<QString, QString>>& cells) {
    if (!key.isEmpty() && m_rows.contains(key)) orvex::raise(err::ListKeyNotUnique);
    if (position < 0 || position > rowCount() + 1) orvex::raise(err::ListIndexOutOfBounds);
    std::unique_ptr<ListRow> made(new ListRow(this, key, m_foreColor)); // the list's once it is in
    made->setText(text);
    for (const auto& [cellKey, cellText] : cells)
        made->appendCell(cellKey, cellText);
    if (position == 0) position = rowCount() + 1;
    ListRow* row = made.release();
    row->m_inList = true;
    m_model->insert(position - 1, row);
    m_shifts.push_back({position, +1});
    notePosition(row, position);
    if (!key.isEmpty()) m_rows.insert(key, row);
    if (m_sorted) sortNow();
    return row;
}

ListRow* ListView::row(const QString& key) const {
    ListRow* found = findRow(key);
    if (!found) orvex::raise(err::ListElementNotFound);
    return found;
}

ListRow* ListView::findRow(const QString& key) const {
    return key.isEmpty() ? nullptr : m_rows.value(key);
}

ListRow* ListView::rowAt(int position) const {
    if (position < 1 || position > rowCount()) orvex::raise(err::ListIndexOutOfBounds);
    return m_model->rowAt(position - 1);
}

int ListView::rowCount() const {
    return m_model->rowCount();
}

void ListView::removeRow(const QString& key) {
    ListRow* found = row(key);
    removeRowAt(positionOf(found));
}

void ListView::removeRowAt(int position) {
    ListRow* found = rowAt(position);
    if (!found->key().isEmpty()) m_rows.remove(found->key());
    m_model->remove(position - 1);
    m_shifts.push_back({position + 1, -1});
}

void ListView::clearRows() {
    m_rows.clear();
    m_model->clear();
    forgetPositions();
}

ListRow* ListView::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->rowAt(current.row()) : nullptr;
}

ListRow* ListView::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : m_model->rowAt(selected.first().row());
}

bool ListView::isRowSelected(const ListRow* row) const {
    const int position = positionOf(row);
    return position > 0 && selectionModel()->rowIntersectsSelection(position - 1, QModelIndex());
}

void ListView::setSelectedRow(ListRow* row) {
    const int position = row ? positionOf(row) : 0;
    if (position <= 0) {
        clearSelection();
        return;
    }
    const int column = std::max(0, shownColumns().first);
    selectionModel()->setCurrentIndex(m_model->index(position - 1, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::setForeColor(uint32_t ole) {
    m_foreColor = ole;
    QPalette p = palette();
    p.setColor(QPalette::Text, ole::toColor(ole));
    setPalette(p);
}

bool ListView::checkBoxes() const {
    return m_model->checkBoxes();
}

void ListView::setCheckBoxes(bool on) {
    m_model->setCheckBoxes(on);
    fitLineHeight();
    remeasure();
}

void ListView::setSorted(bool on) {
    m_sorted = on;
    if (on) sortNow();
}

void ListView::setSortKey(int column) {
    m_sortKey = std::max(1, column);
    if (m_sorted) sortNow();
}

void ListView::sortNow() {
    // The rows compare by the sort column's text without regard to case; a stable sort keeps
    // equal texts in the order they stood.
    const size_t column = static_cast<size_t>(m_sortKey - 1);
    const auto textOf = [column](const ListRow* row) {
        return column < row->m_cells.size() ? row->m_cells[column].text : QString();
    };
    m_model->sort([&](const ListRow* a, const ListRow* b) {
        return textOf(a).compare(textOf(b), Qt::CaseInsensitive) < 0;
    });
    forgetPositions();
    // The rows' heights stand by position.
    if (wordWrap()) {
        resetRowHeights();
        remeasure();
    }
}

int ListView::positionOf(const ListRow* row) const {
    if (row->m_position > 0 && row->m_positionSeen >= m_shiftsBase) {
        int position = row->m_position;
        for (size_t i = row->m_positionSeen - m_shiftsBase; i < m_shifts.size(); ++i)
            if (position >= m_shifts[i].from) position += m_shifts[i].by;
        if (position >= 1 && position <= rowCount() && m_model->rowAt(position - 1) == row) {
            notePosition(row, position);
            return position;
        }
    }
    const int position = m_model->find(row) + 1;
    if (position > 0) notePosition(row, position);
    return position;
}

void ListView::notePosition(const ListRow* row, int position) const {
    // Some thousand rows going in or out are remembered, about 250 ticks of a growing result.
    constexpr size_t kKept = 1024;
    if (m_shifts.size() > 2 * kKept) {
        const size_t dropped = m_shifts.size() - kKept;
        m_shifts.erase(m_shifts.begin(), m_shifts.begin() + static_cast<std::ptrdiff_t>(dropped));
        m_shiftsBase += dropped;
    }
    auto* noted = const_cast<ListRow*>(row);
    noted->m_position = position;
    noted->m_positionSeen = m_shiftsBase + m_shifts.size();
}

void ListView::forgetPositions() {
    m_shiftsBase += m_shifts.size() + 1;
    m_shifts.clear();
}

void ListView::cellChanged(ListRow* row, int column, const QList<int>& roles) {
    const int position = positionOf(row);
    if (position > 0) m_model->cellChanged(position - 1, column, roles);
}

void ListView::refresh() {
    viewport()->update();
}

void ListView::changeCell(ListRow* row, int column, const std::function<void()>& change) {
    const int position = positionOf(row) - 1;
    if (!wordWrap() || !isVisible() || row->m_heightsRound != m_measureRound || position < 0) {
        change();
        row->m_heightsRound = -1;
        if (position >= 0) m_model->cellChanged(position, column, {});
        return;
    }
    // The row is as tall as its tallest cell: a cell whose height stayed leaves it as it was.
    auto& cells = row->m_cells;
    const auto noted = static_cast<size_t>(column);
    const QModelIndex at = m_model->index(position, column);
    const int before =
        noted < cells.size() && cells[noted].height >= 0 ? cells[noted].height : cellHeight(at);
    change();
    const int after = cellHeight(at);
    if (noted < cells.size()) cells[noted].height = after;
    if (after != before) fitRow(row, position);
    m_model->cellChanged(position, column, {});
}

void ListView::fitLineHeight() {
    // A row of one line of text (after its check box), as the item delegate measures a cell.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (checkBoxes()) option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.text = QStringLiteral("X");
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

std::pair<int, int> ListView::shownColumns() const {
    int first = -1;
    int last = -1;
    for (int c = 0; c < columns(); ++c) {
        if (isColumnHidden(c)) continue;
        if (first < 0) first = c;
        last = c;
    }
    return {first, last};
}

void ListView::fitRow(ListRow* row, int position) {
    int height = 0;
    auto& cells = row->m_cells;
    for (int c = 0; c < columns(); ++c) {
        if (isColumnHidden(c)) continue;
        const int cell = cellHeight(m_model->index(position, c));
        if (static_cast<size_t>(c) < cells.size()) cells[static_cast<size_t>(c)].height = cell;
        height = std::max(height, cell);
    }
    row->m_heightsRound = m_measureRound;
    if (verticalHeader()->sectionSize(position) != height) verticalHeader()->resizeSection(position, height);
}

void ListView::ensureFitted(ListRow* row, int position) {
    if (wordWrap() && row->m_heightsRound != m_measureRound) fitRow(row, position);
}

void ListView::fitShownRows() {
    const int count = rowCount();
    const int top = verticalHeader()->logicalIndexAt(0);
    if (!wordWrap() || count == 0 || top < 0) return;
    // From the top row down to the bottom of the screen, each row at its height as fitted.
    const int bottom = viewport()->height();
    int y = rowViewportPosition(top);
    for (int r = top; r < count && y < bottom; ++r) {
        ensureFitted(m_model->rowAt(r), r);
        y += rowHeight(r);
    }
}

void ListView::fitLastRows() {
    // The scroll bar's range counts the rows that fill the screen at the end of the list.
    const int height = viewport()->height();
    int y = 0;
    for (int r = rowCount() - 1; r >= 0 && y < height; --r) {
        ensureFitted(m_model->rowAt(r), r);
        y += rowHeight(r);
    }
}

void ListView::remeasure() {
    ++m_measureRound;
    viewport()->update();
}

void ListView::resetRowHeights() {
    QHeaderView* rows = verticalHeader();
    for (int r = 0; r < rowCount(); ++r)
        rows->resizeSection(r, rows->defaultSectionSize());
}

int ListView::cellHeight(const QModelIndex& index) const {
    if (!index.isValid()) return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? delegate->sizeHint(option, index).height() : 0;
}

QRect ListView::visualItemRect(const ListRow* row) {
    const int position = positionOf(row) - 1;
    const auto [first, last] = shownColumns();
    if (position < 0 || first < 0) return {};
    return visualRect(m_model->index(position, first)) | visualRect(m_model->index(position, last));
}

QRect ListView::visualRect(const QModelIndex& index) const {
    // Whoever asks where a cell stands gets it at the height its row's texts need: the row is
    // measured now if it was not since it changed (the heights are a cache of the texts').
    if (index.isValid() && index.row() < rowCount())
        const_cast<ListView*>(this)->ensureFitted(m_model->rowAt(index.row()), index.row());
    return QTableView::visualRect(index);
}

void ListView::scrollToItem(const ListRow* row, ScrollHint hint) {
    const int position = positionOf(row) - 1;
    const int column = shownColumns().first;
    if (position >= 0 && column >= 0) scrollTo(m_model->index(position, column), hint);
}

void ListView::paintEvent(QPaintEvent* event) {
    // Rows are measured as they come on the screen.
    fitShownRows();
    QTableView::paintEvent(event);
    paintRowFocus();
}

void ListView::paintRowFocus() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(hasFocus() || viewport()->hasFocus())) return;
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    const bool selected = selectionModel()->isSelected(current);
    frame.backgroundColor = palette().color(group, selected ? QPalette::Highlight : QPalette::Window);
    QHeaderView* captions = horizontalHeader();
    frame.rect = QRect(-captions->offset(), rowViewportPosition(current.row()), captions->length(),
                       rowHeight(current.row()));
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void ListView::updateGeometries() {
    if (wordWrap()) fitLastRows();
    QTableView::updateGeometries();
}

void ListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitLineHeight();
        remeasure();
    }
}

void ListView::mousePressEvent(QMouseEvent* event) {
    m_tickedByPointer = false;
    const QPoint at = event->position().toPoint();
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), twips::fromPixelsX(at.x()),
                   twips::fromPixelsY(at.y()));
    QTableView::mousePressEvent(event);
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit keyDown(orvex::virtualKeyCode(event->key()), shiftCode(event->modifiers()));
    const ListRow* before = currentRow();
    QTableView::keyPressEvent(event);
    if (ListRow* now = currentRow(); now && now != before) emit itemClick(now);
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The keys move between rows, as in a list: Home and End to the first and the last row (a
    // table's go to the row's first and last cell); left and right move to no other row.
    switch (action) {
    case MoveHome:
    case MoveEnd:
        return QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
    case MoveLeft:
    case MoveRight:
    case MoveNext:
    case MovePrevious:
        return currentIndex();
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

void ListView::onTicked(ListRow* row) {
    // Code ticks a row past the model: only the user's tick (the item delegate's) comes here.
    m_tickedByPointer = true;
    emit itemCheck(row);
}

void ListView::onClicked(const QModelIndex& index) {
    // A click on the check box is a tick, not a click on the row.
    if (m_tickedByPointer) {
        m_tickedByPointer = false;
        return;
    }
    if (index.isValid()) emit itemClick(m_model->rowAt(index.row()));
}

} // namespace orvex
