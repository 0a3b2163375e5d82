// The result frame: the measurement sets before and at the start of a run, the store look-ups,
// the host's view of the result, waveforms and marks, and the judgement.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/BaseTestElement.h"
#include "host/ICustomControl.h"
#include "host/XmlDocument.h"
#include "platform/automation/ClassFactory.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "tests/host/StoredXml.h"
#include "tests/support/AppEnvironment.h"

#include <QApplication>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace resulttest;
using OrvexQuelo4::MUtils::setGlobalTGObj;

namespace {

class ResultFrame : public ::testing::Test {
protected:
    void SetUp() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }
    void TearDown() override {
        setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
};

} // namespace

TEST_F(ResultFrame, NewResultIsEmpty) {
    auto result = std::make_shared<CResultFlow>();
    EXPECT_EQ(result->Status(), 0);
    EXPECT_EQ(result->MTIID(), 0);
    EXPECT_EQ(result->Comment(), "");
    EXPECT_EQ(result->MeasurementCount(), 0);
    EXPECT_EQ(result->Measurement(1), nullptr);
    EXPECT_FALSE(result->HasDialog());
    EXPECT_FALSE(result->ArchiveResults());
    EXPECT_TRUE(result->DisplayComment);
    EXPECT_EQ(result->ServiceRecord(), nullptr);

    result->SetComment("checked");
    result->DisplayComment = false;
    EXPECT_EQ(result->Comment(), "");
    EXPECT_TRUE(result->HasDialog());

    const auto a = result->GraphTypes();
    const auto b = result->GraphTypes();
    EXPECT_NE(a, b);
    ASSERT_EQ(a->Count(), 3);
    EXPECT_EQ(a->Item(2), "29503::Average flow vs Time");
    a->Add("more");
    EXPECT_EQ(b->Count(), 3);
    EXPECT_EQ(CResultOcclusion().GraphTypes()->Item(1), "20526::Pressure vs Time");
    EXPECT_EQ(CResultDualFlow().GraphTypes()->Count(), 2);
    EXPECT_EQ(CResultPCA().GraphTypes()->Item(1), "20550::Instant flow vs Time");
}

TEST_F(ResultFrame, SetBeforeARunIsKeyedByRow) {
    auto config = configWith<CConfigFlow>({"500#20#0#00:00:00", "2,5#10#1#01:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    ASSERT_EQ(result->ChnMeasurementCount(), 2);
    const auto store = result->ChannelStoreData(2);
    EXPECT_EQ(store->ChannelKey(), "CHNAME2");
    EXPECT_EQ(keysOf(store), QStringList({"CHNAME2", "MAVGFR2", "MIFR2", "MAFR2", "VOL2", "OERR2"}));
    // The plain reading ends at the decimal comma.
    EXPECT_FLOAT_EQ(row(store, "MAVGFR2")->StoredPresetValue(), 2);
    EXPECT_FLOAT_EQ(row(store, "VOL2")->StoredPresetValue(), 10);
    EXPECT_FALSE(row(store, "OERR2")->HasPresetValue());
    EXPECT_TRUE(row(store, "MAFR2")->StoredValue().isEmpty());
    EXPECT_EQ(row(store, "CHNAME2")->ValueType(), 5);
    EXPECT_EQ(row(store, "CHNAME2")->DescriptionText(), "Channel  2");
    EXPECT_EQ(row(store, "MAVGFR2")->DescriptionText(), "   Average flow");

    row(store, "VOL2")->setValue(7);
    config->setChannelSelect(3);
    config->setGridDetails(
        OrvexQuelo4::ConfigFrame::rowsOf({"500#20#0#00:00:00", "2,5#10#1#01:00:00", "100#5#0#00:00:00"}));
    result->Initialize(0, config);
    EXPECT_EQ(result->ChnMeasurementCount(), 3);
    EXPECT_EQ(text(row(result->ChannelStoreData(2), "VOL2")), "7");

    auto occlusion = std::make_shared<CResultOcclusion>();
    auto occlConfig = configWith<CConfigOcclusion>({"100"});
    occlConfig->setPressureUnit(2);
    occlusion->Initialize(occlConfig);
    const auto occlStore = occlusion->ChannelStoreData(1);
    EXPECT_EQ(keysOf(occlStore), QStringList({"CHNAME1", "PKPR1", "TIMPEAK1"}));
    EXPECT_EQ(row(occlStore, "PKPR1")->Unit(), "kPa");
    EXPECT_EQ(row(occlStore, "TIMPEAK1")->ValueFormat(), "HH:MM:SS");
    EXPECT_EQ(row(occlStore, "TIMPEAK1")->ValueType(), 4);
    EXPECT_FALSE(occlStore->AVGWaveData());

    auto pca = std::make_shared<CResultPCA>();
    pca->Initialize(0, configWith<CConfigPCA>({CConfigPCA::defaultRow(0)}));
    EXPECT_EQ(keysOf(pca->ChannelStoreData(1)),
              QStringList({"CHNAME1", "MEBFR1", "MEBTV1", "MEBN1", "MEBD1", "MEBAVFR1", "MEBV1"}));
}

TEST_F(ResultFrame, SetOfARunFollowsTheChannelRuns) {
    auto config = configWith<CConfigFlow>(
        {"2,5#10#1#01:00:00", "500#20#0#00:00:00", "250#30#0#00:30:00", "1#1#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->InitializeWaveData();
    useRuns({{3, "A"}, {1, "B"}, {5, "C"}});
    result->ClearNAddInitailMeasurements(config);

    ASSERT_EQ(result->ChnMeasurementCount(), 2);
    const auto first = result->ChannelStoreData(1);
    const auto second = result->ChannelStoreData(2);
    EXPECT_EQ(first->ChannelKey(), "CHNAME1B");
    EXPECT_EQ(second->ChannelKey(), "CHNAME3A");
    EXPECT_EQ(row(first, "CHNAME1B")->DescriptionText(), "B");
    EXPECT_EQ(row(first, "CHNAME1B")->ValueType(), 1);
    EXPECT_FLOAT_EQ(row(first, "MAVGFR1B")->StoredPresetValue(), 2.5f);
    EXPECT_EQ(text(row(first, "MIFR1B")), "0");
    EXPECT_FLOAT_EQ(first->Volume(), 10);
    EXPECT_EQ(first->TimeRemaining(), 3600);
    EXPECT_EQ(first->TimeRemainingCount(), 3600);
    EXPECT_TRUE(first->TimeRemainCheck());
    EXPECT_FLOAT_EQ(second->Volume(), 30);
    EXPECT_FLOAT_EQ(second->WaveData()->SetRate(), 250);
    EXPECT_FLOAT_EQ(second->AVGWaveData()->SetRate(), 250);
    EXPECT_EQ(first->WaveData()->Count(), 1);
    EXPECT_EQ(first->AVGWaveData()->Count(), 1);
    const auto entries = config->TGCollection();
    ASSERT_EQ(entries->Count(), 2);
    EXPECT_EQ(entries->Item("1"), "B%1");
    EXPECT_EQ(entries->Item("3"), "A%3");
    EXPECT_EQ(config->ChannelSNResult()->Item("3"), "A");

    // Archived stores stay in front; stores not archived are replaced.
    result->setArchiveResults(true);
    result->ArchiveMeasurementData();
    useRuns({{2, "D"}});
    result->ClearNAddInitailMeasurements(config);
    ASSERT_EQ(result->ChnMeasurementCount(), 3);
    EXPECT_EQ(result->ChannelStoreData(3)->ChannelKey(), "CHNAME2D");
    EXPECT_EQ(result->MeasurementCount(), 18);
    EXPECT_EQ(result->Measurement(1)->Key(), "CHNAME2D");
    EXPECT_EQ(result->Measurement(7), nullptr);

    result->setArchiveResults(false);
    result->ArchiveMeasurementData();
    EXPECT_EQ(result->Measurement(7)->Key(), "CHNAME3A");
    useRuns({{4, "E"}});
    result->ClearNAddInitailMeasurements(config);
    EXPECT_EQ(result->ChnMeasurementCount(), 1);

    // No access object: nothing changes.
    OrvexQuelo4::MUtils::setGlobalVTIObj(nullptr);
    result->ClearNAddInitailMeasurements(config);
    EXPECT_EQ(result->ChannelStoreData(1)->ChannelKey(), "CHNAME4E");
}

TEST_F(ResultFrame, OcclusionRowsAndPressuresShareTheRunsUnit) {
    // The unit chosen after the result was made is the one of the run: the rows say kPa and the
    // pressures are converted to kPa, not to the unit the result was made with.
    auto config = configWith<CConfigOcclusion>({"100"});
    config->setPressureUnit(1);
    auto result = std::make_shared<CResultOcclusion>();
    result->Initialize(config);
    config->setPressureUnit(2);
    auto runs = useRuns({{1, "P"}});
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    EXPECT_EQ(row(store, "PKPR1P")->Unit(), "kPa");
    deliver(runs[0], "0|00:00:00|12||00:00:05;");
    result->StoreValues(tick(), true);
    EXPECT_DOUBLE_EQ(row(store, "PKPR1P")->StoredValue().toDouble(), 1.5998688);
    EXPECT_EQ(store->WaveData()->WaveformType(), 1);
    EXPECT_FLOAT_EQ(store->WaveData()->SetRate(), 0);
}

TEST_F(ResultFrame, LookUpsMatchTheChannelExactly) {
    auto result = std::make_shared<CResultFlow>();
    auto config = configWith<CConfigFlow>(QStringList(12, "100#20#0#00:00:00"));
    result->Initialize(0, config);
    // Channel 10 named "B" and channel 1 named "0B" have the same key.
    useRuns({{10, "B"}, {1, "A"}, {12, "0B"}});
    result->ClearNAddInitailMeasurements(config);
    ASSERT_EQ(result->ChnMeasurementCount(), 3);
    // Keys: CHNAME1A, CHNAME10B, CHNAME120B.
    struct Case {
        const char* key;
        int index;
    } cases[] = {{"CHNAME1", 1},    {"CHNAME10", 2}, {"CHNAME10B", 2}, {"CHNAME1A", 1},
                 {"chname1", 0},    {"", 0},         {"CHNAME2", 0},   {"CHNAME12", 3},
                 {"CHNAME120B", 3}, {"NAME1", 0},    {"CHNAME1A ", 0}, {"CHNAME", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(result->ReturnChnIndexNumber(c.key), c.index) << c.key;
        EXPECT_EQ(result->ReturnChannelDataFMKey(c.key), result->ChannelStoreData(c.index)) << c.key;
    }
    EXPECT_EQ(result->ChannelStoreData(0), nullptr);
    EXPECT_EQ(result->ChannelStoreData(4), nullptr);
    EXPECT_EQ(result->ReturnKeyIndexWaveData("CHNAME10", 0, false), result->ChannelStoreData(2)->WaveData());
    EXPECT_EQ(result->ReturnKeyIndexWaveData("", 3, true), result->ChannelStoreData(3)->AVGWaveData());
    EXPECT_EQ(result->ReturnKeyIndexWaveData("", 0, false), nullptr);

    // Channel 1 tested again after "test the remaining channels": its new store answers.
    result->setArchiveResults(true);
    result->ArchiveMeasurementData();
    useRuns({{1, "A"}});
    result->ClearNAddInitailMeasurements(config);
    EXPECT_EQ(result->ReturnChnIndexNumber("CHNAME1"), 4);
    EXPECT_EQ(result->ReturnChnIndexNumber("CHNAME10"), 2);
}

TEST_F(ResultFrame, MeasurementPositionsPassOverArchivedStores) {
    auto result = std::make_shared<CResultOcclusion>();
    auto config = configWith<CConfigOcclusion>({"100", "100", "100"});
    result->Initialize(config);
    // 3, 3 and 3 rows; store 2 archived.
    result->ChannelStoreData(2)->setArchivedData(true);
    EXPECT_EQ(result->MeasurementCount(), 9);
    EXPECT_EQ(result->Measurement(3)->Key(), "TIMPEAK1");
    EXPECT_EQ(result->Measurement(4)->Key(), "CHNAME3");
    EXPECT_EQ(result->Measurement(6)->Key(), "TIMPEAK3");
    EXPECT_EQ(result->Measurement(7), nullptr);
    EXPECT_EQ(result->Measurement(0), nullptr);
    EXPECT_EQ(result->Measurement(orvex::Variant("x")), nullptr);
    result->ClearMeasurements();
    EXPECT_EQ(result->ChnMeasurementCount(), 0);
}

TEST_F(ResultFrame, HasDialogLooksAtTheWaveformsOfAJudgedResult) {
    auto flow = std::make_shared<CResultFlow>();
    flow->Initialize(0, configWith<CConfigFlow>({"100#20#0#00:00:00"}));
    flow->InitializeWaveData();
    const auto store = flow->ChannelStoreData(1);
    store->WaveData()->Add(0, 0);
    store->AVGWaveData()->Add(0, 4);
    flow->setStatus(0);
    EXPECT_FALSE(flow->HasDialog());
    flow->setStatus(2);
    EXPECT_TRUE(flow->HasDialog());

    auto dual = std::make_shared<CResultDualFlow>();
    dual->Initialize(0, configWith<CConfigDualFlow>({CConfigDualFlow::DefaultRow}));
    dual->InitializeWaveData();
    dual->setStatus(1);
    dual->ChannelStoreData(1)->WaveData()->Add(0, 0);
    EXPECT_FALSE(dual->HasDialog());
    dual->ChannelStoreData(1)->WaveData()->Add(3, 1);
    EXPECT_TRUE(dual->HasDialog());
}

TEST_F(ResultFrame, MarksAndResetOfAChannel) {
    RecordingGuide guide;
    setGlobalTGObj(&guide);
    auto config = configWith<CConfigFlow>({"500#20#0#00:00:00", "250#20#0#00:00:00"});
    config->setFlowRate(700);
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    auto runs = useRuns({{1, "A"}, {2, "B"}});
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(2);

    result->MarkChannelAlarm(store, "2B", false, false);
    result->MarkChannelAlarm(store, "2B", true, false);
    result->MarkChannelAlarm(store, "2B", true, true);
    result->MarkChannelAlarm(store, "2B", false, true);
    ASSERT_EQ(guide.updates.size(), 4u);
    EXPECT_EQ(guide.updates[0], std::make_pair(QString("CHNAME2B"), QString("B")));
    EXPECT_EQ(guide.updates[3].second, "B (b) (a)");

    row(store, "VOL2B")->setValue("12.5");
    row(store, "VOL2B")->setStatus(2);
    store->WaveData()->Add(240, 30);
    guide.updates.clear();
    result->ResetChannelResult(store);
    ASSERT_EQ(guide.updates.size(), 1u);
    EXPECT_EQ(guide.updates[0].second, "B");
    EXPECT_EQ(text(row(store, "VOL2B")), "0");
    EXPECT_EQ(row(store, "VOL2B")->Status(), 0);
    EXPECT_EQ(store->WaveData()->Count(), 1);
    EXPECT_EQ(store->AVGWaveData()->Count(), 1);
    // The channel's own row gives the set rate, not the rate of the cell typed last.
    EXPECT_FLOAT_EQ(store->WaveData()->SetRate(), 250);
    EXPECT_FLOAT_EQ(store->AVGWaveData()->SetRate(), 250);
    EXPECT_TRUE(store->WaveData()->InstantFlowLimits());
    guide.updates.clear();
    result->ResetChannelResult(store);
    EXPECT_TRUE(guide.updates.empty());

    auto occlusion = std::make_shared<CResultOcclusion>();
    auto occlConfig = configWith<CConfigOcclusion>({"100"});
    occlusion->Initialize(occlConfig);
    useRuns({{1, "P"}});
    occlusion->ClearNAddInitailMeasurements(occlConfig);
    const auto occlStore = occlusion->ChannelStoreData(1);
    occlusion->MarkChannelAlarm(occlStore, "1P");
    occlusion->MarkChannelAlarm(occlStore, "1P");
    EXPECT_EQ(row(occlStore, "CHNAME1P")->DescriptionText(), "P (O)");
    occlusion->ResetChannelResult(occlStore);
    EXPECT_EQ(row(occlStore, "CHNAME1P")->DescriptionText(), "P");
    EXPECT_EQ(occlStore->WaveData()->WaveformType(), 1);
    EXPECT_THROW(occlusion->MarkChannelAlarm(occlStore, "9X"), orvex::RuntimeError);
}

TEST_F(ResultFrame, JudgementPassesOverArchivedStores) {
    auto result = std::make_shared<CResultFlow>();
    auto config = configWith<CConfigFlow>({"100#20#0#00:00:00", "100#20#0#00:00:00"});
    result->Initialize(0, config);
    // Both channels measured: one with no reading is judged on none of its zeros.
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t t = 1; t <= 2; ++t)
            result->ChannelStoreData(i)->WaveData()->Add(100.0f, t);
    auto limits = std::make_shared<FailingLimits>();
    auto standards = std::make_shared<orvex::Standards>();

    result->CheckLimits(limits, nullptr);
    EXPECT_EQ(result->Status(), 1);
    EXPECT_EQ(result->Measurement(2)->Status(), 0);

    limits->failing = {"VOL2"};
    result->CheckLimits(limits, standards);
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(row(result->ChannelStoreData(2), "VOL2")->Status(), 2);
    EXPECT_EQ(row(result->ChannelStoreData(2), "MIFR2")->Status(), 1);

    result->ChannelStoreData(2)->setArchivedData(true);
    result->CheckLimits(limits, standards);
    EXPECT_EQ(result->Status(), 1);
    EXPECT_EQ(row(result->ChannelStoreData(2), "VOL2")->Status(), 2);

    auto element = std::make_shared<orvex::BaseTestElement>();
    element->SetLimits(limits);
    result->UpdateResult(element, standards, true, true);
    EXPECT_EQ(result->Status(), 3);
    result->UpdateResult(element, standards, false, true);
    EXPECT_EQ(result->Status(), 0);
    result->ChannelStoreData(2)->setArchivedData(false);
    limits->failing = {"MAFR1"};
    // The run's end: each channel at its volume (a volume a stop cut short is not judged).
    for (int n = 1; n <= 2; ++n)
        result->ChannelStoreData(n)->setVolumeReached(true);
    result->UpdateResult(element, standards, false, false);
    EXPECT_EQ(result->Status(), 2);
    // The end-of-run judgement passes what no standard fails, whatever a check said before.
    EXPECT_EQ(row(result->ChannelStoreData(2), "VOL2")->Status(), 1);
    EXPECT_EQ(row(result->ChannelStoreData(1), "MAFR1")->Status(), 2);
    result->UpdateResult(nullptr, standards, true, false);
    EXPECT_EQ(result->Status(), 2);
}

// A lost channel fails the result. Its values are judged failed when it measured them; a channel
// lost before its first reading measured nothing, and the zeros it started with are not judged
// (a later check leaves them so), only its caption failed.
TEST_F(ResultFrame, ALostChannelWithoutAReadingIsNotJudgedOnItsZeros) {
    auto config = configWith<CConfigFlow>({"120#20#0#00:00:00", "120#20#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->InitializeWaveData();
    const auto runs = useRuns({{1, "A"}, {2, "B"}});
    result->ClearNAddInitailMeasurements(config);
    const auto measured = result->ChannelStoreData(1);
    const auto neverRead = result->ChannelStoreData(2);
    ASSERT_TRUE(measured && neverRead);
    // A record of channel 1 at 119 ml/h a second into the run; channel 2 has the dummy record of
    // a channel that has not begun.
    deliver(runs[0], "0|119|0.03|m|00:00:01|119;");
    deliver(runs[1], "0|0|0|m|00:00:00|0;");
    result->StoreValues(tick("1,2,"), true);
    // The limits fail every value of both (the zeros of channel 2 as well).
    auto limits = std::make_shared<FailingLimits>();
    for (const auto& store : {measured, neverRead})
        for (const auto& m : store->MeasurementColl())
            limits->failing.insert(m->Key());
    const auto standards = std::make_shared<orvex::Standards>();
    result->MarkChannelLost(measured);
    result->MarkChannelLost(neverRead);
    for (int check = 0; check < 2; ++check) {
        SCOPED_TRACE(check == 0 ? "as marked" : "after a check");
        EXPECT_EQ(result->Status(), 2);
        EXPECT_TRUE(OrvexQuelo4::ResultFrame::ChannelHadReading(*measured));
        EXPECT_FALSE(OrvexQuelo4::ResultFrame::ChannelHadReading(*neverRead));
        for (const auto& m : measured->MeasurementColl())
            EXPECT_EQ(m->Status(), 2) << m->Key().toStdString();
        for (const auto& m : neverRead->MeasurementColl())
            EXPECT_EQ(m->Status(), m->Key().startsWith("CHNAME") ? 2 : 0) << m->Key().toStdString();
        result->CheckLimits(limits, standards);
    }
}

namespace {
// Limit data whose standards a row fails while its value is above 5.
class AboveFiveLimits : public orvex::test::LimitDataStub {
public:
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>& m,
                        const std::shared_ptr<orvex::IStandards>&) override {
        const auto own = std::dynamic_pointer_cast<CMeasurement>(m);
        return own && own->StoredValue().toDouble() > 5 ? std::make_shared<orvex::Standards>() : nullptr;
    }
};

// The result's status and every measurement's, in the result's order.
QList<long> verdicts(const std::shared_ptr<CResultPCA>& result) {
    QList<long> all{result->Status()};
    for (long i = 1; i <= result->MeasurementCount(); ++i)
        if (const auto m = result->Measurement(static_cast<int>(i))) all << m->Status();
    return all;
}
} // namespace

// A check against the limits and standards of the check before goes on from it with what changed
// since: its verdicts are those of a check that judges every measurement afresh, through changed
// values, new and removed rows, a bolus in the lockout time and a lost channel.
TEST_F(ResultFrame, AGoingOnCheckJudgesAsAFreshOne) {
    auto result = std::make_shared<CResultPCA>();
    auto config = configWith<CConfigPCA>({CConfigPCA::defaultRow(0), CConfigPCA::defaultRow(0)});
    result->Initialize(0, config);
    auto limits = std::make_shared<AboveFiveLimits>();
    auto standards = std::make_shared<orvex::Standards>();
    auto afresh = std::make_shared<orvex::Standards>();
    auto store1 = result->ChannelStoreData(1);
    auto store2 = result->ChannelStoreData(2);
    auto add = [](const std::shared_ptr<CChannelStore>& store, const QString& key, float value) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(key, key, "ml", 1);
        m->setValue(value);
        store->AddMeasurement(m);
        return m;
    };
    result->CheckLimits(limits, standards);
    ASSERT_EQ(result->Status(), 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        long status;
    };
    const Step steps[] = {
        {"nothing", [] {}, 1},
        {"a value above the limit", [&] { row(store1, "MEBV1")->setValue(6.0f); }, 2},
        {"the value back", [&] { row(store1, "MEBV1")->setValue(4.0f); }, 1},
        {"a new row above the limit", [&] { add(store2, "MEB-V2_1", 9.0f); }, 2},
        {"that row removed", [&] { store2->MeasurementColl().Remove("MEB-V2_1"); }, 1},
        {"two rows above",
         [&] {
             row(store1, "MEBTV1")->setValue(8.0f);
             row(store2, "MEBTV2")->setValue(8.0f);
         },
         2},
        {"one of them back", [&] { row(store1, "MEBTV1")->setValue(1.0f); }, 2},
        {"the other back", [&] { row(store2, "MEBTV2")->setValue(1.0f); }, 1},
        {"a status set from outside", [&] { row(store2, "MEBFR2")->setStatus(2); }, 1},
        {"a bolus in the lockout time", [&] { add(store1, "BolusLock1", 0); }, 2},
        {"a row above beside it", [&] { row(store2, "MEBV2")->setValue(7.0f); }, 2},
        {"the lockout row removed", [&] { store1->MeasurementColl().Remove("BolusLock1"); }, 2},
        {"the row back", [&] { row(store2, "MEBV2")->setValue(0.5f); }, 1},
        {"a channel lost", [&] { result->MarkChannelLost(store2); }, 2},
        {"a value of the lost channel", [&] { row(store2, "MEBV2")->setValue(0.25f); }, 2},
    };
    for (const Step& s : steps) {
        s.change();
        result->CheckLimits(limits, standards);
        const QList<long> goingOn = verdicts(result);
        EXPECT_EQ(goingOn.value(0), s.status) << s.what;
        // Other standards: every measurement judged afresh.
        result->CheckLimits(limits, afresh);
        EXPECT_EQ(goingOn, verdicts(result)) << s.what;
        result->CheckLimits(limits, standards);
    }
}

TEST_F(ResultFrame, BolusInLockoutKeepsThePCAResultFailed) {
    auto result = std::make_shared<CResultPCA>();
    auto config = configWith<CConfigPCA>({CConfigPCA::defaultRow(0)});
    result->Initialize(0, config);
    auto lock = std::make_shared<CMeasurement>();
    lock->Initialize("BolusLock1", "21037::Bolus detected in Lockout time", "", 1);
    lock->setStatus(2);
    result->ChannelStoreData(1)->AddMeasurement(lock);

    auto limits = std::make_shared<FailingLimits>();
    result->CheckLimits(limits, std::make_shared<orvex::Standards>());
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(lock->Status(), 2);
    EXPECT_EQ(row(result->ChannelStoreData(1), "MEBFR1")->Status(), 1);

    auto element = std::make_shared<orvex::BaseTestElement>();
    result->UpdateResult(element, std::make_shared<orvex::Standards>(), false, false);
    EXPECT_EQ(element->Limits(), nullptr);
    // Without limit data too, the bolus in the lockout time fails the result.
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(lock->Status(), 2);
    EXPECT_EQ(row(result->ChannelStoreData(1), "MEBFR1")->Status(), 1);

    element->SetLimits(limits);
    result->UpdateResult(element, std::make_shared<orvex::Standards>(), false, false);
    EXPECT_EQ(result->Status(), 2);
}

TEST_F(ResultFrame, CurveLimitsReachEveryStore) {
    auto flow = std::make_shared<CResultFlow>();
    flow->Initialize(0, configWith<CConfigFlow>({"100#20#0#00:00:00", "100#20#0#00:00:00"}));
    flow->ChannelStoreData(2)->setArchivedData(true);
    flow->UpdateFlowCurveLimit(nullptr);
    EXPECT_TRUE(flow->ChannelStoreData(2)->WaveData()->InstantFlowLimits());
    auto dual = std::make_shared<CResultDualFlow>();
    dual->Initialize(0, configWith<CConfigDualFlow>({CConfigDualFlow::DefaultRow}));
    dual->UpdateFlowCurveLimit(nullptr);
    EXPECT_FALSE(dual->ChannelStoreData(1)->WaveData()->InstantFlowLimits());
}

namespace {

// The detailed result page of a test type as far as the dialog needs it: it keeps what it was
// initialised with.
class StandInResultPage : public QWidget, public orvex::ICustomControl {
public:
    explicit StandInResultPage(QWidget* parent) : QWidget(parent) {}
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return nullptr; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>&) override {}
    QWidget* hWnd() const override { return const_cast<StandInResultPage*>(this); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return false; }
    void SetLocked(bool) override {}
    void Initialize(const orvex::HostObjectPtr& inData) override { pages.push_back({this, inData}); }
    void Refresh() override {}
    void SetFocus() override {}
    static inline std::vector<std::pair<QWidget*, orvex::HostObjectPtr>> pages;
};

} // namespace

TEST_F(ResultFrame, EveryDialogHoldsItsOwnPageOfTheResult) {
    // The real page is put back afterwards.
    auto& factory = orvex::ClassFactory::instance();
    const QString progId = "OrvexQuelo4.XDetailedResultOccl";
    const auto real =
        factory.swapControl(progId, [](QWidget* parent) { return new StandInResultPage(parent); });
    StandInResultPage::pages.clear();
    auto result = std::make_shared<CResultOcclusion>();
    const auto a = result->CreateDialog();
    const auto b = result->CreateDialog();
    factory.swapControl(progId, real);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    ASSERT_EQ(StandInResultPage::pages.size(), 2u);
    EXPECT_NE(StandInResultPage::pages[0].first, StandInResultPage::pages[1].first);
    for (const auto& page : StandInResultPage::pages)
        EXPECT_EQ(std::dynamic_pointer_cast<CResultOcclusion>(page.second), result);
    StandInResultPage::pages.clear();
}

TEST_F(ResultFrame, ChannelSerialsForTheGraphs) {
    auto config = configWith<CConfigFlow>({"100#20#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    EXPECT_TRUE(result->ReturnChNumsForGraph().isEmpty());
    config->setReturnChannelSNs("A1,,B2");
    EXPECT_EQ(result->ReturnChNumsForGraph(), QStringList({"A1", "", "B2"}));
    float max = -1, min = -1, mean = -1;
    result->FindFlowValues(max, min, mean, "10|0|20|");
    EXPECT_FLOAT_EQ(max, 20);
    EXPECT_FLOAT_EQ(min, 10);
    EXPECT_FLOAT_EQ(mean, 10);
    result->FindFlowValues(max, min, mean, "10|0|20|5|5|5|5|");
    EXPECT_FLOAT_EQ(min, 0);
    result->FindFlowValues(max, min, mean, "");
    EXPECT_FLOAT_EQ(max + min + mean, 0);
}

// A Dual Flow channel stopped in its primary phase never read its secondary one: the secondary
// rows keep the zeros they started with and are not judged on them (a headless run stopped by
// Ctrl-C listed "failed: ... Secondary Flow 0.00 ml/h" for each channel); at the run's end the
// channel fails for the phase it did not measure, as one that measured nothing does, so that such
// a result is no pass. Once the phase is read, its rows are judged as any.
TEST_F(ResultFrame, APhaseWithoutReadingIsNotJudgedOnItsZeros) {
    auto config = configWith<CConfigDualFlow>({"10#50#5#15#0#00:00:00"});
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    auto runs = useRuns({{1, "D"}});
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    auto limits = std::make_shared<FailingLimits>();
    limits->failing = {"DSFR1D", "DSVOL1D"};
    auto standards = std::make_shared<orvex::Standards>();
    auto element = std::make_shared<orvex::BaseTestElement>();
    element->SetLimits(limits);

    deliver(runs[0], "0|||m|00:00:10|10.000|3.50|49.875|3.50|True|49.875;");
    result->StoreValues(tick(), true);
    EXPECT_TRUE(result->PhaseWithoutReading(*store));
    for (int round = 0; round < 2; ++round) {
        // The check from the last one, then one from scratch.
        result->CheckLimits(limits, standards);
        EXPECT_EQ(result->Status(), 1) << round;
        EXPECT_EQ(row(store, "DSFR1D")->Status(), 0) << round;
        EXPECT_EQ(row(store, "DSVOL1D")->Status(), 0) << round;
        EXPECT_EQ(row(store, "DPFR1D")->Status(), 1) << round;
        // Its caption waits for the run's end, as that of a channel without reading does.
        EXPECT_EQ(row(store, "CHNAME1D")->Status(), 0) << round;
    }
    result->UpdateResult(element, standards, false, false);
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(row(store, "CHNAME1D")->Status(), 2);
    EXPECT_EQ(row(store, "DSFR1D")->Status(), 0);
    EXPECT_EQ(row(store, "DPFR1D")->Status(), 1);
    // Broken off (the stop's judgement came first): aborted, and the phase the break-off kept it
    // from fails nothing, its caption not judged as a check leaves it (it stayed failed).
    result->UpdateResult(element, standards, true, false);
    EXPECT_EQ(result->Status(), 3);
    EXPECT_EQ(row(store, "DSFR1D")->Status(), 0);
    EXPECT_EQ(row(store, "CHNAME1D")->Status(), 0);
    EXPECT_EQ(row(store, "DPFR1D")->Status(), 1);

    runs[0]->setPrimaryVolumeTime("3.5$252");
    deliver(runs[0], "0|48|10.00|m|00:43:12|0|0|48.5|10.00|False|48.5;");
    result->StoreValues(tick(), true);
    EXPECT_FALSE(result->PhaseWithoutReading(*store));
    result->CheckLimits(limits, standards);
    EXPECT_EQ(result->Status(), 2);
    EXPECT_EQ(row(store, "DSFR1D")->Status(), 2);
    EXPECT_EQ(row(store, "CHNAME1D")->Status(), 1);
}

namespace {
// A result of the test type on two channels ("1A", "2B"), with its configuration.
std::pair<std::shared_ptr<OrvexQuelo4::ResultFrame>, std::shared_ptr<OrvexQuelo4::ConfigFrame>>
resultOfType(long type, const QString& row) {
    const QStringList rows{row, row};
    switch (type) {
    case 100: {
        auto config = configWith<CConfigFlow>(rows);
        auto result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        return {result, config};
    }
    case 300: {
        auto config = configWith<CConfigDualFlow>(rows);
        auto result = std::make_shared<CResultDualFlow>();
        result->Initialize(0, config);
        return {result, config};
    }
    default: {
        auto config = configWith<CConfigPCA>(rows);
        auto result = std::make_shared<CResultPCA>();
        result->Initialize(0, config);
        return {result, config};
    }
    }
}

// The result as a document keeps it, read back into a new result of its type.
std::shared_ptr<OrvexQuelo4::ResultFrame> storedAndReadBack(const OrvexQuelo4::ResultFrame& result, long type,
                                                            const QString& row) {
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(const_cast<OrvexQuelo4::ResultFrame&>(result).Save(doc));
    auto loaded = resultOfType(type, row).first;
    loaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
    return loaded;
}
} // namespace

// A channel an analyzer's alarm stopped and that was not tested again is no pass: a run with
// one was judged Passed (a headless run exited 0 for a pump whose test an air bubble cut short).
// At the run's end its caption fails and the result with it; its values are judged as measured
// and kept, its mark stays, and the result says which channel, which alarm, when and how far it
// got. A tick does not judge it so: the user may still test it again. A result stored passed
// before the rule reads back failed, with the same line. A re-test takes the mark off, and run to
// its end the channel is judged as any. Flow, Dual Flow and PCA alike.
TEST_F(ResultFrame, AChannelAnAlarmStoppedIsNoPassUntilTestedAgain) {
    RecordingGuide guide;
    setGlobalTGObj(&guide);
    const struct Case {
        long type;
        const char* row;
        QStringList batches; // each channel's readings, batch by batch, the last at 00:15:21
        bool airLock;
        const char* note;
        const char* primaryEnd = nullptr; // Dual Flow: where the primary phase ended
    } cases[] = {
        {100, "120#40#0#00:00:00", {"0|120|30.70|m|00:15:21|120;"}, false,
         "stopped by an air bubble: A at 00:15:21 (30.70 of 40.00 ml), not tested again"},
        {100, "120#40#0#00:00:00", {"0|120|30.70|m|00:15:21|120;"}, true,
         "stopped by an air lock: A at 00:15:21 (30.70 of 40.00 ml), not tested again"},
        // Past its change of rate, in its secondary phase.
        {300,
         "20#50#5#2#0#00:00:00",
         {"0|||m|00:15:00|20.00|5.00|20.00|5.00|True|20.00;", "0|50|0.29|m|00:15:21|0|0|50|5.29|False|50;"},
         false,
         "stopped by an air bubble: A at 00:15:21 (5.29 of 7.00 ml), not tested again",
         "5$900"},
        {400, "1#10#01:00#10#5#0#1#02:00:00", {"0|10|2.56|m|00:15:21||10|921;"}, true,
         "stopped by an air lock: A at 00:15:21 (2.56 of 10.00 ml), not tested again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.type).arg(c.note).toStdString());
        auto [result, config] = resultOfType(c.type, QString::fromLatin1(c.row));
        const auto runs = useRuns({{1, "A"}, {2, "B"}});
        result->ClearNAddInitailMeasurements(config);
        const auto stopped = result->ChannelStoreData(1);
        const auto other = result->ChannelStoreData(2);
        // Each channel's readings; `only` the one channel.
        const auto feed = [&](const std::vector<std::shared_ptr<CChannelRun>>& fed) {
            for (const QString& batch : c.batches) {
                for (const auto& run : fed) {
                    if (c.primaryEnd && batch.contains("False")) run->setPrimaryVolumeTime(c.primaryEnd);
                    deliver(run, batch);
                }
                result->StoreValues(tick(fed.size() == 2 ? "1,2," : "1,"), true);
            }
        };
        feed(runs);
        // The other channel runs to its volume.
        other->setVolumeReached(true);
        result->MarkChannelAlarm(stopped, "1A", !c.airLock, c.airLock);
        const QString caption = row(stopped, "CHNAME1A")->DescriptionText();
        QStringList values;
        for (const auto& m : stopped->MeasurementColl())
            values << m->StoredValue().toString();
        auto limits = std::make_shared<FailingLimits>();
        auto standards = std::make_shared<orvex::Standards>();
        auto element = std::make_shared<orvex::BaseTestElement>();
        element->SetLimits(limits);

        result->CheckLimits(limits, standards);
        EXPECT_EQ(result->Status(), 1);
        EXPECT_EQ(row(stopped, "CHNAME1A")->Status(), 1);
        result->UpdateResult(element, standards, false, false);
        EXPECT_EQ(result->Status(), 2);
        for (const auto& m : stopped->MeasurementColl())
            EXPECT_EQ(m->Status(), m->Key().startsWith("CHNAME") ? 2 : 1) << m->Key().toStdString();
        for (const auto& m : other->MeasurementColl())
            EXPECT_EQ(m->Status(), 1) << m->Key().toStdString();
        EXPECT_EQ(result->ChannelNotes(), QStringList{c.note});
        // Kept as measured, marked as it was.
        EXPECT_EQ(row(stopped, "CHNAME1A")->DescriptionText(), caption);
        QStringList kept;
        for (const auto& m : stopped->MeasurementColl())
            kept << m->StoredValue().toString();
        EXPECT_EQ(kept, values);
        // An interrupted run stays aborted, and says the same of the channel.
        result->UpdateResult(element, standards, true, false);
        EXPECT_EQ(result->Status(), 3);
        EXPECT_EQ(result->ChannelNotes(), QStringList{c.note});

        // As the earlier version stored it: passed, its caption passed.
        result->UpdateResult(element, standards, false, false);
        const auto stored = storedAndReadBack(*result, c.type, QString::fromLatin1(c.row));
        EXPECT_EQ(stored->Status(), 2);
        EXPECT_EQ(stored->ChannelNotes(), QStringList{c.note});
        result->setStatus(1);
        row(stopped, "CHNAME1A")->setStatus(1);
        const auto earlier = storedAndReadBack(*result, c.type, QString::fromLatin1(c.row));
        EXPECT_EQ(earlier->Status(), 2);
        EXPECT_EQ(row(earlier->ChannelStoreData(1), "CHNAME1A")->Status(), 2);
        EXPECT_EQ(row(earlier->ChannelStoreData(2), "CHNAME2B")->Status(), 1);
        EXPECT_EQ(earlier->ChannelNotes(), QStringList{c.note});
        // A result stored aborted stays so.
        result->setStatus(3);
        EXPECT_EQ(storedAndReadBack(*result, c.type, QString::fromLatin1(c.row))->Status(), 3);

        // Tested again, to its end.
        result->ResetChannelResult(stopped);
        feed({runs[0]});
        stopped->setVolumeReached(true);
        result->UpdateResult(element, standards, false, false);
        EXPECT_EQ(result->Status(), 1);
        EXPECT_EQ(row(stopped, "CHNAME1A")->Status(), 1);
        EXPECT_TRUE(result->ChannelNotes().isEmpty()) << result->ChannelNotes().join('\n').toStdString();
    }

    // The Occlusion test's over pressure is the end that test runs for.
    auto occlusion = std::make_shared<CResultOcclusion>();
    auto occlConfig = configWith<CConfigOcclusion>({"100"});
    occlusion->Initialize(occlConfig);
    useRuns({{1, "P"}});
    occlusion->ClearNAddInitailMeasurements(occlConfig);
    occlusion->MarkChannelAlarm(occlusion->ChannelStoreData(1), "1P");
    auto element = std::make_shared<orvex::BaseTestElement>();
    element->SetLimits(std::make_shared<FailingLimits>());
    occlusion->UpdateResult(element, std::make_shared<orvex::Standards>(), false, false);
    EXPECT_EQ(occlusion->Status(), 1);
    EXPECT_TRUE(occlusion->ChannelNotes().isEmpty());
}

// An alarm whose record came after seconds the link lost (the program stood still, and the link
// kept the alarm's line among those it dropped): the record is not stored, the seconds before it
// are marked lost as it comes, and the alarm is said at its own second, the volume at the last
// reading's (it was said at the last reading's second, as if the pump had alarmed then). A loss
// with readings after it, or none at all, changes nothing of the line.
TEST_F(ResultFrame, AnAlarmAfterLostSecondsIsSaidAtItsOwnSecond) {
    RecordingGuide guide;
    setGlobalTGObj(&guide);
    const struct Case {
        std::vector<int> readings; // seconds of the readings, 2 ml a minute
        std::pair<int, int> lost;  // the seconds the link lost
        int alarm;                 // the alarm's record
        const char* note;
    } cases[] = {
        {{58, 59, 60},
         {61, 160},
         161,
         "stopped by an air bubble: A at 00:02:41 (2.00 of 40.00 ml by its last reading, at 00:01:00), not "
         "tested again"},
        {{},
         {1, 160},
         161,
         "stopped by an air bubble: A at 00:02:41 before its first reading, not tested again"},
        {{29, 30, 60},
         {31, 59},
         61,
         "stopped by an air bubble: A at 00:01:00 (2.00 of 40.00 ml), not tested again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        auto [result, config] = resultOfType(100, QStringLiteral("120#40#0#00:00:00"));
        const auto runs = useRuns({{1, "A"}});
        const auto& run = runs[0];
        result->ClearNAddInitailMeasurements(config);
        const auto store = result->ChannelStoreData(1);
        for (int second : c.readings) {
            if (second == c.lost.second + 1)
                run->gaps().noteLinkLoss(c.lost.first * 256, c.lost.second * 256);
            run->gaps().record(second * 256);
            deliver(run, QStringLiteral("0|120|%1|m|%2|120;")
                             .arg(QString::number(second / 30.0, 'f', 2),
                                  OrvexQuelo4::MUtils::SecondsToTimeString(second)));
            result->StoreValues(tick("1,"), true);
        }
        // The pass that reads the alarm: the link's word, then the alarm's record, not stored.
        if (c.alarm == c.lost.second + 1) run->gaps().noteLinkLoss(c.lost.first * 256, c.lost.second * 256);
        run->gaps().record(c.alarm * 256);
        run->setBubbleDetected(true);
        if (run->StoreData().isEmpty()) run->AddDumyData(100);
        run->setDataUpdated(true);
        result->StoreValues(tick("1,"), true);
        result->MarkChannelAlarm(store, "1A", true, false);
        using Spans = std::vector<std::pair<int32_t, int32_t>>;
        EXPECT_EQ(store->WaveData()->Unmeasured(), (Spans{c.lost}));
        auto element = std::make_shared<orvex::BaseTestElement>();
        element->SetLimits(std::make_shared<FailingLimits>());
        const auto standards = std::make_shared<orvex::Standards>();
        result->UpdateResult(element, standards, false, false);
        EXPECT_EQ(result->Status(), 2);
        EXPECT_EQ(result->ChannelNotes(), QStringList{c.note});
        EXPECT_EQ(storedAndReadBack(*result, 100, QStringLiteral("120#40#0#00:00:00"))->ChannelNotes(),
                  QStringList{c.note});
    }
}

// A broken-off run is aborted, and its document says of a Dual Flow channel without its secondary
// phase what its output lists: a channel the break-off stopped in its primary phase is not failed
// for the phase it was kept from (its caption not judged, nothing of it listed), one that ended by
// its own rule (its volume or time, an alarm) before the break-off is, whichever way the break-off
// reached the result (Ctrl-C, a lost analyzer): after the stop had judged it, or handed over as
// its checks had left it. Before, the first kept the caption failed by the stop, the second its
// check's "not judged".
TEST_F(ResultFrame, AnAbortedRunFailsOnlyAPhaseItsChannelEndedWithout) {
    const struct Case {
        const char* name;
        bool endedByItsRule;
        bool stopJudgedFirst;
        long caption;
    } cases[] = {
        {"broken off in its primary phase, after the stop's judgement", false, true, 0},
        {"broken off in its primary phase, from its checks", false, false, 0},
        {"ended by its rule in its primary phase, then the run broken off after a stop", true, true, 2},
        {"ended by its rule in its primary phase, then the run broken off from its checks", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = configWith<CConfigDualFlow>({"10#50#5#15#0#00:00:00"});
        auto result = std::make_shared<CResultDualFlow>();
        result->Initialize(0, config);
        auto runs = useRuns({{1, "D"}});
        result->ClearNAddInitailMeasurements(config);
        const auto store = result->ChannelStoreData(1);
        auto limits = std::make_shared<FailingLimits>();
        auto standards = std::make_shared<orvex::Standards>();
        auto element = std::make_shared<orvex::BaseTestElement>();
        element->SetLimits(limits);
        deliver(runs[0], "0|||m|00:00:10|10.000|3.50|49.875|3.50|True|49.875;");
        result->StoreValues(tick(), true);
        result->CheckLimits(limits, standards);
        if (c.endedByItsRule) {
            store->setVolumeReached(true);
            store->setTimeReached(true);
        }
        if (c.stopJudgedFirst) result->UpdateResult(element, standards, false, false);
        result->UpdateResult(element, standards, true, false);
        EXPECT_EQ(result->Status(), 3);
        EXPECT_EQ(row(store, "CHNAME1D")->Status(), c.caption);
        EXPECT_EQ(row(store, "DSFR1D")->Status(), 0);
        EXPECT_EQ(row(store, "DSVOL1D")->Status(), 0);
        EXPECT_EQ(row(store, "DPFR1D")->Status(), 1);
    }
}

namespace {
// The result as a document stores it, its waveforms' change of rate taken out where `withoutChange`
// (as an earlier version stored it).
QString storedDualFlowText(const std::shared_ptr<orvex::IResultData>& result, bool withoutChange) {
    auto doc = orvex::XmlDocument::create();
    auto element = result->Save(doc);
    if (!element) return {};
    doc->setDocumentElement(element);
    QString xml = doc->xml();
    if (withoutChange) xml.remove(QRegularExpression(QStringLiteral("\\s*<RateChange[^>]*>")));
    return xml;
}
} // namespace

// Where the waveform keeps no change of rate (a document stored before it kept one, or a run
// without a secondary preset, which changes no rate), a Dual Flow channel's secondary phase is
// read from what its rows hold: a measured secondary phase keeps its values in the grid and the
// report (they said "no reading", from the missing change alone), and one never reached, whose
// rows hold their starting zeros, has no reading there.
TEST_F(ResultFrame, ASecondaryPhaseIsToldByItsRowsWhereTheWaveformKeepsNoChange) {
    const struct Case {
        const char* name;
        bool secondary;      // a record of the secondary phase came
        bool secondaryPreset; // the secondary rate has its preset (the run changes the rate)
        bool stored;         // judged on the stored result, its change of rate taken out
        bool zeroed;         // the secondary rows hold 0 before it is stored
        bool withoutReading;
    } cases[] = {
        {"secondary phase read, with its change", true, true, false, false, false},
        {"secondary phase read, stored without its change", true, true, true, false, false},
        {"secondary phase read by a run without a secondary preset", true, false, false, false, false},
        {"the same stored", true, false, true, false, false},
        {"primary phase only", false, true, false, false, true},
        {"primary phase only, stored", false, true, true, false, true},
        {"stored without a change, the secondary rows at zero", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = configWith<CConfigDualFlow>({"10#50#5#15#0#00:00:00"});
        auto run = std::make_shared<CResultDualFlow>();
        run->Initialize(0, config);
        auto runs = useRuns({{1, "D"}});
        run->ClearNAddInitailMeasurements(config);
        const auto live = run->ChannelStoreData(1);
        if (!c.secondaryPreset) row(live, "DSFR1D")->setHasPresetValue(false);
        deliver(runs[0], "0|||m|00:00:10|10.000|3.50|49.875|3.50|True|49.875;");
        run->StoreValues(tick(), true);
        if (c.secondary) {
            runs[0]->setPrimaryVolumeTime("3.5$252");
            deliver(runs[0], "0|48|10.00|m|00:43:12|0|0|48.5|10.00|False|48.5;");
            run->StoreValues(tick(), true);
            run->UpdatePrimaryFlow();
        }
        if (c.zeroed)
            for (const char* key : {"DSFR1D", "DSVOL1D"})
                row(live, key)->setValue(orvex::Variant(0.0));
        std::shared_ptr<CResultDualFlow> result = run;
        if (c.stored) {
            result = std::make_shared<CResultDualFlow>();
            const QString xml = storedDualFlowText(run, true);
            ASSERT_FALSE(xml.contains("RateChange"));
            result->Load(orvex::test::storedElement(xml), nullptr);
        }
        const auto store = result->ChannelStoreData(1);
        ASSERT_TRUE(store);
        ASSERT_TRUE(OrvexQuelo4::ResultFrame::ChannelHadReading(*store));
        EXPECT_EQ(result->PhaseWithoutReading(*store), c.withoutReading);
        for (const auto& m : store->MeasurementColl()) {
            const bool secondaryRow = m->Key().startsWith("DS");
            EXPECT_EQ(result->ValueWithoutReading(*store, *m), secondaryRow && c.withoutReading)
                << m->Key().toStdString();
        }
    }
}
