#include "GraphTestSupport.h"

#include "graph/data/CGraphSettings.h"
#include "graph/ui/CPipelineFlow.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "platform/grid/Twips.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace twips = orvex::twips;

namespace {

class FlowPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
        panel.show();
        panel.BindPipeline(pipeline);
    }
    orvex::PlotControl& plot() { return *panel.Plot(); }
    XGraph panel;
    std::shared_ptr<CPipelineFlow> pipeline = std::make_shared<CPipelineFlow>();
};

struct FitCase {
    std::vector<float> data;
    float rate;
    bool highLimit;
    float high;
    double min, span;
};

class FitYAxis : public FlowPipeline, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitYAxis, RangeFromDataRateAndShownLimits) {
    const FitCase& c = GetParam();
    pipeline->SetGraphSettings(std::make_shared<CGraphSettings>(), c.rate, 1, 0);
    pipeline->setWaveformType(1);
    if (c.highLimit) pipeline->SetLimit(std::make_shared<FakeLimit>(true, c.high, false, 0), c.rate);
    pipeline->DrawBuffer(c.data, int32_t(c.data.size()) - 1);
    EXPECT_NEAR(plot().YAxis(0).Min(), c.min, 1e-4);
    EXPECT_NEAR(plot().YAxis(0).Span(), c.span, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitYAxis,
                         // A range from 0 starts at 0 itself and reaches a tenth above the
                         // highest of data, set rate and shown limits; one below 0 leaves a
                         // tenth of its span below the lowest.
                         ::testing::Values(FitCase{{10, 55, 100}, 50, false, 0, 0, 110},
                                           FitCase{{-5, 40, 100}, 50, false, 0, -17.6, 126},
                                           FitCase{{}, 0, false, 0, -1, 2},
                                           FitCase{{0, 60, 100}, 100, true, 150, 0, 165},
                                           FitCase{{0, 60, 100}, 100, false, 150, 0, 110},
                                           FitCase{{20, 30}, 120, false, 0, 0, 132}));

TEST_F(FlowPipeline, FlowDrawsOnlyChangesPressureDrawsEverySample) {
    auto flow = makeBuffer(0);
    XGraph flowPanel;
    flowPanel.Initialize(egtFlowTime, flow, "29536::Flow vs Time");
    for (int i = 0; const float v : {0.f, 0.f, 0.f, 5.f, 5.f, 7.f})
        flow->Add(v, i++);
    // Each change after the level that led up to it: level to the sample before, then the step.
    EXPECT_EQ(pointsOf(flowPanel.Plot()->Channel(0)),
              (QList<QPair<double, double>>{{0, 0}, {2, 0}, {3, 5}, {4, 5}, {5, 7}}));
    auto* p = dynamic_cast<CPipelineFlow*>(flowPanel.Pipeline().get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->NextX(), 6);
    EXPECT_EQ(flowPanel.Plot()->XAxis(0).Min(), 0);
    EXPECT_EQ(flowPanel.Plot()->XAxis(0).Span(), 6);

    auto pressure = makeBuffer(0, {}, 1);
    XGraph pressurePanel;
    pressurePanel.Initialize(egtFlowTime, pressure, "20526::Pressure vs Time");
    for (int i = 0; const float v : {0.f, 0.f, 0.f, 5.f, 5.f, 7.f})
        pressure->Add(v, i++);
    EXPECT_EQ(pressurePanel.Plot()->Channel(0).Count(), 6);
}

// A flow graph is drawn by its changes of value, each after the level that led up to it, and a
// level from the last change to the last sample: a steady channel's curve and time axis reach the
// end of the run, not its first second, and a pause is level.
TEST_F(FlowPipeline, AFlowCurveReachesTheLastSample) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        QList<QPair<double, double>> points;
    };
    const Case cases[] = {
        {"constant", {180, 180, 180, 180, 180}, {{0, 180}, {4, 180}}},
        {"ends flat", {0, 10, 20, 0, 0, 0}, {{0, 0}, {1, 10}, {2, 20}, {3, 0}, {5, 0}}},
        {"noisy", {96, 104, 96, 104}, {{0, 96}, {1, 104}, {2, 96}, {3, 104}}},
        // A pump that stands still after its bolus: the pause is level at 0, not a ramp to the
        // flow that follows it.
        {"pauses",
         {10, 10, 10, 300, 300, 0, 0, 0, 0, 10, 10, 10},
         {{0, 10}, {2, 10}, {3, 300}, {4, 300}, {5, 0}, {8, 0}, {9, 10}, {11, 10}}},
    };
    for (const Case& c : cases) {
        auto buffer = makeBuffer(180);
        XGraph live;
        live.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
        for (size_t i = 0; i < c.samples.size(); ++i)
            buffer->Add(c.samples[i], int32_t(i));
        EXPECT_EQ(pointsOf(live.Plot()->Channel(0)), c.points) << c.name;
        const double end = double(c.samples.size());
        EXPECT_EQ(live.Plot()->XAxis(0).Span(), end) << c.name << ": the time axis reaches the run's end";
        EXPECT_EQ(live.Plot()->XAxis(0).ScrollMax(), end) << c.name;
        // The same bound to the finished buffer.
        XGraph later;
        later.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
        EXPECT_EQ(pointsOf(later.Plot()->Channel(0)), c.points) << c.name;
        EXPECT_EQ(later.Plot()->XAxis(0).Span(), end) << c.name;
    }
}

// A rate that changed part way: each phase's set rate over its own span, the first phase's
// ending where the second's begins; both follow the set-rate key.
TEST_F(FlowPipeline, EachPhaseShowsItsOwnSetRate) {
    auto buffer = makeBuffer(20);
    XGraph live;
    live.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    for (int32_t i = 0; i < 10; ++i)
        buffer->Add(20, i);
    orvex::PlotLimit& second = live.Plot()->Limit(0);
    orvex::PlotLimit& first = live.Plot()->Limit(3);
    EXPECT_TRUE(second.Visible());
    EXPECT_TRUE(std::isinf(second.XFrom())) << "one rate: the line spans the whole run";
    EXPECT_FALSE(first.Visible());

    buffer->ChangeSetRate(80, 10);
    for (int32_t i = 10; i < 20; ++i)
        buffer->Add(80, i);
    EXPECT_EQ(second.Position1(), 80);
    EXPECT_EQ(second.XFrom(), 10);
    EXPECT_TRUE(std::isinf(second.XTo()));
    EXPECT_TRUE(first.Visible());
    EXPECT_EQ(first.Position1(), 20);
    EXPECT_TRUE(std::isinf(first.XFrom()));
    EXPECT_EQ(first.XTo(), 10);

    live.Legend(0)->setValue(0);
    EXPECT_FALSE(second.Visible());
    EXPECT_FALSE(first.Visible());
    live.Legend(0)->setValue(1);
    EXPECT_TRUE(first.Visible());

    // A panel bound to the finished buffer shows the same.
    XGraph later;
    later.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    EXPECT_EQ(later.Plot()->Limit(3).XTo(), 10);
    EXPECT_TRUE(later.Plot()->Limit(3).Visible());
    EXPECT_EQ(later.Plot()->Limit(0).XFrom(), 10);
}

// The live panel appends only what a full redraw would add; whatever the samples do, the drawn
// points equal a redraw of the whole buffer.
TEST_F(FlowPipeline, LiveAppendingMatchesAFullRedraw) {
    auto buffer = makeBuffer(100);
    XGraph live;
    live.Initialize(egtFlowTime, buffer, "29536::Flow vs Time");
    std::mt19937 random(7);
    int32_t t = 0;
    for (int n = 0; n < 3000; ++n) {
        const float v = float(random() % 4) * 10;                         // many repeats
        const int step = random() % 20 == 0 ? 1 + int(random() % 30) : 1; // gaps now and then
        t += step;
        if (n == 2000) buffer->Add(v, t - 500); // one sample out of order
        buffer->Add(v, t);
    }
    XGraph redrawn;
    auto full = std::make_shared<CPipelineFlow>();
    redrawn.BindPipeline(full);
    full->SetGraphSettings(std::make_shared<CGraphSettings>(), 100, 1, 0);
    full->DrawBuffer(buffer->SampleArray(), buffer->Count() - 1);
    EXPECT_EQ(pointsOf(live.Plot()->Channel(0)), pointsOf(redrawn.Plot()->Channel(0)));
    EXPECT_EQ(dynamic_cast<CPipelineFlow*>(live.Pipeline().get())->NextX(), full->NextX());
}

TEST(FlowLabelStep, Rows) {
    const std::vector<std::pair<double, int>> rows = {
        {56601, 18000}, {56600, 7200}, {28801, 7200}, {28800, 3600}, {3601, 1200}, {3600, 600},
        {121, 30},      {61, 20},      {31, 10},      {21, 5},       {11, 2},      {10, 1}};
    for (const auto& [span, step] : rows)
        EXPECT_EQ(CPipelineFlow::LabelStep(span), step) << span;
}

TEST_F(FlowPipeline, UserXScaleIsKeptInsideTheData) {
    pipeline->SetGraphSettings(std::make_shared<CGraphSettings>(), 50, 1, 0);
    std::vector<float> data(100);
    for (int i = 0; i < 100; ++i)
        data[size_t(i)] = float(i);
    pipeline->DrawBuffer(data, 99);
    ASSERT_EQ(plot().XAxis(0).ScrollMax(), 100);
    pipeline->SetXScale(10, 0, false);
    EXPECT_EQ(plot().XAxis(0).Span(), 1) << "below the interval";
    pipeline->SetXScale(0, 500, false);
    EXPECT_EQ(plot().XAxis(0).Span(), 100) << "beyond the scroll maximum";
    pipeline->SetXScale(20, 30, false);
    pipeline->SetXScale(95, 30, false);
    EXPECT_EQ(plot().XAxis(0).Min(), 70) << "the minimum stops where the span still fits";
    EXPECT_EQ(plot().XAxis(0).Span(), 30);
}

TEST_F(FlowPipeline, AxisRequestsWhileSettingsAreAppliedAreIgnored) {
    bool asked = false;
    QObject::connect(panel.Legend(0), &XGraphLegend::Click, [&] {
        asked = true;
        pipeline->SetXScale(5, 50, false);
    });
    pipeline->SetGraphSettings(std::make_shared<CGraphSettings>(), 50, 1, 10);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(pipeline->AutoX());
    EXPECT_NE(plot().XAxis(0).Min(), 5);
}

TEST_F(FlowPipeline, LegendKeysOnlyActOnWhatTheGraphHas) {
    auto settings = std::make_shared<CGraphSettings>();
    pipeline->SetGraphSettings(settings, 50, 1, 0);
    pipeline->LegendChange(1, false);
    EXPECT_TRUE(settings->ShowLimits) << "no limit band to hide";
    pipeline->LegendChange(2, false);
    EXPECT_TRUE(settings->ShowError);
    EXPECT_FALSE(settings->Kept) << "nothing changed: nothing to keep with the document";
    pipeline->LegendChange(0, false);
    EXPECT_FALSE(settings->ShowRate);
    EXPECT_TRUE(settings->Kept) << "the user's choice is kept with the document";
    EXPECT_FALSE(plot().Limit(0).Visible());

    pipeline->SetLimit(std::make_shared<FakeLimit>(true, 60, true, 40), 50);
    EXPECT_EQ(plot().Limit(1).Style(), 3);
    EXPECT_EQ(plot().Limit(1).Position1(), 60);
    EXPECT_EQ(plot().Limit(1).Position2(), 40);
    EXPECT_TRUE(plot().Limit(1).Visible());
    pipeline->LegendChange(1, false);
    EXPECT_FALSE(settings->ShowLimits);
    EXPECT_FALSE(plot().Limit(1).Visible());
}

TEST(FlowPanel, PressureWaveformHidesTheSetRate) {
    auto pressure = makeBuffer(100, {}, 1);
    pressure->Add(0, 0);
    XGraph panel;
    panel.Initialize(egtFlowTime, pressure, "20526::Pressure vs Time");
    ASSERT_TRUE(pressure->GraphSettings());
    EXPECT_FALSE(pressure->GraphSettings()->ShowRate);
    EXPECT_FALSE(panel.LegendInUse(0));
    EXPECT_FALSE(panel.Plot()->Limit(0).Visible());
}

} // namespace
