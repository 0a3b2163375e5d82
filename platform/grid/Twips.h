#pragma once

#include <QRect>

class QWidget;

// Windows and controls are laid out in twips (1440 an inch), as the dialogs were designed;
// this is the one place that turns twips into screen pixels and back. The ratio is the
// screen's own (15 twips a pixel at 96 dpi), read once.
namespace orvex::twips {

int perPixelX();
int perPixelY();

int toPixelsX(int twips);
int toPixelsY(int twips);
int fromPixelsX(int pixels);
int fromPixelsY(int pixels);

// A rectangle given as left, top, width, height in twips.
QRect toPixels(const QRect& twipsRect);
QRect fromPixels(const QRect& pixelRect);

// Places a widget at a rectangle given in twips and remembers the twips, so that layouts
// computed from a widget's place (and tests) work in twips without rounding drift.
void place(QWidget* widget, const QRect& twipsRect);
// The twips rectangle last given to place(), else the widget's geometry in twips.
QRect geometryOf(const QWidget* widget);

// place() for layouts worked out from a widget's size in twips: a negative width or height
// places it empty, and a change of size that rounds to the same pixels still reaches the widget
// as a resize event, so that it lays itself out again.
void placeAndNotify(QWidget* widget, const QRect& twipsRect);

// For tests: force a ratio (0 goes back to the screen's).
void setPerPixelForTest(int perPixel);

} // namespace orvex::twips
