#include "platform/plot/PlotTicker.h"

#include "platform/automation/Runtime.h"
#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotControl.h"

#include <cmath>

namespace orvex {

namespace {
constexpr int kMaxLabels = 12;
}

PlotTicker::PlotTicker(PlotControl& plot, PlotAxis& axis, bool xAxis) : m_plot(plot), m_axis(axis), m_xAxis(xAxis) {
    setTickCount(6);
}

double PlotTicker::getTickStep(const QCPRange& range) {
    const double step = m_axis.LabelStep();
    if (step <= 0 || range.size() <= 0) return QCPAxisTicker::getTickStep(range);
    const double labels = range.size() / step;
    if (labels <= kMaxLabels) return step;
    return step * std::ceil(labels / kMaxLabels);
}

QString PlotTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    if (m_xAxis) return m_plot.xLabel(tick);
    Q_UNUSED(locale)
    Q_UNUSED(formatChar)
    Q_UNUSED(precision)
    // Numbers on screen follow the same rules as everywhere else: "." and no needless zeros.
    return rt::doubleText(rt::roundHalfEven(tick, 6));
}

} // namespace orvex
