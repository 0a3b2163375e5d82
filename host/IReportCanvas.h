#pragma once

#include "host/IHostObject.h"

#include <QString>

namespace orvex {

// The drawing surface of the report writer: the report object asked for this interface. It draws
// on the current page in the report's coordinates (twips). Colours are RGB longs as
// r + 256 * g + 65536 * b.
class IReportCanvas : public virtual IHostObject {
public:
    // Content after the drawing continues at y (the report's current position).
    virtual void SetCurrentY(long y) = 0;
    virtual void SetFillColor(long rgb) = 0;
    // 0 solid, 1 transparent (no fill).
    virtual void SetFillStyle(int style) = 0;
    // 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot.
    virtual void SetLineStyle(long style) = 0;
    virtual void SetLineColor(long rgb) = 0;
    // Tenths of a degree, counter-clockwise: 900 reads upwards.
    virtual long TextAngle() const = 0;
    virtual void SetTextAngle(long tenths) = 0;
    virtual void Line(long x1, long y1, long x2, long y2) = 0;
    // A rectangle filled with the fill colour and outlined; the two numbers are corner radii
    // (0: square corners).
    virtual void Rectangle(long x1, long y1, long x2, long y2, long rx = 0, long ry = 0) = 0;
    // The text in the box in the report's current font, alignment and angle. clip: nothing is
    // drawn outside the box; frame: a thin frame around the box; centreVertically: the text
    // stands in the middle of the box's height instead of at its top.
    virtual void TextBox(const QString& text, long x, long y, long width, long height, bool clip, bool frame,
                         bool centreVertically) = 0;
    // False for a writing of the report that only lays its pages out (to count them): nothing it
    // is handed is drawn, and a printout may leave out what takes no room of its own on the page
    // (the curves inside a graph's box).
    virtual bool Draws() const { return true; }
};

} // namespace orvex
