#pragma once

#include <qcustomplot.h>

namespace orvex {

class PlotAxis;
class PlotControl;

// Ticks every label step of the axis, widened by whole multiples so that the labels never
// crowd (a 100-hour axis with a step of one second still gets a dozen labels), with label
// texts from the owner of the plot.
class PlotTicker : public QCPAxisTicker {
public:
    PlotTicker(PlotControl& plot, PlotAxis& axis, bool xAxis);

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    PlotControl& m_plot;
    PlotAxis& m_axis;
    bool m_xAxis;
};

} // namespace orvex
