#include "platform/listview/ListRow.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/listview/ListView.h"

#include <functional>

namespace orvex {
namespace {

// The OLE colour a cell was given, kept beside the brush it shows.
constexpr int ForeColorRole = Qt::UserRole + 1;

uint32_t foreColorOf(const QTreeWidgetItem* item, int column) {
    return item->data(column, ForeColorRole).toUInt();
}

void setForeColorOf(QTreeWidgetItem* item, int column, uint32_t ole) {
    item->setData(column, ForeColorRole, ole);
    item->setForeground(column, ole::toColor(ole));
}

} // namespace

// A change of a cell's text or font goes through the list, which measures the row's height.
void ListRow::changeCell(int column, const std::function<void()>& change) {
    if (auto* list = view())
        list->changeCell(this, column, change);
    else
        change();
}

int ListRow::notedCellHeight(int column, int round) const {
    if (round != m_heightsRound || column < 0 || column >= static_cast<int>(m_cellHeights.size())) return -1;
    return m_cellHeights[static_cast<size_t>(column)];
}

void ListRow::noteCellHeight(int column, int round, int height) {
    if (column < 0) return;
    if (round != m_heightsRound) {
        m_cellHeights.assign(m_cellHeights.size(), -1);
        m_heightsRound = round;
    }
    if (column >= static_cast<int>(m_cellHeights.size()))
        m_cellHeights.resize(static_cast<size_t>(column) + 1, -1);
    m_cellHeights[static_cast<size_t>(column)] = height;
}

void ListRow::setCellText(int column, const QString& text) {
    // An unchanged text is no change: nothing to write, nothing to measure.
    if (QTreeWidgetItem::text(column) == text) return;
    changeCell(column, [&] { QTreeWidgetItem::setText(column, text); });
}

void ListRow::setCellBold(int column, bool bold) {
    QFont f = font(column);
    if (f.bold() == bold && data(column, Qt::FontRole).isValid()) return;
    f.setBold(bold);
    changeCell(column, [&] { setFont(column, f); });
}

QString ListCell::key() const {
    return m_row->m_cellKeys.at(m_column - 1);
}
QString ListCell::text() const {
    return m_row->QTreeWidgetItem::text(m_column);
}
void ListCell::setText(const QString& text) {
    m_row->setCellText(m_column, text);
}
uint32_t ListCell::foreColor() const {
    return foreColorOf(m_row, m_column);
}
void ListCell::setForeColor(uint32_t ole) {
    setForeColorOf(m_row, m_column, ole);
}
bool ListCell::bold() const {
    return m_row->font(m_column).bold();
}
void ListCell::setBold(bool bold) {
    m_row->setCellBold(m_column, bold);
}
QString ListCell::toolTip() const {
    return m_row->QTreeWidgetItem::toolTip(m_column);
}
void ListCell::setToolTip(const QString& text) {
    m_row->QTreeWidgetItem::setToolTip(m_column, text);
}

ListRow::ListRow(ListView* view, const QString& key) : m_key(key) {
    // A row of a list has no rows under it: the tree, which lays every row out again after a
    // row went in, then asks no row for children or whether it is expanded.
    setFlags(flags() | Qt::ItemNeverHasChildren);
    setForeColorOf(this, 0, view->foreColor());
    if (view->checkBoxes()) {
        setFlags(flags() | Qt::ItemIsUserCheckable);
        setCheckState(0, Qt::Unchecked);
    }
}

ListView* ListRow::view() const {
    return static_cast<ListView*>(treeWidget());
}

int ListRow::index() const {
    auto* list = view();
    return list ? list->positionOf(this) : 0;
}

void ListRow::setText(const QString& text) {
    setCellText(0, text);
}
uint32_t ListRow::foreColor() const {
    return foreColorOf(this, 0);
}
void ListRow::setForeColor(uint32_t ole) {
    setForeColorOf(this, 0, ole);
}
bool ListRow::bold() const {
    return font(0).bold();
}
void ListRow::setBold(bool bold) {
    setCellBold(0, bold);
}

void ListRow::setChecked(bool checked) {
    // The remembered tick is changed first, so the change the item reports is not taken for the
    // user's.
    m_checked = checked;
    if (flags() & Qt::ItemIsUserCheckable) setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

ListCell ListRow::addCell(const QString& key, const QString& text) {
    if (!key.isEmpty() && m_cellKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    if (auto* list = view()) {
        appendCell(*list, key, text);
    } else {
        m_cellKeys.append(key);
        QTreeWidgetItem::setText(cellCount(), text);
    }
    return ListCell(this, cellCount());
}

void ListRow::appendCell(const ListView& list, const QString& key, const QString& text) {
    if (!key.isEmpty() && m_cellKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    m_cellKeys.append(key);
    const int column = cellCount();
    setTextAlignment(column, list.m_columnAlign.value(column, Qt::AlignLeft) | Qt::AlignVCenter);
    setForeColorOf(this, column, foreColor());
    QTreeWidgetItem::setText(column, text);
}

ListCell ListRow::cell(const QString& key) {
    const qsizetype at = key.isEmpty() ? -1 : m_cellKeys.indexOf(key);
    if (at < 0) orvex::raise(err::ListElementNotFound);
    return ListCell(this, static_cast<int>(at) + 1);
}

ListCell ListRow::cellAt(int n) {
    if (n < 1 || n > cellCount()) orvex::raise(err::ListIndexOutOfBounds);
    return ListCell(this, n);
}

void ListRow::setData(int column, int role, const QVariant& value) {
    ListView* list = view();
    if (!list || role == Qt::CheckStateRole) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    list->writeCell(this, column, role, [&] { QTreeWidgetItem::setData(column, role, value); });
}

bool ListRow::operator<(const QTreeWidgetItem& other) const {
    const int column = view() ? view()->sortKey() - 1 : 0;
    return QTreeWidgetItem::text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
}

} // namespace orvex
