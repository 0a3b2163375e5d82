#pragma once

#include "graph/data/IGraphPipeline.h"

#include <QPointer>

class CGraphScale;
class XGraph;
namespace orvex {
class PlotAxis;
class PlotControl;
} // namespace orvex

// What the flow and the trumpet pipeline do alike: they bind to a panel's plot and its axes,
// apply the stored scale of the graph settings to the axes, write the user's axis choices back
// into it, and keep an axis change they make themselves from coming back to them as the user's.
//
// Each pipeline says which stored scale is its own, how far its automatic X axis reaches, how
// its X labels step and how its Y axis fits what it has drawn.
class CPipelineBase : public IGraphPipeline {
public:
    void SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) override;
    void SetYScale(double rMin, double rSpan, bool fAutoScale) override;
    QString GetXLabel(double iXValue) override;

    // The automatic Y range from what is drawn.
    void FitYAxis();

protected:
    // The plot's limit markers, shared with the panel: the set-rate line, the limit band, the
    // overall error line and the set rate of the first phase when the rate changed part way.
    static constexpr int kRateLine = 0;
    static constexpr int kLimitBand = 1;
    static constexpr int kErrorLine = 2;
    static constexpr int kFirstRateLine = 3;

    // --- what each pipeline decides ---
    // The scale of the graph settings that this pipeline's axes follow (settings present).
    virtual CGraphScale& ownScale() = 0;
    // Where the automatic X axis ends: the drawn data's extent.
    virtual int32_t autoSpanX() const = 0;
    // The X label step for a span of seconds.
    virtual int32_t xLabelStep(double span) const = 0;
    // Sets the Y axis to fit what is drawn; FitYAxis guards it.
    virtual void fitY() = 0;

    // --- shared steps ---
    bool bound() const;
    // Takes the panel and its plot (none without a panel).
    void bindPanel(XGraph* xgrGraph);
    // The pipeline's stored scale on the axes (settings present). An automatic X axis spans one
    // interval; fromZero also moves it back to 0.
    void ApplyScaleX(bool fromZero);
    void ApplyScaleY();
    // The scroll range reaches at least the samples there are (iLength of them, iInterval apart).
    void extendScrollRange(int32_t iInterval, int32_t iLength);

    QPointer<XGraph> m_panel;
    orvex::PlotControl* m_plot = nullptr;
    orvex::PlotAxis* m_x = nullptr;
    orvex::PlotAxis* m_y = nullptr;
    std::shared_ptr<CGraphSettings> m_settings;
    int32_t m_interval = 0;
    bool m_autoX = false;
    bool m_autoY = false;
    // Set while the pipeline sets up: the axes it moves and the legend keys it sets then are not
    // the user's choice.
    bool m_initialising = false;
    // The user's change of the settings: kept with the waveform's document. None while the
    // pipeline sets up.
    void keepSettings();

private:
    // The user's change of an axis: none while the pipeline sets up, while the same axis is
    // changing already or while unbound; one redraw for all of it.
    template <class Change> void userAxisChange(bool& running, const orvex::PlotAxis* axis, Change&& change);

    bool m_runningX = false;
    bool m_runningY = false;
    bool m_runningFit = false;
};
