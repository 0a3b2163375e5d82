#include "platform/listview/ListView.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/ElidingDelegate.h"
#include "platform/grid/Twips.h"
#include "platform/listview/VirtualKey.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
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

ListView::ListView(QWidget* parent) : QTreeWidget(parent), m_foreColor(ole::SysWindowText) {
    ElidingDelegate::install(this, new ElidingDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setColumnCount(0);
    connect(this, &QTreeWidget::itemChanged, this, &ListView::onItemChanged);
    connect(this, &QTreeWidget::itemClicked, this, &ListView::onItemClicked);
}

ListView::~ListView() = default;

void ListView::setWrapsText(bool on) {
    setWordWrap(on);
    setUniformRowHeights(!on);
    // A row's height follows its column's width.
    if (on && !m_wrapConnection)
        m_wrapConnection = connect(header(), &QHeaderView::sectionResized, this, [this] { layOutLater(); });
}

void ListView::addColumn(const QString& key, const QString& caption, int widthTwips, Qt::Alignment align) {
    if (!key.isEmpty() && m_columnKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    m_columnKeys.append(key);
    m_columnAlign.append(align);
    const int column = columns() - 1;
    setColumnCount(columns());
    headerItem()->setText(column, caption);
    headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
    setColumnWidthTwips(column + 1, widthTwips);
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
    m_columnAlign.clear();
    setColumnCount(0);
}

ListRow* ListView::addRow(const QString& key, const QString& text, int position) {
    return addRow(key, text, position, {});
}

ListRow* ListView::addRow(const QString& key, const QString& text, int position,
                          const QList<std::pair<QString, QString>>& cells) {
    if (!key.isEmpty() && m_rows.contains(key)) orvex::raise(err::ListKeyNotUnique);
    if (position < 0 || position > rowCount() + 1) orvex::raise(err::ListIndexOutOfBounds);
    std::unique_ptr<ListRow> made(new ListRow(this, key)); // the list's once it is in
    ListRow* row = made.get();
    row->setText(text);
    row->setTextAlignment(0, m_columnAlign.value(0, Qt::AlignLeft) | Qt::AlignVCenter);
    for (const auto& [cellKey, cellText] : cells)
        row->appendCell(*this, cellKey, cellText);
    if (position == 0) position = rowCount() + 1;
    {
        const QSignalBlocker quiet(this); // a new row is no change of a tick
        insertTopLevelItem(position - 1, made.release());
    }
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
    return static_cast<ListRow*>(topLevelItem(position - 1));
}

void ListView::removeRow(const QString& key) {
    ListRow* found = row(key);
    m_rows.remove(key);
    const int position = positionOf(found);
    delete found;
    m_shifts.push_back({position + 1, -1});
}

void ListView::removeRowAt(int position) {
    ListRow* found = rowAt(position);
    if (!found->key().isEmpty()) m_rows.remove(found->key());
    delete found;
    m_shifts.push_back({position + 1, -1});
}

void ListView::clearRows() {
    m_rows.clear();
    clear();
    forgetPositions();
}

ListRow* ListView::selectedRow() const {
    const auto items = selectedItems();
    return items.isEmpty() ? nullptr : static_cast<ListRow*>(items.first());
}

void ListView::setSelectedRow(ListRow* row) {
    if (!row) {
        clearSelection();
        return;
    }
    setCurrentItem(row);
    row->setSelected(true);
}

void ListView::setForeColor(uint32_t ole) {
    m_foreColor = ole;
    QPalette p = palette();
    p.setColor(QPalette::Text, ole::toColor(ole));
    setPalette(p);
}

void ListView::setCheckBoxes(bool on) {
    m_checkBoxes = on;
    const QSignalBlocker quiet(this);
    for (int i = 0; i < rowCount(); ++i) {
        auto* r = static_cast<ListRow*>(topLevelItem(i));
        if (on) {
            r->setFlags(r->flags() | Qt::ItemIsUserCheckable);
            r->setCheckState(0, r->checked() ? Qt::Checked : Qt::Unchecked);
        } else {
            r->setFlags(r->flags() & ~Qt::ItemIsUserCheckable);
            r->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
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
    // The rows compare by the sort column's text (ListRow::operator<); a stable sort keeps equal
    // texts in the order they stood.
    QList<QTreeWidgetItem*> rows;
    {
        const QSignalBlocker quiet(this);
        ListRow* selected = selectedRow();
        ListRow* current = static_cast<ListRow*>(currentItem());
        rows = takeTopLevelItems();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return *a < *b; });
        addTopLevelItems(rows);
        forgetPositions();
        if (current) setCurrentItem(current);
        if (selected) selected->setSelected(true);
    }
}

QList<QTreeWidgetItem*> ListView::takeTopLevelItems() {
    QList<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0)
        rows.append(takeTopLevelItem(0));
    return rows;
}

int ListView::positionOf(const ListRow* row) const {
    if (row->m_position > 0 && row->m_positionSeen >= m_shiftsBase) {
        int position = row->m_position;
        for (size_t i = row->m_positionSeen - m_shiftsBase; i < m_shifts.size(); ++i)
            if (position >= m_shifts[i].from) position += m_shifts[i].by;
        // Rows moved some other way (a caller of the tree's own functions) are searched for.
        if (position >= 1 && position <= rowCount() && topLevelItem(position - 1) == row) {
            notePosition(row, position);
            return position;
        }
    }
    const int position = indexOfTopLevelItem(const_cast<ListRow*>(row)) + 1;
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

QModelIndex ListView::cellIndex(const ListRow* row, int column) const {
    const int position = positionOf(row);
    return position > 0 ? model()->index(position - 1, column) : QModelIndex();
}

void ListView::writeCell(ListRow* row, int column, int role, const std::function<void()>& write) {
    // As the tree notices a change: only a value that changed, text as both display and edit.
    const QVariant before = row->QTreeWidgetItem::data(column, role);
    {
        const QSignalBlocker quiet(model());
        write();
    }
    if (row->QTreeWidgetItem::data(column, role) == before) return;
    const QModelIndex at = cellIndex(row, column);
    if (!at.isValid()) return;
    const QList<int> roles = role == Qt::DisplayRole || role == Qt::EditRole
                                 ? QList<int>{Qt::DisplayRole, Qt::EditRole}
                                 : QList<int>{role};
    emit model()->dataChanged(at, at, roles);
}

void ListView::refresh() {
    viewport()->update();
}

namespace {

// Roles whose change leaves every cell's size as it was: colours and tips. The roles from
// Qt::UserRole on hold data the list keeps beside a cell and never shows.
bool keepsSize(int role) {
    switch (role) {
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::ToolTipRole:
    case Qt::StatusTipRole:
    case Qt::WhatsThisRole:
        return true;
    default:
        return role >= Qt::UserRole;
    }
}

} // namespace

void ListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
    // A list that wraps its texts has rows of their own heights, and the tree view measures
    // every cell of a changed row again, whatever changed: a text layout for each cell. A
    // result tick changes a few cells of many rows, so only a change that can alter the row's
    // height has the row measured.
    if (!wordWrap()) {
        QTreeWidget::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The tree finds where to paint a changed cell by adding up the heights of the rows from the
    // top of the screen down to it, measuring each row it has not measured since its last
    // layout (after every row that went in): a change far below the screen cost a text layout
    // for every cell in between. A row off the screen is not painted.
    const bool offScreen = isVisible() && topLeft.row() == bottomRight.row() && !rowOnScreen(topLeft.row());
    if (!roles.isEmpty() && std::all_of(roles.begin(), roles.end(), keepsSize)) {
        if (!offScreen) QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible()) {
        // A hidden list (a page behind another) measures nothing: its rows are laid out afresh
        // when it is shown, or when its geometry is asked for before.
        ++m_measureRound;
        layOutLater();
        QTreeWidget::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (m_heightBefore >= 0 && topLeft == bottomRight && topLeft == m_changingCell) {
        // The row is as tall as its tallest cell: a cell whose height stayed leaves it as it was.
        const int height = cellHeight(topLeft);
        if (auto* row = static_cast<ListRow*>(itemFromIndex(topLeft)))
            row->noteCellHeight(topLeft.column(), m_measureRound, height);
        if (height == m_heightBefore) {
            if (!offScreen) QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
    } else {
        // A change made past changeCell: what was noted of those cells no longer holds.
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            if (auto* row = static_cast<ListRow*>(itemFromIndex(topLeft.siblingAtRow(r))))
                row->forgetCellHeights();
    }
    if (offScreen) {
        // The row's height may have changed: the rows are laid out again before they are next
        // painted, which measures only the rows then on the screen.
        layOutLater();
        return;
    }
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}

bool ListView::rowOnScreen(int row) const {
    // With a layout to come, the tree neither measures nor paints a change before it (and
    // asking where the rows stand would lay them out now, once for every row that went in).
    if (m_layoutPending || verticalScrollMode() != QAbstractItemView::ScrollPerItem) return true;
    // The top row is the scroll bar's value; the rows down to the bottom of the screen are
    // measured for painting anyway. A point outside every column says nothing: the row counts
    // as shown.
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid() || row < top.row()) return !top.isValid();
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    return !bottom.isValid() || row <= bottom.row();
}

void ListView::layOutLater() {
    m_layoutPending = true;
    scheduleDelayedItemsLayout();
}

void ListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // The tree lays every row out again after an insertion or a removal.
    m_layoutPending = true;
    QTreeWidget::rowsInserted(parent, start, end);
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    m_layoutPending = true;
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

void ListView::doItemsLayout() {
    // Whatever the view measures by (its font, the columns' widths, the wrapping) changes only
    // with a new layout, which measures every row afresh: the cell heights noted before it are
    // not used again.
    ++m_measureRound;
    m_layoutPending = false;
    QTreeWidget::doItemsLayout();
}

void ListView::changeCell(ListRow* row, int column, const std::function<void()>& change) {
    if (!wordWrap() || !isVisible() || m_heightBefore >= 0) {
        change();
        return;
    }
    m_changingCell = cellIndex(row, column);
    if (!m_changingCell.isValid()) {
        change();
        return;
    }
    m_heightBefore = row->notedCellHeight(column, m_measureRound);
    if (m_heightBefore < 0) m_heightBefore = cellHeight(m_changingCell);
    const auto done = qScopeGuard([this] {
        m_heightBefore = -1;
        m_changingCell = QModelIndex();
    });
    change();
}

int ListView::cellHeight(const QModelIndex& index) const {
    // As QTreeView::indexRowSizeHint asks each cell of a row.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? delegate->sizeHint(option, index).height() : 0;
}

void ListView::mousePressEvent(QMouseEvent* event) {
    m_tickedByPointer = false;
    const QPoint at = event->position().toPoint();
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), twips::fromPixelsX(at.x()),
                   twips::fromPixelsY(at.y()));
    QTreeWidget::mousePressEvent(event);
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit keyDown(orvex::virtualKeyCode(event->key()), shiftCode(event->modifiers()));
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    if (auto* now = static_cast<ListRow*>(currentItem()); now && now != before) emit itemClick(now);
}

void ListView::onItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0 || !m_checkBoxes || !(item->flags() & Qt::ItemIsUserCheckable)) return;
    auto* r = static_cast<ListRow*>(item);
    const bool now = item->checkState(0) == Qt::Checked;
    // Code that ticks a row updates the remembered tick first, and texts, colours and Tags leave
    // the tick alone: only a change the list made for the user gets here with a difference.
    if (now == r->m_checked) return;
    r->m_checked = now;
    m_tickedByPointer = true;
    emit itemCheck(r);
}

void ListView::onItemClicked(QTreeWidgetItem* item, int) {
    // A click on the check box is a tick, not a click on the row.
    if (m_tickedByPointer) {
        m_tickedByPointer = false;
        return;
    }
    emit itemClick(static_cast<ListRow*>(item));
}

} // namespace orvex
