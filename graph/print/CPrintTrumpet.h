#pragma once

#include "graph/print/CPrintGraph.h"

#include <QString>
#include <cstdint>
#include <memory>

class CDynamicArray;
class CGraphScale;
class CObservationWindow;
class CTrumpetCurve;

// Prints the trumpet curve of a waveform: the largest and the smallest percentage error of each
// observation window against the window's length, as a "max" and a "min" line, and the overall
// percentage error as a horizontal line, each with its legend entry.
//
// Only windows that fit the evaluation range are drawn, with the same inclusive end of the
// range as the live feeding and the graph panel use. Windows of no length (from old documents)
// are left out, leaving a gap in the lines, and so are windows that no measured stretch filled
// where the link lost seconds (the trumpet curve takes no window over them).
class CPrintTrumpet : public CPrintGraph {
public:
    void Print(CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report,
               const QString& sChannelName);

    int32_t RangeStart = 0;
    int32_t RangeEnd = 0;

private:
    void ApplyAutoScale(CDynamicArray& buffer, CGraphScale& scale);
    void DrawSeries(const CPrinterCoordinates& coords, const QString& kind);
    // Draws the overall percentage error line; false when it lies outside the plot.
    bool DrawOverallError(const CPrinterCoordinates& coords, float pct);
    bool usable(const CObservationWindow* w) const;
    bool fits(const CObservationWindow* w) const;

    std::shared_ptr<CTrumpetCurve> Curve;
};
