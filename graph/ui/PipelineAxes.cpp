/*
 * Moves scale values between a stored CGraphScale and the plot's axes, in both directions. The
 * axes work with a minimum and a span, the store with a minimum and a maximum, so each function
 * converts. clampXWindow hands its result back through min and span and leaves the axis untouched.
 */
#include "graph/ui/PipelineAxes.h"

#include "graph/data/CGraphScale.h"
#include "platform/automation/Runtime.h"
#include "platform/plot/PlotAxis.h"

using orvex::rt::toLong;

namespace PipelineAxes {

void applyManualX(orvex::PlotAxis& x, const CGraphScale& scale) {
    x.setMin(scale.Xmin);
    // Reads the minimum back from the axis, so that the end falls on Xmax whichever minimum the
    // axis took: 60 to 300 gives a span of 240.
    x.setSpan(double(scale.Xmax) - double(x.Min()));
    x.setScrollMax(scale.Xmax);
}

void applyManualY(orvex::PlotAxis& y, const CGraphScale& scale) {
    y.setMin(scale.Ymin);
    y.setSpan(double(scale.Ymax) - double(y.Min()));
}

void finishX(orvex::PlotAxis& x, int32_t labelStep) {
    x.setLabelStep(labelStep);
    x.setMargins(0, 0);
    x.setEndCaps(true);
    x.setScrollMin(0);
    x.setScrollRangeEnabled(true);
}

void clampXWindow(const orvex::PlotAxis& x, int32_t interval, int32_t iMin, int32_t iSpan, double& min,
                  double& span) {
    span = iSpan;
    // The lower bound is tested first, so one interval wins even where the scroll range is shorter
    // than that.
    if (span < interval)
        span = interval;
    else if (span > x.ScrollMax())
        span = toLong(x.ScrollMax());
    min = iMin;
    const double highest = toLong(x.ScrollMax() - x.Span());
    if (min < x.ScrollMin())
        min = x.ScrollMin();
    else if (min > highest)
        min = highest;
}

void storeX(CGraphScale& scale, bool autoScale, const orvex::PlotAxis& x) {
    scale.AutoScaleX = autoScale;
    scale.Xmin = float(x.Min());
    scale.Xmax = float(x.End());
}

void storeY(CGraphScale& scale, bool autoScale, const orvex::PlotAxis& y) {
    scale.AutoScaleY = autoScale;
    scale.Ymin = float(y.Min());
    scale.Ymax = float(y.End());
}

} // namespace PipelineAxes
