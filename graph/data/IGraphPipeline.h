#pragma once

#include "graph/data/GraphTypes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvex {
class ILimit;
}
class CGraphSettings;
class CTrumpetCurve;
class XGraph;

// A drawing pipeline: turns one waveform buffer into what the plot of one graph panel shows,
// and the user's axis and legend choices on that panel back into the buffer's graph settings.
// The graph panel creates the pipeline that fits its graph type and hands it to the buffer
// (CDynamicArray::AttachPipeline), which pushes its settings and samples into it.
class IGraphPipeline {
public:
    virtual ~IGraphPipeline() = default;

    // Bind to the panel and set up its plot, legend keys and scale bars.
    virtual void Initialize(XGraph* xgrGraph) = 0;
    // Remove the drawn data.
    virtual void Clear() = 0;
    // A sample was stored at iIndex; arBuffer is the buffer's own storage (index = elapsed
    // seconds, possibly longer than iIndex + 1).
    virtual void DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve* ctc) = 0;
    // Draw the whole buffer up to index iCount, inclusive.
    virtual void DrawBuffer(const std::vector<float>& arBuffer, int32_t iCount) = 0;
    // The limit band (none for no band).
    virtual void SetLimit(const std::shared_ptr<orvex::ILimit>& ilm, float rSetRate) = 0;
    virtual void SetOverallPctError(float rError) = 0;
    // Whether the overall error is a figure the result judged: one left not judged (taken over
    // seconds nobody measured) is not drawn either.
    virtual void SetOverallPctErrorJudged(bool judged) { (void)judged; }
    // Stored settings; iLength is the number of samples.
    virtual void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                                  int32_t iInterval, int32_t iLength) = 0;
    // A rate that changed part way: rFirstRate holds before sample iChangeAt, the set rate of
    // SetGraphSettings from there on (iChangeAt -1: that set rate over the whole run). Sent right
    // after SetGraphSettings; a pipeline that draws no set rate ignores it.
    virtual void SetRatePhases(float rFirstRate, int32_t iChangeAt) {
        (void)rFirstRate;
        (void)iChangeAt;
    }
    // The seconds drawn as a gap in the curve, in order and apart (CDynamicArray::Gaps): sent
    // before the samples are drawn, and again when they change. A pipeline that draws no samples
    // over time ignores it.
    virtual void SetGaps(const std::vector<std::pair<int32_t, int32_t>>& gaps) { (void)gaps; }
    // The user changed an axis.
    virtual void SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) = 0;
    virtual void SetYScale(double rMin, double rSpan, bool fAutoScale) = 0;
    // Label text for an X value in seconds.
    virtual QString GetXLabel(double iXValue) = 0;
    // The user ticked or unticked legend key 0..2.
    virtual void LegendChange(int iLegendIdx, bool fValue) = 0;
    // WaveformType let: 0 flow (the default), 1 pressure.
    virtual void setWaveformType(int32_t type) = 0;
    // Hide what does not fit the waveform kind.
    virtual void HideControls() = 0;

    // Which graph the pipeline draws; the buffer redraws only a trumpet-curve pipeline after it
    // recalculated its trumpet curve.
    virtual EQuelo4GraphType GraphType() const = 0;
};
