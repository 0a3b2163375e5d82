#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include "platform/listview/RowStore.h"
#include <functional>
#include <vector>

namespace orvex {

class ListRow;

// The rows of a list view, in the order shown, as a table: one row of the table for each row of
// the list, one column for each of the list's columns. The model owns its rows. A row goes in or
// out by moving the rows after it in its block of the store (RowStore), nothing more: a tree
// view over the same rows laid every row out again after each insertion.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the user's tick of a check box is written through the model (the item delegate
    // does it): it is announced as ticked().
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    void addColumn(const QString& caption, Qt::Alignment align);
    void clearColumns();
    Qt::Alignment columnAlign(int column) const { return m_align.value(column, Qt::AlignLeft); }

    bool checkBoxes() const { return m_checkBoxes; }
    void setCheckBoxes(bool on);

    // 0-based positions.
    ListRow* rowAt(int position) const { return m_rows.at(static_cast<size_t>(position)); }
    // -1 when the row is not in the list.
    int find(const ListRow* row) const;
    // Takes the row in before `position` (rowCount() for the end).
    void insert(int position, ListRow* row);
    // Deletes the row at the position.
    void remove(int position);
    void clear();
    // Orders the rows by `less`, keeping equal rows in the order they stood; selections and the
    // current row follow their rows.
    void sort(const std::function<bool(const ListRow*, const ListRow*)>& less);
    // The cell at the position changed in these roles (all for an empty list).
    void cellChanged(int position, int column, const QList<int>& roles);

signals:
    void ticked(orvex::ListRow* row);

private:
    RowStore m_rows;
    QStringList m_captions;
    QList<Qt::Alignment> m_align;
    bool m_checkBoxes = false;
};

} // namespace orvex
