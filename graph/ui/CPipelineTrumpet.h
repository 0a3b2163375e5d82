#pragma once

#include "graph/ui/CPipelineBase.h"

#include <vector>

namespace orvex {
class PlotChannel;
}

// Draws the trumpet curve of a flow waveform: for every filled observation window the largest
// (channel 0) and smallest (channel 1) percentage error at x = the window's length, with the
// overall percentage error as a horizontal line.
//
// Each point belongs to its window: the series hold the drawn windows in order of length, and
// when a window fills for the first time the series are rebuilt, so a window's value never
// lands at another window's x, whatever order the spans were written in. Windows of no length
// (from old documents) are left out.
class CPipelineTrumpet : public CPipelineBase {
public:
    void Initialize(XGraph* xgrGraph) override;
    void Clear() override;
    void DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve* ctc) override;
    void DrawBuffer(const std::vector<float>&, int32_t) override {}
    void SetLimit(const std::shared_ptr<orvex::ILimit>&, float) override {}
    void SetOverallPctError(float rError) override;
    void SetOverallPctErrorJudged(bool judged) override;
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                          int32_t iInterval, int32_t iLength) override;
    void LegendChange(int iLegendIdx, bool fValue) override;
    void setWaveformType(int32_t) override {}
    void HideControls() override {}
    EQuelo4GraphType GraphType() const override { return egtTrumpetCurve; }

    static int32_t LabelStep(double span);
    int32_t LastX() const { return m_lastX; }
    // The window (1-based) each point of the series stands for, in point order.
    const std::vector<int32_t>& PointWindows() const { return m_pointWindows; }

protected:
    CGraphScale& ownScale() override;
    int32_t autoSpanX() const override { return m_lastX; }
    int32_t xLabelStep(double span) const override { return LabelStep(span); }
    // From the smallest and the largest error drawn.
    void fitY() override;

private:
    orvex::PlotChannel* m_maxSeries = nullptr;
    orvex::PlotChannel* m_minSeries = nullptr;
    int32_t m_lastX = 0;
    float m_lowestMin = 0;
    float m_highestMax = 0;
    std::vector<int32_t> m_pointWindows;
    bool m_errorJudged = true;
    // The overall error line shows as its settings say, and only beside a drawn curve: a pane of
    // a channel with no reading has no error of its pump to mark, not a 0 % one; nor one whose
    // error the result left not judged.
    void showErrorLine();
};
