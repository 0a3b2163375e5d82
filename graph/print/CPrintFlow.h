#pragma once

#include "graph/print/CPrintGraph.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CDynamicArray;
class CGraphScale;

// Prints one waveform as a flow or pressure curve over time: the graph box with channel name
// and graph title, both axes, the curve and, when the graph settings show it, the set-rate line
// with its legend entry. A buffer of fewer than two samples prints "No graph data present".
// Seconds the buffer holds no value of (its gaps: the link lost their records) are a gap in the
// curve, and the value axis fits the values drawn.
class CPrintFlow : public CPrintGraph {
public:
    void Print(CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report, bool blnOcclTest,
               const QString& msPressUnit, bool blnAvgFlow, bool blnBasal, bool blnDual,
               const QString& sChannelName, int32_t lCurveType);

private:
    // The value range of the samples and of `references` (the set rates drawn), 0 included.
    void ApplyAutoScale(CGraphScale& scale, const std::vector<float>& references);
    void DrawCurve(const CPrinterCoordinates& coords, int32_t lCurveType);
    // The set rate from time `from` to time `to` (seconds), clipped to the plot area.
    bool DrawSetRateLine(const CPrinterCoordinates& coords, float rate, long lineStyle, float from, float to);

    // Calls f(from, to) for each stretch of samples between the gaps, in order (the whole
    // array when there are none).
    template <class F> void eachStretch(F&& f) const;

    // The buffer's own samples, read in place while the graph is printed: a copy of a long run's
    // would be held beside it for nothing.
    std::span<const float> Samples;
    // The seconds drawn as a gap (CDynamicArray::Gaps), in order and apart.
    std::span<const std::pair<int32_t, int32_t>> Gaps;
    int32_t SampleInterval = 0;
};
