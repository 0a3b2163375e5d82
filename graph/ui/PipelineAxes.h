#pragma once

#include <cstdint>

class CGraphScale;
namespace orvex {
class PlotAxis;
}

// What the flow and the trumpet pipeline do alike with the axes of their plot and the stored
// scale of their graph settings.
namespace PipelineAxes {

// The plot's limit markers, shared with the panel: the set-rate line, the limit band and the
// overall error line.
constexpr int kRateLine = 0;
constexpr int kLimitBand = 1;
constexpr int kErrorLine = 2;

// The manual X scale of the settings on the axis: from Xmin to Xmax, scrolling up to Xmax.
void applyManualX(orvex::PlotAxis& x, const CGraphScale& scale);
// The manual Y scale of the settings on the axis: from Ymin to Ymax.
void applyManualY(orvex::PlotAxis& y, const CGraphScale& scale);
// The parts of the X axis that every stored scale gets: the label step, no margins, end caps and
// scrolling from 0.
void finishX(orvex::PlotAxis& x, int32_t labelStep);
// The window the user asked for on the X axis, kept inside the scroll range: the span at least
// one interval and at most the range, the minimum inside the range.
void clampXWindow(const orvex::PlotAxis& x, int32_t interval, int32_t iMin, int32_t iSpan, double& min,
                  double& span);
// The axes as they stand now, written back into the stored scale.
void storeX(CGraphScale& scale, bool autoScale, const orvex::PlotAxis& x);
void storeY(CGraphScale& scale, bool autoScale, const orvex::PlotAxis& y);

} // namespace PipelineAxes
