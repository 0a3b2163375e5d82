#include "platform/plot/PlotLimit.h"

#include "platform/color/OleColor.h"
#include "platform/plot/PlotControl.h"

#include <qcustomplot.h>

namespace orvex {

PlotLimit::PlotLimit(PlotControl& plot, QCPItemRect* item) : m_plot(plot), m_item(item) {
    // Across the full width whatever the X range; up and down in data values.
    m_item->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
    m_item->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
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
    m_item->topLeft->setCoords(0, top);
    m_item->bottomRight->setCoords(1, bottom);
    m_plot.changed();
}

} // namespace orvex
