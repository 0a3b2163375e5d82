// The line a run says when its own program stood still: what the analyzers measured meanwhile, on
// their clock, what of it was taken in and what the link lost, with the real length beside it;
// and the heartbeat that tells the program's standstill from a wait of one of its threads.
#include "plugin/element/RunStandstill.h"
#include "common/Heartbeat.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

using OrvexQuelo4::RunStandstill;

TEST(RunStandstillLine, SaysWhatWasTakenInAndWhatWasLostOnTheAnalyzersClock) {
    struct Case {
        const char* name;
        qint64 realMs;
        std::vector<RunStandstill::Channel> channels;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"nothing lost",
         66400,
         {{1, 40, 106, {}}, {2, 40, 106, {}}},
         "orvex stood still for 66 s of real time, while the analyzers measured from 00:00:41 to 00:01:46 of "
         "their clock: every record of them was taken in"},
        // At twenty times real time 19 s are some six minutes of the analyzers' clock, longer than
        // the link keeps: the oldest seconds are lost, the newest taken in.
        {"the oldest lost",
         19000,
         {{1, 44, 414, {{45, 159}}}},
         "orvex stood still for 19 s of real time, while the analyzers measured from 00:00:45 to 00:06:54 of "
         "their clock: records from 00:00:45 to 00:02:39 were lost at the link, and those from 00:02:40 to "
         "00:06:54 were taken in"},
        // A span the link lost before the standstill is not the standstill's; one that reaches
        // into it counts from its first second.
        {"spans outside left out",
         12000,
         {{1, 100, 130, {{20, 30}, {95, 105}}}},
         "orvex stood still for 12 s of real time, while the analyzers measured from 00:01:41 to 00:02:10 of "
         "their clock: records from 00:01:41 to 00:01:45 were lost at the link, and those from 00:01:46 to "
         "00:02:10 were taken in"},
        {"everything lost",
         30000,
         {{1, 10, 20, {{11, 20}}}},
         "orvex stood still for 30 s of real time, while the analyzers measured from 00:00:11 to 00:00:20 of "
         "their clock: records from 00:00:11 to 00:00:20 were lost at the link"},
        {"a span between two taken in",
         15000,
         {{1, 10, 40, {{20, 25}}}},
         "orvex stood still for 15 s of real time, while the analyzers measured from 00:00:11 to 00:00:40 of "
         "their clock: records from 00:00:20 to 00:00:25 were lost at the link, and those from 00:00:11 to "
         "00:00:19 and from 00:00:26 to 00:00:40 were taken in"},
        {"nothing came",
         12000,
         {{1, 10, 10, {}}},
         "orvex stood still for 12 s of real time, while the analyzers measured after 00:00:10 of their "
         "clock: "
         "no record came meanwhile"},
        // Channels that started apart are named each, on their own analyzer's clock.
        {"channels apart",
         20000,
         {{1, 44, 414, {{45, 159}}}, {2, 30, 400, {{31, 145}}}, {3, 44, 414, {{45, 159}}}},
         "orvex stood still for 20 s of real time: channels 1 and 3 from 00:00:45 to 00:06:54 of their "
         "analyzers' "
         "clock (records from 00:00:45 to 00:02:39 were lost at the link, and those from 00:02:40 to "
         "00:06:54 "
         "were taken in), channel 2 from 00:00:31 to 00:06:40 of its analyzer's clock (records from 00:00:31 "
         "to "
         "00:02:25 were lost at the link, and those from 00:02:26 to 00:06:40 were taken in)"},
        {"no channel measured", 11000, {}, "orvex stood still for 11 s of real time"},
        // A channel whose volume was met in second 60 while the program stood still, and stopped
        // after second 240: the seconds after its stop came, and are said apart (the line ended
        // at second 60, every record taken in).
        {"a stop met meanwhile",
         10000,
         {{1, 40, 240, {}, 60}},
         "orvex stood still for 10 s of real time, while the analyzers measured from 00:00:41 to 00:04:00 of "
         "their clock: records from 00:00:41 to 00:01:00 were taken in, and those from 00:01:01 to 00:04:00 "
         "came after the channel's stop in second 60 and are not judged"},
        {"a stop met meanwhile after lost seconds",
         30000,
         {{1, 40, 700, {{41, 300}}, 400}},
         "orvex stood still for 30 s of real time, while the analyzers measured from 00:00:41 to 00:11:40 of "
         "their clock: records from 00:00:41 to 00:05:00 were lost at the link, and those from 00:05:01 to "
         "00:06:40 were taken in, and those from 00:06:41 to 00:11:40 came after the channel's stop in "
         "second "
         "400 and are not judged"},
        // Met by the first record after the lost seconds, in one of them or in its own: by that
        // second. One second is named as one (it read "from 00:17:58 to 00:17:58").
        {"a stop met in the lost seconds",
         40000,
         {{1, 40, 1200, {{41, 1077}}, 1078}},
         "orvex stood still for 40 s of real time, while the analyzers measured from 00:00:41 to 00:20:00 of "
         "their clock: records from 00:00:41 to 00:17:57 were lost at the link, and that of 00:17:58 was "
         "taken in, and those from 00:17:59 to 00:20:00 came after the channel's stop by second 1078 and are "
         "not judged"},
        {"one second of each",
         12000,
         {{1, 40, 43, {{41, 41}}, 42}},
         "orvex stood still for 12 s of real time, while the analyzers measured from 00:00:41 to 00:00:43 of "
         "their clock: the record of 00:00:41 was lost at the link, and that of 00:00:42 was taken in, and "
         "that of 00:00:43 came after the channel's stop by second 42 and is not judged"},
        // An alarm is reported in its own record's second, after lost seconds too.
        {"an alarm after lost seconds",
         12000,
         {{1, 40, 60, {{41, 49}}, 50, true}},
         "orvex stood still for 12 s of real time, while the analyzers measured from 00:00:41 to 00:01:00 of "
         "their clock: records from 00:00:41 to 00:00:49 were lost at the link, and that of 00:00:50 was "
         "taken in, and those from 00:00:51 to 00:01:00 came after the channel's stop in second 50 and are "
         "not judged"},
        {"one second taken in before the stop",
         12000,
         {{1, 40, 50, {}, 41}},
         "orvex stood still for 12 s of real time, while the analyzers measured from 00:00:41 to 00:00:50 of "
         "their clock: the record of 00:00:41 was taken in, and those from 00:00:42 to 00:00:50 came after "
         "the "
         "channel's stop in second 41 and are not judged"},
        {"one second measured",
         12000,
         {{1, 40, 41, {}}},
         "orvex stood still for 12 s of real time, while the analyzers measured in 00:00:41 of their clock: "
         "every record of them was taken in"},
    };
    for (const Case& c : cases) {
        const QString line = RunStandstill::line(QStringLiteral("orvex"), c.realMs, c.channels);
        EXPECT_EQ(line.toStdString(), std::string(c.line)) << c.name;
        // The report takes ";" for the end of a row.
        EXPECT_FALSE(line.contains(QLatin1Char(';'))) << c.name;
    }
}

// A thread of the process that waits (a bus call to a server that does not answer) is no
// standstill: the heartbeat's own thread beats on meanwhile.
TEST(Heartbeat, AThreadThatWaitsIsNoStandstill) {
    orvex::Heartbeat heartbeat;
    const qint64 from = orvex::Heartbeat::nowMs();
    QThread::msleep(orvex::Heartbeat::kGapMs + 1500);
    const qint64 to = orvex::Heartbeat::nowMs();
    const auto [start, end] = heartbeat.longestStandstill(from, to);
    EXPECT_LT(end - start, orvex::Heartbeat::kGapMs);
}

// The watch of a run that never stood still says nothing, however slow its ticks.
TEST(RunStandstillWatch, SlowTicksWithoutAStandstillSayNothing) {
    RunStandstill watch;
    watch.begin();
    std::vector<RunStandstill::Look> looks{{1, 10, {}, true}};
    EXPECT_FALSE(watch.look(looks));
    QThread::msleep(orvex::Heartbeat::kGapMs + 500);
    looks.front().second = 40;
    EXPECT_FALSE(watch.look(looks));
    EXPECT_FALSE(watch.look(looks));
    EXPECT_FALSE(watch.finish(looks));
    watch.end();
}

} // namespace
