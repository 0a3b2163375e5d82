#include "RecordText.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/DemandSecond.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/RecordDecoder.h"
#include "vti/decode/RecordRouting.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using vti::RecordDecoder;

namespace {

// Decodes the records of one channel in order and returns the record texts.
std::vector<QString> decodeAll(CChannelRun& run, const QString& testId, QString unit, double rate,
                               const std::vector<QString>& lines, double secondaryRate = 0) {
    std::vector<QString> out;
    for (const auto& line : lines) {
        const auto record = vti::LiveRecord::parse(line);
        EXPECT_TRUE(record.has_value()) << line.toStdString();
        RecordDecoder::Context ctx{testId, &unit, rate, secondaryRate, 0};
        out.push_back(RecordDecoder::decode(run, *record, ctx));
    }
    return out;
}

struct OneRecordCase {
    const char* name;
    const char* testId;
    QString line;
    QString expected;
};

class OneRecord : public ::testing::TestWithParam<OneRecordCase> {};

TEST_P(OneRecord, BecomesTheLiveDataRecordOfItsTestType) {
    CChannelRun run;
    const auto& c = GetParam();
    const auto texts = decodeAll(run, QString::fromLatin1(c.testId), QStringLiteral("m"), 10, {c.line});
    EXPECT_EQ(texts.at(0).toStdString(), c.expected.toStdString());
}

// One second (256 ticks) and 1 mL (10000 units): 3600 mL/h on average and instantaneously.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OneRecord,
    ::testing::Values(OneRecordCase{"Flow", "100", recordText(0, 'F', 0x100, 0x2710, 5),
                                    "5|3600.000|1.00|m|00:00:01|3600;"},
                      OneRecordCase{"Occlusion", "200", recordText(0, 'O', 0x100, 0x2710, 300),
                                    "0|00:00:00|300||00:00:01;"},
                      OneRecordCase{"DualFlowPrimary", "300", recordText(0, 'D', 0x100, 0x2710, 5),
                                    "5|||m|00:00:01|3600.000|1.00|3600.000|1.00|True|3600|1|1;"},
                      OneRecordCase{"Pca", "400", recordText(0, 'P', 0x100, 0x2710, 5),
                                    "5|3600.000|1.00|m|00:00:01|^^0^^0|3600|1|1|;"},
                      OneRecordCase{"UnknownType", "500", recordText(0, 'F', 0x100, 0x2710, 5), ""},
                      OneRecordCase{"NegativePressure", "100", recordText(0, 'F', 0x100, 0x2710, 0xFFFE),
                                    "-2|3600.000|1.00|m|00:00:01|3600;"},
                      OneRecordCase{"MostNegativePressure", "100", recordText(0, 'F', 0x100, 0x2710, 0x8000),
                                    "-32768|3600.000|1.00|m|00:00:01|3600;"},
                      OneRecordCase{"LargestPressure", "100", recordText(0, 'F', 0x100, 0x2710, 0x7FFF),
                                    "32767|3600.000|1.00|m|00:00:01|3600;"},
                      OneRecordCase{"HalfSecondRoundsToEvenDown", "100", recordText(0, 'F', 640, 0, 0),
                                    "0|0.000|0.00|m|00:00:02|0;"},
                      OneRecordCase{"HalfSecondRoundsToEvenUp", "100", recordText(0, 'F', 896, 0, 0),
                                    "0|0.000|0.00|m|00:00:04|0;"},
                      OneRecordCase{"ZeroTimeLeavesAverageAtZero", "100", recordText(0, 'F', 0, 0x2710, 0),
                                    "0|0|1.00|m|00:00:00|0;"},
                      OneRecordCase{"SmallVolume", "100", recordText(0, 'F', 3600 * 256, 100, 0),
                                    "0|0.010|0.01|m|01:00:00|0.01;"},
                      OneRecordCase{"HundredHours", "100", recordText(0, 'F', 360000u * 256, 1000000, 0),
                                    "0|1.000|100.00|m|100:00:00|1;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordDecoding, OcclusionEmptiesTheUnitLetterAndKeepsNoHistory) {
    CChannelRun run;
    QString unit = QStringLiteral("m");
    RecordDecoder::Context ctx{QStringLiteral("200"), &unit, 100, 0, 0};
    RecordDecoder::decode(run, *vti::LiveRecord::parse(recordText(0, 'O', 256, 0, 1)), ctx);
    EXPECT_TRUE(unit.isEmpty());
    EXPECT_TRUE(run.history().isEmpty());
    EXPECT_EQ(run.StoreRAWData(), QStringList{QString()});
}

TEST(RecordDecoding, FirstRecordIsPrecededByTheStartMarker) {
    CChannelRun run;
    const QString line = recordText(2, 'F', 256, 100, 0);
    decodeAll(run, QStringLiteral("100"), QStringLiteral("m"), 10, {line});
    EXPECT_EQ(run.StoreRAWData(), (QStringList{QStringLiteral("2:000000000000000000001"), line}));
}

TEST(RecordDecoding, FlowAtASteadyRate) {
    // 36 mL/h: 0.01 mL (100 units) a second.
    CChannelRun run;
    std::vector<QString> lines;
    for (uint32_t k = 1; k <= 3; ++k)
        lines.push_back(recordText(0, 'F', k * 256, k * 100, 12));
    const auto texts = decodeAll(run, QStringLiteral("100"), QStringLiteral("m"), 36, lines);
    EXPECT_EQ(texts.at(0), QStringLiteral("12|36.000|0.01|m|00:00:01|36;"));
    EXPECT_EQ(texts.at(2), QStringLiteral("12|36.000|0.03|m|00:00:03|36;"));
}

// The dual-flow example of the configuration: 10 mL/h for the primary volume, then 50 mL/h.
// Samples are 36 s apart so that a rate in 1/100 mL/h is the volume step in 1/10000 mL.
TEST(RecordDecoding, DualFlowPrimaryEndsAtTheRiseToTheSecondaryRate) {
    CChannelRun run;
    std::vector<QString> lines;
    uint32_t volume = 0;
    for (uint32_t k = 1; k <= 8; ++k) {
        volume += k <= 4 ? 1000 : 5000;
        lines.push_back(recordText(0, 'D', k * 9216, volume, 0));
    }
    const auto texts = decodeAll(run, QStringLiteral("300"), QStringLiteral("m"), 10, lines, 50);
    // The rise at sample 5 is judged once a later sample exists: the record of sample 6 is the
    // first one after the primary phase.
    EXPECT_TRUE(texts.at(4).contains(QStringLiteral("|True|"))) << texts.at(4).toStdString();
    EXPECT_EQ(texts.at(5), QStringLiteral("0|50|1.40|m|00:03:36|0|0|50|1.40|False|50|1.4|216;"));
    EXPECT_FALSE(run.Vol2Flag());
    // The primary phase ended at sample 4: its volume and its time (0.9 ml at 180 s counted the
    // first second of the secondary rate into the primary volume, but not into its time).
    EXPECT_EQ(run.PrimaryVolumeTime(), QStringLiteral("0.4$144"));
}

TEST(RecordDecoding, FlowChannelsAlsoPassThePrimaryEndSearchOnce) {
    // The search runs for every test type while the flag stands; a steady flow never trips it.
    CChannelRun run;
    std::vector<QString> lines;
    for (uint32_t k = 1; k <= 20; ++k)
        lines.push_back(recordText(0, 'F', k * 9216, k * 1000, 0));
    decodeAll(run, QStringLiteral("100"), QStringLiteral("m"), 10, lines);
    EXPECT_TRUE(run.Vol2Flag());
    EXPECT_TRUE(run.PrimaryVolumeTime().isEmpty());
}

struct LetterCase {
    const char* testId;
    char letter;
    bool stored;
    bool bubble, airLock, overPressure, invalid;
};

class EventLetters : public ::testing::TestWithParam<LetterCase> {};

TEST_P(EventLetters, SetTheirFlagAndStopStoringOnAStopFlag) {
    const auto& c = GetParam();
    CChannelRun run;
    const bool decode = RecordDecoder::applyEventLetter(run, c.letter, QString::fromLatin1(c.testId));
    EXPECT_EQ(decode, c.stored);
    EXPECT_EQ(run.BubbleDetected(), c.bubble);
    EXPECT_EQ(run.AirLock(), c.airLock);
    EXPECT_EQ(run.OverPressureDetected(), c.overPressure);
    EXPECT_EQ(run.InvalidFlag(), c.invalid);
    EXPECT_EQ(run.DataUpdated(), c.bubble || c.airLock || c.overPressure);
}

INSTANTIATE_TEST_SUITE_P(Letters, EventLetters,
                         ::testing::Values(LetterCase{"100", 'b', false, true, false, false, false},
                                           LetterCase{"100", 'B', false, true, false, false, false},
                                           LetterCase{"400", 'a', false, false, true, false, false},
                                           LetterCase{"200", 'b', true, false, false, false, false},
                                           LetterCase{"200", 'o', true, false, false, true, false},
                                           LetterCase{"100", 'o', true, false, false, false, false},
                                           LetterCase{"300", 'Y', true, false, false, false, true},
                                           LetterCase{"100", 'F', true, false, false, false, false}));

TEST(RecordDecoding, GarbageLinesAreNotRecords) {
    for (const QString& bad :
         {QStringLiteral("0F00000100000027100005"), QStringLiteral("0F0000010X000027100005X"),
          QStringLiteral("0F00000100000027100005\x01"), QString()})
        EXPECT_FALSE(vti::LiveRecord::parse(bad).has_value()) << bad.toStdString();
    EXPECT_TRUE(vti::LiveRecord::parse(QStringLiteral("0f000001000000271000a5x")).has_value());
}

// --- one collection pass over an analyzer's lines ---

class ParsePass : public ::testing::Test {
protected:
    void SetUp() override {
        vti::VtiGlobals::resetForTest();
        vti::globals().gsTestID = QStringLiteral("100");
        vti::globals().gsPressureUnit = QStringLiteral("m");
    }
    void TearDown() override { vti::VtiGlobals::resetForTest(); }

    std::shared_ptr<CChannelRun> channel(int testWide) {
        auto& c = runs[testWide];
        if (!c) c = std::make_shared<CChannelRun>();
        return c;
    }
    CQuelo4Result::ChannelLookup lookup() {
        return [this](int n) { return runs.count(n) ? runs[n] : nullptr; };
    }
    std::map<int, std::shared_ptr<CChannelRun>> runs;
};

TEST_F(ParsePass, FirstRecordOfAPassReplacesLaterOnesAppend) {
    auto ch = channel(1);
    ch->setStoreData(QStringLiteral("old;"));
    CQuelo4Result result;
    const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
    const QStringList lines{recordText(0, 'F', 256, 100), recordText(0, 'F', 512, 200),
                            recordText(0, 'F', 768, 300)};
    ASSERT_TRUE(result.Parse(lines, routing, lookup()));
    EXPECT_EQ(ch->StoreData().count(u';'), 3);
    EXPECT_TRUE(ch->StoreData().startsWith(QStringLiteral("0|36.000|0.01|")));
    EXPECT_TRUE(ch->DataUpdated());
    EXPECT_EQ(result.RunningChannels(), QStringLiteral("1,"));

    // The next pass starts the string afresh.
    CQuelo4Result next;
    ASSERT_TRUE(next.Parse({recordText(0, 'F', 1024, 400)}, routing, lookup()));
    EXPECT_EQ(ch->StoreData().count(u';'), 1);
}

TEST_F(ParsePass, NothingQueuedChangesNothing) {
    CQuelo4Result result;
    vti::globals().gsRunningChannels = QStringLiteral("3,");
    EXPECT_FALSE(result.Parse({}, vti::RecordRouting(QStringLiteral("1,0,0,0,"), 0), lookup()));
    EXPECT_EQ(result.RunningChannels(), QStringLiteral("3,"));
}

TEST_F(ParsePass, BubbleRecordIsNotStoredButTheChannelRuns) {
    auto ch = channel(2);
    CQuelo4Result result;
    ASSERT_TRUE(result.Parse({recordText(1, 'b', 256, 100)},
                             vti::RecordRouting(QStringLiteral("0,2,0,0,"), 0), lookup()));
    EXPECT_TRUE(ch->BubbleDetected());
    EXPECT_TRUE(ch->StoreData().isEmpty());
    EXPECT_TRUE(ch->history().isEmpty());
    EXPECT_EQ(result.RunningChannels(), QStringLiteral("2,"));
}

// The record that reports the over pressure carries the pressure that passed the limit: it is
// stored, so that it becomes the run's peak and the last point of its graph. Records after it are
// not, until the plug-in has handled the over pressure.
TEST_F(ParsePass, OverPressureRecordIsStoredAndTheNextOnesAreNot) {
    vti::globals().gsTestID = QStringLiteral("200");
    auto ch = channel(1);
    CQuelo4Result result;
    const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
    ASSERT_TRUE(result.Parse({recordText(0, 'n', 29 * 256, 0, 580), recordText(0, 'o', 30 * 256, 0, 600),
                              recordText(0, 'n', 31 * 256, 0, 600)},
                             routing, lookup()));
    EXPECT_TRUE(ch->OverPressureDetected());
    EXPECT_TRUE(ch->DataUpdated());
    EXPECT_EQ(ch->StoreData(), QStringLiteral("0|00:00:00|580||00:00:29;0|00:00:00|600||00:00:30;"));
}

TEST_F(ParsePass, RunningChannelsMatchWholeNumbers) {
    // Channel 12 listed already must not hide channel 1.
    channel(1);
    vti::globals().gsRunningChannels = QStringLiteral("12,");
    CQuelo4Result result;
    ASSERT_TRUE(result.Parse({recordText(0, 'F', 256, 100)},
                             vti::RecordRouting(QStringLiteral("1,0,0,0,"), 0), lookup()));
    EXPECT_EQ(result.RunningChannels(), QStringLiteral("12,1,"));
    CQuelo4Result again;
    again.Parse({recordText(0, 'F', 512, 200)}, vti::RecordRouting(QStringLiteral("1,0,0,0,"), 0), lookup());
    EXPECT_EQ(again.RunningChannels(), QStringLiteral("12,1,"));
}

TEST_F(ParsePass, GarbageIsCountedAndSkipped) {
    auto ch = channel(1);
    CQuelo4Result result;
    int rejected = 0;
    ASSERT_TRUE(result.Parse({QStringLiteral("0FZZZZZZZZ0000271000050"), recordText(0, 'F', 256, 100)},
                             vti::RecordRouting(QStringLiteral("1,0,0,0,"), 0), lookup(), &rejected));
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(ch->history().highest(), 1);
}

// A stream of one channel with one corrupt record (one wrong hex digit in its time field, as
// found by fuzzing the decoder). The record whose arithmetic meets it may fail on its own; every
// later record is decoded, whatever the test type that keeps a history.
TEST_F(ParsePass, OneCorruptRecordCostsNoLaterRecord) {
    QFile file(qEnvironmentVariable("ORVEX_SOURCE_DIR") +
               QStringLiteral("/tests/vti/fuzz/pca-corrupt-time.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    constexpr int corrupt = 7;
    for (const char* testId : {"100", "300", "400"}) {
        vti::VtiGlobals::resetForTest();
        vti::globals().gsTestID = QString::fromLatin1(testId);
        vti::globals().gsPressureUnit = QStringLiteral("m");
        runs.clear();
        auto ch = channel(1);
        const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
        std::vector<int> lost;
        for (int i = 0; i < lines.size(); ++i) {
            ch->setStoreData(QString());
            CQuelo4Result pass;
            ASSERT_TRUE(pass.Parse({lines[i]}, routing, lookup())) << testId;
            if (ch->StoreData().isEmpty()) lost.push_back(i);
        }
        EXPECT_LE(lost.size(), 1u) << testId;
        for (int i : lost)
            EXPECT_EQ(i, corrupt + 1) << testId << ": only the record right after the corrupt one may fail";
        EXPECT_EQ(ch->history().highest(), lines.size()) << testId;
        EXPECT_TRUE(ch->StoreData().contains(QStringLiteral("|00:00:20|"))) << testId;
    }
}

// Selection-tag entries come back from the link server, which any client on the bus can write:
// an entry out of the range of a key selects nothing and breaks nothing (one such entry, a
// serial-number-like "10104000001", once overflowed the conversion).
TEST(Routing, EntriesOutOfRangeSelectNothing) {
    const struct {
        const char* tags;
        std::vector<int> keys;
    } cases[] = {
        {"10104000001,2,0,0,", {2}}, {"-10104000001,0,3,0,", {3}}, {"1e300,0,0,4,", {4}},
        {"&HFFFFFFFF,2,0,0,", {2}},  {"4294967297,0,0,0,", {}},    {"1.5,2,0,0,", {1, 2}},
        {"1,2,3,4,", {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vti::RecordRouting(QString::fromLatin1(c.tags), 0).keys(), c.keys) << c.tags;

    QFile found(qEnvironmentVariable("ORVEX_SOURCE_DIR") +
                QStringLiteral("/tests/vti/fuzz/selection-tag-overflow.txt"));
    ASSERT_TRUE(found.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(vti::RecordRouting(QString::fromLatin1(found.readAll()).trimmed(), 0).keys(),
              std::vector<int>{2});
}

TEST(Routing, SecondAnalyzerKeysBecomeTestWideNumbers) {
    // Analyzer 1 with key 1 selected, analyzer 2 with key 3: key 3 of analyzer 1 takes nothing.
    const QString tags = QStringLiteral("1,0,0,0,0,0,3,0,");
    const vti::RecordRouting first(tags, 0);
    const vti::RecordRouting second(tags, 1);
    EXPECT_EQ(first.keys(), std::vector<int>{1});
    EXPECT_EQ(first.testWideNumber(3), -1);
    EXPECT_EQ(second.keys(), std::vector<int>{3});
    EXPECT_EQ(second.testWideNumber(3), 7);
    EXPECT_TRUE(vti::RecordRouting(tags, 2).keys().empty());
    EXPECT_TRUE(vti::RecordRouting(tags, -1).keys().empty());
}

} // namespace

namespace {
// A channel's record line of the given second, as the link keeps it beside its arrival time.
QString record(int key, int second) {
    return QString::number(key - 1) + QLatin1Char('n') +
           QStringLiteral("%1").arg(second * 256, 8, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("000001110000") + QLatin1Char('1');
}
} // namespace

// The second a command reached the analyzer in, from what the link had of the port's channels as
// it wrote the command: the one after the channel's newest record, or later where the timing of
// the channel's records shows its clock had run past that second's end.
TEST(DemandSecond, FromTheRecordsAtTheWrite) {
    struct Case {
        const char* name;
        QString atSend;
        int key;
        double second;
        int64_t trailMs = 0; // how long the channel's records come after their second at least
    };
    const Case cases[] = {
        {"the second after the newest record", record(1, 72) + "|72400", 1, 73},
        {"the record's own second at least", record(1, 72) + "|0", 1, 73},
        {"no timing", record(1, 72), 1, 73},
        // The channel's clock stood at 73.2 s though its record of 73 s had not come.
        {"a record that trails", record(1, 72) + "|73200", 1, 74},
        {"the end of a second is the next one's", record(1, 72) + "|73000", 1, 74},
        {"another channel's entry", record(2, 40) + "|40100;" + record(1, 72) + "|72100", 1, 73},
        {"of the other channel", record(2, 40) + "|40100;" + record(1, 72) + "|72100", 2, 41},
        {"no record of the channel", record(2, 40) + "|40100", 1, -1},
        {"nothing", QString(), 1, -1},
        {"not a record", QStringLiteral("[OK]|72100"), 1, -1},
        // Records 0.3 s after their second: the clock their timing shows runs 0.3 s behind, and
        // a write at 72.8 s of it came 0.1 s into the analyzer's second 74.
        {"records that trail their second", record(1, 72) + "|72800", 1, 74, 300},
        {"records that trail, well inside the second", record(1, 72) + "|72500", 1, 73, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vti::DemandSecond::atSend(c.atSend, c.key, c.trailMs), c.second) << c.name;
}

// Where a channel's clock stands now, from the link's entries of the same form: the time after
// the channel's entry, none without a timed record of that channel.
TEST(DemandSecond, TheChannelsClockNow) {
    const struct {
        const char* name;
        QString clocks;
        int key;
        std::optional<int64_t> ms;
    } cases[] = {
        {"its entry", record(1, 72) + "|72480", 1, 72480},
        {"among others", record(1, 72) + "|72480;" + record(3, 12) + "|12950", 3, 12950},
        {"no timing", record(1, 72), 1, std::nullopt},
        {"no entry of the channel", record(2, 40) + "|40100", 1, std::nullopt},
        {"not a record", QStringLiteral("[OK]|72100"), 1, std::nullopt},
        {"nothing", QString(), 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vti::DemandSecond::clockMs(c.clocks, c.key), c.ms) << c.name;
}
