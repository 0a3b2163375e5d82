/*
 * Turns the observation windows of a trumpet curve into two plotted series, the largest and
 * smallest error against window length, and keeps axes, error line and legend key in step with
 * them. Initialize takes channels and axes from the panel, SetGraphSettings applies the stored
 * scale, and each DrawValue collects the filled windows, updates or rebuilds the series and refits
 * the axes that scale automatically. The list of drawn window numbers is shared state: DrawValue
 * compares against it to choose between update and rebuild, and showErrorLine reads it to tell
 * whether a curve is drawn.
 */
#include "graph/ui/CPipelineTrumpet.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "platform/plot/PlotControl.h"

#include <algorithm>

namespace {
// One window's figures copied out, so that sorting by length moves its number and both errors
// together.
struct DrawnWindow {
    int32_t index;
    int32_t length;
    float min;
    float max;
};
} // namespace

void CPipelineTrumpet::Initialize(XGraph* xgrGraph) {
    m_initialising = true;
    bindPanel(xgrGraph);
    // A failing step ends the set-up.
    skipStep([&] {
        // With no plot the step ends here and the series pointers are not set, which is why
        // DrawValue tests them.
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
    // A step of its own, so that this line is hidden even when the set-up above ended early.
    skipStep([&] {
        if (m_plot) m_plot->Limit(kFirstRateLine).setVisible(false);
    });
    // After this the next DrawValue that has windows to draw finds a different list and rebuilds
    // the series.
    m_pointWindows.clear();
    m_initialising = false;
}

void CPipelineTrumpet::Clear() {
    if (!bound()) return;
    m_plot->BeginUpdate();
    skipStep([&] { m_minSeries->Clear(); });
    skipStep([&] { m_maxSeries->Clear(); });
    m_pointWindows.clear();
    // Has to follow the emptying of the list: with no points left, the error line goes too.
    showErrorLine();
    m_plot->EndUpdate();
}

void CPipelineTrumpet::showErrorLine() {
    const bool shown = m_settings && m_settings->ShowError && m_errorJudged && !m_pointWindows.empty();
    skipStep([&] { m_plot->Limit(kErrorLine).setVisible(shown); });
    // An overall error the result left not judged is no figure: its key goes with its line, as
    // the print leaves it out of the legend. The user's untick keeps the key, to tick it again.
    skipStep([&] { m_panel->ShowLegend(2, m_errorJudged); });
}

void CPipelineTrumpet::SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float,
                                        int32_t iInterval, int32_t iLength) {
    m_initialising = true;
    // Settings and interval are kept even when no panel is bound; DrawValue needs the interval to
    // work out its range.
    m_settings = cgrSettings;
    m_interval = iInterval;
    if (bound()) {
        if (m_settings) {
            skipStep([&] { m_panel->Legend(2)->setValue(m_settings->ShowError ? 1 : 0); });
            showErrorLine();
            skipStep([&] { ApplyScaleX(true); });
            skipStep([&] { ApplyScaleY(); });
        }
        extendScrollRange(iInterval, iLength);
        // Without settings, or with an automatic Y scale, the axis is fitted to the data; a manual
        // scale is left as set.
        if (!m_settings || m_settings->TrumpetScale().AutoScaleY) FitYAxis();
    }
    m_initialising = false;
}

int32_t CPipelineTrumpet::LabelStep(double span) {
    struct Row {
        double above;
        int32_t step;
    };
    // The rows run from the largest threshold down and the first one the span exceeds wins, so
    // their order matters. The test is strict: a span of 3601 gives 1200, while exactly 3600 falls
    // through to the 2400 row and gives 600. Spans of 10 or less, zero included, get a step of 1.
    static constexpr Row rows[] = {{56600, 18000}, {28800, 7200}, {14400, 3600}, {7200, 1800}, {3600, 1200},
                                   {2400, 600},    {1200, 300},   {900, 150},    {600, 120},   {400, 90},
                                   {240, 60},      {120, 30},     {60, 20},      {10, 10}};
    for (const Row& row : rows)
        if (span > row.above) return row.step;
    return 1;
}

CGraphScale& CPipelineTrumpet::ownScale() {
    // Needs settings to be present: the pointer is used without a test.
    return m_settings->TrumpetScale();
}

void CPipelineTrumpet::fitY() {
    const float range = m_highestMax - m_lowestMin;
    // Leaves a twentieth of the range free at each side: errors from -2 to 8 give a minimum of
    // -2.5 and a span of 11, so the axis ends at 8.5.
    if (range > 0) {
        m_y->setMin(m_lowestMin - range * 0.05f);
        m_y->setSpan(range * 1.1f);
    } else {
        // Equal extremes, as before the first drawing when both are 0, would give an axis of no
        // height; it runs from -15 to 15 instead.
        m_y->setMin(-15);
        m_y->setSpan(30);
    }
}

void CPipelineTrumpet::DrawValue(const std::vector<float>&, int32_t iIndex, const CTrumpetCurve* ctcCurve) {
    if (!bound() || !ctcCurve || !m_minSeries || !m_maxSeries) return;
    m_plot->BeginUpdate();
    skipStep([&] {
        // An interval that is zero or negative counts as 1 in the range calculation.
        const int64_t dT = m_interval > 0 ? m_interval : 1;
        int64_t start = 0;
        int64_t end = 0;
        int64_t first = 0;
        // A curve without a range leaves start and end at 0, which selects the whole-run branch
        // below.
        if (const auto range = ctcCurve->Range()) {
            start = range->StartDT(dT);
            end = range->EndDT(dT);
            first = range->FirstIndex();
        }
        // One past the last usable sample index, counted from the start of the buffer, so the test
        // in the loop adds start to a window's count. With iIndex 599 and a range from 100 to 300
        // it is 301: a window of 120 samples fits (220), one of 240 does not (340).
        int64_t available;
        if (start >= end) {
            // The whole run, or all of it from the start of the phase the waveform is judged in.
            start = first;
            available = int64_t(iIndex) + 1;
        } else {
            available = std::min<int64_t>(iIndex, end) + 1;
        }

        const bool lostSeconds = !ctcCurve->Unmeasured().empty();
        std::vector<DrawnWindow> drawn;
        int32_t longest = 0;
        for (int32_t i = 1; i <= ctcCurve->WindowCount(); ++i) {
            const CObservationWindow* w = ctcCurve->Window(i);
            if (!w || w->Count() <= 0 || w->Length() <= 0) continue; // empty, or of no length
            if (start + w->Count() > available) continue;            // not yet filled
            // Where the link lost seconds, a window is over measured seconds only: one that no
            // stretch between the gaps filled has no figure.
            if (lostSeconds && !w->Full()) continue;
            drawn.push_back({i, w->Length(), w->Min(), w->Max()});
            // The axis reaches the longest drawn window, also when the spans are not in order.
            longest = std::max(longest, w->Length());
        }
        // When no window is drawn, the last X length and the extremes below keep their former
        // values.
        if (!drawn.empty()) m_lastX = longest;
        for (size_t k = 0; k < drawn.size(); ++k) {
            if (k == 0) {
                // The first window seeds both extremes, so values of an earlier drawing do not
                // linger in them.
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
        // The same windows in the same order need new y values only. The counts are compared as
        // well, so a series that was cleared or left half filled by a failed step is rebuilt.
        if (order == m_pointWindows && m_minSeries->Count() == int(order.size()) &&
            m_maxSeries->Count() == int(order.size())) {
            for (size_t p = 0; p < drawn.size(); ++p) {
                m_minSeries->SetY(int(p), drawn[p].min);
                m_maxSeries->SetY(int(p), drawn[p].max);
            }
        } else {
            m_minSeries->Clear();
            m_maxSeries->Clear();
            // Emptied and refilled along with the series, so entry p names the window of point p.
            // Windows 1, 2 and 3 with lengths 300, 60 and 120 give the list 2, 3, 1.
            m_pointWindows.clear();
            for (const DrawnWindow& d : drawn) {
                m_minSeries->AddXY(d.length, d.min);
                m_maxSeries->AddXY(d.length, d.max);
                m_pointWindows.push_back(d.index);
            }
        }

        // Scrolling reaches the last window's length even before that window fills, or the longest
        // drawn length if that is greater.
        double scrollMax = ctcCurve->LastWindowLength();
        if (m_lastX > scrollMax) scrollMax = m_lastX;
        m_x->setScrollMax(scrollMax);
        if (m_autoX) {
            m_x->setMin(0);
            m_x->setSpan(m_lastX);
            m_x->setLabelStep(LabelStep(m_x->Span()));
        }
        if (m_autoY) FitYAxis();
        // Comes after the rebuild, because the line's visibility depends on whether there are
        // points.
        showErrorLine();
    });
    m_plot->EndUpdate();
}

void CPipelineTrumpet::SetOverallPctError(float rError) {
    if (!bound()) return;
    // The line moves even while hidden; whether it shows is decided in showErrorLine.
    skipStep([&] { m_plot->Limit(kErrorLine).setPosition1(rError); });
}

void CPipelineTrumpet::SetOverallPctErrorJudged(bool judged) {
    // Stored before the bound test, so a verdict that arrives without a panel still counts at the
    // next showErrorLine.
    m_errorJudged = judged;
    if (!bound()) return;
    m_plot->BeginUpdate();
    showErrorLine();
    m_plot->EndUpdate();
}

void CPipelineTrumpet::LegendChange(int iLegendIdx, bool fValue) {
    // Key 2 is the overall error, the one key that Initialize leaves on show for this graph.
    if (iLegendIdx != 2 || !bound()) return;
    skipStep([&] {
        if (m_settings) m_settings->ShowError = fValue;
        keepSettings();
        m_plot->BeginUpdate();
        showErrorLine();
        m_plot->EndUpdate();
    });
}
