/*
 * Tests the range that selects samples and the curve that passes them through its observation
 * windows. A curve is set up with a set rate, a sample interval and a setting that gives one
 * window per span; the windows keep running, smallest and largest sums and report percent errors.
 * Samples arrive as a whole array plus an index, singly or as a run of indexes, and the range
 * drops those outside it. Both ways of feeding are compared bit by bit, so a change to the summing
 * must keep them in step.
 */
#include "Fakes.h"
#include "QtPrinters.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/data/CTrumpetCurveSetting.h"

#include <bit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The check isn't fatal, so a refused text still yields the range as Parse left it.
CTrumpetCurveRange rangeOf(ETCTimeUnit unit, const char* text) {
    CTrumpetCurveRange range;
    EXPECT_EQ(range.Parse(unit, QString::fromUtf8(text)), epsSuccess) << text;
    return range;
}

// StartDT, EndDT and IsApplicable describe the same samples: the whole of the last minute
// belongs to a minutes range.
TEST(TrumpetCurveRange, EndsAndApplicability) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        int32_t start;
        int32_t end;
        const char* rangeString;
    };
    // At an interval of 1 second, "5-10" minutes runs from 5 * 60 = 300 to 10 * 60 + 59 = 659.
    // Sample numbers start at 1 and indexes at 0, so "10-20" in dT covers 9 to 19.
    const Case cases[] = {
        {etu_Minutes, "5-10", 300, 659, "5 - 10"},
        {etu_HHMM, "00:05-00:10", 300, 659, "00:05 - 00:10"},
        {etu_HHMM, "01:30-02:00", 5400, 7259, "01:30 - 02:00"},
        {etu_HHMM, "00:00-01:00", 0, 3659, "00:00 - 01:00"},
        {etu_dT, "10-20", 9, 19, "10 - 20"},
        {etu_dT, "1-2", 0, 1, "1 - 2"},
    };
    for (const Case& c : cases) {
        const CTrumpetCurveRange range = rangeOf(c.unit, c.text);
        EXPECT_EQ(range.StartDT(1), c.start) << c.text;
        EXPECT_EQ(range.EndDT(1), c.end) << c.text;
        EXPECT_EQ(range.RangeString(), c.rangeString) << c.text;
        if (c.start > 0) {
            EXPECT_FALSE(range.IsApplicable(c.start - 1, 1)) << c.text;
        }
        EXPECT_TRUE(range.IsApplicable(c.start, 1)) << c.text;
        EXPECT_TRUE(range.IsApplicable(c.end, 1)) << c.text;
        EXPECT_FALSE(range.IsApplicable(c.end + 1, 1)) << c.text;
    }
}

// Checks the index limits and the fit test against the minute worked out directly. At 7 seconds
// the first sample inside is 43 (301 s, minute 5) and the last is 94 (658 s, minute 10); at 90
// seconds it is samples 4 to 7, at 360 to 630 s.
TEST(TrumpetCurveRange, IntervalsThatDoNotDivideAMinuteAgreeWithTheFitTest) {
    const CTrumpetCurveRange range = rangeOf(etu_Minutes, "5-10");
    for (int dT : {7, 13, 60, 90}) {
        for (int k = 0; k < 1000; ++k) {
            const int minute = k * dT / 60;
            const bool inside = minute >= 5 && minute <= 10;
            ASSERT_EQ(range.IsApplicable(k, dT), inside) << "dT " << dT << " k " << k;
            ASSERT_EQ(k >= range.StartDT(dT) && k <= range.EndDT(dT), inside) << "dT " << dT << " k " << k;
        }
    }
}

// Without a range the samples tried are all accepted and both ends read 0. IsApplicable then
// accepts even an interval of 0, while StartDT throws for it.
TEST(TrumpetCurveRange, NoRange) {
    CTrumpetCurveRange range;
    EXPECT_EQ(range.Unit(), etu_HHMM);
    EXPECT_FALSE(range.HasRange());
    EXPECT_EQ(range.RangeString(), "");
    EXPECT_EQ(range.StartDT(1), 0);
    // Callers test "end above start" for a range.
    EXPECT_EQ(range.EndDT(1), 0);
    EXPECT_TRUE(range.IsApplicable(0, 1));
    EXPECT_TRUE(range.IsApplicable(1000000, 1));
    EXPECT_TRUE(range.IsApplicable(5, 0));
    EXPECT_THROW(range.StartDT(0), std::exception);
}

TEST(TrumpetCurveRange, ParseTable) {
    struct Case {
        ETCTimeUnit unit;
        const char* text;
        EParseStatus status;
        int32_t min;
        int32_t max;
    };
    // Unless it is empty, a range text needs one dash with both ends filled. "-5" and "5-" miss an
    // end and give epsNoString, whereas "7" and "1-2-3" count as illegal ranges; the span parser
    // calls "1-2-3" a syntax error instead. An empty text succeeds and clears the range to 0 and
    // 0.
    const Case cases[] = {
        {etu_HHMM, "01:00-02:30", epsSuccess, 60, 150}, {etu_HHMM, " 01:00 - 02:30 ", epsSuccess, 60, 150},
        {etu_Minutes, "5-10", epsSuccess, 5, 10},       {etu_Minutes, "10-5", epsIllegalRange, 1, 2},
        {etu_Minutes, "5-5", epsIllegalRange, 1, 2},    {etu_Minutes, "1-2-3", epsIllegalRange, 1, 2},
        {etu_Minutes, "7", epsIllegalRange, 1, 2},      {etu_Minutes, "-5", epsNoString, 1, 2},
        {etu_Minutes, "5-", epsNoString, 1, 2},         {etu_Minutes, "a-5", epsInvalidChar, 1, 2},
        {etu_HHMM, "1:00-02:00", epsSyntaxError, 1, 2}, {etu_HHMM, "01:00-02:61", epsInvalidTime, 1, 2},
        {etu_dT, "1-1000000", epsIllegalRange, 1, 2},   {etu_Minutes, "", epsSuccess, 0, 0},
    };
    for (const Case& c : cases) {
        CTrumpetCurveRange range;
        // Starts from a known range, so the rows expecting 1 and 2 show that a refused text
        // changes neither the ends nor the unit.
        ASSERT_EQ(range.Parse(etu_Minutes, "1-2"), epsSuccess);
        EXPECT_EQ(range.Parse(c.unit, QString::fromUtf8(c.text)), c.status) << c.text;
        EXPECT_EQ(range.Min(), c.min) << c.text;
        EXPECT_EQ(range.Max(), c.max) << c.text;
        EXPECT_EQ(range.Unit(), c.status == epsSuccess ? c.unit : etu_Minutes) << c.text;
    }
}

TEST(TrumpetCurve, WindowsFollowTheSpans) {
    struct Case {
        ETCTimeUnit unit;
        const char* spans;
        std::vector<int32_t> lengths;
    };
    // Lengths are in samples: at 1 second, 5 minutes is 300 and "00:30" is 30 * 60 = 1800. Windows
    // keep the order and the repeats of the text.
    const Case cases[] = {
        {etu_Minutes, "1,2,5", {60, 120, 300}},
        {etu_dT, "1-3", {1, 2, 3}},
        {etu_HHMM, "00:30,00:01", {1800, 60}},
        {etu_Minutes, "5,2,5", {300, 120, 300}},
    };
    for (const Case& c : cases) {
        CTrumpetCurve curve;
        curve.SetupWindows(100, 1, settingOf(c.unit, c.spans));
        ASSERT_EQ(curve.WindowCount(), static_cast<int32_t>(c.lengths.size())) << c.spans;
        for (int32_t i = 1; i <= curve.WindowCount(); ++i) {
            EXPECT_EQ(curve.Window(i)->Length(), c.lengths[i - 1]) << c.spans;
            EXPECT_EQ(curve.Window(i)->Count(), c.lengths[i - 1]) << c.spans;
        }
        // This is the last window in text order, not the longest: "00:30,00:01" gives 60.
        EXPECT_EQ(curve.LastWindowLength(), c.lengths.back());
        EXPECT_EQ(curve.Window(0), nullptr);
        EXPECT_EQ(curve.Window(curve.WindowCount() + 1), nullptr);
    }
    CTrumpetCurve none;
    none.SetupWindows(100, 1, nullptr);
    EXPECT_EQ(none.WindowCount(), 0);
    EXPECT_EQ(none.LastWindowLength(), 0);
}

// AddSample gets the whole array each time and picks the sample by its index.
void feed(CTrumpetCurve& curve, const std::vector<float>& samples) {
    for (size_t k = 0; k < samples.size(); ++k)
        curve.AddSample(samples, static_cast<int64_t>(k));
}

TEST(TrumpetCurve, WindowMinimaAndMaxima) {
    // Rate 100, window of 2 samples: the sums are 204, 200, 196.
    CTrumpetCurve curve;
    curve.SetupWindows(100, 1, settingOf(etu_dT, "2"));
    const CObservationWindow& window = *curve.Window(1);
    // Before any sample both ends read -100, which is what a sum of 0 means at a rate of 100.
    EXPECT_FLOAT_EQ(window.Min(), -100);
    EXPECT_FLOAT_EQ(window.Max(), -100);
    feed(curve, {100, 104, 96, 100});
    // 204 / 2 = 102 is 2 percent above the rate, and 196 / 2 = 98 is 2 percent below.
    EXPECT_FLOAT_EQ(window.Max(), 2);
    EXPECT_FLOAT_EQ(window.Min(), -2);

    curve.ResetWindows();
    // The reference taken before the reset is read again here, so ResetWindows must clear the
    // windows in place and not rebuild them.
    EXPECT_FLOAT_EQ(window.Max(), -100);
}

TEST(TrumpetCurve, OneSampleWindowsAndConstantFlow) {
    CTrumpetCurve curve;
    curve.SetupWindows(100, 1, settingOf(etu_dT, "1-3"));
    feed(curve, {100, 101, 99.5f, 100});
    EXPECT_FLOAT_EQ(curve.Window(1)->Min(), -0.5f);
    EXPECT_FLOAT_EQ(curve.Window(1)->Max(), 1);

    CTrumpetCurve constant;
    constant.SetupWindows(100, 1, settingOf(etu_Minutes, "1"));
    // The round brackets matter: they make 120 samples of 100, where braces would make two
    // samples, 120 and 100.
    feed(constant, std::vector<float>(120, 100));
    EXPECT_FLOAT_EQ(constant.Window(1)->Min(), 0);
    EXPECT_FLOAT_EQ(constant.Window(1)->Max(), 0);
    CTrumpetCurve high;
    high.SetupWindows(100, 1, settingOf(etu_Minutes, "1"));
    feed(high, std::vector<float>(120, 101));
    EXPECT_FLOAT_EQ(high.Window(1)->Max(), 1);
}

// The mean deviation is rounded to four places first, then its ratio to the set rate, both
// with halves to the even digit.
TEST(TrumpetCurve, PercentErrorOfAWindow) {
    struct Case {
        float rate;
        float sample;
        float percent;
    };
    // At rate 100, 101.23456 deviates by 1.23456, rounded to 1.2346; the ratio 0.012346 becomes
    // 0.0123, so 1.23 percent. At rate 3, 3.1 gives 0.1 / 3, rounded to 0.0333, so 3.33.
    const Case cases[] = {
        {100, 101.23456f, 1.23f}, {100, 98.7f, -1.3f}, {3, 3.1f, 3.33f},
        {7, 6.9f, -1.43f},        {100, 100.5f, 0.5f}, {0.5f, 0.5001f, 0.02f},
    };
    for (const Case& c : cases) {
        CTrumpetCurve curve;
        curve.SetupWindows(c.rate, 1, settingOf(etu_dT, "1"));
        feed(curve, {c.sample});
        EXPECT_FLOAT_EQ(curve.Window(1)->Max(), c.percent) << c.rate << " " << c.sample;
    }
}

TEST(TrumpetCurve, NoPercentWithoutARate) {
    CTrumpetCurve curve;
    // A rate of 0 can't serve as a divisor; the percentage must come out as 0, not as infinity.
    curve.SetupWindows(0, 1, settingOf(etu_dT, "1"));
    feed(curve, {5});
    EXPECT_EQ(curve.Window(1)->Max(), 0);
}

TEST(TrumpetCurve, RangeLimitsTheFeed) {
    CTrumpetCurve curve;
    curve.SetupWindows(100, 1, settingOf(etu_dT, "1"));
    // Parsing goes into the curve's own range, so it takes effect for the feed that follows.
    // Letting 50 and 300 through would move the ends to -50 and 200 percent.
    ASSERT_EQ(curve.Range()->Parse(etu_dT, "3-4"), epsSuccess);
    // Samples 3 and 4 (indexes 2 and 3) only.
    feed(curve, {50, 150, 102, 104, 300});
    EXPECT_FLOAT_EQ(curve.Window(1)->Min(), 2);
    EXPECT_FLOAT_EQ(curve.Window(1)->Max(), 4);
}

TEST(TrumpetCurve, AnIndexOutsideTheArrayFails) {
    CTrumpetCurve curve;
    curve.SetupWindows(100, 1, settingOf(etu_dT, "2"));
    const std::vector<float> samples{1, 2};
    EXPECT_THROW(curve.AddSample(samples, 2), std::exception);
}

// A long waveform fed in one go (as a recalculation or a loaded document feeds it) must give
// every window the same sums, to the bit, as feeding it one sample at a time: the stored and
// printed figures of every run depend on them. Noisy flow with steps, zeros, a negative and very
// large and very small values; settings with many short windows, minute windows longer than
// part of the run, repeated spans, and ranges.
TEST(TrumpetCurve, FeedingInOneGoGivesTheSameSumsToTheBit) {
    std::vector<float> samples(20000);
    uint32_t h = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The fixed seed and unsigned arithmetic, which wraps by definition, give the same samples
        // on each run.
        h = h * 1664525u + 1013904223u;
        // The top 11 bits modulo 401, less 200, give -200 to 200, so the flow lies between 98 and
        // 102.
        samples[i] = 100.0f + static_cast<float>(static_cast<int>(h >> 21) % 401 - 200) / 100.0f;
        // Later assignments overrule earlier ones: index 0 matches all four remainders and ends up
        // as 1.0e-30, and indexes 12000 to 12499 are 250.5 whatever came before.
        if (i % 997 == 0) samples[i] = 0;
        if (i % 1499 == 0) samples[i] = -3.25f;
        // Near 3.0e7 neighbouring floats are 2 apart, so adding this value to a sum loses
        // fractions. The result then depends on the order of the additions, which both ways of
        // feeding must share.
        if (i % 4001 == 0) samples[i] = 3.0e7f;
        if (i % 3203 == 0) samples[i] = 1.0e-30f;
        if (i >= 12000 && i < 12500) samples[i] = 250.5f;
    }
    struct Case {
        ETCTimeUnit unit;
        const char* spans;
        const char* range; // "" for none
        int32_t dT;
        int32_t first = 0; // the start of the phase judged, after a change of rate part way
    };
    // Some windows never fill: "1-400" minutes goes up to 24000 samples in a run of 20000, and the
    // range "19990-20010" leaves just the 11 samples at indexes 19989 to 19999 for windows of up
    // to 20.
    const Case cases[] = {
        {etu_dT, "1-100", "", 1},
        {etu_dT, "1-37", "", 3},
        {etu_dT, "5,5,1,300,2", "", 1},
        {etu_Minutes, "2,5,11,19,31", "", 1},
        {etu_Minutes, "1-400", "", 1},
        {etu_dT, "1-100", "501-15000", 1},
        {etu_Minutes, "1,2,3", "10-200", 1},
        {etu_dT, "1-20", "19990-20010", 1},
        {etu_dT, "1-100", "", 1, 7000},
        {etu_dT, "1-100", "501-15000", 1, 7000},
        {etu_Minutes, "1,2,3", "10-200", 1, 100},
        {etu_dT, "1-37", "", 3, 150},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.spans) + " range " + c.range + " from " + std::to_string(c.first);
        CTrumpetCurve one;
        CTrumpetCurve batch;
        CTrumpetCurve mixed;
        for (CTrumpetCurve* curve : {&one, &batch, &mixed}) {
            curve->SetupWindows(100, c.dT, settingOf(c.unit, c.spans));
            if (*c.range) {
                ASSERT_EQ(curve->Range()->Parse(c.unit, QString::fromUtf8(c.range)), epsSuccess) << name;
            }
            curve->Range()->setFirstIndex(c.first);
        }
        feed(one, samples);
        batch.AddSamples(samples, 0, static_cast<int64_t>(samples.size()) - 1);
        // Live feeding first, then the rest in one go: windows part full, part filling.
        for (int64_t k = 0; k < 150; ++k)
            mixed.AddSample(samples, k);
        // The pieces must follow on without gap or repeat: 0 to 149, 150 to 9000, then 9001 to the
        // end. In the row with first index 150 this batch begins exactly where the phase does.
        mixed.AddSamples(samples, 150, 9000);
        mixed.AddSamples(samples, 9001, static_cast<int64_t>(samples.size()) - 1);
        ASSERT_EQ(batch.WindowCount(), one.WindowCount()) << name;
        for (int32_t w = 1; w <= one.WindowCount(); ++w) {
            for (const CTrumpetCurve* curve : {&batch, &mixed}) {
                const auto a = one.Window(w)->sums();
                const auto b = curve->Window(w)->sums();
                // Comparing bit patterns also tells 0 from -0 and lets identical NaNs match, which
                // comparing floats doesn't.
                ASSERT_EQ(std::bit_cast<uint32_t>(a.running), std::bit_cast<uint32_t>(b.running))
                    << name << " " << w;
                ASSERT_EQ(std::bit_cast<uint32_t>(a.min), std::bit_cast<uint32_t>(b.min)) << name << " " << w;
                ASSERT_EQ(std::bit_cast<uint32_t>(a.max), std::bit_cast<uint32_t>(b.max)) << name << " " << w;
                ASSERT_EQ(std::bit_cast<uint32_t>(one.Window(w)->Min()),
                          std::bit_cast<uint32_t>(curve->Window(w)->Min()))
                    << name << " " << w;
                ASSERT_EQ(std::bit_cast<uint32_t>(one.Window(w)->Max()),
                          std::bit_cast<uint32_t>(curve->Window(w)->Max()))
                    << name << " " << w;
            }
        }
    }
}

// Fed in one go past the end of the array, the samples up to the end go in and the feed then
// fails, as it does one sample at a time.
TEST(TrumpetCurve, FeedingInOneGoStopsAtTheEndOfTheArray) {
    const std::vector<float> samples{100, 102, 98, 101, 99, 103};
    CTrumpetCurve one;
    CTrumpetCurve batch;
    for (CTrumpetCurve* curve : {&one, &batch})
        curve->SetupWindows(100, 1, settingOf(etu_dT, "1-3"));
    // Six samples have indexes 0 to 5, so the throw comes at index 6 and ends the loop with all
    // six taken in, the state the batch must reach too.
    try {
        for (int64_t k = 0; k <= 9; ++k)
            one.AddSample(samples, k);
    } catch (const std::exception&) {
    }
    EXPECT_THROW(batch.AddSamples(samples, 0, 9), std::exception);
    for (int32_t w = 1; w <= 3; ++w) {
        EXPECT_EQ(std::bit_cast<uint32_t>(one.Window(w)->sums().running),
                  std::bit_cast<uint32_t>(batch.Window(w)->sums().running));
        EXPECT_EQ(one.Window(w)->Max(), batch.Window(w)->Max());
    }
    // An index before the array comes before the first sample the curve takes: one at a time
    // passes over it, and so does the feed in one go.
    CTrumpetCurve before;
    CTrumpetCurve beforeOne;
    for (CTrumpetCurve* curve : {&before, &beforeOne})
        curve->SetupWindows(100, 1, settingOf(etu_dT, "1-3"));
    for (int64_t k = -1; k <= 3; ++k)
        beforeOne.AddSample(samples, k);
    before.AddSamples(samples, -1, 3);
    for (int32_t w = 1; w <= 3; ++w)
        EXPECT_EQ(std::bit_cast<uint32_t>(beforeOne.Window(w)->sums().running),
                  std::bit_cast<uint32_t>(before.Window(w)->sums().running));
}

} // namespace
