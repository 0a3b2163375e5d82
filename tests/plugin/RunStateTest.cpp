// The run state on the host's records: StoreMtiData and ReturnInstrumentNo, and the
// collections before any instrument access object exists.
#include "host/IMtiProperties.h"
#include "host/MtiList.h"
#include "host/MtiProperty.h"
#include "host/MtiRecord.h"
#include "host/TestSetup.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "tests/support/CoreAppEnvironment.h"

#include <gtest/gtest.h>

using namespace OrvexQuelo4;

namespace {

// The record the instrument access object builds at a run start.
std::shared_ptr<orvex::MtiRecord> runRecord(const QString& serials, const QString& firmwares,
                                            const QString& works) {
    auto r = std::make_shared<orvex::MtiRecord>();
    r->SetOwner("Quelo4", 0);
    r->SetIdentity("Quelo4", serials, firmwares);
    r->SetProperty("n", works);
    r->SetProperty("WORKCHA", works);
    r->SetProperty("RUNCHA", serials);
    return r;
}

std::shared_ptr<orvex::MtiRecord> hostRecord(const QString& name, const QString& serial, long id) {
    auto r = std::make_shared<orvex::MtiRecord>();
    r->SetIdentity(name, serial, "2.10");
    r->SetOwner("Quelo4", id);
    return r;
}

QString property(const std::shared_ptr<orvex::IMti>& r, const QString& name) {
    const auto p = r->Properties()->Item(name);
    return p ? p->Value() : QStringLiteral("<none>");
}

class RunState : public ::testing::Test {
protected:
    void SetUp() override {
        MUtils::resetRunStateForTest();
        setup = std::make_shared<orvex::TestSetup>();
    }
    void TearDown() override { MUtils::resetRunStateForTest(); }
    std::vector<std::shared_ptr<orvex::IMti>> records() const { return setup->Mtis()->Items(); }

    std::shared_ptr<orvex::TestSetup> setup;
};

} // namespace

TEST_F(RunState, TwoAnalyzersGetTwoRecords) {
    const auto record =
        runRecord("11111,22222,", "2.10,2.11,", "SN #01111,SN #01112,SN #01113,SN #01114,SN #02221");
    EXPECT_EQ(MUtils::StoreMtiData(setup, record), 2);
    const auto list = records();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Name(), "Quelo-4 Plus #1");
    EXPECT_EQ(list[0]->SerialNumber(), "11111");
    EXPECT_EQ(list[0]->Firmware(), "2.10");
    EXPECT_EQ(list[0]->ID(), 1);
    EXPECT_EQ(list[0]->Owner(), "Quelo4");
    // The lists hold no ";": the first analyzer's record takes them whole.
    EXPECT_EQ(property(list[0], "WORKCHA"), property(record, "WORKCHA"));
    EXPECT_EQ(property(list[0], "RUNCHA"), "11111,22222,");
    EXPECT_EQ(list[1]->Name(), "Quelo-4 Plus #2");
    EXPECT_EQ(list[1]->SerialNumber(), "22222");
    EXPECT_EQ(list[1]->Firmware(), "2.11");
    EXPECT_EQ(list[1]->ID(), 2);
    EXPECT_EQ(property(list[1], "WORKCHA"), "<none>");
}

TEST_F(RunState, SerialListWithoutClosingCommaRegistersEveryAnalyzer) {
    // The instrument library hands its list without the closing ",": the last serial counts.
    EXPECT_EQ(MUtils::StoreMtiData(setup, runRecord("11111", "2.10", "SN #01111")), 1);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]->SerialNumber(), "11111");

    auto other = std::make_shared<orvex::TestSetup>();
    EXPECT_EQ(MUtils::StoreMtiData(other, runRecord(" 11111 , 22222 ", "2.10,2.10", "")), 2);
    ASSERT_EQ(other->Mtis()->Count(), 2);
    EXPECT_EQ(other->Mtis()->Items()[1]->SerialNumber(), "22222");
}

TEST_F(RunState, ExistingRecordOfTheSameSerialIsMergedInto) {
    setup->Mtis()->Add(hostRecord("Quelo-4 Plus #2", "22222", 7));
    setup->Mtis()->Add(hostRecord("Quelo-4 Plus #1", "99999", 3));
    const auto old = setup->Mtis()->Items()[0];
    old->SetProperty("RUNCHA", "old");
    old->SetProperty("EXTRA", "gone");
    // Records of other plug-ins do not count, whatever their ids.
    setup->Mtis()->Add(hostRecord("Other analyzer", "55555", 40));

    const auto record = runRecord("11111,22222,", "2.10,2.10,", "W1;W2");
    record->SetProperty("RUNCHA", "R1;R2");
    EXPECT_EQ(MUtils::StoreMtiData(setup, record), 7);
    const auto list = records();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3]->SerialNumber(), "11111");
    EXPECT_EQ(list[3]->ID(), 8);
    EXPECT_EQ(property(list[3], "WORKCHA"), "W1");
    // The existing record takes the new record's properties in place of its own.
    EXPECT_EQ(list[0]->ID(), 7);
    EXPECT_EQ(property(list[0], "WORKCHA"), "W2");
    EXPECT_EQ(property(list[0], "RUNCHA"), "R2");
    EXPECT_EQ(property(list[0], "EXTRA"), "<none>");
}

TEST_F(RunState, EmptyOrMissingListsStoreNothing) {
    EXPECT_EQ(MUtils::StoreMtiData(setup, runRecord("", "", "")), 1);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(MUtils::StoreMtiData(setup, nullptr), 0);
    EXPECT_EQ(MUtils::StoreMtiData(nullptr, runRecord("11111,", "2.10,", "")), 0);
    // An empty serial inside the list ends it.
    EXPECT_EQ(MUtils::StoreMtiData(setup, runRecord("11111,,33333,", "a,b,c,", "")), 1);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]->SerialNumber(), "11111");
}

TEST_F(RunState, ReturnInstrumentNoCountsFourChannelsAnAnalyzer) {
    const QString works = "SN #00011,SN #00012,SN #00013,SN #00014,SN #00021,SN #00022,SN #00023,SN #00024,";
    ASSERT_EQ(MUtils::StoreMtiData(setup, runRecord("10001,10002", "2.10,2.10", works)), 2);
    const struct {
        const char* key;
        int32_t analyzer;
    } cases[] = {
        {"CHNAME1SN #00011", 1}, {"CHNAME6SN #00022", 2}, {"CHNAME8SN #00024", 2}, {"CHNAME3", 0}, {"", 0},
        {"chname1sn #00011", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MUtils::ReturnInstrumentNo(setup, c.key), c.analyzer) << c.key;
    EXPECT_EQ(MUtils::ReturnInstrumentNo(nullptr, "CHNAME1SN #00011"), 0);

    // Records of an earlier run come first and shift the places.
    auto later = std::make_shared<orvex::TestSetup>();
    later->Mtis()->Add(runRecord("Quelo4", "", "SN #00091,SN #00092,SN #00093,SN #00094"));
    later->Mtis()->Add(runRecord("Quelo4", "", works));
    EXPECT_EQ(MUtils::ReturnInstrumentNo(later, "CHNAME6SN #00022"), 3);
}

// The access object's record gives each analyzer of the run its number in the search (the run
// used some of the analyzers found): the records are named by it, and the report's number of a
// channel is its analyzer's, as the window's caption gives it.
TEST_F(RunState, AnalyzersKeepTheirNumberInTheSearch) {
    const QString works = "SN #00021,SN #00022,SN #00023,SN #00024,SN #00041,SN #00042,SN #00043,SN #00044,";
    const struct {
        const char* serials;
        const char* numbers;
        QStringList names;
        int32_t first, sixth; // the analyzer of channel serials 1 and 6
    } cases[] = {
        {"10002,10004", "2,4,", {"Quelo-4 Plus #2", "Quelo-4 Plus #4"}, 2, 4},
        {"10002", "2,", {"Quelo-4 Plus #2"}, 2, 0},
        // Numbers that cannot be read: the place in the run.
        {"10002,10004", "x,,", {"Quelo-4 Plus #1", "Quelo-4 Plus #2"}, 1, 2},
    };
    for (const auto& c : cases) {
        auto run = std::make_shared<orvex::TestSetup>();
        const auto record = runRecord(c.serials, "2.10,2.10", QString(works).left(c.names.size() * 40));
        record->SetProperty("ANALYZERNO", c.numbers);
        MUtils::StoreMtiData(run, record);
        QStringList names;
        for (const auto& r : run->Mtis()->Items())
            names << r->Name();
        EXPECT_EQ(names, c.names) << c.numbers;
        EXPECT_EQ(MUtils::ReturnInstrumentNo(run, "CHNAME1SN #00021"), c.first) << c.numbers;
        EXPECT_EQ(MUtils::ReturnInstrumentNo(run, "CHNAME6SN #00042"), c.sixth) << c.numbers;
        // The number is the record's name's: the stored record keeps no list of numbers.
        EXPECT_EQ(property(run->Mtis()->Items()[0], "ANALYZERNO"), "<none>");
    }
}

TEST_F(RunState, CollectionsStayAsTheyAreWithoutAccessObject) {
    MUtils::TextCollectionPtr data;
    MUtils::FlagCollectionPtr stop;
    MUtils::UpdateTheCollection(data, stop, false);
    EXPECT_FALSE(data);
    EXPECT_FALSE(stop);
    EXPECT_FALSE(MUtils::GlobalVTIObj());
    EXPECT_FALSE(MUtils::mcolChannelInfo || MUtils::mcolGraphTypes || MUtils::mcolSelectedSNs);
    EXPECT_TRUE(MUtils::maStandards.empty());
    EXPECT_FALSE(MUtils::mfRestartMode || MDeclares::mfRunAutoAdvance || MDeclares::mfResultValueAsked);
    EXPECT_EQ(MDeclares::mlAutoStartStage, 0);
}
