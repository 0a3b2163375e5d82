#pragma once

#include <QStringList>
#include <QVariant>
#include <any>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvex {

class ListView;
class ListModel;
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
class ListRow {
public:
    ListRow(const ListRow&) = delete;
    ListRow& operator=(const ListRow&) = delete;

    const QString& key() const { return m_key; }
    // 1 for the first row.
    int index() const;

    QString text() const { return m_cells.front().text; }
    void setText(const QString& text);
    uint32_t foreColor() const { return m_cells.front().foreColor; }
    void setForeColor(uint32_t ole);
    bool bold() const { return m_cells.front().bold; }
    void setBold(bool bold);
    QString toolTip() const { return m_cells.front().toolTip; }
    void setToolTip(const QString& text);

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
    bool selected() const;

    // Appends a cell in the next column; a key this row already uses fails with 35602.
    ListCell addCell(const QString& key, const QString& text);
    // The cell of that key; a key the row does not have fails with 35601.
    ListCell cell(const QString& key);
    // The n-th cell (1 for the first after the row's text); 35600 outside the cells.
    ListCell cellAt(int n);
    int cellCount() const { return static_cast<int>(m_cellKeys.size()); }

private:
    friend class ListView;
    friend class ListModel;
    friend class ListCell;

    // What a cell shows. A text never set is no text at all (the cell is measured as empty),
    // where a text set empty is a line of nothing.
    struct Cell {
        QString text;
        QString toolTip;
        uint32_t foreColor = 0;
        bool bold = false;
        int height = -1; // as last measured, in the list's measuring round m_heightsRound
    };

    ListRow(ListView* list, const QString& key, uint32_t foreColor);
    // Appends a cell in the row's colour.
    void appendCell(const QString& key, const QString& text);
    // Writes a cell's text or font through the list, which measures the row's height.
    void changeCell(int column, const std::function<void()>& change);
    // Tells the list's view of a cell's change in roles that leave its size alone.
    void cellChanged(int column, const QList<int>& roles);
    void setCellText(int column, const QString& text);
    void setCellBold(int column, bool bold);
    void setCellForeColor(int column, uint32_t ole);
    void setCellToolTip(int column, const QString& text);
    // The cell's data as the list's model gives it.
    QVariant cellData(int column, int role) const;

    ListView* m_list;
    bool m_inList = false;
    QString m_key;
    std::any m_tag;
    QStringList m_cellKeys;
    std::vector<Cell> m_cells; // the row's own text first
    bool m_checked = false;
    // The list's measuring round in which the row was last measured (its height set to its
    // cells'), and in which its cells' heights were noted; -1: not measured since it changed.
    int m_heightsRound = -1;
    // The row's 1-based position when the list last found it, and how many of the list's
    // insertions and removals it had seen then.
    int m_position = 0;
    uint64_t m_positionSeen = 0;
};

} // namespace orvex
