// The Flow result of whole runs of the simulated pump against limits with more digits than the
// row prints: its records decoded as the instrument library decodes them, taken in by the result
// a second at a time and judged as a run judges them, then the final verdict on the average flow
// and the texts it prints with (the value, and the limits beside it).
#include "ResultFixture.h"

#include "host/ELimitValue.h"
#include "plugin/result/CResultFlow.h"
#include "sim/AnalyzerModel.h"
#include "tests/plugin/LimitsFixtures.h"
#include "vti/decode/BolusDetector.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"

#include <gtest/gtest.h>

using namespace resulttest;
using limitstest::makeLimit;

namespace {

struct FlowCase {
    const char* name;
    const char* row;    // rate # volume # ... # time
    double pump;        // the pump's rate (ml/h)
    float high, low;    // the average flow's limits, as set
    bool passes;        // the average flow within them
    const char* value;  // the value as it prints
    const char* limits; // the limits beside it, low and high
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class FlowAgainstTheSimulator : public SimulatedRun, public ::testing::WithParamInterface<FlowCase> {};

} // namespace

TEST_P(FlowAgainstTheSimulator, AverageFlowJudgedAgainstItsLimitsAsSet) {
    const FlowCase& c = GetParam();
    const QString settings = QString::fromLatin1(c.row);
    auto config = configWith<CConfigFlow>({settings});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto runs = useRuns({{1, "A"}});
    const auto run = runs[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);

    const auto [element, limits, standard] = judgingElement(100, QStringLiteral("Set"));
    standard->AddLimit(makeLimit(QStringLiteral("MAVGFR"), c.high, c.low));

    orvex::sim::SimOptions pump;
    pump.configureSeconds = 0;
    pump.primeSeconds = 0;
    pump.noisePercent = 0;
    orvex::sim::AnalyzerModel analyzer(3, 0, pump);
    ASSERT_EQ(analyzer.handleCommand("[C1F,240512,Brenk," + QByteArray::number(c.pump) + "]", 0), "[OK]\r\n");
    ASSERT_EQ(analyzer.handleCommand("[C1F]", 0), "[OK]\r\n");
    const QString testId = QStringLiteral("100");
    QString unit = QStringLiteral("m");
    vti::RecordDecoder::Context context{testId, &unit, vti::BolusDetector::referenceRate(testId, settings), 0,
                                        0};

    // Five minutes, the row's time, one collection pass and one result tick a second.
    for (int second = 0; second < 300; ++second) {
        QString records;
        for (const QByteArray& line : analyzer.records(int64_t(second + 1) * 1000).split('\n')) {
            const auto record = vti::LiveRecord::parse(QString::fromLatin1(line).trimmed());
            if (!record || !vti::RecordDecoder::applyEventLetter(*run, record->letter, testId)) continue;
            records += vti::RecordDecoder::decode(*run, *record, context);
        }
        deliver(run, records);
        result->StoreValues(tick(), true);
        result->CheckLimits(limits, limits->Standards());
    }
    result->UpdateResult(element, limits->Standards(), false, false);

    const auto average = row(store, "MAVGFR1A");
    ASSERT_TRUE(average);
    RecordProperty("read", text(average).toStdString());
    EXPECT_EQ(average->Status(), c.passes ? 1 : 2) << text(average).toStdString();
    EXPECT_EQ(average->GetResultValue(2).toString().toStdString(), c.value);
    const QString limitsText = average->GetLimitValue(standard, orvex::elvLow, 2).toString() +
                               QStringLiteral(" to ") +
                               average->GetLimitValue(standard, orvex::elvHigh, 2).toString();
    EXPECT_EQ(limitsText.toStdString(), c.limits);
}

// Rows of 0.1 ml/h against ±5 % (0.095 to 0.105 ml/h) and of 10 ml/h against a high limit of
// 10.00: a value outside its limit that prints equal to it at the row's places prints one more,
// and limits with more places than the row prints print as set, the value with them. Judged at
// the printed places, the band moved up: 0.107 and 0.114 passed, 0.094 failed; 10.004 passed
// against 10.00. Printed at the row's places, the band judged (0.095 to 0.105) read "0.10 to 0.11"
// beside a passed 0.10 and a failed 0.09.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, FlowAgainstTheSimulator,
    ::testing::Values(
        FlowCase{"CorrectPumpAtATenthOfAMl", "0.1#1000#1#00:05:00", 0.1, 0.105f, 0.095f, true, "0.100", "0.095 to 0.105"},
        FlowCase{"PumpSevenPercentFast", "0.1#1000#1#00:05:00", 0.107, 0.105f, 0.095f, false, "0.107", "0.095 to 0.105"},
        FlowCase{"PumpFourteenPercentFast", "0.1#1000#1#00:05:00", 0.114, 0.105f, 0.095f, false, "0.114", "0.095 to 0.105"},
        FlowCase{"PumpFourAndAHalfPercentSlow", "0.1#1000#1#00:05:00", 0.0955, 0.105f, 0.095f, true, "0.096", "0.095 to 0.105"},
        FlowCase{"PumpSixPercentSlow", "0.1#1000#1#00:05:00", 0.094, 0.105f, 0.095f, false, "0.094", "0.095 to 0.105"},
        FlowCase{"JustAboveAHighLimitOfTen", "10#1000#1#00:05:00", 10.004, 10.0f, 9.9f, false, "10.004", "9.900 to 10.000"},
        FlowCase{"JustBelowAHighLimitOfTen", "10#1000#1#00:05:00", 9.996, 10.0f, 9.9f, true, "10.00", "9.90 to 10.00"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on
