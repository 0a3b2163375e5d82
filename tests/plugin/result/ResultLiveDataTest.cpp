// The live data intake of the Flow, Occlusion and Dual Flow results: records into measurements,
// waveforms and marks, each channel's records into its own store only. The program runs under
// the C locale and under a decimal-comma one: the readings must not change.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "tests/support/AppEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace resulttest;
using OrvexQuelo4::MUtils::setGlobalTGObj;

namespace {

// Sets up global run state for each test. A test builds a result, puts records on a run with
// deliver, passes them to the stores with StoreValues, then reads the rows back by key.
class LiveData : public ::testing::Test {
protected:
    // The reset comes first so that nothing left in the globals by another test remains, and the
    // recording guide is registered on top of that clean state.
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        setGlobalTGObj(&guide);
    }
    // The global pointer is dropped here because guide is a member and is destroyed right after
    // TearDown; a pointer left behind would dangle.
    void TearDown() override {
        setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }

    // A flow run of the given channels, each with the row "rate#20#0#00:00:00".
    std::shared_ptr<CResultFlow> flowRun(const std::vector<std::pair<int, QString>>& channels, int rows = 12,
                                         const QString& rate = "100") {
        auto config = configWith<CConfigFlow>(QStringList(rows, rate + "#20#0#00:00:00"));
        auto result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        // The runs have to be in place before ClearNAddInitailMeasurements, since the rows are
        // later looked up by keys made of channel number and channel name, such as VOL1A for
        // channel 1 named A.
        runs = useRuns(channels);
        result->ClearNAddInitailMeasurements(config);
        flowConfig = config;
        return result;
    }

    // Stands in for the window and collects the header updates as pairs of row key and text, which
    // the alarm tests count.
    RecordingGuide guide;
    std::vector<std::shared_ptr<CChannelRun>> runs;
    // Shares ownership of the config, so that it outlives the helper that created it.
    std::shared_ptr<CConfigFlow> flowConfig;
};

} // namespace

TEST_F(LiveData, FlowRecordsBecomeMeasurementsAndSamples) {
    auto result = flowRun({{1, "A"}});
    const auto store = result->ChannelStoreData(1);
    // The dummy record of a freshly reset channel.
    deliver(runs[0], "0|0|0|m|00:00:00|0;");
    result->StoreValues(tick(), true);
    // StoreValues takes the records off the run: the flag is down afterwards and stays down until
    // the next deliver.
    EXPECT_FALSE(runs[0]->DataUpdated());
    EXPECT_EQ(text(row(store, "MIFR1A")), "0");
    EXPECT_EQ(text(row(store, "MAFR1A")), "0");
    EXPECT_EQ(text(row(store, "MAVGFR1A")), "0");
    EXPECT_EQ(text(row(store, "VOL1A")), "0");
    // The error is the deviation of the average rate from the configured 100, in percent: (0 -
    // 100) / 100 gives -100 here, and the later average of 100.2 gives 0.2.
    EXPECT_FLOAT_EQ(row(store, "OERR1A")->StoredValue().toSingle(), -100);

    deliver(runs[0], "0|98.5|0.03|m|00:00:01|98.5;0|99.9|0.06|m|00:00:02|101.2;"
                     "0|100.1|0.08|m|00:00:03|99.0;0|100.2|0.11|m|00:00:04|100.4;"
                     "0|100.2|0.14|m|00:00:05|101.2;0|100.2|0.17|m||99.0;");
    result->StoreValues(tick(), true);
    // The last field of the newest record, not the smallest one seen, which would be 98.5. MAFR1A
    // below does keep the largest, 101.2.
    EXPECT_EQ(text(row(store, "MIFR1A")), "99.0");
    EXPECT_EQ(text(row(store, "MAFR1A")), "101.2");
    EXPECT_EQ(text(row(store, "MAVGFR1A")), "100.2");
    // Comes from the last record, so a record without a time still updates the measurements
    // although it adds no sample.
    EXPECT_EQ(text(row(store, "VOL1A")), "0.17");
    EXPECT_FLOAT_EQ(row(store, "OERR1A")->StoredValue().toSingle(), 0.2f);
    // The record without a time adds no sample.
    EXPECT_EQ(store->WaveData()->Count(), 6);
    // The sample index equals the second of the record: index 0 is the starting sample and index 2
    // belongs to 00:00:02.
    EXPECT_FLOAT_EQ(store->WaveData()->SampleArray()[2], 101.2f);
    EXPECT_FLOAT_EQ(store->AVGWaveData()->SampleArray()[5], 100.2f);
}

// Once a semicolon is present, a tail without its own semicolon is ignored, so the second case
// stays at 1.5. Data with no semicolon at all is taken as one whole record, which gives 3.5.
TEST_F(LiveData, RecordsOfATickAreSplitAtSemicolons) {
    struct Case {
        const char* data;
        const char* volume;
    } cases[] = {{"0|1|1.5|m|00:00:01|1;0|1|2.5|m|00:00:02|1;", "2.5"},
                 {"0|1|1.5|m|00:00:01|1;0|1|2.5|m|00:00:02|1", "1.5"},
                 {"0|1|3.5|m|00:00:01|1", "3.5"}};
    for (const auto& c : cases) {
        auto result = flowRun({{1, "A"}});
        deliver(runs[0], c.data);
        result->StoreValues(tick(), true);
        EXPECT_EQ(text(row(result->ChannelStoreData(1), "VOL1A")), c.volume) << c.data;
    }
}

// In each of the three situations the run's flag must stay up. That shows the records were left on
// the run, and not read and then thrown away.
TEST_F(LiveData, NothingIsReadWithoutRunningChannelsOrAccessObject) {
    auto result = flowRun({{1, "A"}});
    deliver(runs[0], "0|1|1.5|m|00:00:01|1;");
    result->StoreValues(tick(""), true);
    result->StoreValues(nullptr, true);
    EXPECT_TRUE(runs[0]->DataUpdated());
    OrvexQuelo4::MUtils::setGlobalVTIObj(nullptr);
    result->StoreValues(tick(), true);
    EXPECT_TRUE(runs[0]->DataUpdated());
    EXPECT_EQ(text(row(result->ChannelStoreData(1), "VOL1A")), "0");
}

TEST_F(LiveData, EachChannelsRecordsReachOnlyItsOwnStore) {
    // Channel 10's store comes first, archived from an earlier run; channel 1 has a store kept
    // from that run too and one of this run. Only the new store of channel 1 takes its records.
    auto config = configWith<CConfigFlow>(QStringList(12, "100#20#0#00:00:00"));
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    useRuns({{10, "B"}, {1, "A"}});
    result->ClearNAddInitailMeasurements(config);
    result->setArchiveResults(true);
    // Archiving before the second ClearNAddInitailMeasurements keeps the two stores of the first
    // run, so the second run adds its own two behind them and the count becomes 4.
    result->ArchiveMeasurementData();
    // Channel 12 named 0B yields the key VOL120B, which begins with VOL1 just as VOL1A and VOL10B
    // do. Matching stores by the beginning of a key would mix these channels up.
    runs = useRuns({{1, "A"}, {12, "0B"}});
    result->ClearNAddInitailMeasurements(config);
    ASSERT_EQ(result->ChnMeasurementCount(), 4);
    deliver(runs[0], "0|1|5.5|m|00:00:01|1;");
    deliver(runs[1], "0|1|7.5|m|00:00:01|1;");
    result->StoreValues(tick("1,12,"), true);
    // Positions 1 and 2 hold the archived stores and must keep their zeros; positions 3 and 4 hold
    // those of the current run.
    EXPECT_EQ(text(row(result->ChannelStoreData(1), "VOL1A")), "0");
    EXPECT_EQ(text(row(result->ChannelStoreData(2), "VOL10B")), "0");
    EXPECT_EQ(text(row(result->ChannelStoreData(3), "VOL1A")), "5.5");
    EXPECT_EQ(text(row(result->ChannelStoreData(4), "VOL120B")), "7.5");

    // A run without a store of its own keeps its records to itself.
    runs = useRuns({{1, "Renamed"}});
    deliver(runs[0], "0|1|9.5|m|00:00:01|1;");
    result->StoreValues(tick(), true);
    // The run is now called Renamed, and no store was built for that name. Sharing channel number
    // 1 with two existing stores must not be enough to receive the value.
    for (int i = 1; i <= result->ChnMeasurementCount(); ++i)
        for (const auto& m : result->ChannelStoreData(i)->MeasurementColl())
            EXPECT_NE(text(m), "9.5") << m->Key().toStdString();
}

TEST_F(LiveData, AlarmMarksFollowTheRunsFlags) {
    auto result = flowRun({{1, "A"}});
    const auto header = row(result->ChannelStoreData(1), "CHNAME1A");
    runs[0]->setBubbleDetected(true);
    deliver(runs[0], "0|1|1|m|00:00:01|1;0|1|1|m|00:00:02|1;");
    result->StoreValues(tick(), true);
    EXPECT_EQ(header->DescriptionText(), "A (b)");
    // While a flag is up, each record sends its own update to the window, so two records make two
    // updates.
    EXPECT_EQ(guide.updates.size(), 2u);
    runs[0]->setAirLock(true);
    deliver(runs[0], "0|1|1|m|00:00:03|1;");
    result->StoreValues(tick(), true);
    // The second mark is appended to the one already in the header, so the order shows which alarm
    // came first.
    EXPECT_EQ(header->DescriptionText(), "A (b) (a)");
    runs[0]->setAirLock(false);
    runs[0]->setBubbleDetected(false);
    guide.updates.clear();
    deliver(runs[0], "0|1|1|m|00:00:04|1;0|1|1|m|00:00:05|1;");
    result->StoreValues(tick(), true);
    EXPECT_EQ(header->DescriptionText(), "A");
    // Two records arrive after both flags fell, but only the first changes the header back. An
    // unmarked header causes no further updates.
    ASSERT_EQ(guide.updates.size(), 1u);
    EXPECT_EQ(guide.updates[0], std::make_pair(QString("CHNAME1A"), QString("A")));

    // Without a window the marks are still written.
    setGlobalTGObj(nullptr);
    runs[0]->setAirLock(true);
    runs[0]->setBubbleDetected(true);
    deliver(runs[0], "0|1|1|m|00:00:06|1;");
    result->StoreValues(tick(), true);
    // Both flags are up when a single record meets an unmarked header, and that record writes the
    // air lock mark alone.
    EXPECT_EQ(header->DescriptionText(), "A (a)");
}

TEST_F(LiveData, BadRecordsDoNoHarm) {
    auto result = flowRun({{1, "A"}, {2, QString(300, 'N')}});
    const QString longName = QString(300, 'N');
    // Mixes empty records, non-numeric fields, a decimal comma, an exponent beyond the range of a
    // double and a malformed time. The closing record has surplus fields but must still be read,
    // hence the volume of 4.5.
    deliver(runs[0], "0|1|1.25|m|00:00:01|1;||;|;x|y|z|w|v|u;0|1,5|2|m|00:00:02|1e999;"
                     "0|abc|3|m|aa:bb:cc|;;;;0|2|4.5|m|00:00:03|2|extra|fields;");
    deliver(runs[1], "0|5|6.25|m|00:00:01|5;");
    result->StoreValues(tick("1,2,"), true);
    const auto first = result->ChannelStoreData(1);
    EXPECT_EQ(text(row(first, "VOL1A")), "4.5");
    EXPECT_EQ(text(row(result->ChannelStoreData(2), "VOL2" + longName)), "6.25");
    // The latest valid time is 00:00:03, so seconds 0 to 3 allow at most four samples. It is an
    // upper bound, which leaves open whether the damaged records add one.
    EXPECT_LE(first->WaveData()->Count(), 4);
}

// Pressure is the third field of a record and its time the fifth. The peak time moves only when a
// pressure exceeds the peak so far, and the mean value is half that time in whole seconds: 5 gives
// 2, and 1 gives 0.
TEST_F(LiveData, OcclusionPeakAndTimeOfPeak) {
    struct Case {
        int unit;
        const char* records;
        double peak;
        const char* maxText;
        const char* time;
        const char* timeMean;
        // One more than the last second, even for a single record: a lone record at 00:00:05
        // yields six samples, so the seconds before it are filled in.
        int samples;
    } cases[] = {
        {1, "0|00:00:00|12||00:00:05;", 12, "12", "00:00:05", "00:00:02", 6},
        {2, "0|00:00:00|12||00:00:05;", 1.5998688, "1.5998688", "00:00:05", "00:00:02", 6},
        {3, "0|00:00:00|100||00:00:01;", 1.93367868, "1.93367868", "00:00:01", "00:00:00", 2},
        // Lower and equal pressures change nothing; a negative pressure is still sampled.
        {1, "0|00:00:00|12||00:00:05;0|00:00:00|8||00:00:06;0|00:00:00|12||00:00:07;0|00:00:00|-3||00:00:08;",
         12, "12", "00:00:05", "00:00:02", 9},
        // Zero pressure leaves the time unset; the first negative one sets it to zero.
        {1, "0|00:00:00|0||00:00:01;0|00:00:00|-2||00:00:02;", 0, "", "00:00:00", "00:00:00", 3},
    };
    for (const auto& c : cases) {
        auto config = configWith<CConfigOcclusion>({"100"});
        // The unit scales the delivered pressure before it is stored: unit 1 leaves 12 as it is,
        // unit 2 turns it into 12 * 0.1333224 = 1.5998688, and unit 3 turns 100 into 1.93367868.
        config->setPressureUnit(c.unit);
        auto result = std::make_shared<CResultOcclusion>();
        result->Initialize(config);
        runs = useRuns({{1, "P"}});
        result->ClearNAddInitailMeasurements(config);
        const auto store = result->ChannelStoreData(1);
        deliver(runs[0], c.records);
        result->StoreValues(tick(), true);
        EXPECT_NEAR(row(store, "PKPR1P")->StoredValue().toDouble(), c.peak, 1e-9) << c.records;
        // An empty text means that the maximum is not checked for this case.
        if (*c.maxText) {
            EXPECT_EQ(row(store, "PKPR1P")->MaxValue().toString(), c.maxText) << c.records;
        }
        EXPECT_EQ(text(row(store, "TIMPEAK1P")), c.time) << c.records;
        EXPECT_EQ(row(store, "TIMPEAK1P")->MeanValue().toString(), c.timeMean) << c.records;
        EXPECT_EQ(store->WaveData()->Count(), c.samples) << c.records;
    }
}

TEST_F(LiveData, OverPressureMarksOnlyItsChannel) {
    auto config = configWith<CConfigOcclusion>({"100", "100"});
    auto result = std::make_shared<CResultOcclusion>();
    result->Initialize(config);
    runs = useRuns({{1, "P"}, {2, "Q"}});
    result->ClearNAddInitailMeasurements(config);
    runs[1]->setOverPressureDetected(true);
    deliver(runs[0], "0|00:00:00|5||00:00:01;");
    deliver(runs[1], "0|00:00:00|500||00:00:01;0|00:00:00|510||00:00:02;");
    result->StoreValues(tick("1,2,"), true);
    EXPECT_EQ(row(result->ChannelStoreData(1), "CHNAME1P")->DescriptionText(), "P");
    EXPECT_EQ(row(result->ChannelStoreData(2), "CHNAME2Q")->DescriptionText(), "Q (O)");
    // Both updates come from the two records of the flagged channel; the unflagged one sends none.
    EXPECT_EQ(guide.updates.size(), 2u);
    runs[1]->setOverPressureDetected(false);
    deliver(runs[1], "0|00:00:00|0||00:00:03;");
    result->StoreValues(tick("2,"), true);
    EXPECT_EQ(row(result->ChannelStoreData(2), "CHNAME2Q")->DescriptionText(), "Q");
}

TEST_F(LiveData, DualFlowPhases) {
    auto config = configWith<CConfigDualFlow>({"10#50#5#15#0#00:00:00"});
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    runs = useRuns({{1, "D"}});
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    // The primary phase: volume and rate of the phase as delivered.
    deliver(runs[0], "0|||m|00:00:10|10.000|3.50|49.875|3.50|True|49.875;");
    result->StoreValues(tick(), true);
    EXPECT_EQ(text(row(store, "DPVOL1D")), "3.50");
    EXPECT_EQ(text(row(store, "DPFR1D")), "49.875");
    // Measured against the first number of the config row: (49.875 - 10) / 10 is 398.75 percent.
    // After the change of phase the second number applies: (48.5 - 50) / 50 is -3 percent.
    EXPECT_FLOAT_EQ(row(store, "OERR1D")->StoredValue().toSingle(), 398.75f);
    EXPECT_FLOAT_EQ(store->WaveData()->SampleArray()[10], 49.875f);
    EXPECT_TRUE(store->PrimaryVolumeTimeStart().isEmpty());

    // After the change: the volume since the change, once the start is known.
    runs[0]->setPrimaryVolumeTime("3.5$252");
    deliver(runs[0], "0|48|10.00|m|00:43:12|0|0|48.5|10.00|False|48.5;");
    result->StoreValues(tick(), true);
    EXPECT_EQ(store->PrimaryVolumeTimeStart(), "3.5$252");
    // The record carries the total volume of 10.00, from which the 3.5 at the change is
    // subtracted. The end mark pairs this 6.5 with the record time in seconds, 43 * 60 + 12 =
    // 2592.
    EXPECT_DOUBLE_EQ(row(store, "DSVOL1D")->StoredValue().toDouble(), 6.5);
    EXPECT_EQ(store->PrimaryVolumeTimeEnd(), "6.5$2592");
    EXPECT_EQ(text(row(store, "DSFR1D")), "48.5");
    EXPECT_FLOAT_EQ(row(store, "OERR1D")->StoredValue().toSingle(), -3.0f);
    // Replaces the last delivered rate with the mean since the change: 6.5 over 2592 - 252 = 2340
    // seconds, or 0.65 hours, is 10.000.
    result->UpdatePrimaryFlow();
    EXPECT_EQ(text(row(store, "DSFR1D")), "10.000");

    // A re-test forgets the earlier change of phase.
    result->ResetChannelResult(store);
    EXPECT_TRUE(store->PrimaryVolumeTimeStart().isEmpty());
    EXPECT_TRUE(store->PrimaryVolumeTimeEnd().isEmpty());
    EXPECT_TRUE(store->PrimaryFlowValues().isEmpty());
}

TEST_F(LiveData, MeanRateOfTheSecondPhaseSkipsOnlyBrokenStores) {
    auto config = configWith<CConfigDualFlow>(
        {"10#50#5#15#0#00:00:00", "10#50#5#15#0#00:00:00", "10#50#5#15#0#00:00:00", "10#50#5#15#0#00:00:00"});
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    struct Case {
        const char* start;
        const char* end;
        const char* rate;
    } cases[] = {{"3.5$252", "", "0"},
                 {"3.5$252", "6.5", "0"},
                 {"3.5$252", "6.5$252", "0"},
                 {"3.5$252", "6.5$2592", "10.000"}};
    for (int i = 0; i < 4; ++i) {
        const auto store = result->ChannelStoreData(i + 1);
        store->setPrimaryVolumeTimeStart(cases[i].start);
        store->setPrimaryVolumeTimeEnd(cases[i].end);
        // A known zero shows afterwards whether the row was left alone. The key has no channel
        // name, as ClearNAddInitailMeasurements was not called here.
        row(store, QString("DSFR%1").arg(i + 1))->setValue("0");
    }
    result->UpdatePrimaryFlow();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text(row(result->ChannelStoreData(i + 1), QString("DSFR%1").arg(i + 1))), cases[i].rate)
            << i;
    // The empty piece after the separator adds nothing to the sum, but a list without a single
    // number throws.
    EXPECT_FLOAT_EQ(CResultDualFlow::SumValueList("49.875|"), 49.875f);
    EXPECT_THROW(CResultDualFlow::SumValueList("|"), orvex::RuntimeError);
}

TEST_F(LiveData, NoWindowEventRunsInsideABatch) {
    // A re-test queued while a long batch waits must not run in the middle of it: the batch goes
    // whole into the store, and the reset comes after.
    auto result = flowRun({{1, "A"}});
    const auto store = result->ChannelStoreData(1);
    QString batch;
    // One record per second at a steady 100 per hour, so the volume is s / 36, for example 1.000
    // after 36 seconds. QString::arg writes a decimal point here under either locale.
    for (int s = 1; s <= 120; ++s)
        batch += QStringLiteral("0|100|%1|m|%2|100;")
                     .arg(s / 36.0, 0, 'f', 3)
                     .arg(OrvexQuelo4::MUtils::SecondsToTimeString(s));
    deliver(runs[0], batch);
    bool reset = false;
    // A queued call runs only when events are processed, so the reset would slip in early if
    // StoreValues did that between two records.
    QMetaObject::invokeMethod(
        &guide.window,
        [&] {
            result->ResetChannelResult(store);
            reset = true;
        },
        Qt::QueuedConnection);
    result->StoreValues(tick(), true);
    EXPECT_FALSE(reset);
    // The starting sample plus one for each of the 120 records; a reset during the batch would
    // have left fewer.
    EXPECT_EQ(store->WaveData()->Count(), 121);
    EXPECT_EQ(store->AVGWaveData()->Count(), 121);
    // Runs the queued reset while the locals captured by reference still exist. Afterwards only
    // the starting sample is left.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reset);
    EXPECT_EQ(store->WaveData()->Count(), 1);
}
