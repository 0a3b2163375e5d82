// The PCA result: its set of a run, the bolus text of its records (counters, edge flags, bolus
// blocks, totals and the basal formula), the reset before a re-test and its stored element.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/HostTranslator.h"
#include "host/XmlDocument.h"
#include "plugin/foundation/MeasurementChanges.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XResultPCA.h"
#include "tests/support/Screenshot.h"
#include "platform/listview/ListView.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace resulttest;
using OrvexQuelo4::MUtils::setGlobalTGObj;

namespace {

// A PCA record at second s: average rate, volume, bolus text, instant rate.
QString pcaRecord(int s, const QString& volume, const QString& bolus, const QString& instant = "10",
                  const QString& average = "10") {
    return QStringLiteral("0|%1|%2|m|%3|%4|%5|%6;")
        .arg(average, volume, OrvexQuelo4::MUtils::SecondsToTimeString(s), bolus, instant)
        .arg(s);
}

class PcaResult : public ::testing::Test {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        setGlobalTGObj(&guide);
        config = configWith<CConfigPCA>(
            {"1#10#01:00#10#5#0#1#02:00:00", "1#20#01:00#10#5#0#0#00:00:00", "1#30#01:00#10#5#0#0#00:00:00"});
        config->setBasalFlowRate(99);
        result = std::make_shared<CResultPCA>();
        result->Initialize(0, config);
        runs = useRuns({{1, "A"}, {3, "C"}});
        result->ClearNAddInitailMeasurements(config);
        store = result->ChannelStoreData(1);
    }
    void TearDown() override {
        setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
    void feed(const QString& records, const std::shared_ptr<CChannelRun>& run = nullptr) {
        deliver(run ? run : runs[0], records);
        result->StoreValues(tick(), true);
    }

    RecordingGuide guide;
    std::shared_ptr<CConfigPCA> config;
    std::shared_ptr<CResultPCA> result;
    std::vector<std::shared_ptr<CChannelRun>> runs;
    std::shared_ptr<CChannelStore> store;
};

} // namespace

TEST_F(PcaResult, SetOfARun) {
    ASSERT_EQ(result->ChnMeasurementCount(), 2);
    EXPECT_EQ(keysOf(store),
              QStringList({"CHNAME1A", "MEBFR1A", "MEBTV1A", "MEBN1A", "MEBD1A", "MEBAVFR1A", "MEBV1A"}));
    EXPECT_EQ(result->ChannelStoreData(2)->ChannelKey(), "CHNAME3C");
    EXPECT_TRUE(row(store, "MEBN1A")->StoredValue().isEmpty());
    EXPECT_EQ(text(row(store, "MEBV1A")), "0");
    EXPECT_FLOAT_EQ(row(store, "MEBFR1A")->StoredPresetValue(), 10);
    EXPECT_FLOAT_EQ(row(store, "MEBTV1A")->StoredPresetValue(), 10);
    EXPECT_EQ(store->TimeRemaining(), 7200);
    EXPECT_TRUE(store->TimeRemainCheck());
    EXPECT_FLOAT_EQ(store->Volume(), 10);
    // The basal rate of the channel's own row.
    EXPECT_FLOAT_EQ(result->ChannelStoreData(2)->WaveData()->SetRate(), 30);
    EXPECT_EQ(store->WaveData()->Count(), 1);
    EXPECT_EQ(result->ReturnKeyIndexWaveData("", 1, true), nullptr);
    EXPECT_EQ(config->TGCollection()->Item("3"), "C%3");
}

TEST_F(PcaResult, TotalsWithoutACompletedBolus) {
    feed(pcaRecord(5, "0.014", "^^0^^0", "", "10.5"));
    EXPECT_EQ(text(row(store, "MEBTV1A")), "0.014");
    EXPECT_DOUBLE_EQ(row(store, "MEBFR1A")->StoredValue().toDouble(), 10.5);
    EXPECT_EQ(text(row(store, "MEBD1A")), "0");
    EXPECT_EQ(text(row(store, "MEBAVFR1A")), "0");
    EXPECT_TRUE(row(store, "MEBN1A")->StoredValue().isEmpty());
    // An empty instant rate adds no sample.
    EXPECT_EQ(store->WaveData()->Count(), 1);
    EXPECT_EQ(store->BolusData(), "0|0");
}

TEST_F(PcaResult, BolusBlocksFollowEachOtherAfterTheTotals) {
    feed(pcaRecord(100, "1.0", "^^1^^0", "300"));
    EXPECT_TRUE(store->BolusRaisingEdgeDetected());
    EXPECT_TRUE(runs[0]->BolusRaisingEdgeDetected());
    feed(pcaRecord(130, "2.5", "1@1.25@30@150##^^1^^1") + pcaRecord(131, "2.6", "1@1.25@30@150##^^1^^1"));
    EXPECT_EQ(keysOf(store).mid(7), QStringList({"MEBN1A1", "MEB-D1A1", "MEB-AVFR1A1", "MEB-V1A1"}));
    EXPECT_EQ(text(row(store, "MEB-D1A1")), "30");
    EXPECT_EQ(text(row(store, "MEB-V1A1")), "1.25");
    EXPECT_EQ(row(store, "MEBN1A1")->DescriptionText(), "Bolus #  1");
    EXPECT_EQ(text(row(store, "MEBN1A")), "");

    feed(pcaRecord(700, "4.5", "1@1.5@30@150##2@0.5@10@180##^^2^^2"));
    EXPECT_EQ(keysOf(store).mid(7), QStringList({"MEBN1A1", "MEB-D1A1", "MEB-AVFR1A1", "MEB-V1A1", "MEBN1A2",
                                                 "MEB-D1A2", "MEB-AVFR1A2", "MEB-V1A2"}));
    // The earlier bolus's volume is refreshed.
    EXPECT_EQ(text(row(store, "MEB-V1A1")), "1.5");
    EXPECT_FLOAT_EQ(row(store, "MEBD1A")->StoredValue().toSingle(), 20);
    EXPECT_FLOAT_EQ(row(store, "MEBAVFR1A")->StoredValue().toSingle(), 165);
    EXPECT_FLOAT_EQ(row(store, "MEBV1A")->StoredValue().toSingle(), 1);
    // (4.5 - 2.0) ml over the 700 - 40 s outside the boluses, per hour.
    EXPECT_NEAR(row(store, "MEBFR1A")->StoredValue().toDouble(), 2.5 / 660 * 3600, 1e-9);
    // The other channel is untouched.
    EXPECT_EQ(keysOf(result->ChannelStoreData(2)).size(), 7);
}

// A tick goes on from the rows that changed since the tick before, found by their keys: each
// bolus end must be found as the rows it added and the earlier volumes the list changed, and no
// more (a bolus row under a key of its own is found; one that a key misses sends the tick through
// the whole result). Rows the list left as they were are not written again.
TEST_F(PcaResult, EachBolusEndIsFollowedAsTheRowsItChanged) {
    const QRegularExpression bolusRow(QStringLiteral("^MEB(N|-[A-Z]+)1A[0-9]+$"));
    const struct Step {
        const char* list;
        QStringList volumes;
        QStringList changed;
    } steps[] = {
        {"1@1.25@30@150##", {"1.25"}, {"MEBN1A1", "MEB-D1A1", "MEB-AVFR1A1", "MEB-V1A1"}},
        // The first entry changed: the list does not go on from the one before.
        {"1@1.5@30@150##2@0.5@10@180##",
         {"1.5", "0.5"},
         {"MEB-V1A1", "MEBN1A2", "MEB-D1A2", "MEB-AVFR1A2", "MEB-V1A2"}},
        // An entry in the middle changed.
        {"1@1.5@30@150##2@0.75@10@180##3@0.5@10@180##",
         {"1.5", "0.75", "0.5"},
         {"MEB-V1A2", "MEBN1A3", "MEB-D1A3", "MEB-AVFR1A3", "MEB-V1A3"}},
        // The list goes on: only the new block.
        {"1@1.5@30@150##2@0.75@10@180##3@0.5@10@180##4@0.25@10@180##",
         {"1.5", "0.75", "0.5", "0.25"},
         {"MEBN1A4", "MEB-D1A4", "MEB-AVFR1A4", "MEB-V1A4"}},
    };
    int second = 100;
    for (const Step& st : steps) {
        const uint64_t since = MeasurementChanges::Now();
        const auto shape = result->CurrentShape();
        const auto n = QString::number(st.volumes.size());
        feed(pcaRecord(second += 60, "4.5", QString(st.list) + "^^" + n + "^^" + n));
        OrvexQuelo4::IResultChanges::Changed changed;
        ASSERT_TRUE(result->ChangesSince(since, shape, changed)) << st.list;
        QStringList keys;
        for (const auto& [index, m] : changed)
            if (bolusRow.match(m->Key()).hasMatch()) keys << m->Key();
        EXPECT_EQ(keys, st.changed) << st.list;
        for (qsizetype b = 0; b < st.volumes.size(); ++b)
            EXPECT_EQ(text(row(store, "MEB-V1A" + QString::number(b + 1))), st.volumes[b]) << st.list << b;
    }
    // Every row is kept under its own key, as a stored result reads it back.
    for (const auto& m : store->MeasurementColl())
        EXPECT_EQ(store->MeasurementData(m->Key(), false), m) << m->Key().toStdString();
}

// The mark of a bolus under way at the stop is a resource text: the language's table gives it.
TEST_F(PcaResult, TheMarkOfABolusUnderWayAtTheStopIsTranslated) {
    const QString language = orvex::HostTranslator::language();
    orvex::HostTranslator::setTable("Quelo4", language, {{"20890", "(noch nicht beendet)"}});
    feed(pcaRecord(396, "3.1", "^^1^^0^^1@2@24@300", "300", "28.18"));
    EXPECT_TRUE(result->CloseBolusUnderWay(store));
    orvex::HostTranslator::setTable("Quelo4", language, {});
    ASSERT_TRUE(row(store, "MEBN1A1"));
    EXPECT_EQ(row(store, "MEBN1A1")->DescriptionText(), "Bolus #  1 (noch nicht beendet)");
}

TEST_F(PcaResult, BasalFormulaAndElapsedZero) {
    struct Case {
        int second;
        const char* list;
        double basal;
    } cases[] = {{3600, "1@1.5@30@150##2@0.5@10@180##", 8.0 / 3560 * 3600},
                 {3600, "1@1.5@30@0##2@0.5@10@0##", 10.25},
                 {0, "1@1.5@30@150##2@0.5@10@180##", 10.25}};
    for (const auto& c : cases) {
        SetUp();
        feed(pcaRecord(c.second, "10.00", QString(c.list) + "^^2^^2", "10", "10.25"));
        EXPECT_NEAR(row(store, "MEBFR1A")->StoredValue().toDouble(), c.basal, 1e-9) << c.second << c.list;
    }
}

// A channel stopped by its total volume in the middle of its second bolus: the pump's basal
// flow is 10 ml/h outside its boluses (1 ml in 360 s), its boluses 300 ml/h, the first from 360
// s to 420 s, the second from 780 s on. The bolus under way counts as a bolus for the basal rate,
// its volume and its time, and once the channel has stopped it is listed with what it delivered.
TEST_F(PcaResult, ABolusCutShortByTheStopIsABolus) {
    const char* whole = "1@5@60@300##";
    struct Step {
        int second;
        const char* volume;
        QString bolus;
        const char* average; // the analyzer's average rate since the start
    } steps[] = {
        // The basal phase: the analyzer's average rate is the basal rate.
        {360, "1.0", "^^0^^0", "10"},
        // 24 s into the first bolus (2 ml of it so far).
        {384, "3.0", "^^1^^0^^1@2@24@300", "28.13"},
        // The whole bolus: 5 ml in 60 s.
        {780, "7.0", QString(whole) + "^^1^^1", "32.31"},
        // 30 s into the second bolus (2.5 ml), when the total volume stops the channel.
        {810, "9.5", QString(whole) + "^^2^^1^^2@2.5@30@300", "42.22"},
    };
    for (const Step& st : steps) {
        feed(pcaRecord(st.second, st.volume, st.bolus, "300", st.average));
        EXPECT_NEAR(row(store, "MEBFR1A")->StoredValue().toDouble(), 10, 1e-9) << st.second;
    }
    EXPECT_EQ(store->BolusUnderWay(), "2@2.5@30@300");
    EXPECT_FALSE(row(store, "MEBN1A2"));

    // The channel stops: the second bolus is listed after the first, as far as it came.
    EXPECT_TRUE(result->CloseBolusUnderWay(store));
    EXPECT_EQ(keysOf(store).mid(7), QStringList({"MEBN1A1", "MEB-D1A1", "MEB-AVFR1A1", "MEB-V1A1", "MEBN1A2",
                                                 "MEB-D1A2", "MEB-AVFR1A2", "MEB-V1A2"}));
    EXPECT_EQ(text(row(store, "MEB-V1A1")), "5");
    EXPECT_EQ(text(row(store, "MEB-V1A2")), "2.5");
    EXPECT_EQ(text(row(store, "MEB-D1A2")), "30");
    EXPECT_EQ(text(row(store, "MEB-AVFR1A2")), "300");
    EXPECT_EQ(row(store, "MEBN1A2")->DescriptionText(), "Bolus #  2 (under way at the stop)");
    // The averages are those of the whole boluses; the basal rate stays the pump's.
    EXPECT_FLOAT_EQ(row(store, "MEBV1A")->StoredValue().toSingle(), 5);
    EXPECT_FLOAT_EQ(row(store, "MEBD1A")->StoredValue().toSingle(), 60);
    EXPECT_NEAR(row(store, "MEBFR1A")->StoredValue().toDouble(), 10, 1e-9);
    // Listed once.
    EXPECT_TRUE(store->BolusUnderWay().isEmpty());
    EXPECT_FALSE(result->CloseBolusUnderWay(store));
    EXPECT_EQ(keysOf(store).size(), 15);

    // A channel stopped during its first bolus, and one whose bolus had ended: the first gets its
    // bolus right after the totals, the other nothing more.
    const auto other = result->ChannelStoreData(2);
    feed(pcaRecord(384, "3.0", "^^1^^0^^1@2@24@300", "300", "28.13"), runs[1]);
    EXPECT_NEAR(row(other, "MEBFR3C")->StoredValue().toDouble(), 10, 1e-9);
    EXPECT_TRUE(result->CloseBolusUnderWay(other));
    EXPECT_EQ(keysOf(other).mid(7), QStringList({"MEBN3C1", "MEB-D3C1", "MEB-AVFR3C1", "MEB-V3C1"}));
    EXPECT_EQ(text(row(other, "MEBN3C")), "");
    SetUp();
    feed(pcaRecord(384, "3.0", "^^1^^0^^1@2@24@300", "300", "28.13"));
    feed(pcaRecord(780, "7.0", QString(whole) + "^^1^^1", "300", "32.31"));
    EXPECT_FALSE(result->CloseBolusUnderWay(store));
    EXPECT_EQ(keysOf(store).size(), 11);
    // A re-test forgets the bolus under way.
    feed(pcaRecord(810, "9.5", QString(whole) + "^^2^^1^^2@2.5@30@300", "300", "42.22"));
    result->ResetChannelResult(store);
    EXPECT_FALSE(result->CloseBolusUnderWay(store));
}

// A channel that completed no bolus has no bolus averages: the Duration, Flow rate and Volume rows
// under "Bolus average" say "no bolus" in the window's grid and the report (they showed "0 sec",
// "0.00 ml/h" and "0.00 ml" as readings), and "no bolus ended" beside the one bolus its stop cut
// short (whose own rows stand below); a channel with a completed bolus shows its averages.
TEST_F(PcaResult, BolusAveragesWithoutACompletedBolusSaySo) {
    const auto other = result->ChannelStoreData(2);
    OrvexQuelo4::XResultPCA grid;
    const auto said = [&](const QString& key) {
        const auto& owner = key.contains("3C") ? other : store;
        const auto m = owner->MeasurementData(key, false);
        return m ? result->TextInsteadOfValue(*owner, *m) : QString("(no row)");
    };
    const auto cell = [&](const QString& key) { return grid.lvwResult()->row(key)->cell("val").text(); };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* a; // channel A's averages
        const char* c; // channel C's
    } steps[] = {
        {"no bolus yet", [&] { feed(pcaRecord(20, "0.06", "^^0^^0")); }, "no bolus", "no bolus"},
        {"A's bolus under way", [&] { feed(pcaRecord(100, "1.0", "^^1^^0", "300")); }, "no bolus", "no bolus"},
        {"A's bolus ended",
         [&] { feed(pcaRecord(130, "2.5", "1@1.25@30@150##^^1^^1")); }, "", "no bolus"},
        {"C stopped in its first bolus",
         [&] {
             feed(pcaRecord(384, "3.0", "^^1^^0^^1@2@24@300", "300", "28.13"), runs[1]);
             ASSERT_TRUE(result->CloseBolusUnderWay(other));
         },
         "", "no bolus ended"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        grid.ShowTestResult(result);
        for (const char* code : {"MEBD", "MEBAVFR", "MEBV"}) {
            const QString a = QString(code) + "1A", c = QString(code) + "3C";
            EXPECT_EQ(said(a), step.a) << code;
            EXPECT_EQ(said(c), step.c) << code;
            if (*step.a) {
                EXPECT_EQ(cell(a), step.a) << code;
            }
            if (*step.c) {
                EXPECT_EQ(cell(c), step.c) << code;
            }
        }
        // The totals and the heading are the channel's readings, and a bolus's own rows its own.
        for (const QString& key : {QString("MEBFR1A"), QString("MEBTV1A"), QString("MEBN1A"), QString("MEBFR3C")})
            EXPECT_EQ(said(key), "") << key.toStdString();
    }
    EXPECT_EQ(cell("MEBV1A"), "1.25 ml");
    EXPECT_EQ(cell("MEBD1A"), "30 sec");
    EXPECT_EQ(said("MEB-V3C1"), "");
    grid.resize(700, 420);
    orvex::test::screenshot(grid, "views", "pca-grid-no-bolus");
}

TEST_F(PcaResult, CounterTextInAndOutOfTheLockout) {
    feed(pcaRecord(10, "1", "^^2^^2"));
    EXPECT_EQ(store->BolusData(), "2|2");
    store->setLockOutTime(12);
    feed(pcaRecord(11, "1", "^^3^^2"));
    EXPECT_EQ(store->BolusData(), "3|1");
    feed(pcaRecord(12, "1", "^^3^^2"));
    EXPECT_EQ(store->BolusData(), "3|2");

    runs[0]->setBolusFallingEdgeDetected(true);
    runs[0]->setBolusRaisingEdgeDetected(true);
    runs[0]->setLockOutTimeDifference(42);
    feed(pcaRecord(13, "1", "^^3^^3"));
    EXPECT_TRUE(store->BolusFallingEdgeDetected());
    EXPECT_EQ(store->BolusFallingData(), "3|3");
    EXPECT_EQ(store->LockOutTimeDifference(), 42);
    EXPECT_FALSE(runs[0]->BolusFallingEdgeDetected());
    EXPECT_FALSE(runs[0]->BolusRaisingEdgeDetected());
    EXPECT_EQ(runs[0]->LockOutTimeDifference(), 0);
}

TEST_F(PcaResult, ResetRemovesTheBolusRows) {
    feed(pcaRecord(130, "2.5", "1@1.5@30@150##^^1^^1"));
    feed(pcaRecord(700, "4.5", "1@1.5@30@150##2@0.5@10@180##^^2^^2"));
    auto lock = std::make_shared<CMeasurement>();
    lock->Initialize("BolusLock1", "21037::Bolus detected in Lockout time", "", 1);
    store->AddMeasurement(lock);
    runs[0]->setAirLock(true);
    feed(pcaRecord(701, "4.6", "1@1.5@30@150##2@0.5@10@180##^^2^^2"));
    store->setLockOutTime(5);
    guide.updates.clear();
    result->ResetChannelResult(store);
    EXPECT_EQ(keysOf(store),
              QStringList({"CHNAME1A", "MEBFR1A", "MEBTV1A", "MEBN1A", "MEBD1A", "MEBAVFR1A", "MEBV1A"}));
    EXPECT_EQ(guide.removed.size(), 9);
    EXPECT_EQ(guide.removed.last(), "BolusLock1");
    EXPECT_EQ(guide.updates.size(), 1u);
    EXPECT_EQ(row(store, "CHNAME1A")->DescriptionText(), "A");
    // The "Bolus average" heading has no value of its own, as at the run's start (it held a bare 0).
    EXPECT_EQ(text(row(store, "MEBN1A")), "");
    EXPECT_EQ(text(row(store, "MEBD1A")), "0");
    EXPECT_EQ(store->LockOutTime(), 0);
    EXPECT_TRUE(store->BolusData().isEmpty());
    // The channel's own row, not the basal rate typed last.
    EXPECT_FLOAT_EQ(store->WaveData()->SetRate(), 10);
    EXPECT_EQ(store->WaveData()->Count(), 1);

    // Only a "BolusLock" row: only that row goes.
    store->AddMeasurement(lock);
    guide.removed.clear();
    result->ResetChannelResult(store);
    EXPECT_EQ(guide.removed, QStringList({"BolusLock1"}));
    EXPECT_EQ(keysOf(store).size(), 7);

    // The rows of the demands judged before the re-test go, with no bolus row before them and
    // after the lockout row: a stale failed row failed the re-tested channel at every judgement.
    store->AddMeasurement(lock);
    for (const char* key : {"DemandUnanswered1_1", "DemandInLockout1_2"}) {
        auto demand = std::make_shared<CMeasurement>();
        demand->Initialize(key, "Bolus demand at 00:00:30 ...", "", 5);
        store->AddMeasurement(demand);
    }
    guide.removed.clear();
    result->ResetChannelResult(store);
    EXPECT_EQ(guide.removed, QStringList({"DemandInLockout1_2", "DemandUnanswered1_1", "BolusLock1"}));
    EXPECT_EQ(keysOf(store).size(), 7);
}

TEST_F(PcaResult, BadBolusTextsTouchNoOtherChannel) {
    QString many;
    for (int b = 1; b <= 1000; ++b)
        many += QStringLiteral("%1@0.5@10@180##").arg(b);
    feed(pcaRecord(10, "1", "1@0.5@10@180##") + pcaRecord(11, "1", "garbage") +
         pcaRecord(12, "1", "1@0.5##^^1^^1") + pcaRecord(13, "1", "x##y##^^a^^b") + pcaRecord(14, "1", "^^") +
         "0|1|2;" + pcaRecord(15, "1", many + "^^1000^^1000"));
    EXPECT_EQ(keysOf(result->ChannelStoreData(2)).size(), 7);
    // The text of 1,000 boluses adds the block of its newest only when the one before exists.
    EXPECT_FALSE(row(store, "MEBN1A1000"));
    feed(pcaRecord(16, "1", "1@0.5@10@180##^^1^^1"), runs[1]);
    EXPECT_TRUE(row(result->ChannelStoreData(2), "MEBN3C1"));
    EXPECT_FALSE(row(store, "MEBN1A1"));
}

TEST_F(PcaResult, RoundTripWithBolusRows) {
    feed(pcaRecord(130, "2.5", "1@1.5@30@150##^^1^^1"));
    feed(pcaRecord(700, "4.5", "1@1.5@30@150##2@0.5@10@180##^^2^^2"));
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    const QString first = doc->xml();
    EXPECT_FALSE(first.contains("WaveformData1"));
    auto loaded = std::make_shared<CResultPCA>();
    loaded->Initialize(0,
                       configWith<CConfigPCA>({"1#10#01:00#10#5#0#1#02:00:00", "1#20#01:00#10#5#0#0#00:00:00",
                                               "1#30#01:00#10#5#0#0#00:00:00"}));
    auto parsed = orvex::XmlDocument::parse(first);
    loaded->Load(parsed->documentElement(), nullptr);
    ASSERT_EQ(loaded->ChnMeasurementCount(), 2);
    EXPECT_EQ(keysOf(loaded->ChannelStoreData(1)).size(), 15);
    EXPECT_FLOAT_EQ(loaded->ChannelStoreData(2)->WaveData()->SetRate(), 30);
    auto again = orvex::XmlDocument::create();
    again->setDocumentElement(loaded->Save(again));
    EXPECT_EQ(again->xml(), first);
}

namespace {

// The means of a bolus list read whole, entry by entry in single precision.
struct Means {
    int count = 0;
    float duration = 0, rate = 0, volume = 0;
};
Means meansOf(const QString& list) {
    Means m;
    QStringList entries = list.split("##");
    entries.removeLast();
    for (const QString& e : entries) {
        const QStringList v = e.split('@');
        m.duration = static_cast<float>(m.duration + v[2].toDouble());
        m.rate = static_cast<float>(m.rate + v[3].toDouble());
        m.volume = static_cast<float>(m.volume + v[1].toDouble());
        ++m.count;
    }
    return m;
}

// A bolus entry whose numbers do not add up exactly in single precision.
QString entry(int b, double shift = 0) {
    return QStringLiteral("%1@%2@%3@%4##")
        .arg(b)
        .arg(0.1 + b * 0.0137 + shift, 0, 'f', 4)
        .arg(30 + (b * 7) % 13 + 0.3)
        .arg(150 + (b * 11) % 17 + 0.07, 0, 'f', 2);
}

} // namespace

// A long run lists every bolus so far in each record; the list is read on from the one before
// where it goes on from it and whole where it does not. Either way the means are those of the
// whole list to the bit, fed one record a tick or in batches.
TEST_F(PcaResult, LongBolusListsGiveTheMeansOfTheWholeList) {
    int second = 0;
    QString list;
    auto expectMeansOf = [&](const QString& whole, const char* when) {
        const Means m = meansOf(whole);
        ASSERT_GT(m.count, 0) << when;
        EXPECT_EQ(row(store, "MEBD1A")->StoredValue().toSingle(), m.duration / m.count) << when << m.count;
        EXPECT_EQ(row(store, "MEBAVFR1A")->StoredValue().toSingle(), m.rate / m.count) << when << m.count;
        EXPECT_EQ(row(store, "MEBV1A")->StoredValue().toSingle(), m.volume / m.count) << when << m.count;
    };
    // 5 ml delivered, below the row's total of 10 ml: no volume stop ends the channel's batches.
    auto record = [&](const QString& bolusList, int count) {
        return pcaRecord(++second, "5", bolusList + QStringLiteral("^^%1^^%1").arg(count));
    };

    // 300 boluses, each record by itself with two ticks after it.
    for (int b = 1; b <= 300; ++b) {
        list += entry(b);
        feed(record(list, b));
        feed(record(list, b) + record(list, b));
        expectMeansOf(list, "one a tick");
    }
    EXPECT_TRUE(row(store, "MEBN1A300"));
    EXPECT_EQ(store->BolusData(), "300|300");

    // A batch whose list grows in it, with an entry that is not ended yet and text after its last
    // ";" that is no record yet.
    QString batch = record(list + "301@0.5", 300);
    list += entry(301);
    batch += record(list, 301) + record(list, 301);
    list += entry(302);
    batch += record(list, 302) + "0|50|50|m|00:00:01|" + list + entry(303) + "^^303^^303|10";
    feed(batch);
    expectMeansOf(list, "a batch");
    EXPECT_TRUE(row(store, "MEBN1A302"));
    EXPECT_FALSE(row(store, "MEBN1A303"));

    // A list as long as the last with an earlier entry of other numbers is read whole.
    QString changed = list;
    changed.replace(entry(5), entry(5, 0.0003));
    ASSERT_EQ(changed.size(), list.size());
    ASSERT_NE(changed, list);
    feed(record(changed, 302));
    expectMeansOf(changed, "an earlier entry changed");
    // ... and so is a list that goes on from it but not from the one read before.
    feed(record(list + entry(303), 303));
    expectMeansOf(list + entry(303), "back to the first list");

    // An entry without numbers gives no means (the last ones stay); the list after it is read
    // whole again.
    list += entry(303);
    feed(record(list + "304@x@1@1##", 304));
    expectMeansOf(list, "an entry without numbers");
    list += entry(304);
    feed(record(list, 304));
    expectMeansOf(list, "after the entry without numbers");

    // A text without its counters is no list; the list after it is read whole.
    feed(pcaRecord(++second, "50", list));
    EXPECT_EQ(text(row(store, "MEBV1A")), "0");
    feed(record(list, 304));
    expectMeansOf(list, "after a text without counters");

    // A re-test starts the list again.
    result->ResetChannelResult(store);
    list.clear();
    for (int b = 1; b <= 20; ++b) {
        list += entry(b, 0.001);
        feed(record(list, b));
        expectMeansOf(list, "after the reset");
    }
    EXPECT_TRUE(row(store, "MEBN1A20"));
    EXPECT_FALSE(row(store, "MEBN1A21"));
    EXPECT_EQ(text(row(store, "MEB-V1A1")), QString(entry(1, 0.001)).section('@', 1, 1));
}
