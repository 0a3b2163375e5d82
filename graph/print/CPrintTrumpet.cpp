#include "graph/print/CPrintTrumpet.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/print/CPrinterCoordinates.h"
#include "host/IReport.h"
#include "host/IReportCanvas.h"
#include "platform/automation/Runtime.h"

#include <algorithm>

bool CPrintTrumpet::usable(const CObservationWindow* w) const {
    // Where the link lost seconds, a window is over measured seconds only: one that no stretch
    // between the gaps filled has no figure.
    return w && w->Count() > 0 && w->Length() > 0 && (!Curve || Curve->Unmeasured().empty() || w->Full());
}

bool CPrintTrumpet::fits(const CObservationWindow* w) const {
    return usable(w) && int64_t(RangeStart) + w->Count() <= RangeEnd;
}

void CPrintTrumpet::Print(CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report,
                          const QString& sChannelName) {
    if (!report) return;
    try {
        Curve = buffer.TrumpetCurve();
        const std::shared_ptr<CGraphSettings> settings = settingsOf(buffer);
        CGraphScale& scale = settings->TrumpetScale();
        if (!attach(report, sChannelName, QStringLiteral("20570::Trumpet Curve"),
                    QStringLiteral("20571::Error [%]")))
            return;

        // The curve needs two usable windows and more samples than the second of them takes.
        const CObservationWindow* second = nullptr;
        int usableCount = 0;
        for (int32_t i = 1; Curve && i <= Curve->WindowCount() && usableCount < 2; ++i) {
            if (!usable(Curve->Window(i))) continue;
            if (++usableCount == 2) second = Curve->Window(i);
        }
        const bool drawn = second && buffer.Count() > second->Count();
        // Both curves are named, as the graph panel names them; the overall error only where its
        // line shows. The title keeps clear of the widest legend the graph may carry.
        std::vector<LegendEntry> legend = {{translate(QStringLiteral("max. error")), 0},
                                           {translate(QStringLiteral("min. error")), 0}};
        const LegendEntry overall{translate(QStringLiteral("20572::Overall percentage error")), 2};
        std::vector<LegendEntry> widest = legend;
        if (settings->ShowError) widest.push_back(overall);
        GraphRect = DrawFrame(drawn ? widest : std::vector<LegendEntry>());
        // A writing that only counts the pages needs the box's room, not the curves in it.
        if (Canvas->Draws() && drawn) {
            ApplyAutoScale(buffer, scale);
            const CPrinterCoordinates coords = DrawAxes(scale);
            DrawSeries(coords, QStringLiteral("max"));
            DrawSeries(coords, QStringLiteral("min"));
            // An overall error the result left not judged is no figure to draw.
            if (settings->ShowError && buffer.OverallPctErrorJudged() &&
                DrawOverallError(coords, buffer.OverallPctError()))
                legend.push_back(overall);
            DrawLegend(legend);
        }
        if (Canvas->Draws() && !drawn) DrawNoData();
        FinishGraph();
    } catch (const std::exception&) {
        // What was printed stays; the report position is not advanced.
    }
}

void CPrintTrumpet::ApplyAutoScale(CDynamicArray& buffer, CGraphScale& scale) {
    const int64_t dT = std::max<int32_t>(1, buffer.dT());
    const int32_t count = buffer.Count();
    const std::shared_ptr<CTrumpetCurveRange> range = Curve->Range();
    RangeStart = range ? range->StartDT(dT) : 0;
    RangeEnd = range ? range->EndDT(dT) : 0;
    if (RangeEnd > RangeStart) {
        // One past the last sample of the range, and never past the samples there are.
        RangeEnd = std::min<int64_t>(int64_t(RangeEnd) + 1, count);
    } else {
        // The whole run, or all of it from the start of the phase the waveform is judged in.
        RangeStart = range ? range->FirstIndex() : 0;
        RangeEnd = count;
    }
    const bool autoX = scale.Xmin == scale.Xmax || scale.AutoScaleX;
    const bool autoY = scale.Ymin == scale.Ymax || scale.AutoScaleY;
    if (!autoX && !autoY) return;
    float mn = 0;
    float mx = 0;
    int32_t longest = 0;
    for (int32_t i = 1; i <= Curve->WindowCount(); ++i) {
        const CObservationWindow* w = Curve->Window(i);
        if (!fits(w)) continue;
        longest = std::max(longest, w->Length());
        if (i == 1) {
            mn = w->Min();
            mx = w->Max();
        } else {
            mn = std::min(mn, w->Min());
            mx = std::max(mx, w->Max());
        }
    }
    if (autoX) {
        scale.Xmin = 0;
        scale.Xmax = float(longest);
    }
    if (autoY) {
        const float m = (mx - mn) * 0.05f;
        scale.Ymax = mx + m;
        scale.Ymin = mn - m;
    }
}

void CPrintTrumpet::DrawSeries(const CPrinterCoordinates& coords, const QString& kind) {
    try {
        const bool max = kind == QLatin1String("max");
        for (int32_t i = 2; i <= Curve->WindowCount(); ++i) {
            const CObservationWindow* a = Curve->Window(i - 1);
            const CObservationWindow* b = Curve->Window(i);
            if (!fits(a) || !fits(b)) continue;
            drawSegment(coords, float(a->Length()), max ? a->Max() : a->Min(), float(b->Length()),
                        max ? b->Max() : b->Min());
        }
    } catch (const std::exception&) {
    }
}

bool CPrintTrumpet::DrawOverallError(const CPrinterCoordinates& coords, float pct) {
    try {
        Canvas->SetLineStyle(2);
        return drawSegment(coords, coords.Xmin(), pct, coords.Xmax(), pct);
    } catch (const std::exception&) {
        return false;
    }
}
