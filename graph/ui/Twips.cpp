#include "graph/ui/Twips.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace Twips {

namespace {
constexpr const char* kProperty = "orvexTwipsGeometry";
}

int toPixels(int twips) {
    return int(std::lround(double(twips) / PerPixel));
}
int fromPixels(int pixels) {
    return pixels * PerPixel;
}

void move(QWidget* widget, int left, int top, int width, int height) {
    const QRect before = geometry(widget);
    const QSize pixelsBefore = widget->size();
    widget->setProperty(kProperty, QRect(left, top, std::max(0, width), std::max(0, height)));
    widget->setGeometry(toPixels(left), toPixels(top), toPixels(std::max(0, width)),
                        toPixels(std::max(0, height)));
    // A change of a few twips may round to the same pixels; the layouts, worked out in twips,
    // still have to hear of it.
    if (widget->size() == pixelsBefore && before.size() != QSize(std::max(0, width), std::max(0, height))) {
        QResizeEvent event(widget->size(), widget->size());
        QCoreApplication::sendEvent(widget, &event);
    }
}

void resize(QWidget* widget, int width, int height) {
    const QRect g = geometry(widget);
    move(widget, g.left(), g.top(), width, height);
}

QRect geometry(const QWidget* widget) {
    const QVariant stored = widget->property(kProperty);
    const QRect g = stored.toRect();
    // A stored place is trusted only while the widget still stands where it put it.
    if (stored.isValid() && toPixels(g.left()) == widget->x() && toPixels(g.top()) == widget->y() &&
        toPixels(g.width()) == widget->width() && toPixels(g.height()) == widget->height())
        return g;
    return QRect(fromPixels(widget->x()), fromPixels(widget->y()), fromPixels(widget->width()),
                 fromPixels(widget->height()));
}

int left(const QWidget* widget) {
    return geometry(widget).left();
}
int top(const QWidget* widget) {
    return geometry(widget).top();
}
int width(const QWidget* widget) {
    return geometry(widget).width();
}
int height(const QWidget* widget) {
    return geometry(widget).height();
}

} // namespace Twips
