/*
 * Keeps the contents of one list row and answers for them by column and role. Setters on the row
 * and on its cell handles meet in the setCell functions, which drop a value that is already there.
 * What can alter the row's height (text, bold, a new cell) goes through changeCell, so the list
 * can measure around the write; colour, tooltip and tick are written directly and then announced
 * through cellChanged. Until the row is in the list, writes touch only its own data.
 */
#include "platform/listview/ListRow.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/listview/ListView.h"

#include <QBrush>
#include <QFont>

namespace orvex {

QString ListCell::key() const {
    // Column 0, the row's own text, has no key, so keys lie one place before their cells: column 1
    // has key 0.
    return m_row->m_cellKeys.at(m_column - 1);
}
QString ListCell::text() const {
    return m_row->m_cells[static_cast<size_t>(m_column)].text;
}
void ListCell::setText(const QString& text) {
    m_row->setCellText(m_column, text);
}
uint32_t ListCell::foreColor() const {
    return m_row->m_cells[static_cast<size_t>(m_column)].foreColor;
}
void ListCell::setForeColor(uint32_t ole) {
    m_row->setCellForeColor(m_column, ole);
}
bool ListCell::bold() const {
    return m_row->m_cells[static_cast<size_t>(m_column)].bold;
}
void ListCell::setBold(bool bold) {
    m_row->setCellBold(m_column, bold);
}
QString ListCell::toolTip() const {
    return m_row->m_cells[static_cast<size_t>(m_column)].toolTip;
}
void ListCell::setToolTip(const QString& text) {
    m_row->setCellToolTip(m_column, text);
}

ListRow::ListRow(ListView* list, const QString& key, uint32_t foreColor) : m_list(list), m_key(key) {
    // Cell 0 exists from the start; the header's front() calls rely on it.
    m_cells.push_back(Cell{QString(), QString(), foreColor});
}

int ListRow::index() const {
    return m_inList ? m_list->positionOf(this) : 0;
}

bool ListRow::selected() const {
    return m_inList && m_list->isRowSelected(this);
}

void ListRow::setText(const QString& text) {
    setCellText(0, text);
}
void ListRow::setForeColor(uint32_t ole) {
    setCellForeColor(0, ole);
}
void ListRow::setBold(bool bold) {
    setCellBold(0, bold);
}
void ListRow::setToolTip(const QString& text) {
    setCellToolTip(0, text);
}

void ListRow::setChecked(bool checked) {
    if (m_checked == checked) return;
    m_checked = checked;
    cellChanged(0, {Qt::CheckStateRole});
}

void ListRow::changeCell(int column, const std::function<void()>& change) {
    if (m_inList)
        m_list->changeCell(this, column, change);
    else
        change();
}

void ListRow::cellChanged(int column, const QList<int>& roles) {
    if (m_inList) m_list->cellChanged(this, column, roles);
}

void ListRow::setCellText(int column, const QString& text) {
    Cell& cell = m_cells[static_cast<size_t>(column)];
    // An unchanged text is no change: nothing to write, nothing to measure.
    if (cell.text == text) return;
    // The write is passed on unexecuted because the list may need the cell's old height first.
    changeCell(column, [&] { cell.text = text; });
}

void ListRow::setCellBold(int column, bool bold) {
    Cell& cell = m_cells[static_cast<size_t>(column)];
    if (cell.bold == bold) return;
    changeCell(column, [&] { cell.bold = bold; });
}

void ListRow::setCellForeColor(int column, uint32_t ole) {
    Cell& cell = m_cells[static_cast<size_t>(column)];
    if (cell.foreColor == ole) return;
    cell.foreColor = ole;
    cellChanged(column, {Qt::ForegroundRole});
}

void ListRow::setCellToolTip(int column, const QString& text) {
    Cell& cell = m_cells[static_cast<size_t>(column)];
    // QString compares null and empty as equal, yet cellData gives no value for a null tooltip and
    // an empty string for an empty one, so a switch between them counts as a change.
    if (cell.toolTip == text && cell.toolTip.isNull() == text.isNull()) return;
    cell.toolTip = text;
    cellChanged(column, {Qt::ToolTipRole});
}

ListCell ListRow::addCell(const QString& key, const QString& text) {
    if (!key.isEmpty() && m_cellKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    // With two cells present the new one gets column 3, an index m_cells reaches only once the
    // append has run.
    const int column = cellCount() + 1;
    // A new cell can make the row taller.
    changeCell(column, [&] { appendCell(key, text); });
    return ListCell(this, column);
}

void ListRow::appendCell(const QString& key, const QString& text) {
    // Checked here too because ListView::addRow calls this directly, without addCell.
    if (!key.isEmpty() && m_cellKeys.contains(key)) orvex::raise(err::ListKeyNotUnique);
    m_cellKeys.append(key);
    // Copies the row's colour as it is now; a later setForeColor on the row leaves this cell
    // alone.
    m_cells.push_back(Cell{text, QString(), foreColor()});
}

ListCell ListRow::cell(const QString& key) {
    // Several cells may have an empty key, so it finds none of them; cellAt still reaches them.
    const qsizetype at = key.isEmpty() ? -1 : m_cellKeys.indexOf(key);
    if (at < 0) orvex::raise(err::ListElementNotFound);
    return ListCell(this, static_cast<int>(at) + 1);
}

ListCell ListRow::cellAt(int n) {
    if (n < 1 || n > cellCount()) orvex::raise(err::ListIndexOutOfBounds);
    return ListCell(this, n);
}

QVariant ListRow::cellData(int column, int role) const {
    // A row may have fewer cells than the list has columns; the rest show nothing.
    if (column < 0 || column >= static_cast<int>(m_cells.size())) return {};
    const Cell& cell = m_cells[static_cast<size_t>(column)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell.text.isNull() ? QVariant() : QVariant(cell.text);
    case Qt::ToolTipRole:
        return cell.toolTip.isNull() ? QVariant() : QVariant(cell.toolTip);
    case Qt::ForegroundRole:
        return QBrush(ole::toColor(cell.foreColor));
    case Qt::FontRole: {
        if (!cell.bold) return {};
        // Only the weight: the rest is the list's own font.
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

} // namespace orvex
