/*
 * Reads column specifications and row texts of the table language. parse() goes through each
 * specification character by character and closes a column when the next one begins. widths() then
 * fits the columns to a line, in two passes, because the share of the "!" columns is known only
 * once the others are summed. parseRows() works on its own and keeps nothing.
 */
#include "host/ReportTableFormat.h"

#include <algorithm>

namespace orvex {

ReportTableFormat ReportTableFormat::parse(const QString& format) {
    ReportTableFormat result;
    QString text = format.trimmed();
    const qsizetype end = text.indexOf(QLatin1Char(';'));
    if (end >= 0)
        text.truncate(end);
    for (const QString& spec : text.split(QLatin1Char('|'))) {
        // One written specification may hold several ("<9638<!"): each alignment character after
        // a width starts the next one.
        Column column;
        // Stays false for an empty specification, which therefore adds no column: "<100||>50" has
        // two.
        bool started = false;
        bool afterWidth = false;
        QString digits;
        auto flush = [&] {
            if (started) {
                // A number that cannot be read, such as a lone "-", gives 0.
                column.width = digits.isEmpty() ? 0 : digits.toLong();
                result.m_columns.push_back(column);
            }
            column = Column{};
            digits.clear();
            started = false;
            afterWidth = false;
        };
        for (QChar c : spec) {
            const bool alignChar = c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('^');
            // In "<9638<!" the second "<" follows a width and closes the first column. An
            // alignment after an option does so too: "+<500" is a plain column without width and a
            // left one of 500.
            if (alignChar && (afterWidth || (started && column.align != Align::Left) ||
                              (started && (column.plain || column.rule || column.rest))))
                flush();
            if (c == QLatin1Char('<')) {
                column.align = Align::Left;
                started = true;
            } else if (c == QLatin1Char('>')) {
                column.align = Align::Right;
                started = true;
            } else if (c == QLatin1Char('^')) {
                column.align = Align::Centre;
                started = true;
            } else if (c == QLatin1Char('+')) {
                column.plain = true;
                started = true;
            } else if (c == QLatin1Char('_')) {
                column.rule = true;
                started = true;
            } else if (c == QLatin1Char('!')) {
                column.rest = true;
                started = true;
            } else if (c.isDigit() || (c == QLatin1Char('-') && digits.isEmpty())) {
                if (afterWidth && !c.isDigit())
                    flush();
                digits += c;
                started = true;
                afterWidth = true;
            }
        }
        if (started)
            flush();
    }
    return result;
}

std::vector<long> ReportTableFormat::widths(long lineWidth) const {
    std::vector<long> out;
    long fixed = 0;
    int rest = 0;
    for (const Column& c : m_columns) {
        if (c.rest)
            ++rest;
        else
            fixed += std::max(0L, c.width);
    }
    // On a line of 1000 with 300 fixed, two "!" columns get 350 each; a remainder of the division
    // is left over.
    const long share = rest ? std::max(0L, lineWidth - fixed) / rest : 0;
    for (const Column& c : m_columns)
        out.push_back(c.rest ? share : std::max(0L, c.width));
    return out;
}

std::vector<QStringList> ReportTableFormat::parseRows(const QString& text) {
    std::vector<QStringList> rows;
    if (text.isEmpty())
        return rows;
    QStringList parts = text.split(QLatin1Char(';'));
    // Only one empty part is dropped: "a;;" is a row "a" and a row with one empty cell.
    if (parts.last().isEmpty())
        parts.removeLast();
    for (const QString& row : parts)
        rows.push_back(row.split(QLatin1Char('|')));
    return rows;
}

} // namespace orvex
