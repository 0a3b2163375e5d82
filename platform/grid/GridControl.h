#pragma once

#include <QFont>
#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <optional>

namespace orvex {

// The editable grid control of the dialogs and editor pages. Rows and columns count from 1;
// colours are OLE colour values (see platform/color/OleColor.h); widths, indents and the header height are
// screen pixels; cell boundaries are twips relative to the grid.
//
// Editing is the owner's business: when the user starts to edit a cell (a click on it, F2 or
// the space bar) the grid raises requestEdit; an owner that does not cancel it may lay its own
// editor over the cell, and the edit stays open until the grid raises cancelEdit (another cell
// becomes current, Esc in the grid, scrolling, or endEdit()). An owner may move the request on to
// another cell with goToCell() while it handles it; the edit is then open on that cell.
class GridControl : public QTableWidget {
    Q_OBJECT
public:
    // What one cell-details call writes. Anything left out takes its default.
    struct CellDetails {
        QString text = {};
        int align = 0;                                // 0 left, 1 centred, 2 right
        int icon = -1;                                // index into the image list, -1 none
        std::optional<uint32_t> color = std::nullopt; // text colour, the grid's fore colour when absent
        std::optional<QFont> font = std::nullopt;     // the grid's font when absent
        int indent = 0;                               // pixels before the text
        int64_t itemData = 0;
    };

    // Column header alignment codes (those of a list header, not of the cells).
    enum HeaderAlign { HeaderLeft = 0, HeaderRight = 1, HeaderCentre = 2, HeaderAlignDefault = -1 };
    // Which scroll bar moved, as scrollChange reports it.
    enum ScrollBar { ScrollHorizontal = 0, ScrollVertical = 1 };

    explicit GridControl(QWidget* parent = nullptr);

    // Redraw switch: false before a batch of changes, true after it (one repaint).
    void setRedraw(bool on);
    bool redraw() const { return m_redraw; }

    // headerAlign is a HeaderAlign code; HeaderAlignDefault leaves the header's own alignment.
    void addColumn(const QString& key, const QString& header, int headerAlign, int widthPx,
                   bool visible = true);
    int headerAlign(int col) const;
    void setHeaderAlign(int col, int headerAlign);
    int columnIndex(const QString& key) const; // 0 when the key is unknown
    QString columnKey(int col) const;
    int columns() const { return columnCount(); }

    int rows() const { return rowCount(); }
    // Only shrinking or growing the row count; new rows are empty.
    void setRows(int rows);
    void removeGridRow(int row);
    // Every row goes; with columnsToo every column (and its key) as well.
    void clearGrid(bool columnsToo);

    // Writes the cell at once; a cell in the row after the last row appends that row.
    void setCellDetails(int row, int col, const CellDetails& details);

    QString cellText(int row, int col) const;
    void setCellText(int row, int col, const QString& text);
    uint32_t cellTextColor(int row, int col) const;
    void setCellTextColor(int row, int col, uint32_t ole);
    int64_t cellItemData(int row, int col) const;
    void setCellItemData(int row, int col, int64_t value);
    int cellIcon(int row, int col) const;
    void setCellIcon(int row, int col, int icon);
    // The cell's layout value: pixels by which its picture and text stand in from the cell's left
    // edge. A picture is never pushed past the cell's right edge, so a large indent lays a tick
    // against the next column.
    int cellIndent(int row, int col) const;
    void setCellIndent(int row, int col, int indentPx);
    int cellAlign(int row, int col) const;
    QFont cellFont(int row, int col) const;

    void setImageList(const QList<QIcon>& images);
    const QList<QIcon>& imageList() const { return m_images; }

    // Left, top, width and height of the cell in twips, relative to the grid.
    QRect cellBoundary(int row, int col) const;
    // Header height in pixels, and the horizontal offset value: pixels from the grid's left edge
    // to where column 1 begins (less what the grid is scrolled to the right), so that column n
    // starts at columnOffset() plus the widths of the columns before it.
    int headerHeight() const;
    int columnOffset() const;

    void setBackColor(uint32_t ole);
    uint32_t backColor() const { return m_backColor; }
    void setForeColor(uint32_t ole);
    uint32_t foreColor() const { return m_foreColor; }
    // The selection highlight: its background with and without focus, and its text colour.
    void setHighlightBackColor(uint32_t ole);
    void setNoFocusHighlightBackColor(uint32_t ole);
    void setHighlightForeColor(uint32_t ole);
    uint32_t highlightForeColor() const { return m_highlightFore; }

    // Columns that narrow to fit: when the widths given to addColumn (the design widths) add up
    // to more than the grid shows, each column gives up room, in proportion to what it can give,
    // down to its least width: the width its header needs on two lines (broken at a blank), or
    // the width the owner asks for it (an editor laid over its cells), whichever is more. A header
    // then wraps and the header row grows to the lines it takes. With room enough, and when off,
    // the design widths hold.
    void setFitColumns(bool on);
    bool fitColumns() const { return m_fitColumns; }
    void setColumnLeastWidth(int col, int widthPx);
    int columnDesignWidth(int col) const;
    // The width column col needs to show every cell and its header whole, at one line each.
    int columnNeededWidth(int col) const;

    // Display settings.
    void setGridLines(bool on);
    void setRowMode(bool on); // a click selects the whole row
    void setMultiSelect(bool on);
    void setHeaderButtons(bool on); // headers act as buttons
    void setHeaderDragReorder(bool on);
    void setHeaderHotTrack(bool on);
    // Adjacent columns with the same header caption share one header section (GridHeader).
    void setHeaderSpans(bool on);
    void setEditable(bool on);       // requestEdit is raised at all
    void setFocusRectangle(bool on); // the current cell shows a focus frame
    void setScrollBars(bool on);
    void setHeaderVisible(bool on);
    bool editable() const { return m_editable; }

    // The cell of the edit in progress, or (0, 0).
    int editRow() const { return m_editRow; }
    int editCol() const { return m_editCol; }
    // Ends the edit in progress, raising cancelEdit.
    void endEdit();
    // Starts an edit of the cell as a user would (raises requestEdit).
    void startEdit(int row, int col);
    // Brings the grid to the cell: it becomes the current cell and is scrolled into view. No
    // edit request follows; called while the owner handles an edit request, the edit that opens
    // is the one of this cell. Outside a request, an edit open on another cell ends.
    void goToCell(int row, int col);

signals:
    // The user starts to edit a cell; set cancel to refuse the edit.
    void requestEdit(int row, int col, int keyAscii, bool& cancel);
    // The columns were fitted to the grid's width again (see setFitColumns): what is laid over
    // the header follows.
    void columnsFitted();
    // The edit in progress ends.
    void cancelEdit();
    // The user is about to change a column's width; set cancel to keep it.
    void columnWidthStartChange(int col, bool& cancel);
    // A character is typed while the grid has the keyboard (Enter 13, Backspace 8 included),
    // before the grid acts on the key.
    void keyPress(int keyAscii);
    // The keyboard focus moves from the grid to another control of its window (not when the
    // window itself loses the focus, as to a message box).
    void lostFocus();
    // The grid scrolled (by the user or by code); any open edit has ended first.
    void scrollChange(int bar);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTableWidgetItem* cell(int row, int col) const;
    QTableWidgetItem* writableCell(int row, int col);
    void applyPalette();
    void applyIcon(QTableWidgetItem* item) const;
    // Sets the column widths for the room the grid has (see setFitColumns).
    void fitColumnsToWidth();
    int headerLeastWidth(int col) const;
    int availableWidth() const;

    QList<QIcon> m_images;
    QStringList m_keys;
    QList<int> m_designWidths;
    QList<int> m_leastWidths;
    bool m_fitColumns = false;
    bool m_fitting = false;
    uint32_t m_backColor;
    uint32_t m_foreColor;
    uint32_t m_highlightBack;
    uint32_t m_noFocusHighlightBack;
    uint32_t m_highlightFore;
    bool m_redraw = true;
    bool m_editable = true;
    bool m_focusRect = true;
    bool m_applyingPalette = false;
    int m_editRow = 0;
    int m_editCol = 0;
    // The cell of the edit request being handled, which goToCell() may move; (0, 0) outside one.
    int m_requestRow = 0;
    int m_requestCol = 0;
};

} // namespace orvex
