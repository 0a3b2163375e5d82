/*
 * Moves a graph's axes from two sources: the stored scale, through ApplyScaleX and ApplyScaleY,
 * and the user, through SetXScale and SetYScale, which also write the resulting window back into
 * that scale. The derived pipeline supplies the scale, the automatic extent and the Y fit. The
 * Apply functions use the panel, the axes and the settings unchecked, so binding and settings must
 * come first.
 */
#include "graph/ui/CPipelineBase.h"

#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/MUtils.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "platform/automation/Runtime.h"
#include "platform/plot/PlotAxis.h"
#include "platform/plot/PlotControl.h"

using orvex::rt::toLong;

namespace {

// The window the user asked for on the X axis, kept inside the scroll range: the span at least
// one interval and at most the range, the minimum inside the range.
void clampXWindow(const orvex::PlotAxis& x, int32_t interval, int32_t iMin, int32_t iSpan, double& min,
                  double& span) {
    // With an interval of 60 and a scroll maximum of 600, a requested span of 30 becomes 60 and
    // one of 900 becomes 600.
    span = iSpan;
    if (span < interval)
        span = interval;
    else if (span > x.ScrollMax())
        span = toLong(x.ScrollMax());
    min = iMin;
    const double highest = toLong(x.ScrollMax() - x.Span());
    if (min < x.ScrollMin())
        min = x.ScrollMin();
    else if (min > highest)
        min = highest;
}

} // namespace

// m_panel is a QPointer and turns null when the panel is destroyed, so this becomes false then,
// although the raw m_plot keeps its old address.
bool CPipelineBase::bound() const {
    return m_panel && m_plot;
}

// Leaves m_x and m_y alone; the derived pipeline fetches them from the plot after this.
void CPipelineBase::bindPanel(XGraph* xgrGraph) {
    m_panel = xgrGraph;
    m_plot = xgrGraph ? xgrGraph->Plot() : nullptr;
}

void CPipelineBase::extendScrollRange(int32_t iInterval, int32_t iLength) {
    skipStep([&] {
        // Multiplied as doubles because the int32_t product could overflow: 3600 * 1000000 is
        // already past its maximum.
        const double length = double(iInterval) * double(iLength);
        if (length > m_x->ScrollMax()) m_x->setScrollMax(length);
    });
}

void CPipelineBase::keepSettings() {
    if (m_settings && !m_initialising) m_settings->Kept = true;
}

void CPipelineBase::ApplyScaleX(bool fromZero) {
    const CGraphScale& scale = ownScale();
    m_x->setTracking(false);
    if (scale.AutoScaleX) {
        m_autoX = true;
        if (fromZero) m_x->setMin(0);
        m_x->setSpan(m_interval);
        m_x->setScrollMax(m_x->Span());
    } else {
        // From Xmin to Xmax, scrolling up to Xmax.
        m_autoX = false;
        m_x->setMin(scale.Xmin);
        // Measured from the minimum the axis now holds, so the minimum is set first: Xmin 600 and
        // Xmax 3600 give a span of 3000.
        m_x->setSpan(double(scale.Xmax) - double(m_x->Min()));
        m_x->setScrollMax(scale.Xmax);
    }
    m_panel->ScaleX()->setAutoScale(m_autoX);
    m_x->setLabelStep(xLabelStep(m_x->Span()));
    m_x->setMargins(0, 0);
    m_x->setEndCaps(true);
    m_x->setScrollMin(0);
    m_x->setScrollRangeEnabled(true);
}

void CPipelineBase::ApplyScaleY() {
    const CGraphScale& scale = ownScale();
    m_autoY = scale.AutoScaleY;
    m_y->setTracking(m_autoY);
    m_panel->ScaleY()->setAutoScale(m_autoY);
    if (m_autoY) {
        FitYAxis();
    } else {
        // From Ymin to Ymax.
        m_y->setMin(scale.Ymin);
        m_y->setSpan(double(scale.Ymax) - double(m_y->Min()));
    }
}

void CPipelineBase::FitYAxis() {
    // A fit that leads back here while it runs returns at once.
    if (m_runningFit || !bound() || !m_y) return;
    m_runningFit = true;
    skipStep([&] { fitY(); });
    m_runningFit = false;
}

template <class Change>
void CPipelineBase::userAxisChange(bool& running, const orvex::PlotAxis* axis, Change&& change) {
    // The flag is the caller's own, so a nested change of the same axis is dropped while one of
    // the other axis still runs.
    if (m_initialising || running || !bound() || !axis) return;
    running = true;
    m_plot->BeginUpdate();
    skipStep(change);
    m_plot->EndUpdate();
    running = false;
}

void CPipelineBase::SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) {
    userAxisChange(m_runningX, m_x, [&] {
        m_autoX = fAutoScale;
        double min;
        double span;
        if (m_autoX) {
            min = 0;
            span = autoSpanX();
        } else {
            clampXWindow(*m_x, m_interval, iMin, iSpan, min, span);
        }
        if (span != m_x->Span()) m_x->setSpan(span);
        if (min != m_x->Min()) m_x->setMin(min);
        m_x->setLabelStep(xLabelStep(span));
        if (m_settings) {
            keepSettings();
            // Read back from the axis rather than from the arguments; Xmax is an end, not a span,
            // as ApplyScaleX expects.
            CGraphScale& scale = ownScale();
            scale.AutoScaleX = m_autoX;
            scale.Xmin = float(m_x->Min());
            scale.Xmax = float(m_x->End());
        }
    });
}

void CPipelineBase::SetYScale(double rMin, double rSpan, bool fAutoScale) {
    userAxisChange(m_runningY, m_y, [&] {
        m_autoY = fAutoScale;
        m_y->setTracking(fAutoScale);
        if (m_autoY) {
            // Not blocked by m_runningY, since the fit has its own flag.
            FitYAxis();
        } else {
            m_y->setMin(rMin);
            m_y->setSpan(rSpan);
        }
        if (m_settings) {
            keepSettings();
            CGraphScale& scale = ownScale();
            scale.AutoScaleY = fAutoScale;
            scale.Ymin = float(m_y->Min());
            scale.Ymax = float(m_y->End());
        }
    });
}

QString CPipelineBase::GetXLabel(double iXValue) {
    return MUtils::SecondsToTime(toLong(iXValue));
}
