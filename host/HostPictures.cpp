#include "host/HostPictures.h"

#include <QPainter>

namespace orvex {

QPixmap HostPictures::Picture(int id) {
    if (id != 101)
        return {};
    // Drawn rather than stored: a blue disc with a white "O", 32 x 32.
    QPixmap icon(32, 32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    QPen pen(Qt::white);
    pen.setWidth(4);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(9, 9, 14, 14);
    return icon;
}

} // namespace orvex
