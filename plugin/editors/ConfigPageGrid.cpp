/*
 * Draws the channel rows of a configuration page on a grid and reads them back as texts. A list of
 * column descriptions drives the work: the kind of a column decides its width rule, how a field is
 * shown and how a cell turns back into a field. The columns have to be on the grid first, because
 * rows are then written and read by column number. Filling and reading walk the columns in the
 * same order, so a row's fields keep their positions on the way through the grid. The grid holds
 * the only copy of the edited values, with a tick stored as the cell's icon number.
 */
#include "plugin/editors/ConfigPageGrid.h"

#include "common/TimeTexts.h"
#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"

#include <QPainter>
#include <QPixmap>

namespace {

using CellKind = XConfigPage::CellKind;

// The image list "UNCHECK" (icon 0) and "CHECK" (icon 1): a box, and the same box ticked.
QIcon checkImage(bool ticked) {
    QPixmap pm(13, 13);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, ticked);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // With a pen one pixel wide the outline covers pixels 0 to 12, which fills the 13 by 13 pixmap
    // exactly.
    p.drawRect(0, 0, 12, 12);
    if (ticked) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(3, 6.5), QPointF(5.5, 9));
        p.drawLine(QPointF(5.5, 9), QPointF(10, 3.5));
    }
    // Painting has to end before the icon takes the pixmap.
    p.end();
    return QIcon(pm);
}

} // namespace

ConfigPageGrid::ConfigPageGrid(orvex::GridControl* grid, const std::vector<XConfigPage::Column>& columns,
                               int checkCol, int timeCol, Translate translate)
    : m_grid(grid), m_columns(columns), m_checkCol(checkCol), m_timeCol(timeCol), m_translate(translate) {}

// The check column's caption is the long text without the part that names the time. With the
// English texts, "Stop test when time reached[hh:mm]" less "time reached[hh:mm]" leaves "Stop test
// when ". A translation that does not contain the part keeps its whole text.
QString ConfigPageGrid::composedCheckHeader() const {
    QString header = m_translate(QStringLiteral("29538::Stop test when time reached[hh:mm]"));
    const QString part = m_translate(QStringLiteral("29560::time reached[hh:mm]"));
    if (!part.isEmpty()) header.remove(part, Qt::CaseInsensitive);
    return header;
}

void ConfigPageGrid::addColumns() const {
    const QString checkHeader = composedCheckHeader();
    for (const XConfigPage::Column& c : m_columns) {
        // Column number 0 means the key is not on the grid yet, so a repeated call adds only what
        // is missing. The other methods pair grid column c with m_columns[c - 1], which holds only
        // while the grid keeps the order of the list.
        if (m_grid->columnIndex(c.key) != 0) continue;
        QString header;
        if (c.kind == CellKind::Check)
            header = checkHeader;
        else if (!c.header.isEmpty())
            header = m_translate(c.header);
        m_grid->addColumn(c.key, header, c.headerAlign, c.width);
        // A narrowed column still holds the time box laid over its cells; the channel names
        // keep their designed column.
        if (c.kind == CellKind::Time || c.kind == CellKind::Lockout)
            m_grid->setColumnLeastWidth(m_grid->columns(), orvex::twips::toPixelsX(kTimeBoxWidth + 60));
        else if (c.kind == CellKind::RowHeader)
            m_grid->setColumnLeastWidth(m_grid->columns(), c.width);
    }
}

void ConfigPageGrid::present(bool editable) const {
    m_grid->setGridLines(true);
    // The highlight takes the window's own colours, so a selected cell does not stand out from its
    // neighbours.
    m_grid->setHighlightBackColor(orvex::ole::SysWindowBackground);
    m_grid->setNoFocusHighlightBackColor(orvex::ole::White);
    m_grid->setHighlightForeColor(orvex::ole::SysWindowText);
    m_grid->setRowMode(false);
    m_grid->setMultiSelect(false);
    m_grid->setHeaderButtons(false);
    m_grid->setHeaderDragReorder(false);
    m_grid->setHeaderHotTrack(false);
    m_grid->setEditable(editable);
    // The order is fixed by the icon numbers: 0 has to be the empty box and 1 the ticked one, as
    // these numbers are also what rowFields stores.
    m_grid->setImageList({checkImage(false), checkImage(true)});
}

void ConfigPageGrid::fillRow(int r, const QStringList& fields) const {
    orvex::GridControl::CellDetails header;
    header.text = m_translate(QStringLiteral("21002::Channel #")) + QLatin1Char(' ') + QString::number(r);
    header.align = 1;
    m_grid->setCellDetails(r, 1, header);
    // A row the collection lacks leaves its cells empty; its tick shows as not ticked.
    const bool singleField = m_columns.size() == 2; // the Occlusion row: its first field only
    int field = 0;
    // Grid columns count from 1 and column 1 is the row's label, so column 2 shows fields[0] and
    // column 3 shows fields[1].
    for (int c = 2; c <= static_cast<int>(m_columns.size()); ++c, ++field) {
        const XConfigPage::Column& col = m_columns[c - 1];
        const bool has = field < fields.size() && !(singleField && field > 0);
        switch (col.kind) {
        case CellKind::Number:
        case CellKind::Lockout: {
            orvex::GridControl::CellDetails d;
            d.text = has ? fields[field] : QString();
            d.align = 1;
            m_grid->setCellDetails(r, c, d);
            break;
        }
        case CellKind::Check: {
            int icon = 0;
            if (has) {
                const double v = orvex::rt::leadingNumber(fields[field]);
                // Only exactly 0 or 1 is taken as an icon number; a stored 2 or 0.5 shows the
                // empty box.
                if (v == 0 || v == 1) icon = static_cast<int>(v);
            }
            orvex::GridControl::CellDetails d;
            d.icon = icon;
            d.indent = 65;
            m_grid->setCellDetails(r, c, d);
            break;
        }
        case CellKind::Time: {
            orvex::GridControl::CellDetails d;
            d.text = has ? StopTimeText(fields[field]) : QString();
            d.align = 0;
            d.indent = 10;
            // This reads the icon set earlier in the same pass, so the check column has to come
            // before the time column; otherwise the colour would follow the row's previous tick.
            if (m_grid->cellIcon(r, m_checkCol) == 0) d.color = orvex::ole::SysGrayText;
            m_grid->setCellDetails(r, c, d);
            break;
        }
        case CellKind::RowHeader:
            break;
        }
    }
}

// The label carries no channel number here, unlike in fillRow. defaultOf receives the grid column
// number, 2 for the first value, and is asked only for number and lockout columns.
void ConfigPageGrid::appendDefaultRow(int r, const std::function<QString(int col)>& defaultOf) const {
    orvex::GridControl::CellDetails header;
    header.text = m_translate(QStringLiteral("21002::Channel #"));
    header.align = 1;
    m_grid->setCellDetails(r, 1, header);
    for (int c = 2; c <= static_cast<int>(m_columns.size()); ++c) {
        orvex::GridControl::CellDetails d;
        switch (m_columns[c - 1].kind) {
        case CellKind::Number:
        case CellKind::Lockout:
            d.text = defaultOf(c);
            d.align = 1;
            break;
        case CellKind::Check:
            d.icon = 0;
            d.indent = 65;
            break;
        case CellKind::Time:
            d.text = QStringLiteral("00:00");
            d.align = 0;
            // Grey matches the empty box of a new row, the same pairing setTicked keeps.
            d.color = orvex::ole::SysGrayText;
            d.indent = 10;
            break;
        case CellKind::RowHeader:
            break;
        }
        m_grid->setCellDetails(r, c, d);
    }
}

bool ConfigPageGrid::emptyCell(int row, int col) const {
    return m_grid->cellText(row, col).isEmpty();
}

// Reading also changes the grid: an empty cell is first given its zero text, so the page shows the
// value that is returned. The result has no entry for the label, and its first field is column 2,
// as fillRow expects.
QStringList ConfigPageGrid::rowFields(int r) const {
    QStringList fields;
    for (int c = 2; c <= static_cast<int>(m_columns.size()); ++c) {
        switch (m_columns[c - 1].kind) {
        case CellKind::Number:
            if (emptyCell(r, c)) m_grid->setCellText(r, c, QStringLiteral("0"));
            // The number is rewritten from its parsed value, so text after the leading number is
            // not carried into the field.
            fields << orvex::rt::invariantNumber(orvex::rt::leadingNumber(m_grid->cellText(r, c)));
            break;
        case CellKind::Lockout:
            if (emptyCell(r, c)) m_grid->setCellText(r, c, QStringLiteral("00:00"));
            fields << m_grid->cellText(r, c);
            break;
        case CellKind::Check:
            fields << QString::number(m_grid->cellIcon(r, c));
            break;
        // "01:30" has one colon and becomes "01:30:00", while "01:30:15" has two and is returned
        // unchanged. An empty cell ends up as "00:00:00".
        case CellKind::Time:
            if (emptyCell(r, c)) m_grid->setCellText(r, c, QStringLiteral("00:00"));
            // A cell shows "hh:mm", or the whole time where its seconds are not 0: those stay.
            fields << (m_grid->cellText(r, c).count(QLatin1Char(':')) >= 2
                           ? m_grid->cellText(r, c)
                           : m_grid->cellText(r, c) + QStringLiteral(":00"));
            break;
        case CellKind::RowHeader:
            break;
        }
    }
    return fields;
}

// Icon and text colour change together with redrawing off, so no half-changed row is painted. The
// time's text is left alone, so unticking greys the time but does not lose it.
void ConfigPageGrid::setTicked(int row, bool ticked) const {
    m_grid->setRedraw(false);
    m_grid->setCellIcon(row, m_checkCol, ticked ? 1 : 0);
    m_grid->setCellTextColor(row, m_timeCol, ticked ? orvex::ole::Black : orvex::ole::SysGrayText);
    m_grid->setRedraw(true);
}
