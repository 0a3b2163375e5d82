#pragma once

#include "host/ReportRichText.h"

#include <QString>
#include <vector>

class QPainter;

namespace orvex {

class ReportTextMeasure;

// One table cell's text set in lines for the report writer: its runs (bold, italic, underlined)
// broken into lines of the cell's width, each piece placed, from the widths the measure keeps.
// A cell is set without a text document of its own, and a page count needs no more than its
// lines. A line after a break starts where the cell's text starts after its leading blanks, so
// an indented caption stays indented on every line.
class ReportCellLayout {
public:
    enum class Align { Left, Right, Centre };
    enum class Wrap {
        None,           // one line, whatever its width
        Words,          // at blanks (and where breaks are allowed, before units in brackets)
        WordsOrAnywhere // and a word wider than the line anywhere
    };

    // The width of the text on one line, leading blanks included, trailing ones not.
    static double naturalWidth(const std::vector<ReportRichText::Run>& runs, ReportTextMeasure& measure,
                               double points);

    // Sets the runs in `points` into lines of `width`. `breakLongWords`: a word wider than
    // `width` may also break before each "[" or "(" in it.
    ReportCellLayout(const std::vector<ReportRichText::Run>& runs, ReportTextMeasure& measure, double points,
                     Wrap wrap, double width, bool breakLongWords = false);

    int lineCount() const { return m_lines.empty() ? 1 : static_cast<int>(m_lines.size()); }
    // The height of its lines.
    double height() const;
    // Draws the lines with their top left corner at the painter's origin, each aligned in
    // `width`.
    void draw(QPainter& painter, Align align, double width) const;

private:
    struct Piece {
        QString text;
        int style = 0;
        bool underline = false;
        double x = 0;
        double width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        double width = 0; // to the end of its last word
    };

    ReportTextMeasure* m_measure;
    double m_points;
    std::vector<Line> m_lines;
};

} // namespace orvex
