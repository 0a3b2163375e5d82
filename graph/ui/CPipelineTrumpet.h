#pragma once

#include "graph/data/IGraphPipeline.h"

#include <QPointer>
#include <vector>

class CGraphScale;
class XGraph;
namespace orvex {
class PlotAxis;
class PlotChannel;
class PlotControl;
} // namespace orvex

// Draws the trumpet curve of a flow waveform: for every filled observation window the largest
// (channel 0) and smallest (channel 1) percentage error at x = the window's length, with the
// overall percentage error as a horizontal line.
//
// Each point belongs to its window: the series hold the drawn windows in order of length, and
// when a window fills for the first time the series are rebuilt, so a window's value never
// lands at another window's x, whatever order the spans were written in. Windows of no length
// (from old documents) are left out.
class CPipelineTrumpet : public IGraphPipeline {
public:
    void Initialize(XGraph* xgrGraph) override;
    void Clear() override;
    void DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve* ctc) override;
    void DrawBuffer(const std::vector<float>&, int32_t) override {}
    void SetLimit(const std::shared_ptr<orvex::ILimit>&, float) override {}
    void SetOverallPctError(float rError) override;
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                          int32_t iInterval, int32_t iLength) override;
    void SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) override;
    void SetYScale(double rMin, double rSpan, bool fAutoScale) override;
    QString GetXLabel(double iXValue) override;
    void LegendChange(int iLegendIdx, bool fValue) override;
    void setWaveformType(int32_t) override {}
    void HideControls() override {}
    EQuelo4GraphType GraphType() const override { return egtTrumpetCurve; }

    static int32_t LabelStep(double span);
    void FitYAxis();
    int32_t LastX() const { return m_lastX; }
    // The window (1-based) each point of the series stands for, in point order.
    const std::vector<int32_t>& PointWindows() const { return m_pointWindows; }

private:
    bool bound() const;
    void ApplyScaleX(CGraphScale& scale);
    void ApplyScaleY(CGraphScale& scale);

    QPointer<XGraph> m_panel;
    orvex::PlotControl* m_plot = nullptr;
    orvex::PlotChannel* m_maxSeries = nullptr;
    orvex::PlotChannel* m_minSeries = nullptr;
    orvex::PlotAxis* m_x = nullptr;
    orvex::PlotAxis* m_y = nullptr;
    bool m_initialising = false;
    std::shared_ptr<CGraphSettings> m_settings;
    int32_t m_interval = 0;
    int32_t m_lastX = 0;
    bool m_autoX = false;
    bool m_autoY = false;
    float m_lowestMin = 0;
    float m_highestMax = 0;
    bool m_runningX = false;
    bool m_runningY = false;
    bool m_runningFit = false;
    std::vector<int32_t> m_pointWindows;
};
