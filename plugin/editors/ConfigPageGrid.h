#pragma once

#include "plugin/editors/XConfigPage.h"

#include <QStringList>
#include <functional>
#include <vector>

// An editor page's columns on its channel grid: their headers and look, a settings row (its
// "#"-separated fields) into a row of cells, a new row of defaults, and a row of cells back into
// the fields it stores. What each cell holds follows from its column's kind.
class ConfigPageGrid {
public:
    using Translate = QString (*)(const QString& text);
    // The width of the time box laid over a time or lockout cell, in twips.
    static constexpr int kTimeBoxWidth = 1080;

    ConfigPageGrid(orvex::GridControl* grid, const std::vector<XConfigPage::Column>& columns, int checkCol,
                   int timeCol, Translate translate);

    // Adds the columns the grid does not have yet: a page initialised again keeps its columns.
    void addColumns() const;
    // Grid lines, the highlight colours, fixed headers and the tick images.
    void present(bool editable) const;
    // Row `row` from a stored row's fields; fields the row lacks leave their cells empty.
    void fillRow(int row, const QStringList& fields) const;
    // A new row `row` with each column's default.
    void appendDefaultRow(int row, const std::function<QString(int col)>& defaultOf) const;
    // The fields row `row` is stored as; an empty cell is given its zero first.
    QStringList rowFields(int row) const;
    // The stop-at-time tick of a row, its time shown black when ticked and greyed when not.
    void setTicked(int row, bool ticked) const;

private:
    QString composedCheckHeader() const;
    bool emptyCell(int row, int col) const;

    orvex::GridControl* m_grid;
    const std::vector<XConfigPage::Column>& m_columns;
    int m_checkCol;
    int m_timeCol;
    Translate m_translate;
};
