// The PCA result of whole runs of the simulated pump: its records decoded as the instrument
// library decodes them (bolus text included), taken in by the result a second at a time, the
// channel stopped by its total volume or at the run's end as the test element stops it, and the
// basal rate judged against the default standard (±25 % of the row's basal rate).
#include "ResultFixture.h"

#include "host/BaseTestElement.h"
#include "host/HostTranslator.h"
#include "plugin/element/PcaRunRules.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/result/CResultPCA.h"
#include "sim/AnalyzerModel.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <gtest/gtest.h>
#include <random>

using namespace resulttest;

namespace {

struct PcaCase {
    const char* name;
    const char* row; // loading dose # basal # lockout # total volume # bolus volume # ...
    orvex::sim::SimOptions pump;
    std::vector<int> demands; // simulated seconds
    int seconds;              // the run's end, unless the total volume stops the channel first
    // What the result says.
    double basal;
    double basalTolerance;
    std::vector<double> boluses;   // listed bolus volumes, in order
    bool lastCutShort;             // the last listed bolus was under way at the stop
    bool passes;                   // the basal rate within its limits
    const char* counts;            // bolus starts "|" ends at the end
    std::vector<double> durations; // listed bolus durations (s), in order; empty: not looked at
};

void PrintTo(const PcaCase& c, std::ostream* os) {
    *os << c.name;
}

orvex::sim::SimOptions pump(double basal, double bolusVolume = 5, double loadingDose = 0, int pause = 3,
                            double bolusRate = 300) {
    orvex::sim::SimOptions o;
    o.configureSeconds = 0;
    o.primeSeconds = 0;
    o.noisePercent = 0;
    o.pcaBasalRate = basal;
    o.pcaBolusVolume = bolusVolume;
    o.pcaBolusRate = bolusRate;
    o.pcaPause = pause;
    o.pcaLoadingDose = loadingDose;
    return o;
}

using SimulatedPcaRun = SimulatedRun;

class PcaAgainstTheSimulator : public SimulatedPcaRun, public ::testing::WithParamInterface<PcaCase> {};

TEST_P(PcaAgainstTheSimulator, BasalRateBolusesAndVerdict) {
    const PcaCase& c = GetParam();
    const QString settings = QString::fromLatin1(c.row);
    auto config = configWith<CConfigPCA>({settings});
    auto result = std::make_shared<CResultPCA>();
    result->Initialize(0, config);
    const auto runs = useRuns({{1, "A"}});
    const auto run = runs[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);

    orvex::sim::AnalyzerModel analyzer(3, 0, c.pump);
    const QByteArray dose = settings.section('#', 0, 0).toLatin1();
    ASSERT_EQ(analyzer.handleCommand("[C1PCA,240512,Brenk," + dose + "]", 0), "[OK]\r\n");
    ASSERT_EQ(analyzer.handleCommand("[C1PCA]", 0), "[OK]\r\n");
    const QString testId = QStringLiteral("400");
    QString unit = QStringLiteral("m");
    vti::RecordDecoder::Context context{testId, &unit, vti::BolusDetector::referenceRate(testId, settings), 0,
                                        vti::BolusDetector::bolusVolume(testId, settings)};

    // One collection pass and one result tick a simulated second, as the run has them.
    int second = 0;
    double delivered = 0; // ml, as the records say
    for (; second < c.seconds; ++second) {
        for (int demand : c.demands)
            if (demand == second) analyzer.handleCommand("[PCATRIG,1]", int64_t(second) * 1000);
        QString records;
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record || !vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
            records += vti::RecordDecoder::decode(*run, *record, context);
            delivered = record->volume / 10000.0;
            vti::RecordDecoder::fallingEdgeCheck(*run);
        }
        deliver(run, records);
        result->StoreValues(tick(), true);
        // The test element's volume rule.
        if (store->Volume() != 0 && delivered >= store->Volume()) break;
    }
    // The channel stops: at its volume or at the end of the run.
    analyzer.handleCommand("[END,1]", int64_t(second) * 1000);
    result->CloseBolusUnderWay(store);

    auto element = std::make_shared<orvex::BaseTestElement>();
    element->Initialize(QStringLiteral("Quelo4"), 400, 400);
    auto limits = std::make_shared<CLimitData>();
    element->SetLimits(limits);
    limits->Initialize(element);
    limits->CreateStandard(QStringLiteral("Default"), QString());
    result->CheckLimits(limits, limits->Standards());
    result->UpdateResult(element, limits->Standards(), false, false);

    const auto basal = row(store, "MEBFR1A");
    ASSERT_TRUE(basal);
    EXPECT_NEAR(basal->StoredValue().toDouble(), c.basal, c.basalTolerance);
    EXPECT_EQ(basal->Status(), c.passes ? 1 : 2) << "basal " << basal->StoredValue().toDouble();
    std::vector<double> listed;
    for (int n = 1; row(store, "MEB-V1A" + QString::number(n)); ++n)
        listed.push_back(row(store, "MEB-V1A" + QString::number(n))->StoredValue().toDouble());
    ASSERT_EQ(listed.size(), c.boluses.size()) << keysOf(store).join(' ').toStdString();
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_NEAR(listed[i], c.boluses[i], 0.01) << "bolus " << i + 1;
    if (!listed.empty()) {
        const QString header = row(store, "MEBN1A" + QString::number(listed.size()))->DescriptionText();
        EXPECT_EQ(
            header.endsWith(" " + orvex::HostTranslator::Translate("Quelo4", CResultPCA::kUnderWayMark)),
            c.lastCutShort)
            << header.toStdString();
    }
    if (!c.durations.empty()) {
        ASSERT_EQ(c.durations.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_NEAR(row(store, "MEB-D1A" + QString::number(i + 1))->StoredValue().toDouble(),
                        c.durations[i], 0.01)
                << "bolus " << i + 1;
    }
    // Where as many boluses ended as started, nothing kept a demand from being given.
    EXPECT_EQ(store->BolusData(), QString::fromLatin1(c.counts));
}

// Rows: loading dose # basal rate # lockout # total volume # bolus volume # ...; the pump: its
// basal rate, bolus volume and loading dose, boluses at 300 ml/h with a pause of 3 s after each
// (no flow, the pump's lockout). The basal rate is the volume outside the boluses per hour outside
// them: a pause belongs to the basal time, so a pump that pauses reads a little below its rate.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, PcaAgainstTheSimulator,
    ::testing::Values(
        // A pump that runs its basal rate steadily and gets no demand: that rate, no bolus.
        PcaCase{"SteadyBasal25", "1#25#01:00#2#5#0#0#00:00:00", pump(25), {}, 600,
                25, 0.1, {}, false, true, "0|0", {}},
        PcaCase{"SteadyBasal100", "1#100#01:00#10#5#0#0#00:00:00", pump(100), {}, 600,
                100, 0.1, {}, false, true, "0|0", {}},
        // A pump at two and a half times its row's basal rate from the first second: its flow
        // is still basal flow, and fails. (It counts as a bolus start, as a bolus demanded
        // before the first record must.)
        PcaCase{"PumpAboveItsRateFromTheStart", "1#10#01:00#2#5#0#0#00:00:00", pump(25), {}, 600,
                25, 0.1, {}, false, false, "1|0", {}},
        // Two boluses of 1 ml (12 s each) in ten minutes of 10 ml/h, 3 s of pause after each.
        PcaCase{"Basal10WithDemands", "1#10#01:00#20#1#0#0#00:00:00", pump(10, 1), {60, 300}, 600,
                10 * 570.0 / 576, 0.01, {1, 1}, false, true, "2|2", {12, 12}},
        // The same at 25 ml/h: the basal flow that comes back after a bolus is no bolus.
        PcaCase{"Basal25WithDemands", "1#25#01:00#20#1#0#0#00:00:00", pump(25, 1), {60, 300}, 600,
                25 * 570.0 / 576, 0.01, {1, 1}, false, true, "2|2", {12, 12}},
        // The total volume of 8 ml stops the channel in its second bolus: listed with what it
        // delivered, marked, and neither its volume nor its time is basal.
        PcaCase{"BolusCutShortByTheStop", "1#10#01:00#8#5#0#0#00:00:00", pump(10), {300, 500}, 1200,
                10 * (300 + 137) / (300.0 + 140), 0.01, {5, 1.83}, true, true, "2|1", {60, 22}},
        // A loading dose of 1 ml at the start (12 s) is the first bolus; the basal rate is the
        // pump's.
        PcaCase{"LoadingDoseAtTheStart", "1#10#01:00#20#5#0#0#00:00:00", pump(10, 5, 1), {}, 600,
                10 * 585.0 / 588, 0.01, {1}, false, true, "1|1", {12}},
        // A demand before the first record: the bolus flows from the first second, and falls
        // back; it is the first bolus.
        PcaCase{"DemandAtTheStart", "1#10#01:00#20#1#0#0#00:00:00", pump(10, 1), {0}, 600,
                10 * 585.0 / 588, 0.01, {1}, false, true, "1|1", {12}},
        // No basal flow: the boluses are all the volume, and the basal rate reads 0. The total
        // volume stops the channel at the second bolus's last second, which is still under way.
        PcaCase{"NoBasalWithDemands", "1#0#01:00#10#5#0#0#00:00:00", pump(0), {60, 200}, 600,
                0, 0, {5, 5}, true, true, "2|1", {}},
        // A pump 30 % fast fails, over a short run as over a long one: spread over the whole
        // run, its basal rate read 10.05 (passed) after 4 minutes with two boluses of 2 ml.
        PcaCase{"PumpThirtyPercentFastShortRun", "1#10#01:00#20#2#0#0#00:00:00", pump(13, 2), {30, 120}, 240,
                13 * 186.0 / 192, 0.01, {2, 2}, false, false, "2|2", {24, 24}},
        PcaCase{"PumpThirtyPercentFastLongRun", "1#10#01:00#20#2#0#0#00:00:00", pump(13, 2), {30, 120}, 1800,
                13 * 1746.0 / 1752, 0.01, {2, 2}, false, false, "2|2", {24, 24}},
        // Correct 10 ml/h pumps whose boluses take much of a short run pass.
        // Two boluses of 5 ml (60 s each) in 3.5 minutes (read 3.94).
        PcaCase{"TwoLargeBolusesInAShortRun", "1#10#01:00#20#5#0#0#00:00:00", pump(10, 5), {10, 100}, 210,
                10 * 84.0 / 90, 0.01, {5, 5}, false, true, "2|2", {60, 60}},
        // A loading dose of 1 ml in a run of 4 minutes (read 7.05).
        PcaCase{"LoadingDoseInAShortRun", "1#10#01:00#20#5#0#0#00:00:00", pump(10, 5, 1), {}, 240,
                10 * 225.0 / 228, 0.01, {1}, false, true, "1|1", {12}},
        // A pause of 20 s without flow after each bolus is basal time (read 6.30).
        PcaCase{"LongPauseAfterEachBolus", "1#10#01:00#20#2#0#0#00:00:00", pump(10, 2, 0, 20), {30, 150}, 300,
                10 * 212.0 / 252, 0.01, {2, 2}, false, true, "2|2", {24, 24}},
        // A bolus the total volume of 3 ml cuts short, demanded at 60 s (read 6.38): the basal
        // flow before it is all the basal flow.
        PcaCase{"BolusCutByTheVolumeStop", "1#10#01:00#3#5#0#0#00:00:00", pump(10), {60}, 600,
                10, 0.01, {2.83}, true, true, "1|0", {}},
        // Boluses of 300 ml/h on a basal rate of 150: each bolus is right at the edge test's
        // threshold (twice the basal rate), where a rounding step of 300.24 ml/h starts one and
        // the next of 299.88 drops it. The start is dropped with it: the counts balance, so the
        // next demand can go (they stayed "1|0" for good, and every later demand was lost).
        // A bolus of exactly twice the basal rate is not told from the basal flow by the edge
        // test: the three boluses count as basal flow here (181.5 ml/h).
        PcaCase{"BolusesAtTheEdgeThreshold", "1#150#01:00#40#2#0#0#00:00:00", pump(150, 2), {30, 120, 200}, 300,
                181.5, 0.1, {}, false, true, "0|0", {}},
        // The same at 1,000 ml/h on 500: whether a bolus was listed depended on the second it
        // started in, the rounding of its seconds' volumes (demands at 21 and 107 s listed 2.92
        // ml / 12 s and 1.53 ml / 4 s, basal 466.66; at 20 and 103 s none).
        PcaCase{"BolusesAtTwiceTheBasalFromSecond20", "0#500#01:00#50#2#0#0#00:00:00", pump(500, 2, 0, 3, 1000),
                {20, 103}, 180, (500 * 158.0 / 3600 + 4) / 180 * 3600, 0.1, {}, false, true, "0|0", {}},
        PcaCase{"BolusesAtTwiceTheBasalFromSecond21", "0#500#01:00#50#2#0#0#00:00:00", pump(500, 2, 0, 3, 1000),
                {21, 107}, 180, (500 * 158.0 / 3600 + 4) / 180 * 3600, 0.1, {}, false, true, "0|0", {}},
        // A little faster, 1,100 ml/h, the boluses stand clear of the basal flow: listed whole.
        PcaCase{"BolusesJustAboveTwiceTheBasal", "0#500#01:00#50#2#0#0#00:00:00", pump(500, 2, 0, 3, 1100),
                {21, 107}, 180, 500 * 160.0 / 166, 0.1, {2, 2}, false, true, "2|2", {7, 7}},
        // Boluses of 1.234 ml without basal flow: nothing outside them, a basal rate of exactly
        // 0 against limits of 0 (read 0.03 from the text "2.47" less 2.468).
        PcaCase{"NoBasalWithUnroundBoluses", "1#0#01:00#20#1.234#0#0#00:00:00", pump(0, 1.234), {30, 120}, 300,
                0, 0, {1.234, 1.234}, false, true, "2|2", {}},
        // Boluses of 0.05 ml at 300 ml/h take 0.6 s: each is all inside one second of the
        // analyzer, 180 ml/h against a basal flow of 10. Dropped as a bolus of a single sample,
        // none was listed and their volume counted as basal flow (11.87 ml/h, passed).
        PcaCase{"SmallBolusesInsideOneSecond", "1#10#00:05#20#0.05#0#0#00:00:00", pump(10, 0.05), {30, 60, 90, 120}, 300,
                10 * 284.0 / 296, 0.01, {0.05, 0.05, 0.05, 0.05}, false, true, "4|4", {1, 1, 1, 1}},
        // A pump that gives its boluses at 1,000 ml/h: 0.2 ml in 0.72 s on 2 ml/h.
        PcaCase{"FastBolusesInsideOneSecond", "0#2#00:05#20#0.2#0#0#00:00:00", pump(2, 0.2, 0, 3, 1000), {30, 60, 90}, 150,
                2 * 138.0 / 147, 0.01, {0.2, 0.2, 0.2}, false, true, "3|3", {1, 1, 1}},
        // At 1 ml/h basal and 1,000 ml/h: 0.05 ml in 0.18 s.
        PcaCase{"SmallFastBolusesOnALowBasalRate", "0#1#00:05#20#0.05#0#0#00:00:00", pump(1, 0.05, 0, 3, 1000), {30, 60}, 200,
                1 * 192.0 / 198, 0.01, {0.05, 0.05}, false, true, "2|2", {1, 1}},
        // A bolus's volume and time end at its last second that flowed. With a pause of 1 s the
        // next bolus's first second was counted into the one before (2.08 ml, basal 1.09 ml/h).
        PcaCase{"NextBolusRightAfterAOneSecondPause", "0#10#00:01#50#2#0#0#00:00:00", pump(10, 2, 0, 1), {20, 45}, 120,
                10 * 70.0 / 72, 0.01, {2, 2}, false, true, "2|2", {24, 24}},
        PcaCase{"NextBolusRightAfterAPausePumpThirtyPercentFast", "0#10#00:01#50#2#0#0#00:00:00", pump(13, 2, 0, 1),
                {20, 45}, 120, 13 * 70.0 / 72, 0.01, {2, 2}, false, false, "2|2", {24, 24}},
        // The basal flow that resumes after a pause of 1 s was counted into the bolus (2.13 ml).
        PcaCase{"BasalRightAfterAOneSecondPause", "0#100#01:00#50#2.1#0#0#00:00:00", pump(100, 2.1, 0, 1, 1000),
                {30, 120, 210}, 300, 100 * 273.0 / 276, 0.02, {2.1, 2.1, 2.1}, false, true, "3|3", {8, 8, 8}},
        // A bolus whose last second holds a small part of it (1.95 ml at 1,000 ml/h: 0.02 s of
        // its eighth second): that second's volume was the bolus's, its time the basal flow's
        // (97.26 ml/h in the run that found it).
        PcaCase{"BolusEndingEarlyInItsLastSecond", "0#100#01:00#50#1.95#0#0#00:00:00", pump(100, 1.95, 0, 3, 1000),
                {30, 120, 210}, 300, 100 * 267.0 / 276, 0.02, {1.95, 1.95, 1.95}, false, true, "3|3", {8, 8, 8}},
        // Boluses after seconds without flow, each with a correct pump and a wrong one. The first
        // second of such a bolus was read spread over the stillness before it and started
        // nothing, and its second second rose from a 0 the edge test no longer saw: after the
        // first, no bolus was found, and their volume made the basal rate.
        // No basal flow, 2 ml at 400 ml/h (18 s): 80.00 ml/h and no bolus listed, failed.
        PcaCase{"NoBasalBolusesAfterStillness", "0#0#01:00#50#2#0#1#00:03:00", pump(0, 2, 0, 3, 400), {20, 100}, 180,
                0, 0, {2, 2}, false, true, "2|2", {18, 18}},
        // The same row with a pump that gives 2 ml/h of basal flow it should not.
        PcaCase{"BasalFlowOnANoBasalRow", "0#0#01:00#50#2#0#1#00:03:00", pump(2, 2, 0, 3, 400), {20, 100}, 180,
                2 * 138.0 / 144, 0.01, {2, 2}, false, false, "2|2", {18, 18}},
        // 0.1 ml/h, whose steps of 1/10000 ml come seconds apart: the second bolus was missed
        // (21.52 ml/h).
        PcaCase{"TinyBasalBolusesAfterStillness", "0#0.1#01:00#50#2#0#0#00:00:00", pump(0.1, 2), {30, 150}, 240,
                0.1, 0.01, {2, 2}, false, true, "2|2", {24, 24}},
        PcaCase{"TinyBasalPumpFiveTimesFast", "0#0.1#01:00#50#2#0#0#00:00:00", pump(0.5, 2), {30, 150}, 240,
                0.5 * 186.0 / 192, 0.01, {2, 2}, false, false, "2|2", {24, 24}},
        // 0.05 ml inside one second without basal flow: none found (4.00 ml/h, failed).
        PcaCase{"SmallBolusesWithoutBasalFlow", "0#0#00:05#20#0.05#0#0#00:00:00", pump(0, 0.05), {20, 50, 80, 110}, 150,
                0, 0, {0.05, 0.05, 0.05, 0.05}, false, true, "4|4", {1, 1, 1, 1}},
        PcaCase{"SmallBolusesOnAPumpWithBasalFlow", "0#0#00:05#20#0.05#0#0#00:00:00", pump(1, 0.05), {20, 50, 80, 110}, 150,
                1 * 134.0 / 146, 0.01, {0.05, 0.05, 0.05, 0.05}, false, false, "4|4", {1, 1, 1, 1}},
        // The same on 50 ml/h, the pump's pause after each: the basal flow was taken off two
        // seconds, one of them the pause, and ate up the bolus (none listed).
        PcaCase{"SmallBolusesOnBasal50", "0#50#00:05#20#0.05#0#0#00:00:00", pump(50, 0.05), {20, 50, 80, 110}, 150,
                50 * 134.0 / 146, 0.01, {0.05, 0.05, 0.05, 0.05}, false, true, "4|4", {1, 1, 1, 1}},
        PcaCase{"SmallBolusesOnAPumpThirtyPercentSlow", "0#50#00:05#20#0.05#0#0#00:00:00", pump(35, 0.05), {20, 50, 80, 110},
                150, 35 * 134.0 / 146, 0.01, {0.05, 0.05, 0.05, 0.05}, false, false, "4|4", {1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// One channel of the simulated pump with boluses of 0.1 ml (two seconds of the analyzer) and a
// pause of 1 s under a PCA row: its records decoded as the collection pass decodes them, each as
// it comes, and taken in by the result's tick, however many a tick finds.
class SmallBolusRun {
public:
    explicit SmallBolusRun(const QString& settings, const orvex::sim::SimOptions& pumpOptions = pump(1, 0.1, 0, 1))
        : config(configWith<CConfigPCA>({settings})), result(std::make_shared<CResultPCA>()), options(pumpOptions),
          runs(useRuns({{1, "A"}})),
          run(runs[0]), context{testId, &unit, vti::BolusDetector::referenceRate(testId, settings), 0,
                                vti::BolusDetector::bolusVolume(testId, settings)} {
        result->Initialize(0, config);
        result->ClearNAddInitailMeasurements(config);
        store = result->ChannelStoreData(1);
    }
    // The analyzer starts the channel's run; false when it refuses.
    bool start() {
        return analyzer.handleCommand("[C1PCA,240512,Brenk,0]", 0) == "[OK]\r\n" &&
               analyzer.handleCommand("[C1PCA]", 0) == "[OK]\r\n";
    }
    void demand(int second) { analyzer.handleCommand("[PCATRIG,1]", int64_t(second) * 1000); }
    // The collection pass of one simulated second.
    void collect(int second) {
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record || !vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
            records += vti::RecordDecoder::decode(*run, *record, context);
            vti::RecordDecoder::fallingEdgeCheck(*run);
        }
    }
    // The result's tick takes in the records collected since the last one.
    void takeIn() {
        deliver(run, records);
        records.clear();
        result->StoreValues(tick(), true);
    }
    int listedBoluses() const {
        int listed = 0;
        while (row(store, "MEB-V1A" + QString::number(listed + 1)))
            ++listed;
        return listed;
    }

    std::shared_ptr<CConfigPCA> config;
    std::shared_ptr<CResultPCA> result;
    std::shared_ptr<CChannelStore> store;

private:
    const orvex::sim::SimOptions options; // the model keeps a reference
    const QString testId = QStringLiteral("400");
    QString unit = QStringLiteral("m");
    std::vector<std::shared_ptr<CChannelRun>> runs;
    std::shared_ptr<CChannelRun> run;
    vti::RecordDecoder::Context context;
    orvex::sim::AnalyzerModel analyzer{3, 0, options};
    QString records;
};

// Demands every 10 s to a pump with boluses of 0.1 ml (two seconds of the analyzer) and a pause
// of 1 s, against a lockout of 00:05: every bolus starts some 7 s after the end of the one
// before, outside the lockout. The records come in batches of several seconds, as they queue up
// when the result's tick comes late (a loaded machine, a clock 100 times as fast): a batch is
// decoded whole before the tick takes its records in, and the lockout timer counts once a batch.
// A bolus's end was then found at the next bolus's pause, or taken in at the batch's first
// record, and the lockout counted from there failed a bolus of a correct pump ("Bolus detected
// in the Lockout time").
TEST_F(PcaAgainstTheSimulator, LateTicksFailNoBolusOutsideTheLockout) {
    namespace R = OrvexQuelo4::PcaRunRules;
    // Batches of a fixed length, and (below 0) of 1 to 15 s at random with the timer counting
    // 0 to 3 times a batch: the timer starved as well.
    for (const int batch : {1, 2, 3, 5, 8, 13, 25, -1, -2, -3}) {
        std::minstd_rand random(static_cast<unsigned>(-batch));
        int nextTickAt = batch > 0 ? batch : 1;
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
        SmallBolusRun pca(QStringLiteral("0#1#00:05#0#0.1#0#1#00:20:00"));
        ASSERT_TRUE(pca.start());
        int demands = 0;
        for (int second = 0; second < 1200; ++second) {
            if (second % 10 == 0 && second > 0 && second < 1190) {
                pca.demand(second);
                ++demands;
            }
            pca.collect(second);
            if (second + 1 < nextTickAt) continue;
            nextTickAt += batch > 0 ? batch : 1 + static_cast<int>(random() % 15);
            // The tick takes the batch in, starts the lockouts it reported, and the timer counts.
            pca.takeIn();
            R::startLockout(*pca.store);
            const int counts = batch > 0 ? 1 : static_cast<int>(random() % 4);
            for (int k = 0; k < counts; ++k)
                R::countLockoutSecond(*pca.store, 5);
            ASSERT_FALSE(pca.store->BolusDetectedInLockout())
                << "batches of " << batch << " s, at " << second << " s";
        }
        EXPECT_EQ(pca.listedBoluses(), demands) << "batches of " << batch << " s";
    }
}

// Boluses against a lockout, the records taken in by ticks of 1 s and by ticks late enough that
// one batch holds every bolus of the run, start and end. A bolus begins at its first flowing
// second and its lockout at the last flowing second of the bolus before: each start is judged
// against the end before it by the analyzer's clock, however many boluses a batch holds (with two
// whole boluses in one batch the second's end replaced the first's before the tick, and a bolus
// inside the first one's lockout passed unseen), and however late the record that counts it
// comes (taken at that record, about 3 s after it began, a bolus in the last seconds of the
// lockout passed, and no lockout of 00:06 or less could fail).
struct LockoutCase {
    const char* name;
    const char* row;
    orvex::sim::SimOptions pump;
    std::vector<int> demands; // simulated seconds
    int seconds;              // the run's length
    bool fails;               // a bolus began inside the lockout of the one before
};

void PrintTo(const LockoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PcaLockoutInOneBatch : public SimulatedPcaRun, public ::testing::WithParamInterface<LockoutCase> {};

TEST_P(PcaLockoutInOneBatch, EveryStartIsJudgedAgainstTheEndBeforeIt) {
    namespace R = OrvexQuelo4::PcaRunRules;
    const LockoutCase& c = GetParam();
    for (const int batch : {1, c.seconds}) {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
        SmallBolusRun pca(QString::fromLatin1(c.row), c.pump);
        ASSERT_TRUE(pca.start());
        const std::optional<int32_t> length = R::lockoutSeconds(pca.config->GridDetails(), 1);
        bool failed = false;
        for (int second = 0; second < c.seconds && !failed; ++second) {
            for (int demand : c.demands)
                if (demand == second) pca.demand(second);
            pca.collect(second);
            if ((second + 1) % batch != 0) continue;
            pca.takeIn();
            R::startLockout(*pca.store);
            R::countLockoutSecond(*pca.store, length);
            failed = pca.store->BolusDetectedInLockout();
        }
        EXPECT_EQ(failed, c.fails) << "ticks of " << batch << " s";
        if (!c.fails) {
            EXPECT_EQ(pca.listedBoluses(), static_cast<int>(c.demands.size()))
                << "ticks of " << batch << " s";
        }
    }
}

// Boluses of 0.1 ml on 1 ml/h (0.0833 and 0.0167 ml in two seconds) with a pause of 1 s: a
// bolus demanded at 10 s ends at 12 s.
constexpr const char* kSmallBolusRow = "0#1#00:05#0#0.1#0#1#00:20:00";
// Boluses of 2 ml at 300 ml/h (24 s) on 10 ml/h with a pause of 3 s: one demanded at 20 s ends
// at 44 s.
orvex::sim::SimOptions largeBolusPump() {
    return pump(10, 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, PcaLockoutInOneBatch,
    ::testing::Values(
        LockoutCase{"SecondInsideTheFirstOnesLockout", kSmallBolusRow, pump(1, 0.1, 0, 1), {10, 14}, 60, true},
        LockoutCase{"SecondInTheLastSecondOfTheLockout", kSmallBolusRow, pump(1, 0.1, 0, 1), {10, 16}, 60, true},
        LockoutCase{"SecondJustAfterTheFirstOnesLockout", kSmallBolusRow, pump(1, 0.1, 0, 1), {10, 17}, 60, false},
        LockoutCase{"ThirdInsideTheSecondOnesLockout", kSmallBolusRow, pump(1, 0.1, 0, 1), {10, 20, 24}, 60, true},
        LockoutCase{"ThreeOutsideEachOthersLockout", kSmallBolusRow, pump(1, 0.1, 0, 1), {10, 20, 30}, 60, false},
        LockoutCase{"NoLockoutFailsNoBolus", "0#1#00:00#0#0.1#0#1#00:20:00", pump(1, 0.1, 0, 1), {10, 14, 18}, 60,
                    false},
        // Lockout 00:30: a start 28 s after the end passed, 26 s failed.
        LockoutCase{"StartTwoSecondsBeforeTheEndOfHalfAMinute", "0#10#00:30#0#2#0#1#00:20:00", largeBolusPump(),
                    {20, 72}, 120, true},
        LockoutCase{"StartAtTheEndOfHalfAMinute", "0#10#00:30#0#2#0#1#00:20:00", largeBolusPump(), {20, 74}, 120,
                    false},
        // Lockout 01:00: a start 57 s after the end passed.
        LockoutCase{"StartThreeSecondsBeforeTheEndOfAMinute", "0#10#01:00#0#2#0#1#00:20:00", largeBolusPump(),
                    {20, 101}, 150, true},
        LockoutCase{"StartAtTheEndOfAMinute", "0#10#01:00#0#2#0#1#00:20:00", largeBolusPump(), {20, 104}, 150,
                    false},
        // Lockout 00:06: the pump's pause is 3 s, so no bolus could start inside it as counted.
        LockoutCase{"StartInsideAShortLockout", "0#10#00:06#0#2#0#1#00:20:00", largeBolusPump(), {20, 48}, 90,
                    true},
        LockoutCase{"StartAfterAShortLockout", "0#10#00:06#0#2#0#1#00:20:00", largeBolusPump(), {20, 50}, 90,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
