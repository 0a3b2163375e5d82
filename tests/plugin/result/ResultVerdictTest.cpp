// The verdict on a result from the verdicts on its figures: failed where any figure failed,
// whatever else; else without a verdict ("Not judged", stored as 4) where a figure the test
// judges was not measured (the seconds it stands on were lost at the link, among them the second
// its channel's stop was met in); passed only where every figure was judged and passed. A Flow
// channel at 100 ml/h until 2 ml (met in second 72), its records made by hand, one a tick,
// checked as a run checks and judged at its end, then stored and read back.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/ResultStatus.h"
#include "host/XmlDocument.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/StopSecond.h"
#include "tests/host/StoredXml.h"

#include <optional>

using namespace resulttest;
namespace rs = orvex::resultstatus;

namespace {

struct Limit {
    const char* key;
    std::optional<float> high;
    std::optional<float> low;
};

// An average flow limit that 100 ml/h fails, whether the limit is read as a value or as a share
// of the set rate.
const Limit kAverageFails{"MAVGFR", -50.0f, -60.0f};

struct VerdictCase {
    const char* name;
    int lostFrom; // the seconds whose records the link lost (0: none)
    int lostTo;
    std::vector<Limit> limits;
    long status;
    QStringList notJudged; // the rows left not judged
    QStringList failed;    // the rows that failed
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class Verdict : public SimulatedRun, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, StandsOnTheFiguresJudged) {
    const VerdictCase& c = GetParam();
    const auto config = configWith<CConfigFlow>({"100#2#0#00:00:00"});
    const auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto run = useRuns({{1, "A"}})[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store);
    const auto judging = judgingElement(100, QStringLiteral("Std"));
    for (const Limit& l : c.limits)
        for (const auto& limit : judging.standard->Limits()) {
            if (!limit || limit->Key() != QLatin1String(l.key)) continue;
            if (l.high) limit->SetValue(0, *l.high);
            if (l.low) limit->SetValue(1, *l.low);
        }

    if (c.lostFrom > 0) run->gaps().noteLinkLoss(int64_t(c.lostFrom) * 256, int64_t(c.lostTo) * 256);
    // The records up to the one that meets the volume (2 ml): the stop ends the channel there.
    for (int s = 1; s <= 100; ++s) {
        if (c.lostFrom > 0 && s >= c.lostFrom && s <= c.lostTo) continue;
        run->gaps().record(int64_t(s) * 256);
        const double volume = s / 36.0;
        deliver(run, QStringLiteral("0|100|%1|m|00:%2:%3|100;")
                         .arg(volume, 0, 'f', 2)
                         .arg(s / 60, 2, 10, QLatin1Char('0'))
                         .arg(s % 60, 2, 10, QLatin1Char('0')));
        result->StoreValues(tick(), true);
        result->CheckLimits(judging.limits, judging.limits->Standards());
        if (static_cast<float>(QString::number(volume, 'f', 2).toDouble()) >= 2.0f) {
            // The tick's stop rules stop the channel on it.
            store->setVolumeReached(true);
            break;
        }
    }
    ASSERT_EQ(store->StopMetRule(), OrvexQuelo4::StopSecond::Volume) << "the channel never met its volume";
    const long checked = result->Status();
    result->UpdateResult(judging.element, judging.limits->Standards(), false, false);

    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    const auto again = std::make_shared<CResultFlow>();
    again->initMeasurements(config);
    again->Load(orvex::test::storedElement(doc->xml()), nullptr);

    EXPECT_EQ(checked, c.status) << "as the run checked it";
    EXPECT_EQ(result->Status(), c.status) << "at the run's end";
    EXPECT_EQ(again->Status(), c.status) << "stored and read back";
    for (const auto& [which, frame] : {std::pair{"run", result}, std::pair{"read back", again}}) {
        SCOPED_TRACE(which);
        const auto s = frame->ChannelStoreData(1);
        ASSERT_TRUE(s);
        for (const auto& m : s->MeasurementColl()) {
            const QString key = m->Key();
            if (key.startsWith(QLatin1String("CHNAME"))) continue;
            const long want = c.notJudged.contains(key) ? rs::kNotJudged
                              : c.failed.contains(key)  ? rs::kFailed
                                                        : rs::kPassed;
            EXPECT_EQ(m->Status(), want) << key.toStdString();
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Flow, Verdict,
    ::testing::Values(
        VerdictCase{"EveryFigureJudgedAndPassed", 0, 0, {}, rs::kPassed, {}, {}},
        VerdictCase{"AFigureFailed", 0, 0, {kAverageFails}, rs::kFailed, {}, {"MAVGFR1A"}},
        // Seconds lost away from the stop: the analyzer's totals stand, every figure is judged.
        VerdictCase{"SecondsLostBeforeTheStop", 20, 40, {}, rs::kPassed, {}, {}},
        VerdictCase{"SecondsLostBeforeTheStopAndAFigureFailed", 20, 40, {kAverageFails},
                    rs::kFailed, {}, {"MAVGFR1A"}},
        // The volume met in the lost seconds (in second 72, read in 81 at 2.25 ml): the volume at
        // the stop was never measured, and the result has no verdict.
        VerdictCase{"TheStopMetInLostSeconds", 50, 80, {}, rs::kInconclusive, {"VOL1A"}, {}},
        VerdictCase{"TheStopMetInLostSecondsWithinItsLimits", 50, 80, {{"VOL", 2.5f, 1.5f}}, rs::kInconclusive,
                    {"VOL1A"}, {}},
        // A failure elsewhere fails the result all the same.
        VerdictCase{"TheStopMetInLostSecondsAndAFigureFailed", 50, 80, {kAverageFails},
                    rs::kFailed, {"VOL1A"}, {"MAVGFR1A"}},
        // A volume above its limit whatever second the stop came in fails on evidence.
        VerdictCase{"TheStopMetInLostSecondsFailingWhateverItsSecond", 50, 80, {{"VOL", 1.0f, std::nullopt}},
                    rs::kFailed, {}, {"VOL1A"}}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
