#include "plugin/guide/GuidePictures.h"

#include <QPainter>
#include <QPolygon>

namespace OrvexQuelo4 {

QPixmap guidePicture(const QString& name) {
    const bool flow = name.startsWith(QLatin1String("GRAPH_FLOW_"));
    const bool trumpet = name.startsWith(QLatin1String("GRAPH_TRUMPET_"));
    const bool selected = name.endsWith(QLatin1String("_SELECTED"));
    if ((!flow && !trumpet) || (!selected && !name.endsWith(QLatin1String("_NORMAL")))) return QPixmap();

    // Drawn on a 24-bit image, without smoothing: the mask colour must stay exactly pure red
    // around the chart, or blended edges would show as a red fringe.
    QImage image(32, 34, QImage::Format_RGB888);
    image.fill(QColor(255, 0, 0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect chart(4, 5, 24, 24);
    p.fillRect(chart, selected ? QColor(255, 255, 255) : QColor(214, 223, 247));
    // Axes.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawLine(chart.left(), chart.top(), chart.left(), chart.bottom());
    p.drawLine(chart.left(), chart.bottom(), chart.right(), chart.bottom());
    if (trumpet) {
        // Two lines converging to the right, as a trumpet curve's limits do.
        p.setPen(QPen(QColor(0, 128, 0), 1));
        p.drawLine(chart.left() + 2, chart.top() + 3, chart.right() - 1, chart.center().y() - 1);
        p.drawLine(chart.left() + 2, chart.bottom() - 3, chart.right() - 1, chart.center().y() + 1);
    }
    // The peaked line.
    p.setPen(QPen(QColor(0, 0, 192), 1));
    const QPolygon line({{chart.left() + 1, chart.bottom() - 8},
                         {chart.left() + 7, chart.bottom() - 9},
                         {chart.left() + 11, chart.top() + 3},
                         {chart.left() + 14, chart.bottom() - 7},
                         {chart.right() - 1, chart.bottom() - 8}});
    p.drawPolyline(line);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace OrvexQuelo4
