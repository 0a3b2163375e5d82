#include "graph/ui/CPipelineFlow.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/MUtils.h"
#include "graph/ui/PipelineAxes.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "graph/ui/XGraphScaleX.h"
#include "graph/ui/XGraphScaleY.h"
#include "host/ICalculatedLimit.h"
#include "host/ILimit.h"
#include "platform/automation/Runtime.h"
#include "platform/plot/PlotControl.h"

#include <cmath>

using orvex::rt::toLong;

using PipelineAxes::kErrorLine;
using PipelineAxes::kLimitBand;
using PipelineAxes::kRateLine;

bool CPipelineFlow::bound() const {
    return m_panel && m_plot;
}

void CPipelineFlow::Initialize(XGraph* xgrGraph) {
    m_initialising = true;
    m_panel = xgrGraph;
    m_plot = xgrGraph ? xgrGraph->Plot() : nullptr;
    if (m_plot) {
        skipStep([&] {
            m_trace = &m_plot->Channel(0);
            m_trace->Clear();
            m_trace->setVisible(true);
            m_trace->setMarkers(false);
        });
        skipStep([&] { m_plot->Channel(1).setVisible(false); });
        skipStep([&] {
            m_x = &m_plot->XAxis(0);
            m_y = &m_plot->YAxis(0);
        });
        skipStep([&] {
            m_plot->setDataViewMode(2);
            m_plot->setAntialiased(true);
        });
        skipStep([&] { m_plot->Limit(kErrorLine).setVisible(false); });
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
    m_nextX = 0;
    m_drawnTo = -1;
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
        skipStep([&] {
            m_plot->Limit(kRateLine).setVisible(m_settings->ShowRate);
            m_plot->Limit(kRateLine).setPosition1(m_setRate);
        });
        m_limitsShown = m_settings->ShowLimits;
        skipStep([&] { m_plot->Limit(kLimitBand).setVisible(false); });
        skipStep([&] { ApplyScaleX(m_settings->FlowScale()); });
        skipStep([&] { ApplyScaleY(m_settings->FlowScale()); });
    }
    if (bound()) {
        skipStep([&] {
            const double length = double(iInterval) * double(iLength);
            if (length > m_x->ScrollMax()) m_x->setScrollMax(length);
        });
    }
    m_initialising = false;
}

void CPipelineFlow::ApplyScaleX(CGraphScale& scale) {
    m_x->setTracking(false);
    if (scale.AutoScaleX) {
        m_autoX = true;
        m_x->setSpan(m_interval);
        m_x->setScrollMax(m_x->Span());
    } else {
        m_autoX = false;
        PipelineAxes::applyManualX(*m_x, scale);
    }
    m_panel->ScaleX()->setAutoScale(m_autoX);
    PipelineAxes::finishX(*m_x, LabelStep(m_x->Span()));
}

void CPipelineFlow::ApplyScaleY(CGraphScale& scale) {
    m_autoY = scale.AutoScaleY;
    m_y->setTracking(m_autoY);
    m_panel->ScaleY()->setAutoScale(m_autoY);
    if (m_autoY) {
        FitYAxis();
    } else {
        PipelineAxes::applyManualY(*m_y, scale);
    }
}

int32_t CPipelineFlow::LabelStep(double span) {
    return MUtils::TimeLabelStep(span);
}

void CPipelineFlow::FitYAxis() {
    if (m_runningFit || !bound() || !m_y) return;
    m_runningFit = true;
    skipStep([&] {
        float low = 0;
        float high = 0;
        if (m_trace && m_trace->Count() > 0) {
            low = float(m_trace->YMin());
            high = float(m_trace->YMax());
        }
        if (low > 0) low = 0;
        if (high < m_setRate) high = m_setRate;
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
            span = high * 1.1f;
        }
        if (span == 0) {
            span = 2;
            low = low - 1;
        }
        m_y->setMin(low);
        m_y->setSpan(span);
    });
    m_runningFit = false;
}

void CPipelineFlow::drawPoint(const std::vector<float>& arBuffer, int32_t i) {
    m_trace->AddXY(i, arBuffer[size_t(i)]);
    m_nextX = i + m_interval;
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
    m_nextX = 0;
    m_drawnTo = -1;
    m_plot->BeginUpdate();
    skipStep([&] {
        const int32_t last = std::min<int64_t>(std::max(iCount, 0), int64_t(arBuffer.size()) - 1);
        for (int32_t i = 0; i <= last; ++i) {
            if (m_waveformType != 0 || i == 0 || arBuffer[size_t(i)] != arBuffer[size_t(i - 1)])
                drawPoint(arBuffer, i);
        }
        if (last >= 0) {
            m_drawnTo = last;
            m_valueAtDrawnTo = arBuffer[size_t(last)];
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
            for (int32_t i = m_drawnTo + 1; i <= iIndex; ++i)
                if (arBuffer[size_t(i)] != arBuffer[size_t(i - 1)]) drawPoint(arBuffer, i);
            m_drawnTo = iIndex;
            m_valueAtDrawnTo = arBuffer[size_t(iIndex)];
            finishDraw();
        });
        m_plot->EndUpdate();
        return;
    }
    m_plot->BeginUpdate();
    skipStep([&] {
        drawPoint(arBuffer, iIndex);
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
        m_panel->Legend(1)->setValue(m_limitsShown ? 1 : 0);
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
        });
        skipStep([&] { m_plot->Limit(kRateLine).setVisible(fValue); });
    } else if (iLegendIdx == 1 && (m_hasHigh || m_hasLow)) {
        skipStep([&] {
            if (m_settings) m_settings->ShowLimits = fValue;
        });
        m_limitsShown = fValue;
        skipStep([&] { m_plot->Limit(kLimitBand).setVisible(fValue); });
        if (m_autoY) FitYAxis();
    }
    m_plot->EndUpdate();
}

void CPipelineFlow::SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) {
    if (m_initialising || m_runningX || !bound() || !m_x) return;
    m_runningX = true;
    m_plot->BeginUpdate();
    skipStep([&] {
        m_autoX = fAutoScale;
        double min;
        double span;
        if (m_autoX) {
            min = 0;
            span = m_nextX;
        } else {
            PipelineAxes::clampXWindow(*m_x, m_interval, iMin, iSpan, min, span);
        }
        if (span != m_x->Span()) m_x->setSpan(span);
        if (min != m_x->Min()) m_x->setMin(min);
        m_x->setLabelStep(LabelStep(span));
        if (m_settings) PipelineAxes::storeX(m_settings->FlowScale(), m_autoX, *m_x);
    });
    m_plot->EndUpdate();
    m_runningX = false;
}

void CPipelineFlow::SetYScale(double rMin, double rSpan, bool fAutoScale) {
    if (m_initialising || m_runningY || !bound() || !m_y) return;
    m_runningY = true;
    m_plot->BeginUpdate();
    skipStep([&] {
        m_autoY = fAutoScale;
        if (m_autoY) {
            m_y->setTracking(true);
            FitYAxis();
        } else {
            m_y->setTracking(false);
            m_y->setMin(rMin);
            m_y->setSpan(rSpan);
        }
        if (m_settings) PipelineAxes::storeY(m_settings->FlowScale(), fAutoScale, *m_y);
    });
    m_plot->EndUpdate();
    m_runningY = false;
}

QString CPipelineFlow::GetXLabel(double iXValue) {
    return MUtils::SecondsToTime(toLong(iXValue));
}

void CPipelineFlow::setWaveformType(int32_t type) {
    m_waveformType = type;
}

void CPipelineFlow::HideControls() {
    if (!bound() || m_waveformType == 0) return;
    // A pressure graph has no set rate: hide its key and handle it as unticked.
    m_panel->ShowLegend(0, false);
    m_panel->AnnotationRemove(0);
}
