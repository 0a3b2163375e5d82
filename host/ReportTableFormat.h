#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace orvex {

// The column part of the report writer's table language: specifications separated by "|" and
// ended by ";", each an alignment, option characters and a width in twips.
class ReportTableFormat {
public:
    enum class Align { Left, Right, Centre };
    struct Column {
        Align align = Align::Left;
        bool plain = false;  // "+": no rule, one line, clipped
        bool rule = false;   // "_": a rule under the cell
        bool rest = false;   // "!": takes what the other columns leave of the line
        long width = 0;      // as written; 0 for a specification without width
    };

    static ReportTableFormat parse(const QString& format);

    const std::vector<Column>& columns() const { return m_columns; }
    // The widths on a line of `lineWidth` twips: "!" columns share the rest equally (never less
    // than 0), negative widths count as 0.
    std::vector<long> widths(long lineWidth) const;

    // Rows of a table text: rows ended by ";", cells separated by "|". A text after the last ";"
    // is a row as well. An empty text has no rows; ";" is one row with one empty cell.
    static std::vector<QStringList> parseRows(const QString& text);

private:
    std::vector<Column> m_columns;
};

} // namespace orvex
