#include "platform/listview/ListView.h"
#include "platform/listview/VirtualKey.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/grid/ElidingDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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
        m_wrapConnection =
            connect(header(), &QHeaderView::sectionResized, this, [this] { scheduleDelayedItemsLayout(); });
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
    if (!key.isEmpty() && m_rows.contains(key)) orvex::raise(err::ListKeyNotUnique);
    if (position < 0 || position > rowCount() + 1) orvex::raise(err::ListIndexOutOfBounds);
    auto* row = new ListRow(this, key);
    row->setText(text);
    row->setTextAlignment(0, m_columnAlign.value(0, Qt::AlignLeft) | Qt::AlignVCenter);
    if (position == 0) position = rowCount() + 1;
    {
        const QSignalBlocker quiet(this); // a new row is no change of a tick
        insertTopLevelItem(position - 1, row);
    }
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
    delete found;
}

void ListView::removeRowAt(int position) {
    ListRow* found = rowAt(position);
    if (!found->key().isEmpty()) m_rows.remove(found->key());
    delete found;
}

void ListView::clearRows() {
    m_rows.clear();
    clear();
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

void ListView::refresh() {
    viewport()->update();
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
