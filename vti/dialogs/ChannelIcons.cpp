/*
 * Paints the icons of the priming and stop grids and of the priming window with QPainter on
 * transparent pixmaps. The small pictures are combined into lists whose order fixes each image's
 * index.
 */
#include "vti/dialogs/ChannelIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap canvas(int size = 16) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so this fill is what makes the background transparent.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawCheck(QPainter& p, const QColor& color, qreal scale = 1.0) {
    QPainterPath path;
    path.moveTo(3 * scale, 8 * scale);
    path.lineTo(6.5 * scale, 12 * scale);
    path.lineTo(13 * scale, 4 * scale);
    p.setPen(QPen(color, 2.2 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QIcon running() {
    // Work in progress: a ring with a gap and an arrow head.
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 192), 2));
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: 270 degrees
    // from the top leave the upper right quarter open for the arrow head.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
    p.setBrush(QColor(0, 0, 192));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(12, 3), QPointF(8, 5.5)}));
    return QIcon(pixmap);
}

QIcon check() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawCheck(p, QColor(0, 128, 0));
    return QIcon(pixmap);
}

QIcon box(bool checked) {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // The half-pixel offset centres the one-pixel pen on whole pixels, which keeps the edges sharp
    // under antialiasing.
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    if (checked) drawCheck(p, Qt::black);
    return QIcon(pixmap);
}

} // namespace

namespace ChannelIcons {

QList<QIcon> primeImages() {
    return {running(), check()};
}
QList<QIcon> stopImages() {
    return {box(false), box(true)};
}

QIcon primeWindowIcon() {
    QPixmap pixmap = canvas(48);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A drop above a line: fluid delivered into the channel.
    QPainterPath drop;
    drop.moveTo(24, 4);
    drop.cubicTo(36, 20, 38, 28, 38, 32);
    // The negative sweep runs clockwise from (38, 32) round the bottom to (10, 32), where the
    // closing curve starts.
    drop.arcTo(QRectF(10, 18, 28, 28), 0, -180);
    drop.cubicTo(10, 28, 12, 20, 24, 4);
    p.setBrush(QColor(64, 128, 224));
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.drawPath(drop);
    return QIcon(pixmap);
}

} // namespace ChannelIcons
