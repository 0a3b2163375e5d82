// A channel's end is placed once, on the analyzer's seconds: an alarm is the end where nothing
// ended the channel before its record; at or after a stop rule's second it is what came after;
// and where its own record shows the rule met (seconds the link lost hid the records that met it)
// the rule ended the channel by the alarm's second.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/ILimit.h"
#include "host/IStandard.h"
#include "host/XmlDocument.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/ChannelEnd.h"
#include "tests/host/StoredXml.h"

#include <gtest/gtest.h>
#include <optional>

using namespace resulttest;
using OrvexQuelo4::ChannelEnd;
using OrvexQuelo4::StopSecond;

namespace {

using H = ChannelEnd::How;

struct PlaceCase {
    const char* name;
    bool timed;              // the stop time (50 s) is the rule, else 2 ml
    StopSecond::Rule placed; // the end placed before the alarm came
    int placedSecond;
    std::optional<std::pair<int, int>> lost; // seconds lost at the link
    int alarm;                               // the alarm's second
    double alarmVolume;                      // what its record shows delivered; -1 not known
    bool ends;
    H how;
    int second;
    bool inLost;
    int alarmAfter; // -1: none
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class AlarmPlacement : public SimulatedRun, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(AlarmPlacement, IsTheEndOnlyWhereNothingEndedTheChannelBefore) {
    const PlaceCase& c = GetParam();
    auto config = configWith<CConfigFlow>({c.timed ? "120#0#1#00:00:50" : "120#2#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    useRuns({{1, "A"}});
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store && store->WaveData());
    for (int s = 1; s <= 30; ++s)
        store->WaveData()->Add(2, s);
    if (c.lost) store->WaveData()->MarkUnmeasured(c.lost->first, c.lost->second);
    if (c.placed != StopSecond::None) store->setStopMet(c.placed, c.placedSecond, c.placedSecond);

    const bool ends = ChannelEnd::placeAlarm(*store, StopSecond::Bubble, c.alarm, c.alarm, c.alarmVolume);
    EXPECT_EQ(ends, c.ends);
    const ChannelEnd end = ChannelEnd::of(*store);
    EXPECT_EQ(end.how, c.how);
    EXPECT_EQ(end.second, c.second);
    EXPECT_EQ(end.inLostSeconds, c.inLost);
    EXPECT_EQ(end.alarmAfterSecond, c.alarmAfter);
    EXPECT_EQ(end.alarmAfter, c.alarmAfter >= 0 ? StopSecond::Bubble : StopSecond::None);
    // The same alarm read again places nothing new.
    EXPECT_EQ(ChannelEnd::placeAlarm(*store, StopSecond::Bubble, c.alarm, c.alarm, c.alarmVolume), c.ends);
    EXPECT_EQ(ChannelEnd::of(*store).how, c.how);
    EXPECT_EQ(ChannelEnd::of(*store).second, c.second);
    // Something at or after the end gets nothing: a demand in the end's second is after it.
    EXPECT_TRUE(end.atOrAfter(c.second));
    EXPECT_FALSE(end.atOrAfter(c.second - 1));

    // Stored and read back, the alarm after the end is still named.
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    auto loaded = std::make_shared<CResultFlow>();
    loaded->Initialize(0, config);
    loaded->Load(orvex::test::storedElement(doc->xml()), nullptr);
    EXPECT_EQ(loaded->LateStopNotes(), result->LateStopNotes());
    EXPECT_EQ(result->LateStopNotes().filter(QStringLiteral("reported an air bubble")).size(),
              c.alarmAfter >= 0 ? 1 : 0)
        << result->LateStopNotes().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ChannelEnd, AlarmPlacement,
                         ::testing::Values(
                             // 120 ml/h to 2 ml: the volume is met in second 60.
                             PlaceCase{"alarm before the stop's second",
                                       false,
                                       StopSecond::Volume,
                                       60,
                                       {},
                                       55,
                                       1.83,
                                       true,
                                       H::Bubble,
                                       55,
                                       false,
                                       -1},
                             PlaceCase{"alarm in the stop's second",
                                       false,
                                       StopSecond::Volume,
                                       60,
                                       {},
                                       60,
                                       2.0,
                                       false,
                                       H::Volume,
                                       60,
                                       false,
                                       60},
                             PlaceCase{"alarm after the stop's second",
                                       false,
                                       StopSecond::Volume,
                                       60,
                                       {},
                                       66,
                                       2.2,
                                       false,
                                       H::Volume,
                                       60,
                                       false,
                                       66},
                             PlaceCase{"alarm after the stop time",
                                       true,
                                       StopSecond::Time,
                                       50,
                                       {},
                                       56,
                                       1.87,
                                       false,
                                       H::Time,
                                       50,
                                       false,
                                       56},
                             // Past what the link keeps.
                             PlaceCase{"alarm after a volume met in lost seconds",
                                       false,
                                       StopSecond::Volume,
                                       60,
                                       {{31, 59}},
                                       64,
                                       2.13,
                                       false,
                                       H::Volume,
                                       60,
                                       true,
                                       64},
                             PlaceCase{"alarm's record past the volume after lost seconds",
                                       false,
                                       StopSecond::None,
                                       -1,
                                       {{31, 65}},
                                       66,
                                       2.2,
                                       false,
                                       H::Volume,
                                       66,
                                       true,
                                       66},
                             PlaceCase{"alarm's record past the stop time after lost seconds",
                                       true,
                                       StopSecond::None,
                                       -1,
                                       {{31, 55}},
                                       56,
                                       1.87,
                                       false,
                                       H::Time,
                                       56,
                                       true,
                                       56},
                             PlaceCase{"alarm's record short of the volume after lost seconds",
                                       false,
                                       StopSecond::None,
                                       -1,
                                       {{31, 45}},
                                       46,
                                       1.53,
                                       true,
                                       H::Bubble,
                                       46,
                                       false,
                                       -1},
                             // Within the keep: nothing lost, and its own record meets the volume.
                             PlaceCase{"alarm's record meets the volume in its own second",
                                       false,
                                       StopSecond::None,
                                       -1,
                                       {},
                                       60,
                                       2.0,
                                       false,
                                       H::Volume,
                                       60,
                                       false,
                                       60},
                             PlaceCase{"alarm before any rule",
                                       false,
                                       StopSecond::None,
                                       -1,
                                       {},
                                       40,
                                       1.33,
                                       true,
                                       H::Bubble,
                                       40,
                                       false,
                                       -1},
                             PlaceCase{"alarm whose record's volume is not known",
                                       false,
                                       StopSecond::None,
                                       -1,
                                       {{31, 65}},
                                       66,
                                       -1,
                                       true,
                                       H::Bubble,
                                       66,
                                       false,
                                       -1},
                             PlaceCase{"alarm after an alarm's end",
                                       false,
                                       StopSecond::AirLock,
                                       40,
                                       {},
                                       45,
                                       1.5,
                                       true,
                                       H::AirLock,
                                       40,
                                       false,
                                       -1}),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The alarm's line among those the link dropped while the program stood still (the link keeps
// every alarm line): the reading before the gap shows 9.47 ml of 10, the alarm's own record 12.87.
// The volume was met somewhere in the lost seconds: the channel ended by its rule, its volume at
// the end is the alarm record's, and which value between 10 and 12.87 it had at the stop nobody
// saw: not judged, and no failure of a correct pump.
TEST_F(SimulatedRun, AnAlarmsRecordIsTheEvidenceOfTheVolumeAtTheEnd) {
    auto config = configWith<CConfigFlow>({"120#10#0#00:00:00"});
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto run = useRuns({{1, "A"}})[0];
    result->ClearNAddInitailMeasurements(config);
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store);
    const auto judging = judgingElement(100, QStringLiteral("Std"));
    for (const auto& limit : judging.standard->Limits())
        if (limit && limit->Key() == QLatin1String("VOL")) {
            limit->SetValue(0, 10.5f);
            limit->SetValue(1, 9.5f);
        }
    QString records;
    for (int s = 1; s <= 284; ++s)
        records += QStringLiteral("0|120.000|%1|m|%2|120;")
                       .arg(QString::number(s / 30.0, 'f', 2), OrvexQuelo4::MUtils::SecondsToTimeString(s));
    deliver(run, records);
    result->StoreValues(tick(), true);
    ASSERT_EQ(text(row(store, "VOL1A")), QStringLiteral("9.47"));

    run->gaps().noteLinkLoss(285 * 256, 385 * 256);
    run->gaps().record(386 * 256);
    run->setBubbleDetected(true);
    run->setAlarm('b', 386, 12.87);
    EXPECT_FALSE(result->placeAlarm(*run, *store));
    const ChannelEnd end = ChannelEnd::of(*store);
    EXPECT_EQ(end.how, ChannelEnd::How::Volume);
    EXPECT_EQ(end.second, 386);
    EXPECT_TRUE(end.inLostSeconds);
    EXPECT_EQ(text(row(store, "VOL1A")), QStringLiteral("12.87"));

    store->setVolumeReached(true);
    result->UpdateResult(judging.element, judging.limits->Standards(), false, false);
    EXPECT_EQ(row(store, "VOL1A")->Status(), 0);
    EXPECT_NE(result->Status(), 2);
    // Named by the seconds it may have been met in, the lost ones to the alarm record's.
    const QString instead = result->TextInsteadOfValue(*store, *row(store, "VOL1A"));
    EXPECT_TRUE(
        instead.startsWith(QStringLiteral("not judged: the channel reached its volume between second ")) &&
        instead.contains(QStringLiteral(" and second 386 (")))
        << instead.toStdString();
}

} // namespace
