#include "graph/ui/CPipelineTrumpet.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/data/MUtils.h"
#include "graph/ui/PipelineAxes.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "platform/automation/Runtime.h"
#include "platform/plot/PlotControl.h"

#include <algorithm>

using orvex::rt::toLong;

using PipelineAxes::kErrorLine;
using PipelineAxes::kLimitBand;
using PipelineAxes::kRateLine;

namespace {
struct DrawnWindow {
    int32_t index;
    int32_t length;
    float min;
    float max;
};
} // namespace

bool CPipelineTrumpet::bound() const {
    return m_panel && m_plot;
}

void CPipelineTrumpet::Initialize(XGraph* xgrGraph) {
    m_initialising = true;
    m_panel = xgrGraph;
    m_plot = xgrGraph ? xgrGraph->Plot() : nullptr;
    // A failing step ends the set-up.
    skipStep([&] {
        if (!m_plot) return;
        m_maxSeries = &m_plot->Channel(0);
        m_maxSeries->Clear();
        m_maxSeries->setVisible(true);
        m_minSeries = &m_plot->Channel(1);
        m_minSeries->Clear();
        m_minSeries->setVisible(true);
        m_maxSeries->setMarkers(false);
        m_minSeries->setMarkers(false);
        m_x = &m_plot->XAxis(0);
        m_y = &m_plot->YAxis(0);
        m_plot->setAntialiased(false);
        m_plot->Limit(kRateLine).setVisible(false);
        m_plot->Limit(kLimitBand).setVisible(false);
        m_panel->ScaleX()->EnableButton(3, true);
        m_panel->ScaleX()->EnableButton(1, true);
        m_panel->ShowLegend(0, false);
        m_panel->ShowLegend(1, false);
        m_panel->ShowLegend(2, true);
    });
    m_pointWindows.clear();
    m_initialising = false;
}

void CPipelineTrumpet::Clear() {
    if (!bound()) return;
    m_plot->BeginUpdate();
    skipStep([&] { m_minSeries->Clear(); });
    skipStep([&] { m_maxSeries->Clear(); });
    m_pointWindows.clear();
    m_plot->EndUpdate();
}

void CPipelineTrumpet::SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float,
                                        int32_t iInterval, int32_t iLength) {
    m_initialising = true;
    m_settings = cgrSettings;
    m_interval = iInterval;
    if (bound()) {
        if (m_settings) {
            skipStep([&] { m_panel->Legend(2)->setValue(m_settings->ShowError ? 1 : 0); });
            skipStep([&] { m_plot->Limit(kErrorLine).setVisible(m_settings->ShowError); });
            skipStep([&] { ApplyScaleX(m_settings->TrumpetScale()); });
            skipStep([&] { ApplyScaleY(m_settings->TrumpetScale()); });
        }
        skipStep([&] {
            const double length = double(iInterval) * double(iLength);
            if (length > m_x->ScrollMax()) m_x->setScrollMax(length);
        });
        if (!m_settings || m_settings->TrumpetScale().AutoScaleY) FitYAxis();
    }
    m_initialising = false;
}

void CPipelineTrumpet::ApplyScaleX(CGraphScale& scale) {
    m_x->setTracking(false);
    if (scale.AutoScaleX) {
        m_autoX = true;
        m_x->setMin(0);
        m_x->setSpan(m_interval);
        m_x->setScrollMax(m_x->Span());
    } else {
        m_autoX = false;
        PipelineAxes::applyManualX(*m_x, scale);
    }
    m_panel->ScaleX()->setAutoScale(m_autoX);
    PipelineAxes::finishX(*m_x, LabelStep(m_x->Span()));
}

void CPipelineTrumpet::ApplyScaleY(CGraphScale& scale) {
    m_autoY = scale.AutoScaleY;
    m_y->setTracking(m_autoY);
    m_panel->ScaleY()->setAutoScale(m_autoY);
    if (m_autoY) {
        FitYAxis();
    } else {
        PipelineAxes::applyManualY(*m_y, scale);
    }
}

int32_t CPipelineTrumpet::LabelStep(double span) {
    struct Row {
        double above;
        int32_t step;
    };
    static constexpr Row rows[] = {{56600, 18000}, {28800, 7200}, {14400, 3600}, {7200, 1800}, {3600, 1200},
                                   {2400, 600},    {1200, 300},   {900, 150},    {600, 120},   {400, 90},
                                   {240, 60},      {120, 30},     {60, 20},      {10, 10}};
    for (const Row& row : rows)
        if (span > row.above) return row.step;
    return 1;
}

void CPipelineTrumpet::FitYAxis() {
    if (m_runningFit || !bound() || !m_y) return;
    m_runningFit = true;
    skipStep([&] {
        const float range = m_highestMax - m_lowestMin;
        if (range > 0) {
            m_y->setMin(m_lowestMin - range * 0.05f);
            m_y->setSpan(range * 1.1f);
        } else {
            m_y->setMin(-15);
            m_y->setSpan(30);
        }
    });
    m_runningFit = false;
}

void CPipelineTrumpet::DrawValue(const std::vector<float>&, int32_t iIndex, const CTrumpetCurve* ctcCurve) {
    if (!bound() || !ctcCurve || !m_minSeries || !m_maxSeries) return;
    m_plot->BeginUpdate();
    skipStep([&] {
        const int64_t dT = m_interval > 0 ? m_interval : 1;
        int64_t start = 0;
        int64_t end = 0;
        int64_t first = 0;
        if (const auto range = ctcCurve->Range()) {
            start = range->StartDT(dT);
            end = range->EndDT(dT);
            first = range->FirstIndex();
        }
        int64_t available;
        if (start >= end) {
            // The whole run, or all of it from the start of the phase the waveform is judged in.
            start = first;
            available = int64_t(iIndex) + 1;
        } else {
            available = std::min<int64_t>(iIndex, end) + 1;
        }

        std::vector<DrawnWindow> drawn;
        int32_t longest = 0;
        for (int32_t i = 1; i <= ctcCurve->WindowCount(); ++i) {
            const CObservationWindow* w = ctcCurve->Window(i);
            if (!w || w->Count() <= 0 || w->Length() <= 0) continue; // empty, or of no length
            if (start + w->Count() > available) continue;            // not yet filled
            drawn.push_back({i, w->Length(), w->Min(), w->Max()});
            // The axis reaches the longest drawn window, also when the spans are not in order.
            longest = std::max(longest, w->Length());
        }
        if (!drawn.empty()) m_lastX = longest;
        for (size_t k = 0; k < drawn.size(); ++k) {
            if (k == 0) {
                m_lowestMin = drawn[k].min;
                m_highestMax = drawn[k].max;
            } else {
                m_lowestMin = std::min(m_lowestMin, drawn[k].min);
                m_highestMax = std::max(m_highestMax, drawn[k].max);
            }
        }

        // Points in order of length (then of window), one per drawn window.
        std::stable_sort(drawn.begin(), drawn.end(),
                         [](const DrawnWindow& a, const DrawnWindow& b) { return a.length < b.length; });
        std::vector<int32_t> order;
        order.reserve(drawn.size());
        for (const DrawnWindow& d : drawn)
            order.push_back(d.index);
        if (order == m_pointWindows && m_minSeries->Count() == int(order.size()) &&
            m_maxSeries->Count() == int(order.size())) {
            for (size_t p = 0; p < drawn.size(); ++p) {
                m_minSeries->SetY(int(p), drawn[p].min);
                m_maxSeries->SetY(int(p), drawn[p].max);
            }
        } else {
            m_minSeries->Clear();
            m_maxSeries->Clear();
            m_pointWindows.clear();
            for (const DrawnWindow& d : drawn) {
                m_minSeries->AddXY(d.length, d.min);
                m_maxSeries->AddXY(d.length, d.max);
                m_pointWindows.push_back(d.index);
            }
        }

        double scrollMax = ctcCurve->LastWindowLength();
        if (m_lastX > scrollMax) scrollMax = m_lastX;
        m_x->setScrollMax(scrollMax);
        if (m_autoX) {
            m_x->setMin(0);
            m_x->setSpan(m_lastX);
            m_x->setLabelStep(LabelStep(m_x->Span()));
        }
        if (m_autoY) FitYAxis();
    });
    m_plot->EndUpdate();
}

void CPipelineTrumpet::SetOverallPctError(float rError) {
    if (!bound()) return;
    skipStep([&] { m_plot->Limit(kErrorLine).setPosition1(rError); });
}

void CPipelineTrumpet::LegendChange(int iLegendIdx, bool fValue) {
    if (iLegendIdx != 2 || !bound()) return;
    skipStep([&] {
        if (m_settings) m_settings->ShowError = fValue;
        m_plot->BeginUpdate();
        skipStep([&] { m_plot->Limit(kErrorLine).setVisible(fValue); });
        m_plot->EndUpdate();
    });
}

void CPipelineTrumpet::SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) {
    if (m_initialising || m_runningX || !bound() || !m_x) return;
    m_runningX = true;
    skipStep([&] {
        m_autoX = fAutoScale;
        double min;
        double span;
        if (m_autoX) {
            min = 0;
            span = m_lastX;
        } else {
            PipelineAxes::clampXWindow(*m_x, m_interval, iMin, iSpan, min, span);
        }
        m_plot->BeginUpdate();
        skipStep([&] {
            if (span != m_x->Span()) m_x->setSpan(span);
            if (min != m_x->Min()) m_x->setMin(min);
            m_x->setLabelStep(LabelStep(span));
            if (m_settings) PipelineAxes::storeX(m_settings->TrumpetScale(), m_autoX, *m_x);
        });
        m_plot->EndUpdate();
    });
    m_runningX = false;
}

void CPipelineTrumpet::SetYScale(double rMin, double rSpan, bool fAutoScale) {
    if (m_initialising || m_runningY || !bound() || !m_y) return;
    m_runningY = true;
    m_plot->BeginUpdate();
    skipStep([&] {
        m_autoY = fAutoScale;
        m_y->setTracking(fAutoScale);
        if (m_autoY) {
            FitYAxis();
        } else {
            m_y->setMin(rMin);
            m_y->setSpan(rSpan);
        }
        if (m_settings) PipelineAxes::storeY(m_settings->TrumpetScale(), fAutoScale, *m_y);
    });
    m_plot->EndUpdate();
    m_runningY = false;
}

QString CPipelineTrumpet::GetXLabel(double iXValue) {
    return MUtils::SecondsToTime(toLong(iXValue));
}
