// The Dual Flow result of whole runs of the simulated pump: its records decoded as the instrument
// library decodes them, taken in by the result a second at a time and judged at every tick as a
// run judges them, the channel stopped by its primary plus secondary volume as the test element
// stops it, then the phase's mean rate and the final verdict against limits of ±5 % on both
// rates. The simulated pump goes over to its secondary rate the moment it delivered its primary
// volume, so the truth of each run is known: the phase volumes of the row and the pump's rates.
#include "ResultFixture.h"

#include "host/BaseTestElement.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/result/CResultDualFlow.h"
#include "sim/AnalyzerModel.h"
#include "tests/plugin/LimitsFixtures.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <gtest/gtest.h>

using namespace resulttest;
using limitstest::makeLimit;

namespace {

struct DualCase {
    const char* name;
    const char* row;    // primary rate # secondary rate # primary volume # secondary volume # ...
    double pumpPrimary; // the pump's rates (ml/h)
    double pumpSecondary;
    double noise; // the spread of each second's flow (%)
    quint32 seed;
    double rateTolerance; // how far (%) each phase's rate may read from the pump's
    bool passes;          // both rates within ±5 % of the row's
};

void PrintTo(const DualCase& c, std::ostream* os) {
    *os << c.name;
}

class DualFlowAgainstTheSimulator : public SimulatedRun, public ::testing::WithParamInterface<DualCase> {};

double number(const std::shared_ptr<CChannelStore>& store, const QString& key) {
    const auto m = row(store, key);
    return m ? m->StoredValue().toString().replace(',', '.').toDouble() : -1;
}

} // namespace

TEST_P(DualFlowAgainstTheSimulator, PhasesAndVerdict) {
    const DualCase& c = GetParam();
    const QString settings = QString::fromLatin1(c.row);
    const double primaryRate = settings.section('#', 0, 0).toDouble();
    const double secondaryRate = settings.section('#', 1, 1).toDouble();
    const double primaryVolume = settings.section('#', 2, 2).toDouble();
    const double secondaryVolume = settings.section('#', 3, 3).toDouble();
    auto config = configWith<CConfigDualFlow>({settings});
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    const auto runs = useRuns({{1, "A"}});
    const auto run = runs[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);

    const auto [element, limits, standard] = judgingElement(300, QStringLiteral("Five"));
    for (const char* key : {"DPFR", "DSFR"})
        standard->AddLimit(
            makeLimit(QString::fromLatin1(key), 5.0f, -5.0f, "X+(X*Y%)"));

    orvex::sim::SimOptions pump;
    pump.configureSeconds = 0;
    pump.primeSeconds = 0;
    pump.noisePercent = c.noise;
    pump.seed = c.seed;
    pump.dualPrimaryVolume = primaryVolume;
    pump.dualSecondaryRate = c.pumpSecondary;
    orvex::sim::AnalyzerModel analyzer(3, 0, pump);
    ASSERT_EQ(analyzer.handleCommand("[C1D,240512,Brenk," + QByteArray::number(c.pumpPrimary) + "]", 0),
              "[OK]\r\n");
    ASSERT_EQ(analyzer.handleCommand("[C1D]", 0), "[OK]\r\n");
    const QString testId = QStringLiteral("300");
    QString unit = QStringLiteral("m");
    vti::RecordDecoder::Context context{testId,
                                        &unit,
                                        vti::BolusDetector::referenceRate(testId, settings),
                                        vti::RecordDecoder::secondaryRate(testId, settings),
                                        0,
                                        vti::RecordDecoder::primaryVolume(testId, settings)};

    // One collection pass and one result tick a simulated second, judged as the run judges,
    // until the test element's volume rule stops the channel.
    double delivered = 0; // ml, as the analyzer counts it
    for (int second = 0; second < 20000; ++second) {
        QString records;
        QString last;
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record || !vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
            last = vti::RecordDecoder::decode(*run, *record, context);
            records += last;
            delivered = record->volume / 10000.0;
        }
        deliver(run, records);
        result->StoreValues(tick(), true);
        result->CheckLimits(limits, limits->Standards());
        if (!last.isEmpty() &&
            static_cast<float>(CTestDualFlow::volumeOfRecord(last.chopped(1))) >= store->Volume())
            break;
    }
    EXPECT_GE(delivered, primaryVolume + secondaryVolume - 1e-6) << "stopped before its volume";
    // The channel stops at its volume; the run ends.
    result->UpdatePrimaryFlow();
    result->UpdateResult(element, limits->Standards(), false, false);

    // The phase volumes where the pump changed over, each phase's rate the pump's.
    const QString key = QStringLiteral("1A");
    // What was read, for the table of runs (in the test's XML output).
    QStringList read;
    for (const char* code : {"DPVOL", "DSVOL", "DPFR", "DSFR", "OERR"})
        read << QString::fromLatin1(code) + '=' + text(row(store, code + key));
    read << QStringLiteral("status=%1").arg(result->Status());
    RecordProperty("read", read.join(' ').toStdString());
    EXPECT_NEAR(number(store, "DPVOL" + key), primaryVolume, 0.005);
    EXPECT_NEAR(number(store, "DSVOL" + key), delivered - primaryVolume, 0.005);
    EXPECT_NEAR(number(store, "DPFR" + key), c.pumpPrimary, c.pumpPrimary * c.rateTolerance / 100);
    const double secondaryRead = number(store, "DSFR" + key);
    EXPECT_NEAR(secondaryRead, c.pumpSecondary, c.pumpSecondary * c.rateTolerance / 100);
    // The overall error is the secondary phase's, from its mean rate.
    EXPECT_NEAR(number(store, "OERR" + key), (secondaryRead - secondaryRate) / secondaryRate * 100, 0.01);

    // One verdict on the final figures: each row's status says what its value says, and the
    // result what its rows say.
    for (const char* code : {"DPFR", "DSFR"}) {
        const double v = number(store, code + key);
        const double set = QString::fromLatin1(code) == "DPFR" ? primaryRate : secondaryRate;
        const bool inside = std::abs(v - set) <= set * 0.05;
        EXPECT_EQ(row(store, code + key)->Status(), inside ? 1 : 2) << code << " " << v;
    }
    EXPECT_EQ(result->Status(), c.passes ? 1 : 2)
        << "primary " << number(store, "DPFR" + key) << ", secondary " << secondaryRead;
}

// Rows: primary rate # secondary rate # primary volume # secondary volume # stop # time. The
// pump runs the rates given (its own, a wrong pump's differ from the row's), with the spread and
// seed given. A correct pump reads its phase volumes to the analyzer's hundredth of a ml and its
// rates within the tolerance its spread allows; a pump 7 % slow fails limits of ±5 %.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, DualFlowAgainstTheSimulator,
    ::testing::Values(
        // Close rates in noise: one second's reading past the midpoint was taken for the change
        // (100 to 95 with 1 %: change at 18 s of 36, read 0.47 / 1.53).
        DualCase{"HundredTo95Noise1", "100#95#1#1#0#00:00:00", 100, 95, 1, 1, 1, true},
        DualCase{"HundredTo95Noise2", "100#95#1#1#0#00:00:00", 100, 95, 2, 1, 1.5, true},
        DualCase{"HundredTo105Noise2", "100#105#1#1#0#00:00:00", 100, 105, 2, 1, 1.5, true},
        DualCase{"HundredTo105Noise5Seed2", "100#105#1#1#0#00:00:00", 100, 105, 5, 2, 3, true},
        DualCase{"HundredTo120Noise5Seed1", "100#120#1#1#0#00:00:00", 100, 120, 5, 1, 3, true},
        DualCase{"HundredTo120Noise5Seed4", "100#120#1#1#0#00:00:00", 100, 120, 5, 4, 3, true},
        DualCase{"HundredTo95Noise5Seed3", "100#95#1#1#0#00:00:00", 100, 95, 5, 3, 3, true},
        // Rates far apart: the held crossing finds the change.
        DualCase{"HundredTo150", "100#150#1#1#0#00:00:00", 100, 150, 0, 1, 0.2, true},
        DualCase{"HundredTo150Noise5", "100#150#1#1#0#00:00:00", 100, 150, 5, 1, 3, true},
        DualCase{"FiftyToTwenty", "50#20#1#1#0#00:00:00", 50, 20, 0, 1, 0.2, true},
        DualCase{"FiftyToTwentyNoise5", "50#20#1#1#0#00:00:00", 50, 20, 5, 2, 3, true},
        // More than twice the primary rate: the rising-edge test.
        DualCase{"TwentyToFiftyNoise5Seed3", "20#50#1#1#0#00:00:00", 20, 50, 5, 3, 3, true},
        // Small phases: two-decimal volume texts and a stop on the rounded text (read 2.65).
        DualCase{"SmallPhasesTwoTo2.5", "2#2.5#0.1#0.1#0#00:00:00", 2, 2.5, 0, 1, 0.5, true},
        // A steep rise: nearly all of the second of the change is secondary flow. Taken at one
        // rate, that second put the end of the primary phase up to a second early (1 to 300:
        // 281.80, 10 to 300: 284.09, 10 to 100: 98.59; with 2 % noise 1 to 300 read 287.32).
        DualCase{"OneTo300", "1#300#0.0505#1#0#00:00:00", 1, 300, 0, 1, 0.2, true},
        DualCase{"TenTo300", "10#300#0.505#1#0#00:00:00", 10, 300, 0, 1, 0.2, true},
        DualCase{"TenTo100", "10#100#0.505#1#0#00:00:00", 10, 100, 0, 1, 0.2, true},
        DualCase{"OneTo300Noise2", "1#300#0.0505#1#0#00:00:00", 1, 300, 2, 1, 1.5, true},
        DualCase{"TenTo300Noise2Seed3", "10#300#0.505#1#0#00:00:00", 10, 300, 2, 3, 1.5, true},
        // A primary rate whose one-second readings are single steps of the analyzer's volume:
        // the edge test found the change in the first seconds (Primary Volume 0.00).
        DualCase{"TenthTo0.25", "0.1#0.25#0.02#0.02#0#00:00:00", 0.1, 0.25, 0, 1, 1, true},
        DualCase{"TenthTo300", "0.1#300#0.02#1#0#00:00:00", 0.1, 300, 0, 1, 1, true},
        // Wrong pumps: 7 % slow in the secondary phase, or in both.
        DualCase{"OneTo300Slow7", "1#300#0.0505#1#0#00:00:00", 1, 279, 0, 1, 0.3, false},
        DualCase{"TenTo100Slow7", "10#100#0.505#1#0#00:00:00", 10, 93, 0, 1, 0.3, false},
        DualCase{"TenthTo0.25Slow7", "0.1#0.25#0.02#0.02#0#00:00:00", 0.1, 0.2325, 0, 1, 1, false},
        DualCase{"HundredTo150Slow7", "100#150#1#1#0#00:00:00", 100, 139.5, 0, 1, 0.3, false},
        DualCase{"HundredTo150Slow7Noise2", "100#150#1#1#0#00:00:00", 100, 139.5, 2, 1, 1.5, false},
        DualCase{"HundredTo95Slow7Noise2", "100#95#1#1#0#00:00:00", 100, 88.35, 2, 1, 1.5, false},
        DualCase{"FiftyToTwentySlow7", "50#20#1#1#0#00:00:00", 50, 18.6, 0, 1, 0.3, false},
        DualCase{"BothSlow7Noise2", "100#120#1#1#0#00:00:00", 93, 111.6, 2, 1, 1.5, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });
// clang-format on
