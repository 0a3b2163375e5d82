/*
 * Checks the sample store of a graph, CDynamicArray, where the index of a sample is its second.
 * The tests write samples with Add() and compare the stored values, the calls that reach a
 * recording pipeline and the errors in the windows of the trumpet curve. Samples enter that curve
 * while they are added once setCalculateTC(true) is set, or afterwards through
 * RecalculateTrumpetCurve(), and both ways must give the same windows. A range or setting that the
 * live curve is to obey is therefore set before the first Add(). The last tests replace the static
 * printers of the class to see which graphs PrintReport() chooses.
 */
#include "Fakes.h"
#include "QtPrinters.h"
#include "XmlText.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/data/CTrumpetCurveSetting.h"

#include <QLocale>
#include <clocale>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Both report flags start on and the average flow flag off. The curve and the graph settings are
// null until something creates them, so callers must expect null from a fresh buffer.
TEST(DynamicArray, NewBuffer) {
    CDynamicArray buffer;
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_THAT(buffer.Elements(), IsEmpty());
    EXPECT_THAT(buffer.StringElements(), IsEmpty());
    EXPECT_EQ(buffer.dT(), 0);
    EXPECT_TRUE(buffer.FlowCurveOnReport());
    EXPECT_TRUE(buffer.TrumpetCurveOnReport());
    EXPECT_FALSE(buffer.AvgFlowCurveOnReport());
    EXPECT_EQ(buffer.TrumpetCurve(), nullptr);
    EXPECT_EQ(buffer.GraphSettings(), nullptr);

    // Initialize() brings dT() from 0 to the 1 given here. The sample at index 0 then makes a
    // count of 1 with nothing to fill before it.
    buffer.Initialize(100, 1, 600, settingOf(etu_Minutes, "1"));
    buffer.Add(0, 0);
    EXPECT_EQ(buffer.Count(), 1);
    EXPECT_EQ(buffer.dT(), 1);
    EXPECT_THAT(buffer.Elements(), ElementsAre(0.0f));
}

TEST(DynamicArray, AddFillsGapsWithThePreviousEnd) {
    // Count is the last written index plus one, which can be less than the number of elements
    // held. A first sample at index 3 has no value before it, so seconds 0 to 2 are filled with 0.
    struct Case {
        std::vector<std::pair<float, int32_t>> adds;
        std::vector<float> elements;
        int32_t count;
    };
    const Case cases[] = {
        {{{2, 0}, {5, 3}}, {2, 2, 2, 5}, 4},
        {{{5, 3}}, {0, 0, 0, 5}, 4},
        {{{1, 0}, {2, 1}, {3, 2}}, {1, 2, 3}, 3},
        // An earlier index: the last index moves back, the array keeps its length.
        {{{1, 0}, {9, 5}, {4, 1}}, {1, 1, 1, 1, 1, 9}, 2},
        {{{1, 0}, {9, 2}, {4, 2}}, {1, 1, 4}, 3},
        // Negative indexes are ignored.
        {{{1, 0}, {7, -3}}, {1}, 1},
    };
    for (const Case& c : cases) {
        CDynamicArray buffer;
        for (auto [value, time] : c.adds)
            buffer.Add(value, time);
        std::vector<float> expected = c.elements;
        // Only the row that steps back to index 1 has a count of 2. Its array becomes 1, 4, 1, 1,
        // 1, 9: the older samples behind the new last index stay in place, though Count() no
        // longer covers them.
        if (c.count == 2) expected[1] = 4; // the sample written at index 1
        EXPECT_THAT(buffer.Elements(), ElementsAreArray(expected));
        EXPECT_EQ(buffer.Count(), c.count);
    }
}

// A long run crosses many steps of the array's room, by single seconds and by gaps; every
// value stays where it was written, gaps hold the value before them, and the room stays close
// to the samples held.
TEST(DynamicArray, GrowthPastCapacityStepsKeepsEveryValue) {
    CDynamicArray buffer;
    std::vector<float> expected;
    // A plain model of the buffer: grow to the new index with the last value, then write the
    // sample. It holds for rising times only, as a lower time would make resize() cut the vector.
    auto add = [&](float value, int32_t time) {
        buffer.Add(value, time);
        const float end = expected.empty() ? 0.0f : expected.back();
        expected.resize(size_t(time) + 1, end);
        expected[size_t(time)] = value;
    };
    int32_t t = 0;
    // The loop ends with t at 150000 but the last sample at 149999. The first gap of 1 therefore
    // writes index 150001 and leaves index 150000 to be filled with 129.5, the value at 149999.
    for (; t < 150'000; ++t)
        add(float(t % 977) * 0.25f, t);
    for (int32_t gap : {1, 5'000, 37, 60'000, 3, 4'096, 4'097}) {
        t += gap;
        add(float(t % 1009), t);
    }
    // The gaps add up to 73234, so the last index is 223234 and the size 223235. This is an ASSERT
    // because the comparisons after it mean little when the lengths differ.
    ASSERT_EQ(buffer.Count(), int32_t(expected.size()));
    EXPECT_EQ(buffer.SampleArray(), expected);
    const size_t size = buffer.SampleArray().size();
    // For 223235 samples the bound is 223235 + 13952 + kGrowthStep. It limits the memory a long
    // run reserves beyond its samples, so a growth rule that reserves a larger share breaks this
    // test.
    EXPECT_LE(buffer.SampleArray().capacity(), size + size / 16 + CDynamicArray::kGrowthStep)
        << "room for at most a sixteenth more than the run holds";
}

TEST(DynamicArray, TruncAndResets) {
    CDynamicArray buffer;
    for (int i = 0; i <= 5; ++i)
        buffer.Add(float(i), i);
    // Writing index 1 after index 5 moves the end back to a count of 2, while all six elements
    // remain until Trunc() is called.
    buffer.Add(4, 1);
    EXPECT_EQ(buffer.Elements().size(), 6u);
    // Trunc() cuts the array to Count(), so the values at indexes 2 to 5 go and the overwritten 4
    // stays as the last one.
    buffer.Trunc();
    EXPECT_THAT(buffer.Elements(), ElementsAre(0.0f, 4.0f));

    buffer.setFlowCurveOnReport(false);
    buffer.setTrumpetCurveOnReport(false);
    // ResetData() drops the samples but keeps what was chosen for the report, unlike Clear(),
    // which also sets both report flags back to on.
    buffer.ResetData();
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_FALSE(buffer.FlowCurveOnReport());
    buffer.Add(3, 0);
    buffer.Clear();
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_TRUE(buffer.FlowCurveOnReport());
    EXPECT_TRUE(buffer.TrumpetCurveOnReport());
    // Trunc() on an array without samples must leave it empty.
    buffer.Trunc();
    EXPECT_EQ(buffer.Count(), 0);
}

TEST(DynamicArray, StringElementsUseAPointUnderADecimalCommaLocale) {
    // The name is copied into a string because the storage behind the pointer from setlocale() may
    // be overwritten by the next call.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    const QLocale oldDefault;
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The C library and Qt keep separate locales, so both are changed: number formatting through
    // either one could bring in a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CDynamicArray buffer;
    buffer.Add(1.5f, 0);
    buffer.Add(0.00001f, 1);
    buffer.Add(1234567.0f, 2);
    const QStringList texts = buffer.StringElements();
    // Both locales are put back before the check, so that neither the failure message nor later
    // tests run under the German ones.
    QLocale::setDefault(oldDefault);
    std::setlocale(LC_ALL, oldLocale.c_str());
    // The value 1234567 needs seven significant digits; with six it would read 1.23457E+06. The
    // small value shows that the exponent form has a capital E and two digits.
    EXPECT_THAT(texts, ElementsAre("1.5", "1E-05", "1234567"));
}

TEST(DynamicArray, PushesToThePipeline) {
    struct Case {
        int32_t waveformType;
        int pushes;
    };
    // Waveform type 0 is the flow case and draws at seconds 0, 3 and 5. Type 1 is the pressure
    // case and also draws the repeated sample at second 3. Seconds filled in a gap bring no draw
    // of their own: the step from 0 to 3 is one push.
    for (const Case c : {Case{0, 3}, Case{1, 4}}) {
        CDynamicArray buffer;
        buffer.setWaveformType(c.waveformType);
        auto pipeline = std::make_shared<RecordingPipeline>();
        buffer.AttachPipeline(pipeline);
        // Attaching already sends calls to the pipeline, so they are dropped to count only what
        // Add() causes.
        pipeline->calls.clear();
        buffer.Add(0, 0);
        buffer.Add(7, 3);
        buffer.Add(7, 3);
        buffer.Add(7, 5);
        // A flow waveform does not redraw an unchanged value at the same second, a pressure
        // waveform does; both learn that the run went on at the same value (second 5), so their
        // graphs reach the last sample.
        EXPECT_EQ(pipeline->drawValueCount(), c.pushes) << c.waveformType;
        EXPECT_EQ(pipeline->drawnIndexes.back(), 5) << c.waveformType;
        buffer.DetachPipeline();
        // After the detach the buffer still accepts samples, but the count of the old pipeline
        // must stay as it was.
        buffer.Add(8, 6);
        EXPECT_EQ(pipeline->drawValueCount(), c.pushes);
    }
}

// Two panels may show one waveform (the four-pane view shows a channel twice when a run has
// fewer channels than panes): each goes on drawing, and a panel that drops its pipeline leaves
// the other one drawing.
TEST(DynamicArray, EveryBoundPipelineDraws) {
    CDynamicArray buffer;
    buffer.Initialize(80, 1, 0, nullptr);
    auto first = std::make_shared<RecordingPipeline>();
    auto second = std::make_shared<RecordingPipeline>();
    buffer.AttachPipeline(first);
    buffer.Add(0, 0);
    buffer.AttachPipeline(second);
    buffer.AttachPipeline(first); // bound again: pushed everything again, still drawn once a sample
    first->calls.clear();
    second->calls.clear();
    buffer.Add(20, 1);
    // The rate is 80, so a mean of 84 gives 100 x (84/80 - 1) = 5 %, which both pipelines must
    // receive.
    buffer.UpdateOverallError(84);
    EXPECT_THAT(first->calls, ElementsAre("DrawValue 1=20", "SetOverallPctError 5"));
    EXPECT_THAT(second->calls, ElementsAre("DrawValue 1=20", "SetOverallPctError 5"));
    // Binding the first pipeline again does not make it the current one: Pipeline() still returns
    // the one that was newly added last.
    EXPECT_EQ(buffer.Pipeline(), second);

    // Detaching with an argument removes that pipeline alone. The first keeps its single draw from
    // second 1, and the second goes on to two.
    buffer.DetachPipeline(first);
    buffer.Add(30, 2);
    EXPECT_EQ(first->drawValueCount(), 1);
    EXPECT_EQ(second->drawValueCount(), 2);
    EXPECT_EQ(buffer.Pipeline(), second);
    EXPECT_FALSE(buffer.IsAttached(first));
}

TEST(DynamicArray, AttachPipelineSendsWhatIsStored) {
    CDynamicArray empty;
    auto pipeline = std::make_shared<RecordingPipeline>();
    empty.AttachPipeline(pipeline);
    EXPECT_THAT(pipeline->calls, ElementsAre("SetGraphSettings settings 0 0 0", "SetLimit none 0",
                                             "WaveformType 0", "HideControls"));
    // A new buffer has no graph settings, so it is the attach that creates them, even without
    // Initialize().
    EXPECT_NE(empty.GraphSettings(), nullptr);

    CDynamicArray buffer;
    buffer.Initialize(50, 1, 0, nullptr);
    buffer.setWaveformType(1);
    buffer.Add(0, 0);
    buffer.Add(51, 1);
    buffer.UpdateOverallError(51);
    auto second = std::make_shared<RecordingPipeline>();
    buffer.AttachPipeline(second);
    // A pipeline attached late is brought up to date in this order: settings, limit and type
    // first, then the stored samples, the last sample once more as a single value, and the overall
    // error. The empty buffer above sends nothing after HideControls. The error is 100 x (51/50 -
    // 1) = 2 %.
    EXPECT_THAT(second->calls,
                ElementsAre("SetGraphSettings settings 50 1 2", "SetLimit none 50", "WaveformType 1",
                            "HideControls", "DrawBuffer 1", "DrawValue 1=51", "SetOverallPctError 2"));
    second->calls.clear();
    // Initializing again tells an attached pipeline only to clear. The settings are not sent a
    // second time.
    buffer.Initialize(50, 1, 0, nullptr);
    EXPECT_THAT(second->calls, ElementsAre("Clear"));
}

// Overall error = 100 x the ratio rounded to four places (halves to even), in single precision.
TEST(DynamicArray, UpdateOverallError) {
    struct Case {
        float rate;
        float mean;
        float error;
    };
    // The ties show the rounding to even: 100.125 on 100 is 12.5 ten-thousandths and becomes 0.12,
    // while 100.375 is 37.5 and becomes 0.38. A mean of 101.23456 gives 0.0123 after rounding, so
    // 1.23 %. A mean of 0 is a valid input and gives -100.
    const Case cases[] = {
        {100, 101.23456f, 1.23f}, {100, 98.7f, -1.3f},    {100, 100, 0},          {3, 2, -33.33f},
        {7, 8, 14.29f},           {100, 100.125f, 0.12f}, {100, 100.375f, 0.38f}, {100, 99.875f, -0.12f},
        {0.1f, 0.2f, 100},        {500, 0, -100},
    };
    for (const Case& c : cases) {
        CDynamicArray buffer;
        buffer.Initialize(c.rate, 1, 0, nullptr);
        buffer.UpdateOverallError(c.mean);
        EXPECT_FLOAT_EQ(buffer.OverallPctError(), c.error) << c.rate << " " << c.mean;
    }

    CDynamicArray noRate;
    noRate.Initialize(100, 1, 0, nullptr);
    // This leaves an error of -1.3 in the buffer. With a rate of 0 there is nothing to divide by,
    // so the later update must neither change that value nor send anything, and Initialize() must
    // not reset it either.
    noRate.UpdateOverallError(98.7f);
    auto pipeline = std::make_shared<RecordingPipeline>();
    noRate.Initialize(0, 1, 0, nullptr);
    noRate.AttachPipeline(pipeline);
    pipeline->calls.clear();
    noRate.UpdateOverallError(50);
    EXPECT_FLOAT_EQ(noRate.OverallPctError(), -1.3f);
    EXPECT_THAT(pipeline->calls, IsEmpty());
}

TEST(DynamicArray, UpdatePeakLimits) {
    auto standard = std::make_shared<FakeStandard>();
    // The list holds a null entry on purpose, placed before the wanted limit, so the search has to
    // step over it.
    standard->limits = {
        std::make_shared<FakeLimit>("VOL", 1, 0),       nullptr,
        std::make_shared<FakeLimit>("MAVGFR", 110, 90), std::make_shared<FakeLimit>("PKPR", 1, 0),
        std::make_shared<FakeLimit>("MAFR", 1200, 0),   std::make_shared<FakeLimit>("MIFR", 900, 50)};
    CDynamicArray buffer;
    auto pipeline = std::make_shared<RecordingPipeline>();
    buffer.AttachPipeline(pipeline);
    buffer.UpdatePeakLimits(standard);
    // Without instant flow limits the buffer takes the host's MAVGFR object itself, not a copy,
    // and hands the same object to the pipeline.
    EXPECT_EQ(buffer.Limit(), standard->limits[2]);
    EXPECT_EQ(pipeline->limit, standard->limits[2]);

    // In this mode two host limits are merged into a new object: the upper value 1200 comes from
    // MAFR and the lower value 50 from MIFR. The lower 0 of MAFR and the upper 900 of MIFR are not
    // used.
    buffer.setInstantFlowLimits(true);
    buffer.UpdatePeakLimits(standard);
    ASSERT_NE(buffer.Limit(), nullptr);
    EXPECT_NE(buffer.Limit(), standard->limits[4]);
    EXPECT_EQ(buffer.Limit()->Value(0), 1200);
    EXPECT_EQ(buffer.Limit()->Value(1), 50);
    // The host's limits are left as they were.
    EXPECT_EQ(standard->limits[4]->Value(1), 0);

    buffer.setInstantFlowLimits(false);
    auto none = std::make_shared<FakeStandard>();
    // Keys are compared with case, so this lower-case key is no match. The limit from before must
    // then be removed, and the pipeline told so, rather than kept.
    none->limits = {std::make_shared<FakeLimit>("mavgfr", 1, 0)};
    buffer.UpdatePeakLimits(none);
    EXPECT_EQ(buffer.Limit(), nullptr);
    EXPECT_EQ(pipeline->calls.last(), "SetLimit none 0");
    // A limit is set first so that the null standard in the next call has something to remove.
    buffer.UpdatePeakLimits(standard);
    buffer.UpdatePeakLimits(nullptr);
    EXPECT_EQ(buffer.Limit(), nullptr);
}

// The curve of a live run and of a recalculation over the same samples must agree.
class Recalculation : public ::testing::Test {
protected:
    static std::vector<float> wave(int n) {
        std::vector<float> samples(static_cast<size_t>(n));
        // The samples repeat every 11 seconds between 95 and 105, so windows of different lengths
        // get different extremes. Second 0 holds 98, a real measurement here rather than the zero
        // that starts a run.
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>(i)] = 100.0f + float((i * 37) % 11) - 5.0f + (i == 0 ? 3.0f : 0.0f);
        return samples;
    }

    static std::vector<std::pair<float, float>> windows(const CDynamicArray& buffer) {
        std::vector<std::pair<float, float>> result;
        const auto curve = buffer.TrumpetCurve();
        // Windows are numbered from 1 to WindowCount(), not from 0.
        for (int i = 1; i <= curve->WindowCount(); ++i)
            result.emplace_back(curve->Window(i)->Min(), curve->Window(i)->Max());
        return result;
    }
};

TEST_F(Recalculation, RefeedGivesTheLiveResult) {
    struct Case {
        const char* range;
        ETCTimeUnit unit;
        // A stored "Range" element instead of a typed range.
        const char* stored = nullptr;
    };
    // The ranges come in each unit, and 700 samples reach past the end of all of them: "5-10" in
    // minutes ends at second 659, "00:02-00:07" at 479. The live feed must therefore stop at the
    // end of the range just as the recalculation does.
    for (const Case c : {Case{"", etu_HHMM}, Case{"5-10", etu_Minutes}, Case{"00:02-00:07", etu_HHMM},
                         Case{"30-400", etu_dT},
                         // A Min without a Max is no range: the whole run is fed again, as it was live.
                         Case{"stored Min 5", etu_Minutes, "<Range Min='5' Unit='1'/>"}}) {
        CDynamicArray buffer;
        buffer.Initialize(100, 1, 0, settingOf(etu_dT, "1,2,7,60,90"));
        // Feeding must be on before the first sample, or there would be no live result to compare
        // with.
        buffer.setCalculateTC(true);
        if (c.stored)
            buffer.TrumpetCurve()->Range()->LoadXML(parseElement(QString::fromLatin1(c.stored)));
        else
            ASSERT_EQ(buffer.TrumpetCurve()->Range()->Parse(c.unit, c.range), epsSuccess);
        const std::vector<float> samples = wave(700);
        for (size_t i = 0; i < samples.size(); ++i)
            buffer.Add(samples[i], static_cast<int32_t>(i));
        // The live windows are copied out here because the recalculation overwrites them. The
        // pairs are then compared exactly, so both paths must do the same arithmetic in the same
        // order.
        const auto live = windows(buffer);
        buffer.RecalculateTrumpetCurve(nullptr);
        EXPECT_EQ(windows(buffer), live) << c.range;
    }
}

TEST_F(Recalculation, FeedsTheRangeOnlyAndRedrawsATrumpetPipeline) {
    CDynamicArray buffer;
    buffer.Initialize(100, 1, 0, settingOf(etu_dT, "1"));
    buffer.setCalculateTC(true);
    for (int i = 0; i < 300; ++i)
        buffer.Add(100, i);
    // The range is set only after 300 samples were fed live. The recalculation has to throw those
    // results away, which shows as a maximum of -100, the value of a window that took nothing.
    ASSERT_EQ(buffer.TrumpetCurve()->Range()->Parse(etu_Minutes, "5-10"), epsSuccess);
    auto trumpet = std::make_shared<RecordingPipeline>(egtTrumpetCurve);
    buffer.AttachPipeline(trumpet);
    trumpet->calls.clear();
    // Last index 299 is before the range: nothing is fed, the windows stay empty.
    buffer.RecalculateTrumpetCurve(nullptr);
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), -100);
    EXPECT_THAT(trumpet->calls, ElementsAre("Clear", "DrawValue 299=100"));

    auto flow = std::make_shared<RecordingPipeline>(egtFlowTime);
    buffer.AttachPipeline(flow);
    // The two peaks sit on either side of the end of the range. Second 659 gives 10 % and must
    // count; if second 660 were taken too, the one-second window would show 50 %.
    for (int i = 300; i <= 700; ++i)
        buffer.Add(i == 659 ? 110.0f : i == 660 ? 150.0f : 100.0f, i);
    flow->calls.clear();
    // A setting passed here replaces the windows, from one to two, before the samples are fed
    // again. Null keeps the present ones.
    buffer.RecalculateTrumpetCurve(settingOf(etu_dT, "1,2"));
    EXPECT_EQ(buffer.TrumpetCurve()->WindowCount(), 2);
    // The last second of minute 10 counts, the first of minute 11 does not.
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), 10);
    // Only trumpet pipelines are redrawn by a recalculation, since the flow graph does not depend
    // on the curve.
    EXPECT_THAT(flow->calls, IsEmpty());

    buffer.AttachPipeline(trumpet);
    trumpet->calls.clear();
    buffer.RecalculateTrumpetCurve(nullptr);
    // The value drawn is the last one inside the range, second 659, although the buffer holds
    // samples up to 700.
    EXPECT_THAT(trumpet->calls, ElementsAre("Clear", "DrawValue 659=110"));
}

TEST_F(Recalculation, NothingIsFedWithoutCalculateTC) {
    CDynamicArray buffer;
    buffer.Initialize(100, 1, 0, settingOf(etu_dT, "1"));
    buffer.Add(0, 0);
    buffer.Add(120, 1);
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), -100);
    buffer.RecalculateTrumpetCurve(nullptr);
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), -100);
    buffer.setCalculateTC(true);
    // Turning the feed on does nothing for samples already stored. It takes this recalculation to
    // bring them in: 120 against a rate of 100 gives 20 %.
    buffer.RecalculateTrumpetCurve(nullptr);
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), 20);
}

TEST(DynamicArray, FeedsGapFilledSecondsOnce) {
    CDynamicArray buffer;
    // The window is three seconds long, but Add() writes only two samples after second 0. It can
    // fill only if the seconds held over in the gap are fed as well, each of them once.
    buffer.Initialize(100, 1, 0, settingOf(etu_dT, "3"));
    buffer.setCalculateTC(true);
    buffer.Add(0, 0);
    buffer.Add(100, 1);
    buffer.Add(106, 4); // seconds 2 and 3 hold 100
    EXPECT_THAT(buffer.Elements(), ElementsAre(0.0f, 100.0f, 100.0f, 100.0f, 106.0f));
    // Windows (the zero at second 0 is no measurement): 100+100+100, 100+100+106.
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Min(), 0);
    // The second window averages 306 / 3 = 102, which is 2 % above the rate, and the first one
    // exactly 100. Had the zero been taken, the minimum would be about -33.3 %.
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), 2);
    // An index already held is not fed again.
    buffer.Add(500, 2);
    EXPECT_FLOAT_EQ(buffer.TrumpetCurve()->Window(1)->Max(), 2);
}

// A perfect pump: the zero a run puts at second 0 is no measurement, so no window of its trumpet
// curve takes it, and every window's smallest and largest error is 0 (it was -100/N % for an
// N-second window: -100, -50, -10, -1 % at 1, 2, 10, 100 s, -0.83, -0.33, -0.15 % at 2, 5, 11
// minutes). Fed as a run feeds it, and refed by a recalculation.
TEST(DynamicArray, APerfectPumpHasNoErrorInAnyWindow) {
    struct Case {
        ETCTimeUnit unit;
        const char* spans;
        int seconds;
        const char* range; // an evaluation range from its start, or none
    } cases[] = {
        {etu_dT, "1,2,10,100", 300, ""},
        {etu_Minutes, "2,5,11", 700, ""},
        {etu_dT, "1,2,10", 300, "1-200"},
        {etu_HHMM, "00:02", 400, "00:00-00:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spans);
        CDynamicArray buffer;
        buffer.Initialize(100, 1, 0, settingOf(c.unit, c.spans));
        // An empty string means no range, so Parse() is skipped and the whole run is evaluated.
        if (*c.range) {
            ASSERT_EQ(buffer.TrumpetCurve()->Range()->Parse(c.unit, QString::fromLatin1(c.range)),
                      epsSuccess);
        }
        buffer.setCalculateTC(true);
        buffer.Add(0, 0);
        for (int s = 1; s <= c.seconds; ++s)
            buffer.Add(100, s);
        // ASSERT returns only from this lambda, so the caller goes on to the next step after a
        // failure. The check for a positive window count keeps the loop from passing with nothing
        // compared.
        auto expectNoError = [&](const CDynamicArray& b, const char* how) {
            const auto* curve = b.TrumpetCurve().get();
            ASSERT_TRUE(curve);
            ASSERT_GT(curve->WindowCount(), 0);
            for (int32_t i = 1; i <= curve->WindowCount(); ++i) {
                EXPECT_FLOAT_EQ(curve->Window(i)->Min(), 0) << how << ", window " << i;
                EXPECT_FLOAT_EQ(curve->Window(i)->Max(), 0) << how << ", window " << i;
            }
        };
        expectNoError(buffer, "fed");
        buffer.RecalculateTrumpetCurve(nullptr);
        expectNoError(buffer, "refed");
    }
}

// Which graphs go into the report, by the buffer's flags and the caller's.
class PrintDispatch : public ::testing::Test {
protected:
    // The printers are static and so shared by all buffers. They capture this fixture, which is
    // why TearDown() has to remove them before it is destroyed.
    void SetUp() override {
        CDynamicArray::setFlowPrinter([this](CDynamicArray&, const std::shared_ptr<orvex::IReport>&,
                                             const PrintReportOptions& options) {
            // The call is noted before the throw, so a printout that fails still appears in the
            // list. An empty pressure unit leaves two spaces, as in "flow CH1  0".
            printed << "flow " + options.sChannelName + " " + options.msPressUnit +
                           QString(" %1").arg(options.lCurveType);
            if (failFlow) throw std::runtime_error("printer failed");
        });
        CDynamicArray::setTrumpetPrinter([this](CDynamicArray&, const std::shared_ptr<orvex::IReport>&,
                                                const QString& channel) { printed << "trumpet " + channel; });
    }
    void TearDown() override {
        CDynamicArray::setFlowPrinter(nullptr);
        CDynamicArray::setTrumpetPrinter(nullptr);
    }

    QStringList printed;
    bool failFlow = false;
};

TEST_F(PrintDispatch, FlagsChooseTheGraphs) {
    struct Case {
        bool flowOnReport, trumpetOnReport;
        bool avgFlow, trump;
        QStringList expected;
    };
    // The flow graph follows the buffer's flag alone. The trumpet graph needs the caller's
    // blnTrump, and besides that either the buffer's own flag or blnAvgFlow off: the fifth row
    // prints it with the buffer's flag off, the second does not.
    const Case cases[] = {
        {false, true, false, true, {"trumpet CH1"}},
        {true, false, true, true, {"flow CH1  0"}},
        {true, true, false, false, {"flow CH1  0"}},
        {true, true, true, true, {"flow CH1  0", "trumpet CH1"}},
        {true, false, false, true, {"flow CH1  0", "trumpet CH1"}},
        {false, false, true, true, {}},
    };
    auto report = std::make_shared<FakeReport>();
    for (const Case& c : cases) {
        printed.clear();
        CDynamicArray buffer;
        buffer.setFlowCurveOnReport(c.flowOnReport);
        buffer.setTrumpetCurveOnReport(c.trumpetOnReport);
        PrintReportOptions options;
        options.blnAvgFlow = c.avgFlow;
        options.blnTrump = c.trump;
        options.sChannelName = "CH1";
        buffer.PrintReport(report, nullptr, options);
        EXPECT_EQ(printed, c.expected) << c.flowOnReport << c.trumpetOnReport << c.avgFlow << c.trump;
    }
}

TEST_F(PrintDispatch, NoReportPrintsNothingAndAFailedPrintoutIsSkipped) {
    CDynamicArray buffer;
    buffer.PrintReport(nullptr, nullptr, {});
    EXPECT_TRUE(printed.isEmpty());

    // The flow printer now throws. PrintReport() must hold the exception back and still go on to
    // the trumpet graph, so one failed graph does not cost the report the other.
    failFlow = true;
    PrintReportOptions options;
    options.blnOcclTest = true;
    options.msPressUnit = "mmHg";
    options.lCurveType = 1;
    options.blnTrump = true;
    EXPECT_NO_THROW(buffer.PrintReport(std::make_shared<FakeReport>(), nullptr, options));
    EXPECT_EQ(printed, QStringList({"flow  mmHg 1", "trumpet "}));
}

} // namespace
