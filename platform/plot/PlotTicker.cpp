#include "platform/plot/PlotTicker.h"

#include "platform/automation/Runtime.h"
#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotControl.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {
// Room a label needs along the axis, in pixels ("00:00:00" plus a gap).
constexpr int kLabelRoom = 80;
constexpr int kMaxLabels = 12;
} // namespace

PlotTicker::PlotTicker(PlotControl& plot, PlotAxis& axis, bool xAxis)
    : m_plot(plot), m_axis(axis), m_xAxis(xAxis) {
    setTickCount(6);
}

double PlotTicker::getTickStep(const QCPRange& range) {
    const double step = m_axis.LabelStep();
    if (step <= 0 || range.size() <= 0) return QCPAxisTicker::getTickStep(range);
    int room = kMaxLabels;
    if (const QCPAxisRect* rect = m_axis.axis()->axisRect()) {
        const int length = m_xAxis ? rect->width() : rect->height();
        if (length > 0) room = std::clamp(length / (m_xAxis ? kLabelRoom : kLabelRoom / 2), 2, kMaxLabels);
    }
    const double labels = range.size() / step;
    if (labels <= room) return step;
    const double needed = step * std::ceil(labels / room);
    // Prefer a distance that reads well on a time axis and keeps the labels on the step.
    static constexpr double nice[] = {2,    5,    10,   15,   20,    30,    60,    120,   300,   600,   900,
                                      1200, 1800, 3600, 7200, 10800, 14400, 21600, 43200, 86400, 172800};
    for (double n : nice)
        if (n >= needed && std::fmod(n, step) == 0) return n;
    return needed;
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
