#include "graph/ui/CPipelineFlow.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/MUtils.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "host/ICalculatedLimit.h"
#include "host/ILimit.h"
#include "platform/plot/PlotControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

void CPipelineFlow::Initialize(XGraph* xgrGraph) {
    m_initialising = true;
    bindPanel(xgrGraph);
    if (m_plot) {
        skipStep([&] {
            m_trace = &m_plot->Channel(0);
            m_trace->Clear();
            m_trace->setVisible(true);
            m_trace->setMarkers(false);
        });
        skipStep([&] {
            // The second channel marks the readings after gaps; hidden until there is one.
            m_marks = &m_plot->Channel(1);
            m_marks->Clear();
            m_marks->setVisible(false);
            m_marks->setMarkers(true);
        });
        skipStep([&] {
            m_x = &m_plot->XAxis(0);
            m_y = &m_plot->YAxis(0);
        });
        skipStep([&] {
            m_plot->setDataViewMode(2);
            m_plot->setAntialiased(true);
        });
        skipStep([&] { m_plot->Limit(kErrorLine).setVisible(false); });
        skipStep([&] { m_plot->Limit(kFirstRateLine).setVisible(false); });
        skipStep([&] {
            m_panel->ScaleX()->EnableButton(3, true);
            m_panel->ScaleX()->EnableButton(1, true);
        });
        skipStep([&] {
            m_panel->ShowLegend(0, true);
            m_panel->ShowLegend(1, true);
            m_panel->ShowLegend(2, false);
        });
    }
    m_initialising = false;
}

void CPipelineFlow::Clear() {
    if (!bound()) return;
    skipStep([&] { m_trace->Clear(); });
    clearMarks();
    m_nextX = 0;
    m_drawnTo = -1;
    m_lastChange = -1;
    m_levelShown = false;
    if (m_autoX && m_interval > 0) {
        skipStep([&] {
            m_x->setMin(0);
            m_x->setSpan(m_interval);
        });
    }
}

void CPipelineFlow::SetGraphSettings(const std::shared_ptr<CGraphSettings>& cgrSettings, float rSetRate,
                                     int32_t iInterval, int32_t iLength) {
    m_initialising = true;
    m_settings = cgrSettings;
    m_interval = iInterval;
    m_setRate = rSetRate;
    if (bound() && m_settings) {
        skipStep([&] { m_panel->Legend(0)->setValue(m_settings->ShowRate ? 1 : 0); });
        skipStep([&] { applyRateLines(m_settings->ShowRate); });
        m_limitsShown = m_settings->ShowLimits;
        skipStep([&] { m_plot->Limit(kLimitBand).setVisible(false); });
        skipStep([&] { ApplyScaleX(false); });
        skipStep([&] { ApplyScaleY(); });
    }
    if (bound()) extendScrollRange(iInterval, iLength);
    m_initialising = false;
}

void CPipelineFlow::SetRatePhases(float rFirstRate, int32_t iChangeAt) {
    m_firstRate = rFirstRate;
    m_rateChangeAt = iChangeAt;
    if (!bound()) return;
    m_plot->BeginUpdate();
    skipStep([&] { applyRateLines(m_plot->Limit(kRateLine).Visible()); });
    if (m_autoY) FitYAxis();
    m_plot->EndUpdate();
}

void CPipelineFlow::applyRateLines(bool shown) {
    constexpr double edge = std::numeric_limits<double>::infinity();
    const bool phases = m_rateChangeAt >= 0;
    orvex::PlotLimit& rate = m_plot->Limit(kRateLine);
    rate.setPosition1(m_setRate);
    rate.setXRange(phases ? double(m_rateChangeAt) : -edge, edge);
    rate.setVisible(shown);
    orvex::PlotLimit& first = m_plot->Limit(kFirstRateLine);
    first.setPosition1(m_firstRate);
    first.setXRange(-edge, phases ? double(m_rateChangeAt) : edge);
    first.setVisible(shown && phases);
}

int32_t CPipelineFlow::LabelStep(double span) {
    return MUtils::TimeLabelStep(span);
}

CGraphScale& CPipelineFlow::ownScale() {
    return m_settings->FlowScale();
}

void CPipelineFlow::fitY() {
    float low = 0;
    float high = 0;
    if (m_trace && m_trace->Count() > 0) {
        low = float(m_trace->YMin());
        high = float(m_trace->YMax());
    }
    if (low > 0) low = 0;
    if (high < m_setRate) high = m_setRate;
    if (m_rateChangeAt >= 0 && high < m_firstRate) high = m_firstRate;
    if (m_limitsShown) {
        if (m_hasLow) {
            low = std::min(low, m_low);
            high = std::max(high, m_low);
        }
        if (m_hasHigh) {
            low = std::min(low, m_high);
            high = std::max(high, m_high);
        }
    }
    float span;
    if (low != 0) {
        span = (high - low) * 1.2f;
        low = low - span * 0.1f;
    } else {
        // From 0 itself: a curve at 0 lies on the plot's bottom edge, where the plot draws it
        // over the axis line.
        span = high * 1.1f;
    }
    if (span == 0) {
        span = 2;
        low = low - 1;
    }
    m_y->setMin(low);
    m_y->setSpan(span);
}

void CPipelineFlow::drawPoint(const std::vector<float>& arBuffer, int32_t i) {
    m_trace->AddXY(i, arBuffer[size_t(i)]);
    m_nextX = i + m_interval;
    m_lastChange = i;
}

void CPipelineFlow::drawChange(const std::vector<float>& arBuffer, int32_t i) {
    // The value before the change held since the last point: a level to the sample before the
    // change, then the step, never a ramp across the whole run of equal readings.
    if (i - 1 > m_lastChange) m_trace->AddXY(i - 1, arBuffer[size_t(i - 1)]);
    drawPoint(arBuffer, i);
}

void CPipelineFlow::drawLevelEnd(const std::vector<float>& arBuffer, int32_t last) {
    if (m_waveformType != 0) return;
    if (!m_gaps.empty() && inGap(last)) {
        // The stretch before the gap has its level already; the time axis reaches the run's end.
        m_nextX = last + m_interval;
        return;
    }
    if (last <= m_lastChange) return;
    m_trace->AddXY(last, arBuffer[size_t(last)]);
    m_levelShown = true;
    m_nextX = last + m_interval;
}

bool CPipelineFlow::inGap(int32_t i) const {
    const auto after =
        std::upper_bound(m_gaps.begin(), m_gaps.end(), i,
                         [](int32_t v, const std::pair<int32_t, int32_t>& gap) { return v < gap.first; });
    return after != m_gaps.begin() && i <= std::prev(after)->second;
}

void CPipelineFlow::drawFlow(const std::vector<float>& arBuffer, int32_t from, int32_t to) {
    if (!m_gaps.empty()) {
        drawFlowWithGaps(arBuffer, from, to);
        return;
    }
    for (int32_t i = from; i <= to; ++i) {
        if (i == 0)
            drawPoint(arBuffer, i);
        else if (arBuffer[size_t(i)] != arBuffer[size_t(i - 1)])
            drawChange(arBuffer, i);
    }
}

void CPipelineFlow::drawFlowWithGaps(const std::vector<float>& arBuffer, int32_t from, int32_t to) {
    // The gaps are passed in order: the next one that does not end before the sample at hand.
    size_t g = size_t(
        std::lower_bound(m_gaps.begin(), m_gaps.end(), from,
                         [](const std::pair<int32_t, int32_t>& gap, int32_t v) { return gap.second < v; }) -
        m_gaps.begin());
    bool afterGap = from > 0 && inGap(from - 1);
    for (int32_t i = from; i <= to; ++i) {
        while (g < m_gaps.size() && m_gaps[g].second < i)
            ++g;
        if (g < m_gaps.size() && m_gaps[g].first <= i) {
            if (!afterGap && i > 0) {
                // The stretch before the gap ends in its level to its last sample, and nothing
                // joins it to the stretch after the gap.
                if (i - 1 > m_lastChange) m_trace->AddXY(i - 1, arBuffer[size_t(i - 1)]);
                m_trace->AddBreak(i);
            }
            afterGap = true;
            i = std::min(to, m_gaps[g].second);
            continue;
        }
        // A stretch starts at its first sample, whatever the value before the gap was.
        if (i == 0 || afterGap)
            drawPoint(arBuffer, i);
        else if (arBuffer[size_t(i)] != arBuffer[size_t(i - 1)])
            drawChange(arBuffer, i);
        afterGap = false;
    }
}

void CPipelineFlow::drawPressurePoint(const std::vector<float>& arBuffer, int32_t i) {
    if (!m_gaps.empty()) {
        if (inGap(i)) {
            m_nextX = std::max(m_nextX, i + m_interval);
            return;
        }
        // The first gap that ends after the last point drawn: when it starts before i, the line
        // breaks there.
        if (m_lastChange >= 0 && m_lastChange < i) {
            const auto gap = std::lower_bound(
                m_gaps.begin(), m_gaps.end(), m_lastChange + 1,
                [](const std::pair<int32_t, int32_t>& span, int32_t v) { return span.second < v; });
            if (gap != m_gaps.end() && gap->first < i) m_trace->AddBreak(gap->first);
        }
    }
    drawPoint(arBuffer, i);
    if (!m_gaps.empty() && i > 0 && inGap(i - 1)) {
        // The first reading after a gap holds for its own second, as the print draws it. Alone
        // between the gap and the run's end (the over pressure that ended an occlusion test) that
        // second is the last of the time axis, a pixel or two at its edge: a mark on the reading
        // shows it, wherever it lies.
        m_trace->AddXY(i + 1, arBuffer[size_t(i)]);
        markReading(i, arBuffer[size_t(i)]);
    }
}

void CPipelineFlow::markReading(int32_t i, float value) {
    if (!m_marks) return;
    // A reading drawn again (the last one, by a panel bound to a finished waveform) has its mark.
    const int count = m_marks->Count();
    if (count > 0 && m_marks->X(count - 1) >= i) return;
    // Nothing joins two marks: each stands for its own reading.
    if (count > 0) m_marks->AddBreak(i - 1);
    m_marks->AddXY(i, value);
    if (m_marks->Color() != m_trace->Color()) m_marks->setColor(m_trace->Color());
    if (!m_marks->Visible()) m_marks->setVisible(true);
}

void CPipelineFlow::clearMarks() {
    if (!m_marks || m_marks->Count() == 0) return;
    skipStep([&] {
        m_marks->Clear();
        m_marks->setVisible(false);
    });
}

void CPipelineFlow::SetGaps(const std::vector<std::pair<int32_t, int32_t>>& gaps) {
    if (gaps == m_gaps) return;
    // The first second whose drawing changes: the earliest gap that is in one list and not the
    // other. Samples drawn from there on are drawn again with the next sample.
    using Gaps = std::vector<std::pair<int32_t, int32_t>>;
    const auto firstNotIn = [](const Gaps& list, const Gaps& other) {
        for (const auto& gap : list)
            if (std::find(other.begin(), other.end(), gap) == other.end()) return gap.first;
        return std::numeric_limits<int32_t>::max();
    };
    const int32_t from = std::min(firstNotIn(gaps, m_gaps), firstNotIn(m_gaps, gaps));
    if (from <= m_drawnTo) m_drawnTo = -1;
    m_gaps = gaps;
}

void CPipelineFlow::finishDraw() {
    if (m_autoX) {
        m_x->setMin(0);
        m_x->setSpan(m_nextX);
    }
    m_x->setScrollMax(m_nextX);
    if (m_autoY) FitYAxis();
}

void CPipelineFlow::DrawBuffer(const std::vector<float>& arBuffer, int32_t iCount) {
    if (!bound() || !m_trace) return;
    skipStep([&] { m_trace->Clear(); });
    clearMarks();
    m_nextX = 0;
    m_drawnTo = -1;
    m_lastChange = -1;
    m_levelShown = false;
    m_plot->BeginUpdate();
    skipStep([&] {
        const int32_t last = std::min<int64_t>(std::max(iCount, 0), int64_t(arBuffer.size()) - 1);
        if (m_waveformType != 0) {
            for (int32_t i = 0; i <= last; ++i)
                drawPressurePoint(arBuffer, i);
        } else {
            drawFlow(arBuffer, 0, last);
        }
        if (last >= 0) {
            m_drawnTo = last;
            m_valueAtDrawnTo = arBuffer[size_t(last)];
            drawLevelEnd(arBuffer, last);
        }
        finishDraw();
    });
    m_plot->EndUpdate();
}

void CPipelineFlow::DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve*) {
    if (!bound() || !m_trace || iIndex < 0 || size_t(iIndex) >= arBuffer.size()) return;
    if (m_waveformType == 0) {
        const bool appendOnly =
            m_drawnTo >= 0 && iIndex > m_drawnTo && arBuffer[size_t(m_drawnTo)] == m_valueAtDrawnTo;
        if (!appendOnly) {
            DrawBuffer(arBuffer, iIndex);
            return;
        }
        // The same points a full redraw would add after the last drawn index.
        m_plot->BeginUpdate();
        skipStep([&] {
            // The level's end point moves on: it goes, and comes again after the new changes.
            if (m_levelShown) {
                m_levelShown = false;
                m_trace->RemoveLast();
                m_nextX = m_lastChange + m_interval;
            }
            drawFlow(arBuffer, m_drawnTo + 1, iIndex);
            m_drawnTo = iIndex;
            m_valueAtDrawnTo = arBuffer[size_t(iIndex)];
            drawLevelEnd(arBuffer, iIndex);
            finishDraw();
        });
        m_plot->EndUpdate();
        return;
    }
    m_plot->BeginUpdate();
    skipStep([&] {
        drawPressurePoint(arBuffer, iIndex);
        if (m_autoX) {
            m_x->setMin(0);
            m_x->setSpan(m_nextX);
            m_x->setLabelStep(LabelStep(m_nextX));
        }
        m_x->setScrollMax(m_nextX);
        if (m_autoY) FitYAxis();
    });
    m_plot->EndUpdate();
}

void CPipelineFlow::SetLimit(const std::shared_ptr<orvex::ILimit>& ilm, float rSetRate) {
    if (!bound()) return;
    m_plot->BeginUpdate();
    const auto calculated = std::dynamic_pointer_cast<orvex::ICalculatedLimit>(ilm);
    if (ilm && calculated) {
        skipStep([&] {
            m_hasHigh = ilm->HasValue(0);
            m_hasLow = ilm->HasValue(1);
            m_high = m_hasHigh ? calculated->Calculate(rSetRate, 0) : 0;
            m_low = m_hasLow ? calculated->Calculate(rSetRate, 1) : 0;
        });
        skipStep([&] {
            orvex::PlotLimit& band = m_plot->Limit(kLimitBand);
            band.setStyle(orvex::PlotLimit::Line);
            if (m_hasHigh) band.setPosition1(m_high);
            if (m_hasLow) {
                if (m_hasHigh) {
                    band.setStyle(orvex::PlotLimit::Band);
                    band.setPosition2(m_low);
                } else {
                    band.setPosition1(m_low);
                }
            }
            band.setVisible((m_hasHigh || m_hasLow) && m_limitsShown);
            if (band.Visible() && m_autoY) FitYAxis();
        });
    }
    skipStep([&] {
        m_panel->ShowLegend(1, m_hasHigh || m_hasLow);
        // The key follows the graph: no choice of the user's.
        const bool initialising = std::exchange(m_initialising, true);
        m_panel->Legend(1)->setValue(m_limitsShown ? 1 : 0);
        m_initialising = initialising;
    });
    m_plot->EndUpdate();
}

void CPipelineFlow::SetOverallPctError(float) {}

void CPipelineFlow::LegendChange(int iLegendIdx, bool fValue) {
    if (!bound()) return;
    m_plot->BeginUpdate();
    if (iLegendIdx == 0) {
        skipStep([&] {
            if (m_settings) m_settings->ShowRate = fValue;
            keepSettings();
        });
        skipStep([&] { m_plot->Limit(kRateLine).setVisible(fValue); });
        skipStep([&] { m_plot->Limit(kFirstRateLine).setVisible(fValue && m_rateChangeAt >= 0); });
    } else if (iLegendIdx == 1 && (m_hasHigh || m_hasLow)) {
        skipStep([&] {
            if (m_settings) m_settings->ShowLimits = fValue;
            keepSettings();
        });
        m_limitsShown = fValue;
        skipStep([&] { m_plot->Limit(kLimitBand).setVisible(fValue); });
        if (m_autoY) FitYAxis();
    }
    m_plot->EndUpdate();
}

void CPipelineFlow::setWaveformType(int32_t type) {
    m_waveformType = type;
}

void CPipelineFlow::HideControls() {
    if (!bound() || m_waveformType == 0) return;
    // A pressure graph has no set rate: hide its key and handle it as unticked.
    m_panel->ShowLegend(0, false);
    const bool initialising = std::exchange(m_initialising, true);
    m_panel->AnnotationRemove(0);
    m_initialising = initialising;
}
