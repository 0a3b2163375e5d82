#include "graph/print/CPrintFlow.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/print/CCurveLines.h"
#include "graph/print/CPrinterCoordinates.h"
#include "host/HostTranslator.h"
#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "platform/automation/Runtime.h"

#include <algorithm>

template <class F> void CPrintFlow::eachStretch(F&& f) const {
    const size_t n = Samples.size();
    size_t from = 0;
    for (const auto& [first, last] : Gaps) {
        if (from >= n) return;
        if (first < 0 || size_t(first) >= n) break;
        if (size_t(first) > from) f(from, size_t(first) - 1);
        from = std::max(from, size_t(last) + 1);
    }
    if (from < n) f(from, n - 1);
}

void CPrintFlow::Print(CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report, bool blnOcclTest,
                       const QString& msPressUnit, bool blnAvgFlow, bool blnBasal, bool blnDual,
                       const QString& sChannelName, int32_t lCurveType) {
    if (!report) return;
    try {
        // The whole array, as far as it reaches (the time axis spans all of it); none while the
        // buffer is empty.
        if (buffer.Count() > 0) Samples = buffer.SampleArray();
        Gaps = buffer.Gaps();
        SampleInterval = buffer.dT();
        const std::shared_ptr<CGraphSettings> settings = settingsOf(buffer);
        CGraphScale& scale = settings->FlowScale();

        QString title = blnOcclTest ? QStringLiteral("20526::pressure vs time")
                                    : QStringLiteral("20550::instant flow vs time");
        if (blnAvgFlow) title = QStringLiteral("30003::Average flow vs Time");
        if (blnBasal) title = QStringLiteral("29535::instant flow vs time");
        if (blnDual) title = QStringLiteral("29536::flow vs time");
        if (!attach(report, sChannelName, title, blnOcclTest ? msPressUnit : QStringLiteral("20551::ml/h")))
            return;
        const bool drawn = buffer.Count() >= 2;
        std::vector<LegendEntry> legend(2);
        // The measured curve is named as the graph's title names it ("instant flow" of
        // "instant flow vs time"), with the curve's solid line.
        legend[1].lineStyle = 0;
        legend[1].text = translate(title).section(QStringLiteral(" vs "), 0, 0, QString::SectionCaseInsensitiveSeps).trimmed();
        // A pressure graph has no set rate: neither line nor legend entry.
        const bool setRate = settings->ShowRate && !blnOcclTest;
        if (setRate) {
            legend[0].lineStyle = 4;
            legend[0].text = orvex::HostTranslator::Translate(QStringLiteral("Quelo4"), QStringLiteral("20552::Set flow rate"));
        }
        GraphRect = DrawFrame(drawn ? legend : std::vector<LegendEntry>());
        // A writing that only counts the pages needs the box's room, not the curve in it: a long
        // run's curve is most of the printout's work.
        if (Canvas->Draws() && !drawn) DrawNoData();
        if (Canvas->Draws() && drawn) {
            // The value axis reaches the set rates it shows, as the screen's does: a pump far off
            // its rate still shows the line its legend names.
            std::vector<float> references;
            if (setRate) {
                references.push_back(buffer.SetRate());
                if (buffer.RateChangedAt() >= 0) references.push_back(buffer.InitialSetRate());
            }
            ApplyAutoScale(scale, references);
            const CPrinterCoordinates coords = DrawAxes(scale);
            // The set rate first: the measured curve is drawn over it, never hidden under it.
            if (setRate) {
                // Each phase's rate over its own span when the rate changed part way.
                const int32_t changeAt = buffer.RateChangedAt();
                if (changeAt >= 0) {
                    DrawSetRateLine(coords, buffer.InitialSetRate(), 2, coords.Xmin(),
                                    float(changeAt) * float(SampleInterval));
                    DrawSetRateLine(coords, buffer.SetRate(), 2, float(changeAt) * float(SampleInterval),
                                    coords.Xmax());
                } else {
                    DrawSetRateLine(coords, buffer.SetRate(), 2, coords.Xmin(), coords.Xmax());
                }
                Canvas->SetLineStyle(0);
            }
            DrawCurve(coords, lCurveType);
            DrawLegend(legend);
        }
        FinishGraph();
    } catch (const std::exception&) {
        // What was printed stays; the report position is not advanced.
    }
}

void CPrintFlow::ApplyAutoScale(CGraphScale& scale, const std::vector<float>& references) {
    if (Samples.empty()) return;
    if (scale.Xmin == scale.Xmax || scale.AutoScaleX) {
        scale.Xmin = 0;
        scale.Xmax = float(double(Samples.size()) * SampleInterval);
    }
    if (scale.Ymin == scale.Ymax || scale.AutoScaleY) {
        const auto [lo, hi] = std::minmax_element(Samples.begin(), Samples.end());
        float ymin = *lo;
        float ymax = *hi;
        if (!Gaps.empty()) {
            // The values drawn: a gap's filled seconds and the flow worked out over it do not
            // stretch the axis.
            bool first = true;
            eachStretch([&](size_t from, size_t to) {
                const auto [l, h] = std::minmax_element(Samples.begin() + from, Samples.begin() + to + 1);
                ymin = first ? *l : std::min(ymin, *l);
                ymax = first ? *h : std::max(ymax, *h);
                first = false;
            });
        }
        for (float value : references) {
            ymin = std::min(ymin, value);
            ymax = std::max(ymax, value);
        }
        if (ymin > 0) ymin = 0;
        if (ymax < 0) ymax = 0;
        const float m = (ymax - ymin) * 0.1f;
        scale.Ymax = ymax + m;
        scale.Ymin = ymin - m;
    }
}

void CPrintFlow::DrawCurve(const CPrinterCoordinates& coords, int32_t lCurveType) {
    // Drawn solid (the axes left the line style so), which lets the curve's lines within one
    // device column go out joined.
    CCurveLines lines(*Canvas);
    try {
        const size_t n = Samples.size();
        const float dt = float(SampleInterval);
        if (lCurveType != 0) {
            // Each sample to the next; the last one to the end of its second. Each stretch
            // between gaps on its own: no line reaches into a gap.
            eachStretch([&](size_t from, size_t to) {
                for (size_t i = from; i <= to; ++i) {
                    if (i == to && to + 1 < n) break;
                    const float next = i + 1 < n ? Samples[i + 1] : Samples[i];
                    drawSegment(coords, float(i) * dt, Samples[i], float(i + 1) * dt, next, lines);
                }
            });
        } else {
            // Drawn where the value changes: a run of equal samples is a level up to its last
            // sample, then the step to the next value (joining only the change points drew a
            // pump that stood still for five minutes as a five-minute ramp). The next segment
            // starts at the true sample point, not at the clipped image of the last one. Each
            // stretch between gaps starts at its own first sample and ends in its own level.
            eachStretch([&](size_t from, size_t to) {
                float px = float(from) * dt;
                float py = Samples[from];
                size_t lastChange = from;
                for (size_t i = from; i < to; ++i) {
                    if (Samples[i] == Samples[i + 1]) continue;
                    if (i > lastChange) {
                        const float lx = float(i) * dt;
                        drawSegment(coords, px, py, lx, py, lines);
                        px = lx;
                    }
                    const float qx = float(i + 1) * dt;
                    const float qy = Samples[i + 1];
                    drawSegment(coords, px, py, qx, qy, lines);
                    px = qx;
                    py = qy;
                    lastChange = i + 1;
                }
                // The value held from its last change to the stretch's last sample: a level to
                // there, or a steady flow would end on paper where it last changed (a pump that
                // held 180 ml/h for an hour would show one second of it).
                if (lastChange < to) drawSegment(coords, px, py, float(to) * dt, Samples[to], lines);
            });
        }
        lines.finish();
    } catch (const std::exception&) {
        // What was drawn stays, the line held back too.
        try {
            lines.finish();
        } catch (const std::exception&) {
        }
    }
}

bool CPrintFlow::DrawSetRateLine(const CPrinterCoordinates& coords, float rate, long lineStyle, float from,
                                 float to) {
    try {
        Canvas->SetLineStyle(lineStyle);
        if (to < from) return false;
        return drawSegment(coords, from, rate, to, rate);
    } catch (const std::exception&) {
        return false;
    }
}
