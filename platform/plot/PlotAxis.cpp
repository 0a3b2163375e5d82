/*
 * Presents a QCPAxis as a minimum and a span. Range, visibility and title live in the QCPAxis and
 * are read back from it, while label settings and scroll limits are kept here. setMin, setSpan and
 * the clamping all go through setRange, which guards the change and then tells the plot.
 */
#include "platform/plot/PlotAxis.h"

#include "platform/plot/PlotControl.h"

#include <qcustomplot.h>

namespace orvex {

PlotAxis::PlotAxis(PlotControl& plot, QCPAxis* axis) : m_plot(plot), m_axis(axis) {}

double PlotAxis::Min() const {
    return m_axis->range().lower;
}
double PlotAxis::Span() const {
    return m_axis->range().size();
}

void PlotAxis::setMin(double min) {
    setRange(min, Span());
}
void PlotAxis::setSpan(double span) {
    setRange(Min(), span);
}

void PlotAxis::setRange(double min, double span) {
    // The guard must exist before the axis moves, since QCustomPlot emits rangeChanged from within
    // its setRange.
    const PlotControl::ProgrammaticChange guard(m_plot);
    // QCustomPlot normalises a reversed range; keep the span as given when it is not negative.
    m_axis->setRange(min, min + span);
    m_plot.changed();
}

bool PlotAxis::Visible() const {
    return m_axis->visible();
}
void PlotAxis::setVisible(bool visible) {
    m_axis->setVisible(visible);
    m_plot.changed();
}

QString PlotAxis::Title() const {
    return m_axis->label();
}

void PlotAxis::setTitle(const QString& title) {
    if (m_axis->label() == title) return;
    m_axis->setLabel(title);
    m_plot.changed();
}

void PlotAxis::setLabelStyle(int style) {
    m_labelStyle = style;
    m_plot.changed();
}

void PlotAxis::setLabelStep(double step) {
    m_labelStep = step;
    m_plot.changed();
}

void PlotAxis::setMargins(double low, double high) {
    m_axis->setPadding(int(low));
    m_axis->setOffset(int(high));
    m_plot.changed();
}

void PlotAxis::clampToScrollRange() {
    if (!m_scrollEnabled || m_scrollMax <= m_scrollMin) return;
    double min = Min();
    double span = Span();
    const double room = m_scrollMax - m_scrollMin;
    // The span shrinks first, so that the shift back from the upper end cannot take the minimum
    // below m_scrollMin. With a scroll range of 0 to 100, minimum 80 and span 30 become 70 to 100.
    if (span > room) span = room;
    if (min < m_scrollMin) min = m_scrollMin;
    if (min + span > m_scrollMax) min = m_scrollMax - span;
    if (min != Min() || span != Span()) setRange(min, span);
}

} // namespace orvex
