#include "RecordText.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/LiveRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vti::BolusDetector;
using vti::ChannelHistory;

namespace {

// Samples 36 s (9216 ticks) apart: the flow of each interval in 1/100 mL/h equals its volume step
// in 1/10000 mL, so the tables read as rates.
constexpr uint32_t kStep = 9216;

ChannelHistory historyOfRates(const std::vector<uint32_t>& rates, uint32_t firstVolume = 0) {
    ChannelHistory h;
    uint32_t volume = firstVolume;
    uint32_t time = 0;
    for (uint32_t r : rates) {
        volume += r;
        time += kStep;
        h.append(*vti::LiveRecord::parse(recordText(0, 'P', time, volume)));
    }
    return h;
}

struct EdgeCase {
    const char* name;
    double referenceRate;
    uint32_t r2, r1, r0;
    bool last; // sample n is the last one (its own rate then counts as 1)
    int expected;
};

class EdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTest, ClassifiesTheSample) {
    const auto& c = GetParam();
    std::vector<uint32_t> rates{1000, c.r2, c.r1, c.r0};
    if (!c.last) rates.push_back(1000);
    const auto h = historyOfRates(rates);
    EXPECT_EQ(BolusDetector::BolusStartEnds(h, 4, c.referenceRate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeTest,
    ::testing::Values(EdgeCase{"RiseTwiceThePrevious", 10, 2500, 2500, 6000, false, 1},
                      EdgeCase{"BelowThresholdFalls", 10, 1500, 1500, 1500, false, -1},
                      EdgeCase{"SteadyAboveThreshold", 10, 2500, 2500, 2500, false, 0},
                      EdgeCase{"RiseAgainstTwoBefore", 10, 1000, 3000, 5000, false, 1},
                      EdgeCase{"NoRiseWhenNotAbovePrevious", 10, 1000, 2500, 2500, false, 0},
                      EdgeCase{"ZeroRateFallsOnRatio", 0, 5000, 5000, 1600, false, -1},
                      EdgeCase{"ZeroRateSteady", 0, 5000, 5000, 5000, false, 0},
                      EdgeCase{"LastSampleCountsAsRateOne", 10, 2500, 2500, 6000, true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BolusText, NoBolus) {
    BolusDetector d;
    EXPECT_EQ(d.text(historyOfRates({1000, 1000, 1000, 1000}), 10), QStringLiteral("^^0^^0"));
}

TEST(BolusText, OneCompletedBolus) {
    // Basal 10 mL/h, three samples at 100 mL/h, basal again. The sample the rate fell at still
    // flowed, so it may hold the bolus's tail: its volume and its time are the bolus's (they ran
    // one sample apart, the volume two samples past the last of 100 mL/h: 3.2 mL in 108 s).
    BolusDetector d;
    const auto h = historyOfRates({1000, 1000, 1000, 10000, 10000, 10000, 1000, 1000, 1000});
    EXPECT_EQ(d.text(h, 10), QStringLiteral("1@3.1@144@100##^^1^^1"));
    EXPECT_EQ(d.lastBolusNumber(), 1);
}

// A bolus under way at the last sample (the channel may stop there) is told with what it has
// delivered so far.
TEST(BolusText, BolusUnderWayAtTheLastSample) {
    struct Case {
        const char* name;
        std::vector<uint32_t> rates;
        const char* text;
    } cases[] = {
        // Three samples into the bolus: 3 mL from the sample before its rise, flowing for 108 s
        // up to the last sample.
        {"FirstBolus", {1000, 1000, 1000, 10000, 10000, 10000}, "^^1^^0^^1@3@108@100"},
        {"AfterAWholeOne",
         {1000, 1000, 1000, 10000, 10000, 10000, 1000, 1000, 1000, 10000, 10000, 10000},
         "1@3.1@144@100##^^2^^1^^2@3@108@100"},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        EXPECT_EQ(d.text(historyOfRates(c.rates), 10), QString::fromLatin1(c.text)) << c.name;
    }
}

// What a bolus is: a flow that rose from a lower flow the run measured. The flow a channel shows
// from its first sample on is its pump's steady flow until it falls back; a rise that follows a
// stretch without flow is found at its first sample, judged on that sample's own rate, and the
// bolus counts from that stretch's last sample. (Samples 36 s apart: a rate of 10000 delivers 1 mL a sample.)
TEST(BolusText, FlowsFromTheStartAndBolusesAfterStillness) {
    std::vector<uint32_t> afterStillness(20, 0);
    afterStillness.insert(afterStillness.end(), {30000, 30100, 30000, 30000, 0, 0, 0});
    struct Case {
        const char* name;
        double referenceRate;
        std::vector<uint32_t> rates;
        const char* text;
    } cases[] = {
        // A pump at 30 mL/h from the first sample, three times its reference: its flow counts
        // as started, as a bolus demanded before the first record must, but it is no bolus under
        // way: nothing is listed at the stop or taken off the basal flow.
        {"SteadyFromTheStart", 10, {3000, 3000, 3000, 3000, 3000, 3000}, "^^1^^0"},
        // A loading dose from the first sample that falls back is a bolus, counted from the
        // start: 2 mL, not the 1 mL after its first sample.
        {"LoadingDoseAtTheStart", 10, {10000, 10000, 0, 0, 1000, 1000}, "1@2@72@100##^^1^^1"},
        // A bolus on top of a flow from the start: the flow before it is no part of it.
        {"BolusOnAFlowFromTheStart",
         10,
         {3000, 3000, 3000, 30000, 30000, 30000, 0, 0, 3000, 3000},
         "1@9@108@300##^^1^^1"},
        // Found at its first sample, judged on its own rate (spread over the stillness it read
        // too little): the bolus holds all four samples, 12.01 mL. Its rate is that of the samples
        // wholly inside it, its second and third (30100 and 30000): its first and last are the
        // seconds it began and ended in.
        {"BolusAfterStillness", 0, afterStillness, "1@12.01@144@300.5##^^1^^1"},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        EXPECT_EQ(d.text(historyOfRates(c.rates), c.referenceRate), QString::fromLatin1(c.text)) << c.name;
    }
}

// The reference rate of the edge test: a PCA bolus rises from the basal rate (field 1), not from
// the loading dose in field 0; the other types take their row's first field.
TEST(BolusText, ReferenceRateOfARow) {
    EXPECT_EQ(BolusDetector::referenceRate("400", "1#100#01:00#10#5#0#0#00:00:00"), 100);
    // Without a basal rate, the row's first field.
    EXPECT_EQ(BolusDetector::referenceRate("400", "2.5#0#01:00#10#5#0#0#00:00:00"), 2.5);
    EXPECT_EQ(BolusDetector::referenceRate("400", "0#0#01:00#10#5#0#0#00:00:00"), 0);
    EXPECT_EQ(BolusDetector::referenceRate("400", "1"), 1);
    EXPECT_EQ(BolusDetector::referenceRate("300", "10#50#5#15#0#00:00:00"), 10);
    EXPECT_EQ(BolusDetector::referenceRate("100", "500#20#0#00:00:00"), 500);
}

// Rows without a basal rate: one-second readings inside a bolus are rarely steady, and a dip or
// readings that alternate stay one bolus with all its volume (samples 36 s apart: a rate of
// 30000 is 300 ml/h and delivers 3 ml a sample). Its rate is that of its samples inside it, a dip
// among them counted as it came (300, 90 and 300: 230); its first and last are those it began and
// ended in.
TEST(BolusText, WithoutABasalRateABolusKeepsItsUnevenReadings) {
    struct Case {
        const char* name;
        const char* row;
        std::vector<uint32_t> rates;
        const char* text;
    } cases[] = {
        {"DipInsideABolus",
         "1#0#01:00#10#5#0#0#00:00:00",
         {0, 0, 0, 30000, 30000, 9000, 30000, 30000, 0, 0, 0, 0},
         "1@12.9@180@230##^^1^^1"},
        {"AlternatingReadings",
         "1#0#01:00#10#5#0#0#00:00:00",
         {0, 0, 0, 45000, 15000, 45000, 15000, 45000, 15000, 0, 0, 0, 0},
         "1@18@216@300##^^1^^1"},
        // With a basal rate the edge test measures from it, as before.
        {"DipInsideABolusOnABasalRate",
         "1#10#01:00#10#5#0#0#00:00:00",
         {1000, 1000, 1000, 30000, 30000, 9000, 30000, 30000, 1000, 1000, 1000, 1000},
         "1@13@216@230##^^1^^1"},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        const double reference = BolusDetector::referenceRate("400", QString::fromLatin1(c.row));
        EXPECT_EQ(d.text(historyOfRates(c.rates), reference), QString::fromLatin1(c.text)) << c.name;
    }
}

// A bolus of one sample is dropped with its start: the counts balance again, so the next demand
// can go (they stayed "1 started, 0 completed" for good).
TEST(BolusText, BolusOfOneSampleIsDropped) {
    BolusDetector d;
    EXPECT_EQ(d.text(historyOfRates({1000, 1000, 1000, 10000, 1000, 1000, 1000}), 10),
              QStringLiteral("^^0^^0"));
    // A real bolus after it is the first one.
    BolusDetector after;
    EXPECT_EQ(after.text(historyOfRates({1000, 1000, 1000, 10000, 1000, 1000, 1000, 10000, 10000, 10000, 1000,
                                         1000, 1000}),
                         10),
              QStringLiteral("1@3.1@144@100##^^1^^1"));
}

// Samples a second apart, as the analyzer sends them, given by the volume each adds (1/10000 ml):
// 28 a second is about 10 ml/h, 500 in one second 0.05 ml (180 ml/h).
ChannelHistory historyOfSeconds(const std::vector<uint32_t>& steps) {
    ChannelHistory h;
    uint32_t volume = 0;
    uint32_t time = 0;
    for (uint32_t step : steps) {
        volume += step;
        time += 256;
        h.append(*vti::LiveRecord::parse(recordText(0, 'P', time, volume)));
    }
    return h;
}

// A bolus of a single evaluated sample: kept when it delivered at least half the row's bolus
// volume above the flow it rose from, else dropped with its start as noise. A small bolus at a
// high rate is all inside one second of the analyzer (0.05 ml at 300 ml/h takes 0.6 s), and each
// was dropped.
TEST(BolusText, BolusOfOneSecondIsKeptWhenItDeliversTheRowsBolus) {
    struct Case {
        const char* name;
        double referenceRate;
        double bolusVolume; // the row's, ml
        std::vector<uint32_t> steps;
        const char* text;
    } cases[] = {
        // 0.05 ml inside one second on 10 ml/h, then the pump's pause without flow.
        {"SmallBolusInsideOneSecond",
         10,
         0.05,
         {28, 28, 28, 28, 500, 0, 0, 0, 28, 28, 28},
         "1@0.05@1@180##^^1^^1"},
        // The same pump on a row without a bolus volume: dropped, as a single sample always was.
        {"WithoutABolusVolumeInTheRow", 10, 0, {28, 28, 28, 28, 500, 0, 0, 0, 28, 28, 28}, "^^0^^0"},
        // A row that asks for 5 ml: 0.05 ml is not a bolus of it.
        {"FarBelowTheRowsBolus", 10, 5, {28, 28, 28, 28, 500, 0, 0, 0, 28, 28, 28}, "^^0^^0"},
        // Split between two seconds by the analyzer's clock, the second part below the edge
        // test's threshold (18 ml/h against 20): the whole bolus counts, volume and time.
        {"SplitBetweenTwoSeconds",
         10,
         0.05,
         {28, 28, 28, 28, 478, 50, 0, 0, 0, 28, 28, 28},
         "1@0.0528@2@172.08##^^1^^1"},
        // The basal flow back at once, without a pause: the second it fell at may hold the
        // bolus's tail, and goes with it, volume and time (its volume ran a second further,
        // 0.0556 ml in 1 s).
        {"BasalFlowBackAtOnce", 10, 0.05, {28, 28, 28, 28, 500, 28, 28, 28, 28}, "1@0.0528@2@180##^^1^^1"},
        // A one-second swing of a 10 ml/h pump to 25 ml/h passes the edge test; 0.0042 ml is
        // no bolus of 0.05.
        {"SwingOfTheBasalFlow", 10, 0.05, {28, 28, 28, 28, 70, 28, 28, 28, 28}, "^^0^^0"},
        // A bolus of twice the basal rate of 150 ml/h: a rounding step of 300.24 ml/h passes the
        // threshold of 300 and the next of 299.88 falls below it; 0.083 ml above the basal flow is
        // no bolus of 2 ml. (The pump starts after two seconds without flow: a flow from the very
        // first sample is counted as started until it falls back.)
        {"RoundingStepAtTheThreshold",
         150,
         2,
         {0, 0, 417, 417, 417, 417, 834, 833, 833, 834, 833, 417, 417},
         "^^0^^0"},
    };
    for (const auto& c : cases) {
        const auto h = historyOfSeconds(c.steps);
        BolusDetector d;
        EXPECT_EQ(d.text(h, c.referenceRate, c.bolusVolume), QString::fromLatin1(c.text)) << c.name;
        // Walked a record at a time, the counts never take back a start they gave: the last
        // sample is judged as it is once it is no longer the last.
        BolusDetector growing;
        int64_t startsBefore = 0;
        for (size_t k = 1; k <= c.steps.size(); ++k) {
            const auto prefix =
                historyOfSeconds({c.steps.begin(), c.steps.begin() + static_cast<std::ptrdiff_t>(k)});
            const QString text = growing.text(prefix, c.referenceRate, c.bolusVolume);
            const int64_t starts = text.section(QStringLiteral("^^"), 1, 1).toLongLong();
            EXPECT_GE(starts, startsBefore) << c.name << " at " << text.toStdString();
            startsBefore = starts;
        }
    }
}

// A channel that stops in the first seconds of a bolus: the walk judges a rise only once the
// sample after it is there, and the last sample always reads as a fall, so a bolus begun 1 to 3 s
// before the last sample was neither under way nor a bolus, and its seconds counted as basal
// flow. The last record's text lists it under way, from the sample before its first flowing
// second, as a longer one is; a flow that did not rise from a lower one lists nothing.
TEST(BolusText, ABolusBegunInTheLastSecondsIsUnderWay) {
    // 30 s of 10 ml/h (28 a second), then the seconds given (833 a second is 300 ml/h).
    const auto afterBasal = [](std::vector<uint32_t> tail) {
        std::vector<uint32_t> steps(30, 28);
        steps.insert(steps.end(), tail.begin(), tail.end());
        return steps;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> steps;
        const char* counts; // the text from the counts on
    } cases[] = {
        {"OneSecondIn", afterBasal({833}), "^^0^^0^^1@0.0833@1@299.88"},
        {"TwoSecondsIn", afterBasal({833, 833}), "^^0^^0^^1@0.1666@2@299.88"},
        {"ThreeSecondsIn", afterBasal({833, 833, 833}), "^^1^^0^^1@0.2499@3@299.88"},
        {"FourSecondsIn", afterBasal({833, 833, 833, 833}), "^^1^^0^^1@0.3332@4@299.88"},
        // A pump's steady flow of 300 ml/h from the first sample on is no bolus.
        {"SteadyFlowFromTheStart", std::vector<uint32_t>(10, 833), "^^1^^0"},
        // Twice the second before it, below 20 ml/h: the walk starts nothing there.
        {"SlowFlowDoubled", afterBasal({56}), "^^0^^0"},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        const QString text = d.text(historyOfSeconds(c.steps), 10, 2);
        EXPECT_EQ(text.mid(text.indexOf(QStringLiteral("^^"))), QString::fromLatin1(c.counts)) << c.name;
    }
}

// The same after a bolus and the pump's pause after it: a bolus begun 1 or 2 s before the last
// sample is under way with a basal flow and without one. A pump without basal flow stands still
// between any two boluses, and the rise from there was taken for the basal flow resuming: no
// bolus was listed, and its seconds counted as basal flow. Basal flow that resumes after the
// pause is no bolus, also where it is faster than the row's basal rate.
TEST(BolusText, ABolusBegunInTheLastSecondsAfterAnotherIsUnderWay) {
    // `basal` a second, a bolus of 12 s at 300 ml/h, a pause of 3 s, 20 s of `basal`, the tail.
    const auto afterBolus = [](uint32_t basal, std::vector<uint32_t> tail) {
        std::vector<uint32_t> steps(30, basal);
        steps.insert(steps.end(), 12, 833);
        steps.insert(steps.end(), 3, 0);
        steps.insert(steps.end(), 20, basal);
        steps.insert(steps.end(), tail.begin(), tail.end());
        return steps;
    };
    const auto resuming = [](uint32_t basal) {
        std::vector<uint32_t> steps(30, basal);
        steps.insert(steps.end(), 12, 833);
        steps.insert(steps.end(), 3, 0);
        steps.insert(steps.end(), 2, basal);
        return steps;
    };
    struct Case {
        const char* name;
        std::vector<uint32_t> steps;
        double referenceRate; // the row's basal rate (ml/h)
        const char* counts;   // the text from the counts on
    } cases[] = {
        {"OneSecondInOnABasalFlow", afterBolus(28, {833}), 10, "^^1^^1^^2@0.0833@1@299.88"},
        {"TwoSecondsInOnABasalFlow", afterBolus(28, {833, 833}), 10, "^^1^^1^^2@0.1666@2@299.88"},
        {"OneSecondInWithoutBasalFlow", afterBolus(0, {833}), 0, "^^1^^1^^2@0.0833@1@299.88"},
        {"TwoSecondsInWithoutBasalFlow", afterBolus(0, {833, 833}), 0, "^^1^^1^^2@0.1666@2@299.88"},
        // The basal flow resuming in the last two seconds after the pause: 10 ml/h on its row's
        // rate, and a pump's 36 ml/h on a row without basal rate.
        {"BasalFlowResumes", resuming(28), 10, "^^1^^1"},
        {"FastBasalFlowResumesOnANoBasalRow", resuming(100), 0, "^^1^^1"},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        const QString text = d.text(historyOfSeconds(c.steps), c.referenceRate, 2);
        EXPECT_EQ(text.mid(text.indexOf(QStringLiteral("^^"))), QString::fromLatin1(c.counts)) << c.name;
    }
}

// Boluses of the simulated pump, a second at a time, with what each record of the walk finds:
// every bolus, and where each began (the start of its first flowing second, on the analyzer's
// clock), whichever record first counts it. After a second without flow the first bolus second
// was averaged back over the stillness and started nothing, and the second bolus second rose
// from a 0 that the edge test no longer saw: boluses after a pause were missed, and a bolus was
// taken to start at the record that counted it, two seconds or more late.
TEST(BolusText, EveryBolusIsFoundAndStartsAtItsFirstFlowingSecond) {
    // `n` seconds that each add `step` (1/10000 ml).
    auto seconds = [](int n, uint32_t step) { return std::vector<uint32_t>(static_cast<size_t>(n), step); };
    auto joined = [](std::initializer_list<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        double referenceRate;
        double bolusVolume; // the row's, ml
        std::vector<uint32_t> steps;
        int completed;                // boluses listed at the end
        std::vector<double> startsAt; // where each bolus began (s)
    } cases[] = {
        // No basal flow, 2 ml boluses at 360 ml/h (20 s) with 10 s without flow between them.
        {"NoBasalFlow",
         0,
         2,
         joined({seconds(2, 0), seconds(20, 1000), seconds(10, 0), seconds(20, 1000), seconds(5, 0)}),
         2,
         {2, 32}},
        // 0.1 ml/h: the analyzer counts a step of 1/10000 ml every few seconds.
        {"TinyBasalFlow",
         0.1,
         2,
         joined({seconds(3, 0),
                 {1},
                 seconds(20, 1000),
                 seconds(3, 0),
                 {0, 1, 0, 0, 0, 1, 0},
                 seconds(20, 1000),
                 seconds(3, 0),
                 {1}}),
         2,
         {4, 34}},
        // 0.05 ml inside one second, no basal flow.
        {"SmallBolusesWithoutBasalFlow",
         0,
         0.05,
         joined({seconds(3, 0), {500}, seconds(6, 0), {500}, seconds(6, 0), {500}, seconds(4, 0)}),
         3,
         {3, 10, 17}},
        // 0.05 ml inside one second on 50 ml/h, each followed by the pump's pause: the basal flow
        // is taken off only the seconds that delivered it.
        {"SmallBolusesOnBasalFlow",
         50,
         0.05,
         joined(
             {seconds(4, 139), {500}, seconds(3, 0), seconds(6, 139), {500}, seconds(3, 0), seconds(4, 139)}),
         2,
         {4, 14}},
        // A 2 ml bolus at 300 ml/h on 10 ml/h: it begins where its first second does.
        {"BolusOnBasalFlow",
         10,
         2,
         joined({seconds(20, 28), seconds(24, 833), seconds(3, 0), seconds(10, 28)}),
         1,
         {20}},
        // A swing of the basal flow is still no bolus.
        {"SwingOfTheBasalFlowAfterStillness",
         10,
         2,
         joined({seconds(5, 28), seconds(3, 0), {70}, seconds(5, 28)}),
         0,
         {}},
    };
    for (const auto& c : cases) {
        BolusDetector d;
        std::vector<double> starts;
        int64_t counted = 0;
        QString text;
        for (size_t k = 1; k <= c.steps.size(); ++k) {
            text =
                d.text(historyOfSeconds({c.steps.begin(), c.steps.begin() + static_cast<std::ptrdiff_t>(k)}),
                       c.referenceRate, c.bolusVolume);
            const int64_t now = text.section(QStringLiteral("^^"), 1, 1).toLongLong();
            if (now > counted) starts.push_back(static_cast<double>(d.lastStartTicks()) / 256);
            counted = now;
        }
        EXPECT_EQ(text.section(QStringLiteral("^^"), 1, 2),
                  QStringLiteral("%1^^%2").arg(c.startsAt.size()).arg(c.completed))
            << c.name << ": " << text.toStdString();
        EXPECT_EQ(starts, c.startsAt) << c.name << ": " << text.toStdString();
    }
}

// The bolus volume of a row: the PCA row's fifth field; none for the other types.
// A PCA pump in continuous time, read as the analyzer reads it: the volume it has delivered by
// the end of each of its seconds, in whole 1/10000 ml. It gives `basal` ml/h, and from each start
// (s) a bolus of `volume` ml at `rate` ml/h in place of it, then `pause` s without flow.
struct ModelPump {
    double basal;
    double volume;
    double rate;
    double pause;
    std::vector<double> starts;

    double deliveredBy(double t) const {
        const auto units = [](double mlPerHour, double seconds) {
            return mlPerHour * 10000 / 3600 * seconds;
        };
        double total = 0, from = 0;
        for (double start : starts) {
            total += units(basal, std::max(0.0, std::min(t, start) - from));
            const double end = start + volume / rate * 3600;
            total += units(rate, std::clamp(t, start, end) - start);
            from = end + pause;
            if (t <= from) return total;
        }
        return total + units(basal, t - from);
    }
    ChannelHistory records(int seconds) const {
        ChannelHistory h;
        for (int k = 1; k <= seconds; ++k)
            h.append(*vti::LiveRecord::parse(recordText(1, 'P', static_cast<uint32_t>(k) * 256,
                                                        static_cast<uint32_t>(std::lround(deliveredBy(k))))));
        return h;
    }
};

// The rate of a short, fast bolus: 2 ml at 1,000 ml/h take 7.2 s, eight or nine of the analyzer's
// seconds, and its first and last of them hold only part of it. Counted over every second it
// touched, a bolus read 900 ml/h (its tail second taken whole), 885.75 (its rise moved a second
// on by one step of rounding) or 1,000.03 (its tail second below the edge test's threshold, by
// rounding again): identical boluses read apart, and a correct pump failed limits of 950 to
// 1,050. Each is read over the seconds wholly inside it, whatever the basal flow, the pause after
// it and where in the analyzer's second it began; four boluses of each pump, at 29, 89, 149 and
// 209 s plus the phase, as demands at 30, 90, 150 and 210 s give them.
TEST(BolusText, IdenticalShortBolusesReadTheirRateAlike) {
    for (double basal : {0.0, 10.0, 100.0}) {
        // The simulator's pump stands still for the rest of a bolus's last second and 3 s more;
        // another gives its basal flow back at once.
        for (double pause : {3.8, 0.0}) {
            for (double phase : {0.0, 0.25, 0.5, 0.8, 0.95}) {
                ModelPump pump{basal, 2, 1000, pause, {}};
                for (double demand : {30.0, 90.0, 150.0, 210.0})
                    pump.starts.push_back(demand - 1 + phase);
                BolusDetector d;
                const QString text = d.text(pump.records(240), basal, 2);
                const std::string shown = "basal " + std::to_string(basal) + ", pause " +
                                          std::to_string(pause) + ", phase " + std::to_string(phase) + ": " +
                                          text.toStdString();
                const QStringList entries =
                    text.section(QStringLiteral("^^"), 0, 0).split(QStringLiteral("##"), Qt::SkipEmptyParts);
                ASSERT_EQ(entries.size(), 4) << shown;
                // Alike, and each its pump's rate, well inside limits of 950 to 1,050.
                EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const QString& entry) {
                    return std::abs(entry.section(u'@', 3, 3).toDouble() - 1000) <= 0.5;
                })) << shown;
            }
        }
    }
}

TEST(BolusText, BolusVolumeOfARow) {
    EXPECT_EQ(BolusDetector::bolusVolume("400", "1#10#01:00#10#0.05#0#0#00:00:00"), 0.05);
    EXPECT_EQ(BolusDetector::bolusVolume("400", "1#10#01:00#10"), 0);
    EXPECT_EQ(BolusDetector::bolusVolume("300", "10#50#5#15#0#00:00:00"), 0);
}

TEST(BolusText, SlowRiseStartsNoBolus) {
    // A rising edge at 15 mL/h (threshold 10 mL/h) is not above 20 mL/h.
    BolusDetector d;
    EXPECT_EQ(d.text(historyOfRates({500, 500, 500, 1500, 1500, 500, 500}), 5), QStringLiteral("^^0^^0"));
}

TEST(BolusText, SamplesLessThanASecondApartAreNotEvaluated) {
    ChannelHistory h;
    uint32_t volume = 0;
    // A burst of samples 0.5 s apart carrying a large step would otherwise start a bolus.
    for (uint32_t k = 1; k <= 12; ++k) {
        volume += k == 6 ? 50000 : 10;
        h.append(*vti::LiveRecord::parse(recordText(0, 'P', k * 128, volume)));
    }
    BolusDetector d;
    const QString text = d.text(h, 10);
    EXPECT_TRUE(text.endsWith(QStringLiteral("^^0")));
}

// The incremental walk gives for every prefix the text a fresh walk over that prefix gives.
TEST(BolusText, IncrementalWalkEqualsFullWalk) {
    std::vector<uint32_t> rates;
    for (int cycle = 0; cycle < 6; ++cycle) {
        for (int i = 0; i < 5 + cycle; ++i)
            rates.push_back(cycle % 2 ? 0 : 1000);
        for (int i = 0; i < 1 + cycle % 3; ++i)
            rates.push_back(12000 + 1000 * static_cast<uint32_t>(cycle));
    }
    rates.insert(rates.end(), {1000, 1000, 0, 0, 1000});
    ChannelHistory growing;
    BolusDetector incremental;
    uint32_t volume = 0, time = 0;
    for (size_t n = 0; n < rates.size(); ++n) {
        volume += rates[n];
        time += kStep;
        growing.append(*vti::LiveRecord::parse(recordText(0, 'P', time, volume)));
        const QString got = incremental.text(growing, 10);
        BolusDetector fresh;
        ChannelHistory prefix;
        prefix.setTexts(growing.toTexts());
        EXPECT_EQ(got, fresh.text(prefix, 10)) << "after " << n + 1 << " samples";
    }
    EXPECT_NE(incremental.text(growing, 10), QStringLiteral("^^0^^0"));
}

} // namespace
