#pragma once

#include <QRect>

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

// For tests: force a ratio (0 goes back to the screen's).
void setPerPixelForTest(int perPixel);

} // namespace orvex::twips
