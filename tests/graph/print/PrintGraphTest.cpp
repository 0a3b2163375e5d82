#include "RecordingReport.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/print/CPrinterCoordinates.h"
#include "host/Report.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

PrintReportOptions options(bool occl, const QString& unit, bool avg, bool trump, bool basal, bool dual,
                           const QString& name, int32_t curveType) {
    PrintReportOptions o;
    o.blnOcclTest = occl;
    o.msPressUnit = unit;
    o.blnAvgFlow = avg;
    o.blnTrump = trump;
    o.blnBasal = basal;
    o.blnDual = dual;
    o.sChannelName = name;
    o.lCurveType = curveType;
    return o;
}

std::shared_ptr<CDynamicArray> bufferOf(const std::vector<float>& samples, float rate = 0,
                                        const QString& spanText = QString(), ETCTimeUnit unit = etu_dT,
                                        int16_t dT = 1) {
    auto b = std::make_shared<CDynamicArray>();
    std::shared_ptr<CTrumpetCurveSetting> setting;
    if (!spanText.isEmpty()) {
        setting = std::make_shared<CTrumpetCurveSetting>();
        setting->setUnit(unit);
        setting->Parse(spanText);
    }
    b->Initialize(rate, dT, 0, setting);
    b->setCalculateTC(true);
    for (size_t i = 0; i < samples.size(); ++i)
        b->Add(samples[i], int32_t(i));
    return b;
}

// The plot area a graph box gets when it starts at the recorder's position.
TPrintRect plotArea(long currentY) {
    const long top = currentY + 280;
    return TPrintRect{1694 + 980, int32_t(top + 560), 9652 - 560, int32_t(top + 3360 - 700)};
}

CPrinterCoordinates coordsFor(const TPrintRect& area, const CGraphScale& scale) {
    CPrinterCoordinates c;
    c.SetPageRect(area);
    c.SetDataRect(scale.Xmin, scale.Ymin, scale.Xmax, scale.Ymax);
    c.Calculate(1);
    return c;
}

RecordingReport::Drawn mappedLine(const CPrinterCoordinates& c, float x1, float y1, float x2, float y2,
                                  long style = 0) {
    return {c.MapX(x1), c.MapY(y1), c.MapX(x2), c.MapY(y2), style};
}

void printFlow(CDynamicArray& b, const std::shared_ptr<RecordingReport>& report, int curveType = 0,
               bool occl = false) {
    b.setTrumpetCurveOnReport(false);
    b.PrintReport(report, nullptr,
                  options(occl, occl ? "mmHg" : "", false, false, false, false, "Ch 1", curveType));
}

// A PCA pump's ten minutes: 10 ml/h, a bolus of 300 ml/h at one minute for a minute, five
// minutes standing still, 10 ml/h again.
std::vector<float> pumpThatPauses() {
    std::vector<float> samples(600, 10);
    std::fill(samples.begin() + 60, samples.begin() + 120, 300.0f);
    std::fill(samples.begin() + 120, samples.begin() + 420, 0.0f);
    return samples;
}

// Thirty samples wavering 4 % either side of 100.
std::vector<float> wavering() {
    std::vector<float> samples(30);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 2 ? 104.0f : 96.0f;
    return samples;
}

// The trumpet curve alone of the wavering run at the set rate 100 (windows of 1, 2 and 3
// samples), with the overall error given.
std::shared_ptr<RecordingReport> printTrumpet(float overallError) {
    auto buffer = bufferOf(wavering(), 100, "1,2,3");
    buffer->setFlowCurveOnReport(false);
    buffer->UpdateOverallError(overallError);
    auto report = std::make_shared<RecordingReport>();
    buffer->PrintReport(report, nullptr, options(false, "", false, true, false, false, "", 0));
    return report;
}

TEST(PrintFlow, FlowCurveJoinsOnlyChangesOfValue) {
    auto b = bufferOf({0, 10, 10, 10, 20});
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    const CGraphScale& scale = b->GraphSettings()->FlowScale();
    EXPECT_FLOAT_EQ(scale.Xmax, 5);
    EXPECT_FLOAT_EQ(scale.Ymin, -2);
    EXPECT_FLOAT_EQ(scale.Ymax, 22);
    const CPrinterCoordinates c = coordsFor(plotArea(2000), scale);
    // The run of equal samples is level up to its last sample, then the step to the next value.
    EXPECT_TRUE(report->hasLine(mappedLine(c, 0, 0, 1, 10)));
    EXPECT_TRUE(report->hasLine(mappedLine(c, 1, 10, 3, 10)));
    EXPECT_TRUE(report->hasLine(mappedLine(c, 3, 10, 4, 20)));
    EXPECT_FALSE(report->hasLine(mappedLine(c, 1, 10, 4, 20))) << "no ramp across the run";
    EXPECT_FALSE(report->hasLine(mappedLine(c, 1, 10, 2, 10))) << "the level is one line";
    EXPECT_EQ(report->y, 2000 + 280 + 3360) << "the report goes on below the box";
    EXPECT_TRUE(report->hasText("Ch 1 instant flow vs time"));
    EXPECT_TRUE(report->hasText("ml/h"));
}

// Each change of value is drawn after the level that led up to it, and the value that held after
// the last change as a level to the last sample: a steady flow, or a pump that stopped, reaches
// the end of the run on paper, and a pump that paused shows a level pause.
TEST(PrintFlow, FlowCurveReachesTheLastSample) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::vector<std::array<float, 4>> curve;
    };
    std::vector<float> noisy = wavering();
    std::vector<std::array<float, 4>> noisyCurve;
    for (size_t i = 0; i + 1 < noisy.size(); ++i)
        noisyCurve.push_back({float(i), noisy[i], float(i + 1), noisy[i + 1]});
    const Case cases[] = {
        {"constant", {180, 180, 180, 180, 180, 180}, {{0, 180, 5, 180}}},
        {"ends flat", {0, 10, 20, 0, 0, 0}, {{0, 0, 1, 10}, {1, 10, 2, 20}, {2, 20, 3, 0}, {3, 0, 5, 0}}},
        {"noisy", noisy, noisyCurve},
        {"pauses",
         {10, 10, 10, 300, 300, 0, 0, 0, 0, 10, 10, 10},
         {{0, 10, 2, 10},
          {2, 10, 3, 300},
          {3, 300, 4, 300},
          {4, 300, 5, 0},
          {5, 0, 8, 0},
          {8, 0, 9, 10},
          {9, 10, 11, 10}}},
    };
    for (const Case& c : cases) {
        auto b = bufferOf(c.samples);
        auto report = std::make_shared<RecordingReport>();
        printFlow(*b, report);
        const CGraphScale& scale = b->GraphSettings()->FlowScale();
        EXPECT_FLOAT_EQ(scale.Xmax, float(c.samples.size())) << c.name;
        const CPrinterCoordinates coords = coordsFor(plotArea(2000), scale);
        QList<RecordingReport::Drawn> expected;
        for (const auto& l : c.curve)
            expected << mappedLine(coords, l[0], l[1], l[2], l[3]);
        // The curve's lines are the ones inside the plot area, clear of the axes and their ticks.
        const TPrintRect area = plotArea(2000);
        QList<RecordingReport::Drawn> curve;
        for (const RecordingReport::Drawn& l : report->lines)
            if (std::min(l.x1, l.x2) >= area.Left && std::max(l.x1, l.x2) <= area.Right &&
                std::min(l.y1, l.y2) > area.Top && std::max(l.y1, l.y2) < area.Bottom - 60 &&
                !(l.x1 == l.x2 && l.x1 <= area.Left + 60) && l.style == 0)
                curve << l;
        EXPECT_EQ(curve, expected) << c.name;
    }
}

// Dual Flow: the rate changed part way. Each phase's set rate is drawn over its own span.
TEST(PrintFlow, EachPhasePrintsItsOwnSetRate) {
    auto b = bufferOf(std::vector<float>(10, 20), 20);
    b->ChangeSetRate(80, 10);
    for (int32_t i = 10; i < 20; ++i)
        b->Add(80, i);
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    const TPrintRect area = plotArea(2000);
    const CPrinterCoordinates c = coordsFor(area, b->GraphSettings()->FlowScale());
    EXPECT_TRUE(report->hasLine({area.Left, c.MapY(20), c.MapX(10), c.MapY(20), 2}));
    EXPECT_TRUE(report->hasLine({c.MapX(10), c.MapY(80), area.Right, c.MapY(80), 2}));
    EXPECT_FALSE(report->hasLine({area.Left, c.MapY(80), area.Right, c.MapY(80), 2}))
        << "the second rate does not stand over the first phase";
}

// A sample written at an earlier second moves the last index back but leaves the array as long
// as it was: the time axis and the curve still reach its end.
TEST(PrintFlow, TimeAxisAndCurveSpanTheWholeArray) {
    auto b = bufferOf({0, 10, 20, 30, 40, 50});
    b->Add(5, 1);
    ASSERT_EQ(b->Count(), 2);
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    const CGraphScale& scale = b->GraphSettings()->FlowScale();
    EXPECT_FLOAT_EQ(scale.Xmax, 6);
    const CPrinterCoordinates c = coordsFor(plotArea(2000), scale);
    EXPECT_TRUE(report->hasLine(mappedLine(c, 0, 0, 1, 5)));
    EXPECT_TRUE(report->hasLine(mappedLine(c, 4, 40, 5, 50)));
}

TEST(PrintFlow, PressureCurveDrawsEverySampleAndALevelEnd) {
    auto b = bufferOf({0, 10, 10});
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report, 1, true);
    const CPrinterCoordinates c = coordsFor(plotArea(2000), b->GraphSettings()->FlowScale());
    EXPECT_TRUE(report->hasLine(mappedLine(c, 0, 0, 1, 10)));
    EXPECT_TRUE(report->hasLine(mappedLine(c, 1, 10, 2, 10)));
    EXPECT_TRUE(report->hasLine(mappedLine(c, 2, 10, 3, 10)));
    EXPECT_TRUE(report->hasText("Ch 1 pressure vs time"));
    EXPECT_TRUE(report->hasText("mmHg"));
    EXPECT_FALSE(report->hasText("Set flow rate")) << "a pressure graph has no set rate";
}

TEST(PrintFlow, SetRateLineAndLegend) {
    auto b = bufferOf({0, 10, 20}, 15);
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    const TPrintRect area = plotArea(2000);
    const CPrinterCoordinates c = coordsFor(area, b->GraphSettings()->FlowScale());
    const RecordingReport::Drawn rateLine{area.Left, c.MapY(15), area.Right, c.MapY(15), 2};
    EXPECT_TRUE(report->hasLine(rateLine));
    EXPECT_TRUE(report->hasText("Set flow rate"));
    // The measured curve is drawn over the set-rate line, solid.
    const auto curveLine = mappedLine(c, 1, 10, 2, 20);
    ASSERT_TRUE(report->hasLine(curveLine));
    EXPECT_LT(report->lines.indexOf(rateLine), report->lines.indexOf(curveLine));

    b->GraphSettings()->ShowRate = false;
    auto quiet = std::make_shared<RecordingReport>();
    printFlow(*b, quiet);
    EXPECT_FALSE(quiet->hasText("Set flow rate"));
}

// A pump far below its set rate (PCA basal 30 mL/h against a pump giving 10): the value axis
// reaches the set rate, as the screen's does, so the line the legend names is drawn; without the
// line shown the range follows the readings alone.
TEST(PrintFlow, TheValueAxisReachesTheSetRatesItShows) {
    struct Case {
        const char* name;
        float rate;
        float firstRate; // 0: no change of rate
        bool shown;
        float top; // the highest value the range must hold
    };
    const Case cases[] = {
        {"rate above the readings", 30, 0, true, 30},
        {"rate below the readings", 5, 0, true, 10},
        {"first phase's rate above", 12, 40, true, 40},
        {"line not shown", 30, 0, false, 10},
    };
    for (const Case& k : cases) {
        auto b = bufferOf(std::vector<float>(10, 10), k.firstRate > 0 ? k.firstRate : k.rate);
        if (k.firstRate > 0) {
            b->ChangeSetRate(k.rate, 10);
            for (int32_t i = 10; i < 20; ++i)
                b->Add(10, i);
        }
        // The buffer's graph settings come with its first printout.
        printFlow(*b, std::make_shared<RecordingReport>());
        b->GraphSettings()->ShowRate = k.shown;
        auto report = std::make_shared<RecordingReport>();
        printFlow(*b, report);
        const CGraphScale& scale = b->GraphSettings()->FlowScale();
        EXPECT_GE(scale.Ymax, k.top) << k.name;
        EXPECT_LT(scale.Ymax, k.top * 1.2f) << k.name << ": the range is not wider than it needs";
        EXPECT_LE(scale.Ymin, std::min(0.0f, k.rate)) << k.name;
        const TPrintRect area = plotArea(2000);
        const CPrinterCoordinates c = coordsFor(area, scale);
        const float highest = std::max(k.rate, k.firstRate);
        if (k.shown && k.firstRate == 0) {
            EXPECT_TRUE(report->hasLine({area.Left, c.MapY(k.rate), area.Right, c.MapY(k.rate), 2})) << k.name;
        }
        if (k.shown && k.firstRate > 0) {
            EXPECT_TRUE(report->hasLine({area.Left, c.MapY(highest), c.MapX(10), c.MapY(highest), 2})) << k.name;
        }
    }
}

// A value range set by hand from 0 to the highest reading: the level at 0 lies on the time axis
// and the level at the top on the plot area's top edge; both print, after the axes, so over them.
TEST(PrintFlow, LevelsAtTheEndsOfAHandSetRangePrintOverTheAxes) {
    auto b = bufferOf({0, 0, 0, 110, 110, 110});
    if (!b->GraphSettings()) b->CreateGraphSettings();
    CGraphScale& scale = b->GraphSettings()->FlowScale();
    scale.AutoScaleY = false;
    scale.Ymin = 0;
    scale.Ymax = 110;
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    const TPrintRect area = plotArea(2000);
    const CPrinterCoordinates c = coordsFor(area, scale);
    const RecordingReport::Drawn timeAxis{area.Left, area.Bottom, area.Right, area.Bottom, 0};
    const RecordingReport::Drawn atZero = mappedLine(c, 0, 0, 2, 0);
    const RecordingReport::Drawn atTop = mappedLine(c, 3, 110, 5, 110);
    ASSERT_TRUE(report->hasLine(timeAxis));
    EXPECT_EQ(atZero.y1, area.Bottom);
    EXPECT_EQ(atTop.y1, area.Top);
    ASSERT_TRUE(report->hasLine(atZero)) << "the level at 0 is left out";
    ASSERT_TRUE(report->hasLine(atTop)) << "the level at the top is left out";
    EXPECT_LT(report->lines.indexOf(timeAxis), report->lines.indexOf(atZero));
}

TEST(PrintFlow, FewerThanTwoSamplesPrintNoData) {
    for (const auto& samples : {std::vector<float>{}, std::vector<float>{5}}) {
        auto b = bufferOf(samples);
        auto report = std::make_shared<RecordingReport>();
        printFlow(*b, report);
        EXPECT_TRUE(report->hasText("No graph data present"));
        // No line around an empty box, and none beside it.
        EXPECT_TRUE(report->lines.isEmpty()) << report->lines.size() << " lines";
        EXPECT_EQ(report->y, 2000 + 280 + 3360);
    }
}

TEST(PrintFlow, AllZeroCurveStillGetsAxes) {
    auto b = bufferOf({0, 0, 0, 0});
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    EXPECT_GT(report->lines.size(), 5) << "axes and ticks around a flat line";
    EXPECT_TRUE(report->hasText("0"));
}

// Every line of a printed graph, flow curve or trumpet curve, lies inside its box (and the box's
// shadow): nothing stands beside the box, where a lone rule read as the result table's right border
// run on down the page. Also for a box that opens a page.
TEST(PrintFrame, EveryLineStaysInsideTheGraphsBox) {
    constexpr long kBoxLeft = 1694, kBoxRight = 9652, kShadow = 70;
    auto flow = std::make_shared<RecordingReport>();
    printFlow(*bufferOf({0, 10, 10, 10, 20}, 15), flow);
    auto opening = std::make_shared<RecordingReport>();
    opening->y = 1134;
    printFlow(*bufferOf({0, 10}, 15), opening);
    for (const auto& [report, y] : {std::pair{flow, 2000L}, std::pair{printTrumpet(-1.5f), 2000L},
                                    std::pair{opening, 1134L}}) {
        ASSERT_FALSE(report->lines.isEmpty());
        const long top = y + 280, bottom = top + 3360;
        for (const RecordingReport::Drawn& l : report->lines) {
            const std::string line =
                QString("(%1, %2)-(%3, %4)").arg(l.x1).arg(l.y1).arg(l.x2).arg(l.y2).toStdString();
            EXPECT_TRUE(std::min(l.x1, l.x2) >= kBoxLeft && std::max(l.x1, l.x2) <= kBoxRight + kShadow)
                << line;
            EXPECT_TRUE(std::min(l.y1, l.y2) >= top && std::max(l.y1, l.y2) <= bottom + kShadow) << line;
        }
    }
}

// A writing that only counts the pages (a surface that draws nothing) gets the same room and the
// same page breaks from a printout, without its curves, axes or legend: the box alone.
TEST(PrintFrame, AWritingThatCountsPagesGetsTheBoxesRoomWithoutItsCurves) {
    for (const long y : {2000L, 15704L - 3919L}) {
        const auto drawing = [&](bool draws) {
            auto report = std::make_shared<RecordingReport>();
            report->y = y;
            report->draws = draws;
            auto flow = bufferOf(wavering(), 100, "1,2,3");
            flow->setFlowCurveOnReport(true);
            flow->setTrumpetCurveOnReport(true);
            flow->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 1", 0));
            return report;
        };
        const auto drawn = drawing(true);
        const auto counted = drawing(false);
        EXPECT_EQ(counted->y, drawn->y) << y;
        EXPECT_EQ(counted->newPages, drawn->newPages) << y;
        EXPECT_GT(drawn->lines.size(), 20) << y;
        EXPECT_TRUE(counted->lines.isEmpty()) << y;
        EXPECT_EQ(counted->rectangles, drawn->rectangles) << y;
    }
}

TEST(PrintFrame, NewPageOnlyWhenTheBoxDoesNotFit) {
    auto b = bufferOf({1, 2});
    auto fits = std::make_shared<RecordingReport>();
    fits->y = fits->bottom - 3920;
    printFlow(*b, fits);
    EXPECT_EQ(fits->newPages, 0);
    auto breaks = std::make_shared<RecordingReport>();
    breaks->y = breaks->bottom - 3919;
    printFlow(*b, breaks);
    EXPECT_EQ(breaks->newPages, 1);
    EXPECT_EQ(breaks->y, 1134 + 280 + 3360);
}

TEST(PrintFrame, ValueAxisLabelsWithDecimals) {
    auto b = bufferOf({0.2f, 2.1f, -0.3f});
    b->CreateGraphSettings();
    CGraphScale& scale = b->GraphSettings()->FlowScale();
    scale.AutoScaleY = false;
    scale.Ymin = -0.5f;
    scale.Ymax = 2.3f;
    auto report = std::make_shared<RecordingReport>();
    printFlow(*b, report);
    for (const char* label : {"-0.5", "0.0", "0.5", "1.0", "1.5", "2.0"})
        EXPECT_TRUE(report->hasText(label)) << label;
    bool rotated = false;
    for (const auto& t : report->texts)
        rotated |= t.text == "ml/h" && t.angle == 900;
    EXPECT_TRUE(rotated);
    EXPECT_EQ(report->angle, 0) << "the text angle is restored";
}

TEST(PrintTrumpet, OneWindowPrintsNoData) {
    auto b = bufferOf(std::vector<float>(50, 100.0f), 100, "5");
    auto report = std::make_shared<RecordingReport>();
    b->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 2", 0));
    EXPECT_TRUE(report->hasText("Ch 2 Trumpet Curve"));
    EXPECT_TRUE(report->hasText("No graph data present"));
}

TEST(PrintTrumpet, SeriesJoinFittingWindows) {
    std::vector<float> samples(40);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 100.0f + float(int(i * 7) % 11) - 5.0f;
    auto b = bufferOf(samples, 100, "2,5,10,60");
    b->setFlowCurveOnReport(false);
    auto report = std::make_shared<RecordingReport>();
    b->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 2", 0));
    EXPECT_FALSE(report->hasText("Ch 2 instant flow vs time")) << "only the trumpet curve";
    const CTrumpetCurve& curve = *b->TrumpetCurve();
    const CGraphScale& scale = b->GraphSettings()->TrumpetScale();
    EXPECT_FLOAT_EQ(scale.Xmax, 10) << "the window of 60 does not fit 40 samples";
    const CPrinterCoordinates c = coordsFor(plotArea(2000), scale);
    for (int i = 2; i <= 3; ++i) {
        const CObservationWindow* a = curve.Window(i - 1);
        const CObservationWindow* w = curve.Window(i);
        EXPECT_TRUE(
            report->hasLine(mappedLine(c, float(a->Length()), a->Max(), float(w->Length()), w->Max())));
        EXPECT_TRUE(
            report->hasLine(mappedLine(c, float(a->Length()), a->Min(), float(w->Length()), w->Min())));
    }
    const float lo = std::min({curve.Window(1)->Min(), curve.Window(2)->Min(), curve.Window(3)->Min()});
    const float hi = std::max({curve.Window(1)->Max(), curve.Window(2)->Max(), curve.Window(3)->Max()});
    EXPECT_FLOAT_EQ(scale.Ymin, lo - (hi - lo) * 0.05f);
    EXPECT_FLOAT_EQ(scale.Ymax, hi + (hi - lo) * 0.05f);
}

// A waveform whose rate changed part way prints the windows its last phase fills: 15 samples
// after the change take the windows of 2, 5 and 10 samples, not the one of 20 that the whole run
// of 40 would.
TEST(PrintTrumpet, AfterARateChangeOnlyWindowsOfTheLastPhaseFit) {
    std::vector<float> samples(40);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i < 25 ? 10.0f : 50.0f + float(int(i * 7) % 5) - 2.0f;
    auto b = bufferOf({}, 10, "2,5,10,20");
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i == 25) b->ChangeSetRate(50, 25);
        b->Add(samples[i], int32_t(i));
    }
    b->setFlowCurveOnReport(false);
    auto report = std::make_shared<RecordingReport>();
    b->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 2", 0));
    const CGraphScale& scale = b->GraphSettings()->TrumpetScale();
    EXPECT_FLOAT_EQ(scale.Xmax, 10) << "the window of 20 does not fit the 15 samples after the change";
    EXPECT_GT(scale.Ymin, -10);
    EXPECT_LT(scale.Ymax, 10);
}

// A window shorter than the interval holds no sample (1 minute at 120 s): it is left out of the
// printed curve, which joins the windows that have samples.
TEST(PrintTrumpet, AWindowOfNoSamplesIsLeftOut) {
    std::vector<float> samples(1500);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 100.0f + float(int(i * 7) % 11) - 5.0f;
    auto b = bufferOf(samples, 100, "1,5,10", etu_Minutes, 120);
    b->setFlowCurveOnReport(false);
    const CTrumpetCurve& curve = *b->TrumpetCurve();
    ASSERT_EQ(curve.Window(1)->Count(), 0);
    ASSERT_GT(curve.Window(2)->Count(), 0);
    auto report = std::make_shared<RecordingReport>();
    b->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 2", 0));
    const CGraphScale& scale = b->GraphSettings()->TrumpetScale();
    const CPrinterCoordinates c = coordsFor(plotArea(2000), scale);
    const CObservationWindow* none = curve.Window(1);
    const CObservationWindow* a = curve.Window(2);
    const CObservationWindow* w = curve.Window(3);
    EXPECT_TRUE(report->hasLine(mappedLine(c, float(a->Length()), a->Max(), float(w->Length()), w->Max())));
    EXPECT_FALSE(
        report->hasLine(mappedLine(c, float(none->Length()), none->Max(), float(a->Length()), a->Max())));
    EXPECT_FALSE(
        report->hasLine(mappedLine(c, float(none->Length()), none->Min(), float(a->Length()), a->Min())));
}

TEST(PrintTrumpet, OverallErrorLineOnlyWhenVisible) {
    EXPECT_TRUE(printTrumpet(100)->hasText("Overall percentage error"));
    EXPECT_FALSE(printTrumpet(150)->hasText("Overall percentage error"));
}

// Every series a printed graph draws has its legend entry: the text with a sample line of the
// series' own style just left of it, the pair above the plot area, inside the graph box. The line
// meets the text's middle: the text stands centred in its box, and the box's middle is the line.
void expectLegendEntry(const RecordingReport& report, const QString& name, long style) {
    SCOPED_TRACE(name.toStdString());
    const TPrintRect area = plotArea(2000);
    const auto text = std::find_if(report.texts.begin(), report.texts.end(),
                                   [&](const RecordingReport::Text& t) { return t.text == name; });
    ASSERT_NE(text, report.texts.end()) << "no legend entry";
    EXPECT_LE(text->y + report.TextHeight(name), area.Top) << "the entry lies over the plot area";
    EXPECT_GE(text->y, 2000 + 280) << "the entry lies above the graph box";
    const bool sample = std::any_of(report.lines.begin(), report.lines.end(), [&](const RecordingReport::Drawn& l) {
        return l.style == style && l.y1 == l.y2 && l.x2 - l.x1 >= 400 && l.x2 < text->x && text->x - l.x2 <= 200 &&
               l.y1 >= text->y && l.y1 <= text->y + report.TextHeight(name);
    });
    ASSERT_TRUE(sample) << "no sample line beside the entry";
    EXPECT_TRUE(text->centre);
    EXPECT_GE(text->height, report.TextHeight(name)) << "the box cuts the text";
    const double middle = double(text->y) + double(text->height) / 2;
    double off = 1e9;
    for (const RecordingReport::Drawn& l : report.lines)
        if (l.style == style && l.y1 == l.y2 && l.x2 < text->x && text->x - l.x2 <= 200)
            off = std::min(off, std::fabs(double(l.y1) - middle));
    EXPECT_LE(off, 1.0) << "the sample line lies " << off << " from the middle of the text";
}

TEST(PrintLegend, NamesEverySeriesWithItsSampleLine) {
    auto flow = bufferOf({0, 10, 20}, 15);
    auto flowReport = std::make_shared<RecordingReport>();
    printFlow(*flow, flowReport);
    expectLegendEntry(*flowReport, "Set flow rate", 4);
    expectLegendEntry(*flowReport, "instant flow", 0);

    const auto trumpetReport = printTrumpet(100);
    expectLegendEntry(*trumpetReport, "max. error", 0);
    expectLegendEntry(*trumpetReport, "min. error", 0);
    expectLegendEntry(*trumpetReport, "Overall percentage error", 2);
}

// A graph's title ends well clear of the legend's first sample line: centred in the box as
// designed where that leaves the gap, else centred in the room left of the legend.
TEST(PrintLegend, TitleEndsClearOfTheLegend) {
    const std::vector<float> samples = wavering();
    const QString longName = "Channel #12 SN #00011-A, left arm line 2";
    struct Case {
        QString name;
        bool trumpet;
        QString title;
        bool designed; // centred in the whole box
    } cases[] = {
        {"Ch 1", true, "Ch 1 Trumpet Curve", true},
        {longName, true, longName + " Trumpet Curve", false},
        {"Ch 1", false, "Ch 1 instant flow vs time", true},
        {longName, false, longName + " instant flow vs time", false},
    };
    const TPrintRect area = plotArea(2000);
    const long boxLeft = 1694 + 140;
    const long boxWidth = 9652 - 1694 - 140;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto buffer = bufferOf(samples, 100, "1,2,3");
        buffer->UpdateOverallError(100);
        auto report = std::make_shared<RecordingReport>();
        buffer->setFlowCurveOnReport(!c.trumpet);
        buffer->PrintReport(report, nullptr, options(false, "", false, c.trumpet, false, false, c.name, 0));
        const auto title = std::find_if(report->texts.begin(), report->texts.end(),
                                        [&](const RecordingReport::Text& t) { return t.text == c.title; });
        ASSERT_NE(title, report->texts.end());
        ASSERT_EQ(title->align, 1);
        const long wide = report->TextWidth(c.title);
        EXPECT_LE(wide, title->width) << "the title is cut";
        const long titleRight = title->x + (title->width + wide) / 2;
        long legendLeft = area.Right;
        for (const RecordingReport::Drawn& l : report->lines)
            if (l.y1 == l.y2 && l.x2 - l.x1 == 400 && l.y1 < area.Top) legendLeft = std::min(legendLeft, l.x1);
        ASSERT_LT(legendLeft, area.Right) << "no legend";
        EXPECT_GE(legendLeft - titleRight, 200) << "the title ends at " << titleRight << ", the legend starts at " << legendLeft;
        if (c.designed) {
            EXPECT_EQ(title->x, boxLeft);
            EXPECT_EQ(title->width, boxWidth);
        }
    }
}

TEST(PrintReportDispatch, FlagsChooseTheGraphs) {
    auto b = bufferOf({1, 2, 3}, 2, "1,2");
    auto report = std::make_shared<RecordingReport>();
    b->PrintReport(report, nullptr, options(false, "", true, true, false, false, "A", 0));
    EXPECT_TRUE(report->hasText("A Average flow vs Time"));
    EXPECT_TRUE(report->hasText("A Trumpet Curve"));

    b->setTrumpetCurveOnReport(false);
    auto avg = std::make_shared<RecordingReport>();
    b->PrintReport(avg, nullptr, options(false, "", true, true, false, false, "A", 0));
    EXPECT_FALSE(avg->hasText("A Trumpet Curve")) << "the averaged waveform prints its curve only when asked";

    auto plain = std::make_shared<RecordingReport>();
    b->PrintReport(plain, nullptr);
    EXPECT_EQ(plain->rectangles, 2) << "at most the flow graph";

    b->PrintReport(nullptr, nullptr); // no report writer: nothing happens
}

QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Copies a printed PDF under the build tree for review and renders its pages as PNG; true when
// the first page's picture is there.
bool saveForReview(const QString& pdf, const QString& name, int dpi) {
    const QString review = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/review/graph";
    QDir().mkpath(review);
    QFile::remove(review + "/" + name + ".pdf");
    QFile::copy(pdf, review + "/" + name + ".pdf");
    QProcess png;
    png.start(tool("pdftoppm"), {"-png", "-r", QString::number(dpi), pdf, review + "/" + name});
    png.waitForFinished(30000);
    return QFile::exists(review + "/" + name + "-1.png") || QFile::exists(review + "/" + name + "-01.png");
}

// For review: a steady flow, a pump that stops for its last hour, and a Dual Flow run of two
// steady phases, each printed to the end of its run.
TEST(PrintPdf, SteadyFlowsReachTheEndOfTheRun) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("steady.pdf");
    std::vector<float> stops(7200, 180);
    for (size_t i = 3600; i < stops.size(); ++i)
        stops[i] = 0;
    auto steady = bufferOf(std::vector<float>(3600, 180), 180);
    auto stopping = bufferOf(stops, 180);
    auto phases = bufferOf(std::vector<float>(1800, 20), 20);
    phases->ChangeSetRate(80, 1800);
    for (int32_t i = 1800; i < 3600; ++i)
        phases->Add(80, i);
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        for (const auto& [buffer, name] :
             {std::pair{steady, "Ch 1"}, std::pair{stopping, "Ch 2"}, std::pair{phases, "Ch 3"}})
            buffer->PrintReport(report, nullptr, options(false, "", false, false, false, false, name, 0));
        ASSERT_TRUE(report->finish());
    }
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    EXPECT_TRUE(saveForReview(pdf, "printed-steady-flows", 80));
}

// For review: a PCA pump that stands still for five minutes after its bolus, then gives its
// basal flow again. The pause prints as a level at 0, the flow after it as a step.
TEST(PrintPdf, APumpThatPausesPrintsItsPauseLevel) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("pause.pdf");
    auto pausing = bufferOf(pumpThatPauses(), 10);
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        pausing->PrintReport(report, nullptr, options(false, "", false, false, true, false, "Ch 1", 0));
        ASSERT_TRUE(report->finish());
    }
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    EXPECT_TRUE(saveForReview(pdf, "printed-pump-that-pauses", 100));
}

// On a printed page, a legend's solid sample line stands at the middle of its label's letters
// (their inked rows), not above them. Rendered at 300 dpi, where the thin line is two rows.
TEST(PrintPdf, LegendLinesMeetTheMiddleOfTheirLabels) {
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("legend.pdf");
    auto steady = bufferOf(std::vector<float>(600, 100), 100);
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        steady->PrintReport(report, nullptr, options(false, "", false, false, false, false, "Ch 1", 0));
        ASSERT_TRUE(report->finish());
    }
    QProcess png;
    png.start(tool("pdftoppm"), {"-png", "-r", "300", "-f", "1", "-l", "1", pdf, dir.filePath("page")});
    png.waitForFinished(30000);
    QImage page(dir.filePath("page-1.png"));
    if (page.isNull()) page.load(dir.filePath("page-01.png"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // The solid sample line: the first row holding a dark run as long as the line (400 twips,
    // 83 pixels), and the rows under it that the line's middle column still inks.
    int lineTop = -1, lineStart = -1, lineEnd = -1;
    for (int y = 0; y < page.height() && lineTop < 0; ++y)
        for (int x = 0; x < page.width(); ++x) {
            if (!dark(x, y)) continue;
            int end = x;
            while (end + 1 < page.width() && dark(end + 1, y))
                ++end;
            if (end - x + 1 >= 78 && end - x + 1 <= 90) {
                lineTop = y;
                lineStart = x;
                lineEnd = end;
                break;
            }
            x = end;
        }
    ASSERT_GE(lineTop, 0) << "no solid sample line on the page";
    int lineBottom = lineTop;
    while (lineBottom + 1 < page.height() && dark((lineStart + lineEnd) / 2, lineBottom + 1))
        ++lineBottom;
    // The label's inked rows, right of the line, within about a text height either side of it
    // (the entry above stands 58 rows higher).
    const double lineMiddle = (lineTop + lineBottom) / 2.0;
    int inkTop = -1, inkBottom = -1;
    for (int y = std::max(0, lineTop - 28); y <= std::min(page.height() - 1, lineBottom + 28); ++y)
        for (int x = lineEnd + 10; x < std::min(page.width(), lineEnd + 200); ++x)
            if (dark(x, y)) {
                if (inkTop < 0) inkTop = y;
                inkBottom = y;
                break;
            }
    ASSERT_GE(inkTop, 0) << "no label beside the sample line";
    const double inkMiddle = (inkTop + inkBottom) / 2.0;
    EXPECT_LE(std::fabs(inkMiddle - lineMiddle), 3.0) << "the line's rows " << lineTop << ".." << lineBottom
                                                      << ", its label's " << inkTop << ".." << inkBottom;
}

// The printed graphs on a real report page, rendered for review.
TEST(PrintPdf, FlowAndTrumpetOnOnePage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("graphs.pdf");
    std::vector<float> hour(3600);
    for (size_t i = 0; i < hour.size(); ++i)
        hour[i] = 100.0f + 3.0f * std::sin(float(i) / 300.0f) + float(int(i * 37) % 9) * 0.5f - 2.0f;
    auto flow = bufferOf(hour, 100, "2,5,11,19,31", etu_Minutes);
    flow->UpdateOverallError(100.4f);
    auto empty = bufferOf({}, 100, "2,5", etu_Minutes);
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        flow->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 1", 0));
        empty->setFlowCurveOnReport(false);
        empty->PrintReport(report, nullptr, options(false, "", false, true, false, false, "Ch 2", 0));
        ASSERT_TRUE(report->finish());
    }
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    QProcess text;
    text.start(tool("pdftotext"), {"-raw", pdf, "-"});
    text.waitForFinished(30000);
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains("Ch 1 instant flow vs time"));
    EXPECT_TRUE(content.contains("Ch 1 Trumpet Curve"));
    EXPECT_TRUE(content.contains("No graph data present"));
    EXPECT_TRUE(content.contains("01:00:00"));

    EXPECT_TRUE(saveForReview(pdf, "printed-graphs", 72));
}

} // namespace

// A report page as a result prints it: the result table (the measurement columns between margin
// columns, as the results set it) and under it each channel's graph. Right of the graph box's
// shadow, down the whole height of the box and the room below it, the page holds no ink: a rule
// there ran on from the table's right edge beside every graph (the demo's page 1, every test type).
TEST(PrintPdf, NothingStandsBesideTheGraphUnderAResultTable) {
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler tools not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("table-and-graph.pdf");
    long top = 0;
    long boxRight = 0;
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        const long width = (report->PageWidth(7) - 2240) / 6;
        const long rest = report->PageWidth(7) - (6 * width + 2240);
        QString format = QStringLiteral("<+560|<_2240");
        for (long v : {width, width + 200, width - 200, width, width, width})
            format += QStringLiteral("|>_") + QString::number(v);
        format += QStringLiteral("|<+!%1|<+560;").arg(rest);
        const QString header = QStringLiteral("|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Measurement}|"
                                              "{\\i\\b Unit}|{\\i\\b High Limit}|{\\i\\b Low Limit}|"
                                              "{\\i\\b Standard}|{\\i\\b };");
        report->AddTable(format, header,
                         QStringLiteral("|Channel #1 SN #00011;"
                                        "|      Average flow|120.00|120.02|ml/h|150.00|90.00|Default limits;"),
                         0, 0, 0);
        top = report->CurrentY() + 280;
        boxRight = report->PageRight(-1) - 1120;
        auto steady = bufferOf(std::vector<float>(600, 120), 120);
        steady->PrintReport(report, nullptr, options(false, "", false, false, false, false, "Ch 1", 0));
        report->AddTable(format, QString(), QStringLiteral(";"), 0, 0, 0);
        ASSERT_TRUE(report->finish());
    }
    const long bottom = top + 3360;
    constexpr int kDpi = 72; // 20 twips a pixel
    QProcess png;
    png.start(tool("pdftoppm"), {"-png", "-r", QString::number(kDpi), "-f", "1", "-l", "1", pdf, dir.filePath("page")});
    png.waitForFinished(30000);
    QImage page(dir.filePath("page-1.png"));
    if (page.isNull()) page.load(dir.filePath("page-01.png"));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_Grayscale8);
    const auto px = [](long twips) { return int(twips * kDpi / 1440); };
    const auto inkIn = [&](int x1, int x2, int y1, int y2) {
        int ink = 0;
        for (int y = std::max(0, y1); y <= std::min(page.height() - 1, y2); ++y)
            for (int x = std::max(0, x1); x <= std::min(page.width() - 1, x2); ++x)
                if (qGray(page.pixel(x, y)) < 160) ++ink;
        return ink;
    };
    // The box's own right edge inks its column: the picture is of the graph.
    ASSERT_GT(inkIn(px(boxRight) - 1, px(boxRight) + 1, px(top) + 10, px(bottom) - 10), px(3360) / 2);
    // From past the shadow (70 twips) to the page's edge, from the box's top to 210 below it.
    EXPECT_EQ(inkIn(px(boxRight + 70) + 2, page.width() - 1, px(top), px(bottom + 210)), 0)
        << "ink beside the graph box";
    EXPECT_TRUE(saveForReview(pdf, "table-and-graph", 60));
}
