/*
 * Converts between twips and pixels and places widgets by twips. The conversions share one
 * whole-number ratio for each axis, and place() keeps the exact twips in a widget property that
 * geometryOf() reads back, since pixels alone would lose the remainder.
 */
#include "platform/grid/Twips.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace orvex::twips {
namespace {

// Zero means the screen's ratio; a positive value overrides it on both axes.
int forcedRatio = 0;

int screenRatio(bool horizontal) {
    if (forcedRatio > 0) return forcedRatio;
    static int x = 0;
    static int y = 0;
    // Zero marks a ratio not read yet, as the result is at least 1. At 96 dpi 1440 / 96 gives 15,
    // at 144 dpi 10; without a usable screen 15 stays.
    if (x == 0) {
        x = y = 15;
        if (auto* screen = QGuiApplication::primaryScreen()) {
            const double dx = screen->logicalDotsPerInchX();
            const double dy = screen->logicalDotsPerInchY();
            if (dx > 0) x = std::max(1, static_cast<int>(std::lround(1440.0 / dx)));
            if (dy > 0) y = std::max(1, static_cast<int>(std::lround(1440.0 / dy)));
        }
    }
    return horizontal ? x : y;
}

// Rounds to the nearest whole pixel so that a layout in twips lands on the same pixels
// whichever way it is converted.
int divide(int twips, int ratio) {
    // At 15 twips a pixel, 22 twips give 1 pixel and 23 give 2.
    return static_cast<int>(std::lround(static_cast<double>(twips) / ratio));
}

} // namespace

int perPixelX() {
    return screenRatio(true);
}
int perPixelY() {
    return screenRatio(false);
}

int toPixelsX(int t) {
    return divide(t, perPixelX());
}
int toPixelsY(int t) {
    return divide(t, perPixelY());
}
int fromPixelsX(int p) {
    return p * perPixelX();
}
int fromPixelsY(int p) {
    return p * perPixelY();
}

QRect toPixels(const QRect& r) {
    return QRect(toPixelsX(r.x()), toPixelsY(r.y()), toPixelsX(r.width()), toPixelsY(r.height()));
}

QRect fromPixels(const QRect& r) {
    return QRect(fromPixelsX(r.x()), fromPixelsY(r.y()), fromPixelsX(r.width()), fromPixelsY(r.height()));
}

void place(QWidget* widget, const QRect& twipsRect) {
    widget->setProperty("twipsGeometry", twipsRect);
    widget->setGeometry(toPixels(twipsRect));
}

QRect geometryOf(const QWidget* widget) {
    const QVariant stored = widget->property("twipsGeometry");
    if (stored.isValid()) {
        const QRect r = stored.toRect();
        // Only while the widget still stands where it was placed.
        if (toPixels(r) == widget->geometry()) return r;
    }
    return fromPixels(widget->geometry());
}

void placeAndNotify(QWidget* widget, const QRect& twipsRect) {
    const QRect r(twipsRect.topLeft(), twipsRect.size().expandedTo(QSize(0, 0)));
    // Both sizes must be read before place(), which overwrites the stored twips and the geometry.
    const QSize twipsBefore = geometryOf(widget).size();
    const QSize pixelsBefore = widget->size();
    place(widget, r);
    // At ratio 15, widths of 3000 and 3005 twips are both 200 pixels, so setGeometry() sees no
    // change of size and the event is sent by hand.
    if (widget->size() == pixelsBefore && twipsBefore != r.size()) {
        QResizeEvent event(widget->size(), widget->size());
        QCoreApplication::sendEvent(widget, &event);
    }
}

void setPerPixelForTest(int perPixel) {
    forcedRatio = perPixel;
}

} // namespace orvex::twips
