#pragma once

namespace orvex {
class IReportCanvas;
}

// Hands the segments of a long curve to the report's drawing surface with no more lines than
// the page can show. A printed run of a hundred hours holds 360,000 samples for a plot area a
// few thousand device units wide, so most segments of such a curve run straight up or down
// inside one device column. Such segments that follow each other in one column and whose spans
// overlap or touch go out as one line over their joint span: the strokes of a pen along one
// line, each reaching its width beyond its ends, cover together exactly what one stroke over
// their joint span covers, for any cap. Every other segment goes out as it came, in order.
//
// For solid lines only: a dash pattern starts again with every line, so joining dashed lines
// would move their dashes.
class CCurveLines {
public:
    explicit CCurveLines(orvex::IReportCanvas& canvas) : m_canvas(canvas) {}

    // A segment in report coordinates.
    void add(long x1, long y1, long x2, long y2);
    // Draws the line still held back; call it when the curve is complete.
    void finish();
    // The lines handed to the surface so far.
    long drawn() const { return m_drawn; }

private:
    void line(long x1, long y1, long x2, long y2);

    orvex::IReportCanvas& m_canvas;
    long m_drawn = 0;
    // The vertical line held back: its column and span, and the first segment as it came (drawn
    // as it came when nothing joined it).
    bool m_held = false;
    long m_x = 0;
    long m_low = 0;
    long m_high = 0;
    long m_firstY1 = 0;
    long m_firstY2 = 0;
    bool m_joined = false;
};
