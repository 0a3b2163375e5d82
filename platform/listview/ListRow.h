#pragma once

#include <QStringList>
#include <QTreeWidgetItem>
#include <any>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvex {

class ListView;
class ListRow;

// One cell of a row: column 1 is the row's own text, the cells keyed by the row's caller follow
// in the order they were added. A handle: valid while its row is in the list.
class ListCell {
public:
    QString key() const;
    QString text() const;
    void setText(const QString& text);
    // OLE colour values (system colours included), as the row's fore colour.
    uint32_t foreColor() const;
    void setForeColor(uint32_t ole);
    bool bold() const;
    void setBold(bool bold);
    QString toolTip() const;
    void setToolTip(const QString& text);

private:
    friend class ListRow;
    ListCell(ListRow* row, int column) : m_row(row), m_column(column) {}
    ListRow* m_row;
    int m_column;
};

// A row of the list view: a key (empty for a row that is never looked up), its text, its cells,
// a Tag for the caller's object and, in a list with check boxes, its tick.
class ListRow : public QTreeWidgetItem {
public:
    const QString& key() const { return m_key; }
    // 1 for the first row.
    int index() const;

    QString text() const { return QTreeWidgetItem::text(0); }
    void setText(const QString& text);
    uint32_t foreColor() const;
    void setForeColor(uint32_t ole);
    bool bold() const;
    void setBold(bool bold);
    QString toolTip() const { return QTreeWidgetItem::toolTip(0); }
    void setToolTip(const QString& text) { QTreeWidgetItem::setToolTip(0, text); }

    // The caller's object; empty until set. Setting it raises no event.
    const std::any& tag() const { return m_tag; }
    void setTag(std::any tag) { m_tag = std::move(tag); }
    // The Tag as T, or `fallback` when it is empty or of another type (an empty Tag reads as 0).
    template <class T> T tagAs(T fallback = T{}) const {
        if (const T* value = std::any_cast<T>(&m_tag)) return *value;
        return fallback;
    }

    // Ticking by code raises no check event: only the user's tick does.
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    bool selected() const { return isSelected(); }

    // Appends a cell in the next column; a key this row already uses fails with 35602.
    ListCell addCell(const QString& key, const QString& text);
    // The cell of that key; a key the row does not have fails with 35601.
    ListCell cell(const QString& key);
    // The n-th cell (1 for the first after the row's text); 35600 outside the cells.
    ListCell cellAt(int n);
    int cellCount() const { return static_cast<int>(m_cellKeys.size()); }

    bool operator<(const QTreeWidgetItem& other) const override;
    // Every write of a cell's data: in a list, the view hears of it at the row's position as the
    // list knows it (see ListView::writeCell).
    void setData(int column, int role, const QVariant& value) override;

private:
    friend class ListView;
    friend class ListCell;
    ListRow(ListView* view, const QString& key);
    ListView* view() const;
    // Appends a cell aligned and coloured as `list` shows that column (the row may not be in it yet).
    void appendCell(const ListView& list, const QString& key, const QString& text);
    void changeCell(int column, const std::function<void()>& change);
    void setCellText(int column, const QString& text);
    void setCellBold(int column, bool bold);
    // A cell's height as the list measured it after its last change, in the list's measuring
    // round `round`; -1 when it is not known.
    int notedCellHeight(int column, int round) const;
    void noteCellHeight(int column, int round, int height);
    void forgetCellHeights() { m_heightsRound = -1; }

    QString m_key;
    std::any m_tag;
    QStringList m_cellKeys;
    bool m_checked = false;
    std::vector<int> m_cellHeights;
    int m_heightsRound = -1;
    // The row's 1-based position when the list last found it, and how many of the list's
    // insertions and removals it had seen then.
    int m_position = 0;
    uint64_t m_positionSeen = 0;
};

} // namespace orvex
