#pragma once

#include <QRect>

class QWidget;

// Layouts of the graph controls are worked out in twips (1440 an inch), as their design gives
// them; widgets are placed in pixels at 15 twips a pixel (96 dpi). The twips a layout gave a
// widget are kept on the widget, so they read back exactly, without the pixel rounding.
namespace Twips {

constexpr int PerPixel = 15;

int toPixels(int twips);
int fromPixels(int pixels);

// Places the widget; left, top, width and height in twips.
void move(QWidget* widget, int left, int top, int width, int height);
void resize(QWidget* widget, int width, int height);
// The widget's place and size in twips: the last one given to move/resize, else its pixels.
QRect geometry(const QWidget* widget);
int left(const QWidget* widget);
int top(const QWidget* widget);
int width(const QWidget* widget);
int height(const QWidget* widget);

} // namespace Twips
