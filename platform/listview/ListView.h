#pragma once

#include "platform/listview/ListRow.h"

#include <QHash>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvex {

class ListModel;

// The list view in report view: columns with captions, rows found by key through an index (no
// scan), cells with text, fore colour, bold and tooltip. Errors are the original control's:
// 35600 a position out of range, 35601 a key without a row (or cell), 35602 a key in use.
// Keys compare exactly (case included).
//
// With check boxes on, the list raises itemCheck when the user changes a tick (mouse or space
// bar), never for a tick, a text or a Tag set by code; itemClick comes for the user's click on a
// row (not on its check box) and for a row the keyboard moves to.
//
// The rows stand in a table view over a model of the list's own (ListModel): a row goes in or out
// without the other rows being laid out again, and the height of each row (its section of the
// hidden vertical header) is measured only for the row that changed, or when it comes on the
// screen.
class ListView : public QTableView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // Columns: the first is the rows' own text; the others show the cells in order. Widths are
    // twips.
    void addColumn(const QString& key, const QString& caption, int widthTwips,
                   Qt::Alignment align = Qt::AlignLeft);
    int columns() const { return static_cast<int>(m_columnKeys.size()); }
    // 1-based; 35600 outside the columns.
    QString columnKey(int column) const;
    int columnWidthTwips(int column) const;
    void setColumnWidthTwips(int column, int twips);
    void clearColumns();

    // Adds a row before the row at the 1-based `position`, or at the end for 0 (or count + 1).
    // An empty key is allowed; a key in use fails with 35602, a position past the end with 35600.
    ListRow* addRow(const QString& key, const QString& text = QString(), int position = 0);
    // The same with the row's cells (key and text each, in column order) made before the row
    // joins the list: the view then takes the row in once, where a cell added to a row in the
    // list has the view look the row up (a search through the rows after a row went in above).
    ListRow* addRow(const QString& key, const QString& text, int position,
                    const QList<std::pair<QString, QString>>& cells);
    // 35601 when no row has the key.
    ListRow* row(const QString& key) const;
    // Null when no row has the key.
    ListRow* findRow(const QString& key) const;
    // 1-based; 35600 outside the rows.
    ListRow* rowAt(int position) const;
    int rowCount() const;
    // The rows below move up by one.
    void removeRow(const QString& key);
    void removeRowAt(int position);
    void clearRows();

    ListRow* selectedRow() const;
    // Selects (and makes current) the row, or nothing for null; raises no click.
    void setSelectedRow(ListRow* row);

    // New rows start in this colour.
    uint32_t foreColor() const { return m_foreColor; }
    void setForeColor(uint32_t ole);

    // Rows whose texts are too long for their columns wrap them at their blanks and grow,
    // instead of eliding them: for texts that are read, not hovered (a failure reason).
    bool wrapsText() const { return wordWrap(); }
    void setWrapsText(bool on);

    bool checkBoxes() const;
    void setCheckBoxes(bool on);

    // While sorted, the rows stand in ascending order of the sort column's text (compared without
    // regard to case); rows added meanwhile take their place in that order.
    bool sorted() const { return m_sorted; }
    void setSorted(bool on);
    // 1-based column.
    int sortKey() const { return m_sortKey; }
    void setSortKey(int column);

    void refresh();

    // The row's rectangle on the viewport, across the shown columns, at the height its texts
    // need; an empty rectangle for a row not in the list.
    QRect visualItemRect(const ListRow* row);
    QRect visualRect(const QModelIndex& index) const override;
    void scrollToItem(const ListRow* row, ScrollHint hint = EnsureVisible);
    // The column captions' header.
    QHeaderView* header() const { return horizontalHeader(); }
    bool isHeaderHidden() const { return horizontalHeader()->isHidden(); }
    void setHeaderHidden(bool hide) { horizontalHeader()->setHidden(hide); }

signals:
    // Button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in twips.
    void mouseDown(int button, int shift, int x, int y);
    // Key codes of the original control: 45 Insert, 46 Delete, 13 Enter, 27 Esc, 32 space,
    // 33..40 paging and arrows, digits and capital letters as their characters, 112.. F1..; others 0.
    void keyDown(int keyCode, int shift);
    void itemClick(orvex::ListRow* row);
    void itemCheck(orvex::ListRow* row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    friend class ListRow;
    // Makes a change of the text or the font of one cell (or adds the cell): in a list that
    // wraps its texts and has measured the row, the cell's height before (as noted when the row
    // was measured) and after the change are compared, and the row is measured again only when
    // the cell's height changed. A row not measured since its last change, or in a hidden list,
    // is measured when it is next shown or asked for.
    void changeCell(ListRow* row, int column, const std::function<void()>& change);
    // Tells the view of a change of a cell in roles that leave its size as it was (all for none).
    void cellChanged(ListRow* row, int column, const QList<int>& roles = QList<int>());
    bool isRowSelected(const ListRow* row) const;
    ListRow* currentRow() const;
    // The height of a row of one line, which every row has unless measured otherwise.
    void fitLineHeight();
    // Sets the row (at the 0-based position) to the height of its tallest cell, noting each
    // cell's height.
    void fitRow(ListRow* row, int position);
    void ensureFitted(ListRow* row, int position);
    // Fits the rows on the screen, and those at the bottom of the list (the scroll bar's range).
    void fitShownRows();
    // Frames the current row across its columns, as a report-view list shows it.
    void paintRowFocus();
    void fitLastRows();
    // Whatever the heights depend on changed: every row is measured again when it is shown.
    void remeasure();
    void resetRowHeights();
    // The cell's height as the view measures a row's cells.
    int cellHeight(const QModelIndex& index) const;
    // The first and last columns shown (-1 for none).
    std::pair<int, int> shownColumns() const;
    void onTicked(ListRow* row);
    void onClicked(const QModelIndex& index);
    void sortNow();
    // The row's 1-based position: where the row was last found, moved by the insertions and
    // removals since (a few at a time on a growing list), so a row amid a long list is not
    // searched for; a row not found so is searched once and remembered.
    int positionOf(const ListRow* row) const;
    void notePosition(const ListRow* row, int position) const;
    // The list's order changed otherwise than by one row going in or out: positions found
    // before are searched again.
    void forgetPositions();

    ListModel* m_model;
    QStringList m_columnKeys;
    QHash<QString, ListRow*> m_rows;
    // The insertions (+1) and removals (-1) of single rows, as the position from which the rows
    // moved; the first is the list's m_shiftsBase-th. Kept short: older ones are dropped, and a
    // row last found before them is searched for.
    struct Shift {
        int from;
        int by;
    };
    mutable std::vector<Shift> m_shifts;
    mutable uint64_t m_shiftsBase = 1;
    uint32_t m_foreColor;
    bool m_sorted = false;
    int m_sortKey = 1;
    bool m_tickedByPointer = false;
    // Counts what changes every row's height (fonts, column widths, wrapping): a row measured
    // in an earlier round is measured again.
    int m_measureRound = 0;
};

} // namespace orvex
