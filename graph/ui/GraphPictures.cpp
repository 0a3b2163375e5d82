/*
 * Paints two small icons on transparent pixmaps, so each call returns a fresh picture.
 */
#include "graph/ui/GraphPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace GraphPictures {

QPixmap refresh() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1a, 0x6a, 0x1a), 2));
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // arc starts at 60 degrees and sweeps 270, which leaves a gap beside the arrow head.
    p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
    QPainterPath head;
    head.moveTo(10, 1);
    head.lineTo(14, 5);
    head.lineTo(9, 6.5);
    head.closeSubpath();
    p.fillPath(head, QColor(0x1a, 0x6a, 0x1a));
    return pm;
}

QPixmap dropDown() {
    QPixmap pm(9, 5);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(8, 0), QPoint(4, 4)}));
    return pm;
}

} // namespace GraphPictures
