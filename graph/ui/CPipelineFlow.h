#pragma once

#include "graph/ui/CPipelineBase.h"

namespace orvex {
class PlotChannel;
}

// Draws a flow or pressure waveform over time on the plot of the graph panel that bound it,
// with the set-rate line and the limit band, and writes the user's axis and legend choices
// back into the buffer's graph settings.
//
// A flow waveform is drawn as the points where its value changes, each after the level that led
// up to it (the sample before the change, when the value held for more than one sample), and a
// level from the last change to the last sample: a run of equal readings is level and then a
// step, and the curve and the time axis reach the end of the run also while the value holds.
// The buffer pushes every new or changed sample; instead of redrawing the whole waveform each
// time, the points after the last drawn index are appended (the level's end point moves on), so
// a sample costs the same after a hundred hours as at the start. The result is the same as a
// full redraw; a full redraw still happens when an earlier sample changed (a sample that arrived
// out of order, a buffer that was emptied).
//
// A rate that changed part way (the secondary phase of a Dual Flow run) draws each phase's set
// rate over its own span.
//
// Seconds the waveform holds no value of (CDynamicArray::Gaps: the link lost their records) are a
// gap in the curve: each measured stretch is drawn on its own as above, a flow stretch with its
// level to its last sample, and a break point (no value) at the first second of the gap keeps
// the line from joining the stretches. The time axis still reaches the run's last sample. A
// pressure reading after a gap is marked on the plot's second channel: alone at the run's end
// it would otherwise be a pixel or two at the axis's edge.
class CPipelineFlow : public CPipelineBase {
public:
    void Initialize(XGraph* xgrGraph) override;
    void Clear() override;
    void DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve* ctc) override;
    void DrawBuffer(const std::vector<float>& arBuffer, int32_t iCount) override;
    void SetLimit(const std::shared_ptr<orvex::ILimit>& ilm, float rSetRate) override;
    void SetOverallPctError(float rError) override;
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                          int32_t iInterval, int32_t iLength) override;
    void SetRatePhases(float rFirstRate, int32_t iChangeAt) override;
    void LegendChange(int iLegendIdx, bool fValue) override;
    void setWaveformType(int32_t type) override;
    void SetGaps(const std::vector<std::pair<int32_t, int32_t>>& gaps) override;
    void HideControls() override;
    EQuelo4GraphType GraphType() const override { return egtFlowTime; }

    // The X label step for a span of seconds.
    static int32_t LabelStep(double span);
    int32_t NextX() const { return m_nextX; }
    bool AutoX() const { return m_autoX; }
    bool AutoY() const { return m_autoY; }

protected:
    CGraphScale& ownScale() override;
    int32_t autoSpanX() const override { return m_nextX; }
    int32_t xLabelStep(double span) const override { return LabelStep(span); }
    // From the drawn data, the set rate and the shown limits.
    void fitY() override;

private:
    void drawPoint(const std::vector<float>& arBuffer, int32_t i);
    // A flow waveform's change of value at sample i, after the level that led up to it.
    void drawChange(const std::vector<float>& arBuffer, int32_t i);
    // A flow waveform's level from its last change to sample `last`: the end point, drawn when
    // the value held after the last change.
    void drawLevelEnd(const std::vector<float>& arBuffer, int32_t last);
    // A flow waveform's points for samples from..to, after those of the samples before them.
    void drawFlow(const std::vector<float>& arBuffer, int32_t from, int32_t to);
    // The same where the waveform has gaps: each stretch between them on its own.
    void drawFlowWithGaps(const std::vector<float>& arBuffer, int32_t from, int32_t to);
    // A pressure waveform's sample i, after a break when a gap lies since the last point drawn.
    void drawPressurePoint(const std::vector<float>& arBuffer, int32_t i);
    // A mark on reading i, the first after a gap; and none.
    void markReading(int32_t i, float value);
    void clearMarks();
    // Whether sample i lies in a gap.
    bool inGap(int32_t i) const;
    void finishDraw();
    // The set-rate lines as the settings, the set rate and the phases say.
    void applyRateLines(bool shown);

    orvex::PlotChannel* m_trace = nullptr;
    // The pressure readings that follow gaps, marked (the plot's second channel).
    orvex::PlotChannel* m_marks = nullptr;
    float m_setRate = 0;
    int32_t m_nextX = 0;
    bool m_limitsShown = false;
    bool m_hasHigh = false;
    bool m_hasLow = false;
    float m_high = 0;
    float m_low = 0;
    int32_t m_waveformType = 0;
    // Incremental drawing: the last index drawn and the sample it held then.
    int32_t m_drawnTo = -1;
    float m_valueAtDrawnTo = 0;
    // The index of the last point drawn for a change of value, and whether the trace ends in a
    // level's end point after it.
    int32_t m_lastChange = -1;
    bool m_levelShown = false;
    // The seconds drawn as a gap, in order and apart.
    std::vector<std::pair<int32_t, int32_t>> m_gaps;
    // The set rate of the first phase and the index where the set rate took over (-1: none).
    float m_firstRate = 0;
    int32_t m_rateChangeAt = -1;
};
