// Seconds the link lost: the link server's word (a loss line ahead of the lines it kept) and a
// leap of the analyzer's elapsed time that no word explains (a stalled machine), as a collection
// pass reads them into the channel's run.
#include "RecordText.h"
#include "link/client/LossLine.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/ChannelSilenceWatch.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/RecordGaps.h"
#include "vti/decode/RecordRouting.h"

#include <QThread>
#include <gtest/gtest.h>
#include <ostream>
#include <map>
#include <memory>
#include <vector>

namespace {

using Span = vti::RecordGaps::Span;

// One record of channel 1 at each of the seconds; a loss line where a second is negative: the
// link dropped the records of seconds -from to the next entry's magnitude (a pair of entries).
struct GapCase {
    const char* name;
    std::vector<std::vector<int>> passes; // seconds of each pass's records; {-a, -b}: a loss of a..b
    std::vector<Span> lost;
};

QString record(int second) {
    return recordText(0, 'F', static_cast<uint32_t>(second) * 256, static_cast<uint32_t>(second) * 333);
}

QStringList linesOf(const std::vector<int>& seconds) {
    QStringList lines;
    for (size_t i = 0; i < seconds.size(); ++i) {
        if (seconds[i] < 0) {
            lines << OrvexQueloLink::LossLine::make(-seconds[i + 1] + seconds[i] + 1, record(-seconds[i]),
                                                    record(-seconds[i + 1]));
            ++i;
        } else {
            lines << record(seconds[i]);
        }
    }
    return lines;
}

class RecordsLostAtTheLink : public ::testing::TestWithParam<GapCase> {
protected:
    void SetUp() override {
        vti::VtiGlobals::resetForTest();
        vti::globals().gsTestID = QStringLiteral("100");
        vti::globals().gsPressureUnit = QStringLiteral("m");
    }
    void TearDown() override { vti::VtiGlobals::resetForTest(); }
};

TEST_P(RecordsLostAtTheLink, AreTheRunsLostSpans) {
    const GapCase& c = GetParam();
    auto run = std::make_shared<CChannelRun>();
    const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
    const auto lookup = [&](int n) { return n == 1 ? run : nullptr; };
    int rejected = 0;
    for (const auto& pass : c.passes) {
        CQuelo4Result result;
        result.Parse(linesOf(pass), routing, lookup, &rejected);
    }
    EXPECT_EQ(run->LostSpans(), c.lost) << c.name;
    // The word of the link is no garbage of the analyzer's.
    EXPECT_EQ(rejected, 0) << c.name;
    // Taken by the result once.
    EXPECT_EQ(run->takeLostSpans(), c.lost) << c.name;
    EXPECT_TRUE(run->takeLostSpans().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Passes, RecordsLostAtTheLink,
    ::testing::Values(
        GapCase{"named by the link", {{1, 2, 3}, {-4, -300, 301, 302}}, {{4, 300}}},
        GapCase{"named at the run's start", {{-1, -250, 251, 252}}, {{1, 250}}},
        GapCase{"named twice before a record", {{1, 2}, {-3, -100}, {-101, -200, 201}}, {{3, 200}}},
        GapCase{"a second or two on the serial line is filled", {{1, 2, 4, 7, 8}}, {}},
        GapCase{"a leap no word explains: a stalled machine", {{1, 2}, {40, 41}}, {{3, 39}}},
        GapCase{"two losses in one run", {{1, 2, -3, -9, 10}, {11, -12, -80, 81}}, {{3, 9}, {12, 80}}},
        // Lines of an earlier use of the channel, dropped before this run's records.
        GapCase{"a loss before the run's last record is none of its", {{10, 11, -3, -5, 12}}, {}},
        GapCase{"a loss not before the next record is none of its", {{1, 2, -3, -9, 5, 6}}, {}}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(RecordsLostAtTheLink, ANewRunOfTheChannelStartsWithout) {
    CChannelRun run;
    run.gaps().record(256);
    run.gaps().record(100 * 256);
    ASSERT_EQ(run.LostSpans().size(), 1u);
    run.ResetForTest(100);
    EXPECT_TRUE(run.LostSpans().empty());
    EXPECT_TRUE(run.takeLostSpans().empty());
    // Its first record leaps from nothing: no loss.
    EXPECT_FALSE(run.gaps().record(500 * 256).has_value());
}

// An alarm ends its channel's test in the second that reported it, in the middle of a pass's
// records or among the records the link dropped, which keeps the alarm's line between the loss
// lines of those before and after it: the pass decodes its channel's records up to the alarm (an
// over pressure's own record, whose pressure passed the limit, included) and none after it, so
// the run's figures stop there and the channel is stopped on it, however late the pass reads it.
struct AlarmCase {
    const char* name;
    const char* testId;
    char letter;
    bool lostAround;       // the link dropped the records before and after the alarm's
    int lastDecodedSecond; // the newest record decoded into the channel
    std::vector<Span> lost;
};

void PrintTo(const AlarmCase& c, std::ostream* os) {
    *os << c.name;
}

class AnAlarmInAPass : public ::testing::TestWithParam<AlarmCase> {
protected:
    void TearDown() override { vti::VtiGlobals::resetForTest(); }
};

TEST_P(AnAlarmInAPass, EndsTheChannelAtItsSecond) {
    const AlarmCase& c = GetParam();
    vti::VtiGlobals::resetForTest();
    vti::globals().gsTestID = QString::fromLatin1(c.testId);
    vti::globals().gsPressureUnit = QStringLiteral("m");
    constexpr int kAlarm = 50;
    const auto at = [](int second, char letter) {
        return recordText(0, letter, static_cast<uint32_t>(second) * 256, static_cast<uint32_t>(second) * 333,
                          static_cast<uint16_t>(2 * second));
    };
    auto run = std::make_shared<CChannelRun>();
    const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
    const auto lookup = [&](int n) { return n == 1 ? run : nullptr; };
    CQuelo4Result first;
    first.Parse({at(1, 'n'), at(2, 'n'), at(3, 'n')}, routing, lookup, nullptr);
    QStringList lines;
    if (c.lostAround) {
        lines << OrvexQueloLink::LossLine::make(kAlarm - 4, at(4, 'n'), at(kAlarm - 1, 'n'));
        lines << at(kAlarm, c.letter);
        lines << OrvexQueloLink::LossLine::make(94, at(kAlarm + 1, 'n'), at(kAlarm + 94, 'n'));
        for (int s = kAlarm + 95; s < kAlarm + 100; ++s)
            lines << at(s, 'n');
    } else {
        for (int s = 4; s < kAlarm; ++s)
            lines << at(s, 'n');
        lines << at(kAlarm, c.letter);
        for (int s = kAlarm + 1; s < kAlarm + 100; ++s)
            lines << at(s, 'n');
    }
    CQuelo4Result late;
    late.Parse(lines, routing, lookup, nullptr);
    EXPECT_TRUE(run->BubbleDetected() || run->AirLock() || run->OverPressureDetected()) << c.name;
    const QStringList records = run->StoreData().split(u';', Qt::SkipEmptyParts);
    ASSERT_FALSE(records.isEmpty()) << c.name;
    const QString elapsed = QStringLiteral("00:00:%1").arg(c.lastDecodedSecond, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(records.last().contains(elapsed)) << c.name << ": " << records.last().toStdString();
    EXPECT_EQ(run->LostSpans(), c.lost) << c.name;
    // Read late: the pass held 99 seconds after the alarm. The records of a later pass (those that
    // come while the alarm's notice waits for the user) are no lateness of the reading.
    EXPECT_EQ(run->AlarmSeconds(), kAlarm) << c.name;
    EXPECT_EQ(run->AlarmReadSeconds(), kAlarm + 99) << c.name;
    CQuelo4Result afterTheNotice;
    afterTheNotice.Parse({at(kAlarm + 100, 'n'), at(kAlarm + 101, 'n')}, routing, lookup, nullptr);
    EXPECT_EQ(run->AlarmReadSeconds(), kAlarm + 99) << c.name;
}

// An alarm read on time, its pass ending with it: read in its own second, however long the run
// goes on reading the channel's records while its notice waits.
TEST(AnAlarmReadOnTime, IsReadInItsOwnSecond) {
    vti::VtiGlobals::resetForTest();
    vti::globals().gsTestID = QStringLiteral("100");
    const auto at = [](int second, char letter) {
        return recordText(0, letter, static_cast<uint32_t>(second) * 256, static_cast<uint32_t>(second) * 333, 0);
    };
    auto run = std::make_shared<CChannelRun>();
    const vti::RecordRouting routing(QStringLiteral("1,0,0,0,"), 0);
    const auto lookup = [&](int n) { return n == 1 ? run : nullptr; };
    CQuelo4Result pass;
    pass.Parse({at(1, 'n'), at(2, 'a')}, routing, lookup, nullptr);
    for (int s = 3; s < 40; ++s) {
        CQuelo4Result later;
        later.Parse({at(s, 'n')}, routing, lookup, nullptr);
    }
    EXPECT_EQ(run->AlarmSeconds(), 2);
    EXPECT_EQ(run->AlarmReadSeconds(), 2);
    EXPECT_EQ(run->NewestSeconds(), 39);
    vti::VtiGlobals::resetForTest();
}

INSTANTIATE_TEST_SUITE_P(
    Passes, AnAlarmInAPass,
    ::testing::Values(
        AlarmCase{"an over pressure amid a long pass", "200", 'o', false, 50, {}},
        AlarmCase{"an over pressure the link kept amid its losses", "200", 'O', true, 50, {{4, 49}}},
        AlarmCase{"an air bubble amid a long pass", "100", 'b', false, 49, {}},
        // Its record is not stored, and came all the same: the seconds before it
        // were lost, up to its own (they were named nowhere).
        AlarmCase{"an air bubble the link kept amid its losses", "100", 'b', true, 3, {{4, 49}}},
        AlarmCase{"an air lock the link kept amid a PCA run's losses", "400", 'a', true, 3, {{4, 49}}},
        AlarmCase{"an air lock amid a long Dual Flow pass", "300", 'a', false, 49, {}},
        AlarmCase{"an air bubble amid a long PCA pass", "400", 'B', false, 49, {}}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A channel is silent once it brought no record for the silence limit of clock time and the real
// floor. Time the run waited for the link server's answers (a link server held still) is no
// silence of the analyzers: their records wait at the link server. Each verdict holds however
// slow the machine: a sleep only lengthens what it waits.
TEST(ChannelSilence, TimeWaitedOnTheLinkServerIsNoSilence) {
    // Past the clock limit and the real floor: silent; the same with the wait on the link server
    // taken off, not.
    {
        vti::ChannelSilenceWatch watch(5000, 10);
        watch.watch(1, 7, 0);
        QThread::msleep(20);
        EXPECT_TRUE(watch.silent(1, 7, 6000));
        watch.excuse(3600000, 6000);
        EXPECT_FALSE(watch.silent(1, 7, 6000));
        EXPECT_FALSE(watch.silent(1, 7, 60000));
    }
    // A record since starts the watch afresh, and an excuse does not outlast it.
    {
        vti::ChannelSilenceWatch watch(5000, 10);
        watch.watch(1, 7, 0);
        watch.excuse(3600000, 100000);
        EXPECT_FALSE(watch.silent(1, 8, 6000));
        QThread::msleep(20);
        EXPECT_TRUE(watch.silent(1, 8, 11001));
    }
}

} // namespace
