/*
 * Runs a trumpet-curve panel on a live sample buffer and checks which observation windows become
 * points, what range the axes then cover, and which limit lines and legend keys show. The
 * fixture's start() builds the buffer with its windows, binds the panel to it and picks up the
 * pipeline the panel made for itself; feed() then adds samples, and the assertions read the result
 * back from the plot. A test calls start() first, because buffer and pipeline are null until then.
 * Later feed() calls go on where the one before stopped, so the sample indexes rise without gaps.
 */
#include "GraphTestSupport.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/ui/CPipelineTrumpet.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "platform/grid/Twips.h"

#include <gtest/gtest.h>

namespace twips = orvex::twips;

namespace {

class TrumpetPipeline : public ::testing::Test {
protected:
    // The buffer is made with its default interval and initialized a second time only when a test
    // wants another dT, before the panel is bound to it.
    void start(const QString& spanText, ETCTimeUnit unit = etu_dT, int16_t dT = 1) {
        buffer = makeBuffer(100, spans(unit, spanText));
        if (dT != 1) buffer->Initialize(100, dT, 0, spans(unit, spanText));
        twips::placeAndNotify(&panel, QRect(twips::geometryOf(&panel).topLeft(), QSize(11880, 5325)));
        panel.show();
        panel.Initialize(egtTrumpetCurve, buffer, "20570::Trumpet Curve");
        pipeline = dynamic_cast<CPipelineTrumpet*>(panel.Pipeline().get());
        // A fatal assertion in a helper returns from the helper only: if the cast gives null, the
        // calling test still goes on with a null pipeline.
        ASSERT_TRUE(pipeline);
    }
    // Both ends are included, so feed(0, 30) adds 31 samples. The index serves as the position in
    // samples and as the second argument of Add, and it is not range-checked.
    void feed(int from, int to) {
        for (int i = from; i <= to; ++i)
            buffer->Add(samples[size_t(i)], i);
    }
    // Channel 0 carries each window's maximum and channel 1 its minimum; point p of both belongs
    // to the same window.
    orvex::PlotChannel& maxSeries() { return panel.Plot()->Channel(0); }
    orvex::PlotChannel& minSeries() { return panel.Plot()->Channel(1); }

    std::vector<float> samples = simulatedHour();
    std::shared_ptr<CDynamicArray> buffer;
    XGraph panel;
    // Not owned: the pointer comes from the smart pointer the panel hands out, so it must not be
    // deleted here.
    CPipelineTrumpet* pipeline = nullptr;
};

TEST_F(TrumpetPipeline, EmptyCurveShowsFifteenPercentEitherWay) {
    start("5,10");
    // With no sample in, the axis runs from -15 over a span of 30, that is up to +15.
    EXPECT_EQ(panel.Plot()->YAxis(0).Min(), -15);
    EXPECT_EQ(panel.Plot()->YAxis(0).Span(), 30);
}

// Spans not in ascending order: each point stays at its own window's length with its own
// window's values, also after the longer window fills.
TEST_F(TrumpetPipeline, EachPointBelongsToItsWindow) {
    start("60,10");
    // 31 samples fill the window of 10 but not the one of 60, so a single point is expected.
    feed(0, 30);
    ASSERT_EQ(maxSeries().Count(), 1);
    EXPECT_EQ(maxSeries().X(0), 10);
    feed(31, 200);
    const CTrumpetCurve& curve = *buffer->TrumpetCurve();
    ASSERT_EQ(maxSeries().Count(), 2);
    // Windows are numbered from 1 in the order of the text, so in "60,10" window 1 is the 60 and
    // window 2 the 10. The points run from the shorter window to the longer one, hence 2 before 1.
    EXPECT_EQ(pipeline->PointWindows(), (std::vector<int32_t>{2, 1}));
    for (int p = 0; p < 2; ++p) {
        const CObservationWindow* w = curve.Window(pipeline->PointWindows()[size_t(p)]);
        EXPECT_EQ(maxSeries().X(p), w->Length());
        EXPECT_FLOAT_EQ(float(maxSeries().Y(p)), w->Max());
        EXPECT_FLOAT_EQ(float(minSeries().Y(p)), w->Min());
    }
    EXPECT_EQ(panel.Plot()->XAxis(0).Span(), 60) << "the axis reaches the longest window";

    // Y range from the drawn windows, with five percent either side.
    const float lo = std::min(curve.Window(1)->Min(), curve.Window(2)->Min());
    const float hi = std::max(curve.Window(1)->Max(), curve.Window(2)->Max());
    // For drawn values from 90 to 110 the margin is 1 at each end: the axis would start at 89 and
    // span 22.
    EXPECT_NEAR(panel.Plot()->YAxis(0).Min(), lo - (hi - lo) * 0.05f, 1e-4);
    EXPECT_NEAR(panel.Plot()->YAxis(0).Span(), (hi - lo) * 1.1f, 1e-4);
}

// A window shorter than the interval holds no sample (1 minute at 120 s): it gets no point.
TEST_F(TrumpetPipeline, AWindowOfNoSamplesGetsNoPoint) {
    start("1,5", etu_Minutes, 120);
    ASSERT_EQ(buffer->TrumpetCurve()->Window(1)->Count(), 0);
    feed(0, 1000);
    EXPECT_EQ(pipeline->PointWindows(), (std::vector<int32_t>{2}));
    EXPECT_EQ(maxSeries().Count(), 1);
    // X is in seconds, not in the unit of the setting: 5 minutes stand at 300.
    EXPECT_EQ(maxSeries().X(0), 300);
}

TEST_F(TrumpetPipeline, WindowsInsideTheRangeFillFromItsStart) {
    start("20,31,40");
    ASSERT_EQ(buffer->TrumpetCurve()->Range()->Parse(etu_dT, "11-41"), epsSuccess);
    const CTrumpetCurveRange& range = *buffer->TrumpetCurve()->Range();
    const int start = range.StartDT(1);
    const int end = range.EndDT(1);
    // The window of 20 needs samples start to start + 19. Feeding up to start + 18 leaves it one
    // short, and the next call adds just the missing one.
    feed(0, start + 20 - 2);
    EXPECT_EQ(maxSeries().Count(), 0);
    feed(start + 20 - 1, start + 20 - 1);
    EXPECT_EQ(maxSeries().Count(), 1) << "the window of 20 is full once 20 samples of the range are in";
    feed(start + 20, 300);
    // Whether the window of 31 fits depends on the sample positions the range resolves to: 11 to
    // 41 with both ends counted is 41 - 11 + 1 = 31, just enough. The window of 40 is expected to
    // get no point in either case.
    EXPECT_EQ(maxSeries().Count(), end - start + 1 >= 31 ? 2 : 1) << "only windows that fit the range";
}

TEST_F(TrumpetPipeline, RecalculationRedrawsFromTheFirstWindow) {
    start("10,20,30");
    feed(0, 100);
    ASSERT_EQ(maxSeries().Count(), 3);
    // No sample is added afterwards: the 101 already in the buffer are enough to fill the new
    // windows of 5 and 50 at once.
    buffer->RecalculateTrumpetCurve(spans(etu_dT, "5,50"));
    EXPECT_EQ(pointsOf(maxSeries()).size(), 2);
    EXPECT_EQ(maxSeries().X(0), 5);
    EXPECT_EQ(maxSeries().X(1), 50);
}

TEST_F(TrumpetPipeline, OnlyTheErrorKeyActs) {
    start("10");
    const auto settings = buffer->GraphSettings();
    // Keys 0 and 1 are passed on like any other key, but on a trumpet curve they must leave the
    // rate and limit settings as they were.
    pipeline->LegendChange(0, false);
    pipeline->LegendChange(1, false);
    EXPECT_TRUE(settings->ShowRate);
    EXPECT_TRUE(settings->ShowLimits);
    pipeline->LegendChange(2, false);
    EXPECT_FALSE(settings->ShowError);
    EXPECT_FALSE(panel.Plot()->Limit(2).Visible());
    // The line's position follows the error value even while the line is switched off, so it
    // stands right when it is shown again.
    pipeline->SetOverallPctError(1.5f);
    EXPECT_EQ(panel.Plot()->Limit(2).Position1(), 1.5);
}

// An overall error the result left not judged is not drawn, whatever the settings say, and its
// key leaves the legend with it, as the print leaves it out; both come again once judged. A
// pipeline attached later learns it from the buffer. The user's untick hides the line, not the key.
TEST_F(TrumpetPipeline, AnOverallErrorNotJudgedIsNotDrawn) {
    start("10");
    feed(0, 100);
    ASSERT_TRUE(buffer->GraphSettings()->ShowError);
    // isHidden() tells whether the key itself was hidden. isVisible() would also be false for a
    // key whose panel is not shown, as with the second panel below.
    const auto listed = [](XGraph& p) { return !p.Legend(2)->isHidden(); };
    EXPECT_TRUE(panel.Plot()->Limit(2).Visible());
    EXPECT_TRUE(listed(panel));
    buffer->setOverallPctErrorJudged(false);
    EXPECT_FALSE(panel.Plot()->Limit(2).Visible());
    EXPECT_FALSE(listed(panel)) << "a key for a line that is not drawn";
    // A panel opened on the buffer afterwards.
    XGraph later;
    later.Initialize(egtTrumpetCurve, buffer, "20570::Trumpet Curve");
    EXPECT_FALSE(later.Plot()->Limit(2).Visible());
    EXPECT_FALSE(listed(later));
    buffer->setOverallPctErrorJudged(true);
    // The change reaches the first panel too, although a second one has attached to the same
    // buffer since.
    EXPECT_TRUE(panel.Plot()->Limit(2).Visible());
    EXPECT_TRUE(listed(panel));
    EXPECT_TRUE(listed(later));
    pipeline->LegendChange(2, false);
    EXPECT_FALSE(panel.Plot()->Limit(2).Visible());
    EXPECT_TRUE(listed(panel)) << "the user's key, to tick again";
}

TEST(TrumpetLabelStep, Rows) {
    // The pairs stand on both sides of a change of step: a span of 10 is labelled at every 1 and
    // 11 at every 10; 60 still takes 10, while 61 takes 20.
    const std::vector<std::pair<double, int>> rows = {{56601, 18000}, {61, 20}, {60, 10},
                                                      {11, 10},       {10, 1},  {2, 1}};
    for (const auto& [span, step] : rows)
        EXPECT_EQ(CPipelineTrumpet::LabelStep(span), step) << span;
}

} // namespace
