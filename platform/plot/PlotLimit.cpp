#include "platform/plot/PlotLimit.h"

#include "platform/color/OleColor.h"
#include "platform/plot/PlotControl.h"

#include <cmath>
#include <qcustomplot.h>

namespace orvex {

PlotLimit::PlotLimit(PlotControl& plot, QCPItemRect* item) : m_plot(plot), m_item(item) {
    // Up and down in data values; across as setXRange says (the full width by default).
    m_item->topLeft->setTypeY(QCPItemPosition::ptPlotCoords);
    m_item->bottomRight->setTypeY(QCPItemPosition::ptPlotCoords);
    m_item->setSelectable(false);
    apply();
}

void PlotLimit::setColor(uint32_t oleColor) {
    m_color = oleColor;
    apply();
}

void PlotLimit::setStyle(int style) {
    m_style = style;
    apply();
}

void PlotLimit::setPosition1(double y) {
    m_pos1 = y;
    apply();
}

void PlotLimit::setPosition2(double y) {
    m_pos2 = y;
    apply();
}

void PlotLimit::setXRange(double from, double to) {
    m_from = from;
    m_to = to;
    apply();
}

bool PlotLimit::Visible() const {
    return m_item->visible();
}

void PlotLimit::setVisible(bool visible) {
    m_item->setVisible(visible);
    m_plot.changed();
}

void PlotLimit::setLineSettings(int width, int style, int fill) {
    m_width = width;
    m_lineStyle = style;
    m_fill = fill;
    apply();
}

void PlotLimit::setEdgeSettings(int, int, int) {
    m_plot.changed();
}

void PlotLimit::apply() {
    const QColor color = ole::toColor(m_color);
    QPen pen(color, std::max(1, m_width));
    pen.setStyle(m_lineStyle == 2 ? Qt::DashLine : m_lineStyle == 3 ? Qt::DotLine : Qt::SolidLine);
    m_item->setPen(pen);
    const bool band = m_style == Band;
    QColor fill = color;
    fill.setAlpha(60);
    m_item->setBrush(band && m_fill ? QBrush(fill) : Qt::NoBrush);
    const double top = band ? std::max(m_pos1, m_pos2) : m_pos1;
    const double bottom = band ? std::min(m_pos1, m_pos2) : m_pos1;
    // An end at the plot's edge is placed as a share of the plot area, so it stays at the edge
    // whatever the X range; a finite end in data values.
    const auto placeX = [](QCPItemPosition* position, double x, double edge) {
        const bool atEdge = std::isinf(x);
        position->setTypeX(atEdge ? QCPItemPosition::ptAxisRectRatio : QCPItemPosition::ptPlotCoords);
        return atEdge ? edge : x;
    };
    const double left = placeX(m_item->topLeft, m_from, 0);
    const double right = placeX(m_item->bottomRight, m_to, 1);
    m_item->topLeft->setCoords(left, top);
    m_item->bottomRight->setCoords(right, bottom);
    m_plot.changed();
}

} // namespace orvex
