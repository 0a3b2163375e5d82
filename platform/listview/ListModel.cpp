/*
 * Serves a list of rows, their check boxes and the column captions to Qt views. The model owns its
 * ListRow objects: they come in through insert() and are deleted by remove(), clear() or the
 * destructor. Each structural change runs between Qt's begin and end notifications, or the layout
 * signals for a sort, so that views stay in step with the row store.
 */
#include "platform/listview/ListModel.h"
#include "platform/listview/ListRow.h"

#include <QHash>
#include <algorithm>

namespace orvex {

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

ListModel::~ListModel() {
    for (ListRow* row : m_rows.takeAll())
        delete row;
}

int ListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ListRow* row = rowAt(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::CheckStateRole:
        if (!m_checkBoxes || column != 0) return {};
        return static_cast<int>(row->checked() ? Qt::Checked : Qt::Unchecked);
    case Qt::TextAlignmentRole:
        // Each cell a row has stands as its column does.
        if (column > row->cellCount()) return {};
        return static_cast<int>(columnAlign(column) | Qt::AlignVCenter);
    default:
        return row->cellData(column, role);
    }
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !m_checkBoxes || !index.isValid() || index.column() != 0) return false;
    ListRow* row = rowAt(index.row());
    // Only Qt::Checked ticks the row; a partially checked value counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    // Setting the state a row already has succeeds without a signal, so ticked() reports real
    // changes only.
    if (checked == row->m_checked) return true;
    row->m_checked = checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticked(row);
    return true;
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_checkBoxes && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_captions.at(section);
    if (role == Qt::TextAlignmentRole) return static_cast<int>(columnAlign(section) | Qt::AlignVCenter);
    return {};
}

bool ListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_captions.size()) return false;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return false;
    m_captions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void ListModel::addColumn(const QString& caption, Qt::Alignment align) {
    const int column = columnCount();
    beginInsertColumns(QModelIndex(), column, column);
    m_captions.append(caption);
    m_align.append(align);
    endInsertColumns();
}

void ListModel::clearColumns() {
    // Without columns the range below would run from 0 to -1, which beginRemoveColumns() does not
    // accept.
    if (m_captions.isEmpty()) return;
    beginRemoveColumns(QModelIndex(), 0, columnCount() - 1);
    m_captions.clear();
    m_align.clear();
    endRemoveColumns();
}

void ListModel::setCheckBoxes(bool on) {
    if (on == m_checkBoxes) return;
    m_checkBoxes = on;
    // Column 0 of every row gains or loses its box, so views must ask for the check state again.
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

int ListModel::find(const ListRow* row) const {
    return static_cast<int>(m_rows.find(row));
}

void ListModel::insert(int position, ListRow* row) {
    // The position must lie between 0 and rowCount(); rowCount() itself appends.
    beginInsertRows(QModelIndex(), position, position);
    m_rows.insert(static_cast<size_t>(position), row);
    endInsertRows();
}

void ListModel::remove(int position) {
    beginRemoveRows(QModelIndex(), position, position);
    ListRow* row = m_rows.erase(static_cast<size_t>(position));
    endRemoveRows();
    // Deleted only after endRemoveRows(), so the pointer still holds while views react to the
    // removal.
    delete row;
}

void ListModel::clear() {
    beginResetModel();
    // The rows leave the store inside the reset but are deleted after it, when views have already
    // let go of their old indexes.
    const std::vector<ListRow*> rows = m_rows.takeAll();
    endResetModel();
    for (ListRow* row : rows)
        delete row;
}

void ListModel::sort(const std::function<bool(const ListRow*, const ListRow*)>& less) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal above, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QList<const ListRow*> rowsBefore;
    rowsBefore.reserve(before.size());
    for (const QModelIndex& index : before)
        rowsBefore.append(rowAt(index.row()));
    std::vector<ListRow*> rows = m_rows.takeAll();
    // Rows that compare equal keep their order, so a sort by one column preserves an earlier sort
    // by another within ties.
    std::stable_sort(rows.begin(), rows.end(), less);
    m_rows.assign(rows);
    QHash<const ListRow*, int> now;
    now.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        now.insert(rows[i], static_cast<int>(i));
    QModelIndexList after;
    after.reserve(before.size());
    // Each persistent index follows its row: if A, B, C becomes C, A, B, an index on A moves from
    // row 0 to row 1 and keeps its column. The rows must be back in the store by now, as index()
    // checks against rowCount().
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(now.value(rowsBefore.at(i)), before.at(i).column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListModel::cellChanged(int position, int column, const QList<int>& roles) {
    // A change beyond the last column has no valid index to report, so it raises no signal.
    if (column >= columnCount()) return;
    const QModelIndex at = index(position, column);
    emit dataChanged(at, at, roles);
}

} // namespace orvex
