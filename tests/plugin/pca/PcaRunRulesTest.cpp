// The PCA run's decisions over a store and a settings row: lockout lengths, the trigger button,
// the lockout count and the stop rules; and what became of each bolus demand.
#include "plugin/element/PcaRunRules.h"
#include "common/TimeTexts.h"
#include "plugin/element/PcaDemands.h"
#include "plugin/foundation/CChannelStore.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvexQuelo4;
namespace R = OrvexQuelo4::PcaRunRules;

GridRowsPtr rows(const QStringList& texts) {
    return ConfigFrame::rowsOf(texts);
}

TEST(PcaRunRules, RecordFields) {
    EXPECT_EQ(R::recordField(QStringLiteral("0|10|2.5|m|00:01:00"), orvex::RecordField::Volume),
              QStringLiteral("2.5"));
    EXPECT_EQ(R::recordField(QStringLiteral("0|10"), orvex::RecordField::Elapsed), QString());
}

TEST(PcaRunRules, LockoutLengthFromTheChannelsOwnRow) {
    struct Case {
        QString lockout;
        std::optional<int32_t> seconds;
    };
    const Case cases[] = {
        {QStringLiteral("01:00"), 60}, {QStringLiteral("00:20"), 20},
        {QStringLiteral("00:00"), 0},  {QStringLiteral("90"), -1}, // no "mm:ss": no time
        {QStringLiteral("1:2:3"), -1},                             // four parts
        {QStringLiteral("ab:cd"), 0},                              // parts that are no numbers
    };
    for (const Case& c : cases) {
        const auto r = rows({QStringLiteral("1#10#01:00#10#5#0#0#00:00:00"),
                             QStringLiteral("1#10#") + c.lockout + QStringLiteral("#10#5#0#0#00:00:00")});
        EXPECT_EQ(R::lockoutSeconds(r, 2), c.seconds) << c.lockout.toStdString();
        EXPECT_EQ(R::lockoutSeconds(r, 1), 60);
    }
    // No row at the channel's position, or a row without the field: nothing to compare with.
    const auto r = rows({QStringLiteral("1#10")});
    EXPECT_EQ(R::lockoutSeconds(r, 1), std::nullopt);
    EXPECT_EQ(R::lockoutSeconds(r, 3), std::nullopt);
    EXPECT_EQ(R::lockoutSeconds(nullptr, 1), std::nullopt);
}

TEST(PcaRunRules, PreTriggerTimeZeroOrUnreadableCountsAsNone) {
    const auto r =
        rows({QStringLiteral("1#10#01:00#10#5#0#0#00:00:00"), QStringLiteral("1#10#01:00#10#5#12#0#00:00:00"),
              QStringLiteral("1#10#01:00#10#5##0#00:00:00")});
    EXPECT_TRUE(R::withoutPreTrigger(r, 1));
    EXPECT_FALSE(R::withoutPreTrigger(r, 2));
    EXPECT_TRUE(R::withoutPreTrigger(r, 3)); // an empty field cannot be compared
    EXPECT_TRUE(R::withoutPreTrigger(r, 4)); // no row
}

TEST(PcaRunRules, TriggerButtonFollowsTheBolusCounts) {
    EXPECT_TRUE(R::triggerEnabled(QString()));
    EXPECT_TRUE(R::triggerEnabled(QStringLiteral("0")));
    EXPECT_TRUE(R::triggerEnabled(QStringLiteral("2|2")));
    EXPECT_FALSE(R::triggerEnabled(QStringLiteral("3|2")));
    EXPECT_FALSE(R::triggerEnabled(QStringLiteral("2|1")));
}

TEST(PcaRunRules, BolusInLockoutNeedsNewCountsThatDiffer) {
    struct Case {
        const char* falling;
        const char* data;
        bool inLockout;
    };
    const Case cases[] = {
        {"1|1", "1|1", false}, // nothing new since the bolus end
        {"1|1", "2|0", true},  // a new bolus started in the lockout (ends held back by one)
        {"1|1", "2|1", true},  {"1|1", "2|2", false}, // a new, finished bolus with equal counts
        {"", "", false},
    };
    for (const Case& c : cases) {
        CChannelStore s;
        s.setBolusFallingData(QString::fromLatin1(c.falling));
        s.setBolusData(QString::fromLatin1(c.data));
        EXPECT_EQ(R::bolusBeganInLockout(s), c.inLockout) << c.falling << " / " << c.data;
    }
}

TEST(PcaRunRules, LockoutStartsFromTheHandedOverSeconds) {
    CChannelStore s;
    EXPECT_FALSE(R::startLockout(s));
    s.setBolusFallingEdgeDetected(true);
    s.setBolusRaisingEdgeDetected(true);
    s.setLockOutTimeFinished(true);
    s.setLockOutTimeDifference(3);
    EXPECT_TRUE(R::startLockout(s));
    EXPECT_FALSE(s.BolusFallingEdgeDetected());
    EXPECT_FALSE(s.BolusRaisingEdgeDetected());
    EXPECT_TRUE(s.StartLockOutTime());
    EXPECT_FALSE(s.LockOutTimeFinished());
    EXPECT_EQ(s.LockOutTime(), 3);
    EXPECT_EQ(s.LockOutTimeDifference(), 0);
    EXPECT_TRUE(R::lockoutCounting(s));
}

TEST(PcaRunRules, LockoutCountEndsByTimeByBolusOrWithoutALength) {
    auto counting = [](int32_t from) {
        auto s = std::make_unique<CChannelStore>();
        s->setBolusData(QStringLiteral("1|1"));
        s->setBolusFallingData(QStringLiteral("1|1"));
        s->setBolusFallingEdgeDetected(true);
        s->setLockOutTimeDifference(from);
        R::startLockout(*s);
        return s;
    };
    { // "01:00" from 58: 59 counts on, 60 ends
        auto s = counting(58);
        auto a = R::countLockoutSecond(*s, 60);
        EXPECT_TRUE(a.counted);
        EXPECT_EQ(a.value, 59);
        EXPECT_FALSE(a.ended());
        auto b = R::countLockoutSecond(*s, 60);
        EXPECT_EQ(b.value, 60);
        EXPECT_TRUE(b.timeUp);
        EXPECT_FALSE(b.bolus);
        EXPECT_FALSE(R::lockoutCounting(*s));
        EXPECT_EQ(s->LockOutTime(), 0);
        EXPECT_TRUE(s->LockOutTimeFinished());
        EXPECT_FALSE(R::countLockoutSecond(*s, 60).counted); // ended: nothing more
    }
    for (std::optional<int32_t> length :
         {std::optional<int32_t>(0), std::optional<int32_t>(-1), std::optional<int32_t>()}) {
        auto s = counting(0);
        EXPECT_TRUE(R::countLockoutSecond(*s, length).timeUp); // at the first counted second
    }
    { // a bolus starts in the lockout
        auto s = counting(0);
        R::countLockoutSecond(*s, 60);
        s->setBolusData(QStringLiteral("2|0"));
        auto a = R::countLockoutSecond(*s, 60);
        EXPECT_TRUE(a.bolus);
        EXPECT_FALSE(a.timeUp);
        EXPECT_TRUE(s->BolusDetectedInLockout());
        EXPECT_FALSE(R::lockoutCounting(*s));
    }
    { // not started: nothing counted
        CChannelStore s;
        EXPECT_FALSE(R::countLockoutSecond(s, 60).counted);
        EXPECT_EQ(s.LockOutTime(), 0);
    }
}

// The lockout is judged on the analyzer's times of the bolus end and the next bolus start, not
// on the lockout timer's count: a tick that comes late (a loaded machine, a stalled link with two
// boluses in its backlog) has counted only a few seconds when the records of the next bolus come
// in. A lockout of 00:00 never fails a bolus.
TEST(PcaRunRules, LockoutJudgedOnTheAnalyzersTimes) {
    struct Case {
        const char* name;
        std::optional<int32_t> length;
        double endAt, nextStartAt; // analyzer seconds; -1 unknown
        int timerSeconds;          // seconds the timer has counted when the start shows
        bool fails;
    } cases[] = {
        {"InsideByTheAnalyzer", 60, 100, 130, 30, true},
        {"AfterItByTheAnalyzerTimerLate", 60, 100, 170, 5, false},
        {"JustAtItsEnd", 60, 100, 160, 3, false},
        {"LockoutOfFiveSecondsTimerLate", 5, 100, 110, 1, false},
        {"LockoutOfOneSecondTimerLate", 1, 100, 104, 0, false},
        {"LockoutOfNothing", 0, 100, 100.5, 0, false},
        {"LockoutOfNothingTimesUnknown", 0, -1, -1, 0, false},
        {"TimesUnknownTheCountStands", 60, -1, -1, 30, true},
    };
    for (const Case& c : cases) {
        CChannelStore s;
        s.setBolusData(QStringLiteral("1|1"));
        s.setBolusFallingData(QStringLiteral("1|1"));
        s.setBolusFallingEdgeDetected(true);
        s.setLockoutFromSeconds(c.endAt);
        R::startLockout(s);
        R::LockoutSecond last;
        for (int k = 0; k < c.timerSeconds && !last.ended(); ++k)
            last = R::countLockoutSecond(s, c.length);
        if (last.ended()) {
            EXPECT_FALSE(c.fails) << c.name << ": ended before the start showed";
            continue;
        }
        // The next bolus's start shows in the counts (ends held back by one in the lockout).
        s.setBolusData(QStringLiteral("2|0"));
        s.setBolusStartSeconds(c.nextStartAt);
        const auto judged = R::countLockoutSecond(s, c.length);
        EXPECT_EQ(judged.bolus, c.fails) << c.name;
        EXPECT_EQ(s.BolusDetectedInLockout(), c.fails) << c.name;
        EXPECT_TRUE(judged.ended()) << c.name;
        EXPECT_FALSE(R::lockoutCounting(s)) << c.name;
    }
}

// A lockout that a later bolus end replaced before it was judged (two whole boluses in one batch
// of records) is judged once on its distance to the bolus start after it, by the tick's rule and
// by the timer's second alike; a length of 0 or none fails no bolus.
TEST(PcaRunRules, ReplacedLockoutJudgedOnce) {
    struct Case {
        const char* name;
        std::optional<int32_t> length;
        double gap; // -1: no lockout was replaced
        bool fails;
    } cases[] = {
        {"StartInsideIt", 5, 4, true},       {"StartAtItsEnd", 5, 5, false},
        {"StartAfterIt", 5, 6, false},       {"NoneReplaced", 5, -1, false},
        {"LockoutOfNothing", 0, 0.5, false}, {"LengthUnknown", std::nullopt, 0.5, false},
    };
    for (const Case& c : cases) {
        for (const bool byTimer : {false, true}) {
            CChannelStore s;
            s.setReplacedLockoutGap(c.gap);
            const bool judged = byTimer ? R::countLockoutSecond(s, c.length).bolus
                                        : R::bolusBeganInReplacedLockout(s, c.length);
            EXPECT_EQ(judged, c.fails) << c.name << (byTimer ? " by the timer" : " by the tick");
            EXPECT_EQ(s.BolusDetectedInLockout(), c.fails) << c.name;
            EXPECT_EQ(s.ReplacedLockoutGap(), -1) << c.name;
            // Judged once: the next look finds nothing.
            s.setBolusDetectedInLockout(false);
            EXPECT_FALSE(R::bolusBeganInReplacedLockout(s, c.length)) << c.name;
        }
    }
}

TEST(PcaRunRules, RemainingTimeNeverBelowZero) {
    EXPECT_EQ(R::remainingSeconds(600, 100), 500);
    EXPECT_EQ(R::remainingSeconds(600, 700), 0);
    EXPECT_EQ(R::remainingSeconds(600, -1), 601);
    EXPECT_EQ(R::remainingSeconds(INT32_MAX, -5), INT32_MAX);
}

TEST(PcaRunRules, StopRulesOfOneChannel) {
    struct Case {
        const char* name;
        bool bubble, airLock;
        float total;
        bool volumeReached;
        float delivered;
        int32_t remainingCount;
        bool timeReached, timeCheck, bolusLock;
        bool stops, volume, volumeMessage, time;
    };
    const Case cases[] = {
        {"running", false, false, 10, false, 5, 30, false, true, false, false, false, false, false},
        {"bubble", true, false, 10, false, 5, 30, false, true, false, true, false, false, false},
        {"air lock", false, true, 0, false, 5, 30, false, false, false, true, false, false, false},
        {"volume", false, false, 10, false, 10, 30, false, true, false, true, true, true, false},
        {"volume again", false, false, 10, true, 12, 30, false, true, false, false, false, true, false},
        {"no total", false, false, 0, false, 50, 30, false, true, false, false, false, false, false},
        {"time", false, false, 0, false, 1, 0, false, true, false, true, false, false, true},
        {"time off", false, false, 0, false, 1, 0, false, false, false, false, false, false, false},
        {"time done", false, false, 0, false, 1, 0, true, true, false, false, false, false, false},
        {"bolus in lockout", false, false, 10, false, 5, 30, false, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        CChannelStore s;
        s.setVolume(c.total);
        s.setVolumeReached(c.volumeReached);
        s.setTimeRemainingCount(c.remainingCount);
        s.setTimeReached(c.timeReached);
        s.setTimeRemainCheck(c.timeCheck);
        s.setBolusDetectedInLockout(c.bolusLock);
        const auto r = R::stopRules(c.bubble, c.airLock, s, c.delivered);
        EXPECT_EQ(r.stops(), c.stops) << c.name;
        EXPECT_EQ(r.volume, c.volume) << c.name;
        EXPECT_EQ(r.volumeMessage, c.volumeMessage) << c.name;
        EXPECT_EQ(r.time, c.time) << c.name;
        EXPECT_EQ(r.alarm(), c.bubble || c.airLock) << c.name;
    }
}

// A PCA channel's records, one a second from 1 s to `end`: 10 ml/h of basal flow (0.0028 ml a
// second), boluses of 300 ml/h over the seconds given, and `extra` ml more in one second. Each
// bolus is counted two records after it began, with where it began, and completed a record after
// its last second, as the bolus walk counts them.
struct Bolus {
    int from; // its first flowing second is the one that ends here + 1
    int seconds;
};
QString channelRecords(int end, const std::vector<Bolus>& boluses, int extraAt = -1, double extra = 0,
                       int every = 1) {
    QString data;
    double volume = 0;
    QString list;
    for (int t = 1; t <= end; ++t) {
        bool inBolus = false;
        int started = 0;
        int completed = 0;
        double startSeconds = -1;
        QString completedNow;
        for (size_t k = 0; k < boluses.size(); ++k) {
            const Bolus& b = boluses[k];
            if (t > b.from && t <= b.from + b.seconds) inBolus = true;
            if (t >= b.from + 2) {
                ++started;
                startSeconds = b.from;
            }
            if (t > b.from + b.seconds) ++completed;
            if (t == b.from + b.seconds + 1)
                list +=
                    QStringLiteral("%1@%2@%3@300##").arg(k + 1).arg(b.seconds * 300.0 / 3600).arg(b.seconds);
        }
        volume += (inBolus ? 300.0 : 10.0) / 3600 + (t == extraAt ? extra : 0);
        if (t % every != 0) continue;
        data += QStringLiteral("0|10.000|%1|m|%2|%3^^%4^^%5|10|%6|%7|%8;")
                    .arg(volume, 0, 'f', 2)
                    .arg(SecondsToTimeString(t))
                    .arg(list)
                    .arg(started)
                    .arg(completed)
                    .arg(t)
                    .arg(volume, 0, 'f', 4)
                    .arg(startSeconds >= 0 ? QString::number(startSeconds) : QString());
    }
    return data;
}

// Each demand judged by what the records show: a bolus answers the demands given during it and
// those given shortly before it began; one no bolus answered is inside the lockout, too close to
// the end, or judged by the fastest second of the flow after it (at the analyzer's resolution)
// against the basal rate the run measured, with only the figures the records give.
TEST(PcaDemands, EachDemandJudgedByWhatFollowedIt) {
    using O = PcaDemands::Outcome;
    struct Demand {
        double seconds;
        double lockoutUntil;
        // What the analyzer's answer showed: the second it took the demand in (-1: nothing), and
        // how far behind the run was then (s); neither asked for unless takenIn is given.
        double takenIn = -2;
        double behind = 0;
        double lockoutSeconds = 0; // the row's lockout length (0: none given)
    };
    struct Case {
        const char* name;
        std::vector<Demand> demands;
        std::vector<Bolus> boluses;
        int end; // the channel's last record
        std::vector<O> outcomes;
        const char* text;  // the row of the first demand with a row, as it begins; "" for none
        double basal = 10; // the basal rate the run measured (-1: none)
        int extraAt = -1;
        double extra = 0;
        int every = 1;        // a record every this many seconds
        double setBasal = -1; // the basal rate the row sets (-1: none)
    } cases[] = {
        {"Answered", {{60, -1}}, {{59, 24}}, 120, {O::Answered}, ""},
        // A second press while the bolus runs is answered by it: the pump rightly ignores it.
        {"SecondPressDuringTheBolus",
         {{60, -1}, {62, -1}, {150, -1}},
         {{59, 24}, {149, 24}},
         200,
         {O::Answered, O::Answered, O::Answered},
         ""},
        // Two presses before the bolus began: it answers both.
        {"TwoPressesBeforeTheBolus", {{60, -1}, {61, -1}}, {{62, 24}}, 120, {O::Answered, O::Answered}, ""},
        // A demand the pump ignored long before the next bolus is not answered by it.
        {"IgnoredLongBeforeTheNextBolus",
         {{20, -1}, {84, 75}, {120, -1}, {150, -1}},
         {{19, 24}, {150, 24}},
         200,
         {O::Answered, O::NoRise, O::NoRise, O::Answered},
         "Bolus demand at 00:01:24 not answered: no flow rise after it (at most 10.1 ml/h, basal 10.0 ml/h)"},
        {"InsideTheLockout",
         {{60, 70}},
         {},
         120,
         {O::InLockout},
         "Bolus demand at 00:01:00 inside the lockout time: no bolus followed, as a pump may ignore it"},
        // One second of 0.01 ml more: 46.1 ml/h at the analyzer's resolution.
        {"RiseFoundAsNoBolus",
         {{60, -1}},
         {},
         120,
         {O::RiseNoBolus},
         "Bolus demand at 00:01:00 not answered: the flow rose to 46.1 ml/h after it (basal 10.0 ml/h), "
         "found "
         "as no bolus",
         10,
         62,
         0.01},
        // A rise outside the 30 s after the demand is not its.
        {"RiseLongAfter",
         {{60, -1}},
         {},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:00 not answered: no flow rise",
         10,
         95,
         0.01},
        {"TooCloseToTheEnd", {{60, -1}}, {}, 63, {O::TooLate}, ""},
        // A bolus that ended before the demand answers none of it.
        {"BolusBeforeTheDemand",
         {{60, -1}},
         {{30, 10}},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:00 not answered: no flow rise"},
        // Without a basal rate of the run, the row says nothing of one.
        {"NoBasalRate",
         {{60, -1}},
         {},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:00 not answered: no bolus followed it (at most 10.1 ml/h)",
         -1},
        // Records 5 s apart: no second after it was recorded whole, and no rate is made up.
        {"NoWholeSecondRecorded",
         {{60, -1}},
         {},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:00 not answered: no bolus followed it (basal 10.0 ml/h)",
         10,
         -1,
         0,
         5},
        // The lockout's edge: a demand's second runs from a second before its time, and a bolus
        // it started would begin there. The lockout until 73 s takes the demand of 73 s (it
        // reached the pump at 72.x s, where a bolus fails the lockout), not that of 74 s.
        {"TheLockoutsLastSecond",
         {{73, 73}},
         {},
         120,
         {O::InLockout},
         "Bolus demand at 00:01:13 inside the lockout time"},
        {"TheFirstSecondAfterTheLockout",
         {{74, 73}},
         {},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:14 not answered: no flow rise"},
        // The run gave a demand a second after the one it had seen last, behind the analyzer:
        // the lockout until 74 s takes the demand the run placed at 74 s, but the analyzer's
        // answer came after its record of 74 s, so the pump got it in second 75, after the lockout.
        // (It passed, "inside the lockout time", for a pump that ignored it.)
        {"TakenInASecondAfterTheRunsSecond",
         {{74, 74, 75}},
         {},
         120,
         {O::NoRise},
         "Bolus demand at 00:01:15 not answered: no flow rise"},
        {"TakenInAtTheRunsSecond",
         {{73, 73, 73}},
         {},
         120,
         {O::InLockout},
         "Bolus demand at 00:01:13 inside the lockout time"},
        // Nothing showed the second (the link had no record of the channel as it sent the
        // demand), and the run was 2.5 s behind the analyzer: inside the lockout by its own
        // second, perhaps not by the pump's. No pass turns on that second.
        {"BehindWithoutAnAnswer",
         {{74, 74, -1, 2.5}},
         {},
         120,
         {O::Undecided},
         "Bolus demand at 00:01:14 not judged: it came inside the lockout time by the second the run gave it "
         "in, but the run was 2.5 s behind the analyzer then and the link had no record of the channel when "
         "it sent the demand to show the second it came in, so it may have come after the lockout's end; no "
         "bolus followed it"},
        // Less than a second behind, or far inside the lockout whatever the lag: inside.
        {"LessThanASecondBehind",
         {{74, 74, -1, 0.8}},
         {},
         120,
         {O::InLockout},
         "Bolus demand at 00:01:14 inside"},
        {"BehindDeepInTheLockout",
         {{60, 74, -1, 5}},
         {},
         120,
         {O::InLockout},
         "Bolus demand at 00:01:00 inside"},
        // A bolus long after a demand was not asked for by it: the pump ignored the demand.
        {"ABolusLongAfterTheDemand",
         {{80, -1}},
         {{120, 12}},
         200,
         {O::NoRise},
         "Bolus demand at 00:01:20 not answered: no flow rise after it (at most 10.1 ml/h, basal rate set "
         "10.0 ml/h)",
         18,
         -1,
         0,
         1,
         10},
        {"ABolusWithinTheLag", {{80, -1}}, {{89, 12}}, 200, {O::Answered}, ""},
        // The flow after an ignored demand ends where the next bolus found begins: that bolus
        // answered the demand after it (its 300 ml/h was said to be a rise found as no bolus).
        {"UpToTheNextBolus",
         {{95, -1}, {105, -1}},
         {{104, 12}},
         200,
         {O::NoRise, O::Answered},
         "Bolus demand at 00:01:35 not answered: no flow rise after it (at most 10.1 ml/h, basal rate set "
         "10.0 ml/h)",
         18,
         -1,
         0,
         1,
         10},
        // The run fell behind and gave the demand asked for 60 s in second 68: its bolus ran over
        // 68 and 69 s. The next, on time at 70 s, came while the run still counted the lockout
        // of the bolus at 50 s (until 54 s), but in the 2-s lockout after that bolus: the pump
        // rightly ignored it. It was "not answered" and failed the pump.
        {"IgnoredInTheLockoutOfTheBolusALateDemandStarted",
         {{50, -1, -2, 0, 2}, {68, 54, 68, 0, 2}, {70, 54, -2, 0, 2}},
         {{49, 2}, {67, 2}},
         120,
         {O::Answered, O::Answered, O::InLockout},
         "Bolus demand at 00:01:10 inside the lockout time: no bolus followed, as a pump may ignore it"},
        // Its edges: that lockout ends at 71 s, so a demand of 71 s is inside it and one of 72 s,
        // which no bolus answered, is not; nor is one of 70 s after a lockout of 00:00.
        {"TheLastSecondOfTheLockoutOfALateDemandsBolus",
         {{68, 54, 68, 0, 2}, {71, 54, -2, 0, 2}},
         {{67, 2}},
         120,
         {O::Answered, O::InLockout},
         "Bolus demand at 00:01:11 inside the lockout time"},
        {"AfterTheLockoutOfALateDemandsBolus",
         {{68, 54, 68, 0, 2}, {72, 54, -2, 0, 2}},
         {{67, 2}},
         120,
         {O::Answered, O::NoRise},
         "Bolus demand at 00:01:12 not answered: no flow rise"},
        // The link's records trailed the analyzer's clock as the second went out: it was named
        // in second 61, before the demand given before it. The analyzer took it after that one,
        // in the bolus it started.
        {"NamedNoEarlierThanTheDemandBefore",
         {{68, -1, 68}, {61, -1, 61}},
         {{67, 2}},
         120,
         {O::Answered, O::Answered},
         ""},
        {"NoLockoutAfterALateDemandsBolus",
         {{68, -1, 68, 0, 0}, {70, -1, -2, 0, 0}},
         {{67, 2}},
         120,
         {O::Answered, O::NoRise},
         "Bolus demand at 00:01:10 not answered: no flow rise"},
        // A flow twice the basal rate the row sets is a rise, though the rate the run measured
        // counts the boluses it could not find (18.0 ml/h: "no flow rise").
        {"RiseAboveTheSetBasalRate",
         {{60, -1}},
         {},
         120,
         {O::RiseNoBolus},
         "Bolus demand at 00:01:00 not answered: the flow rose to 20.2 ml/h after it (basal rate set 10.0 "
         "ml/h), found as no bolus",
         18,
         62,
         0.0028,
         1,
         10},
    };
    for (const Case& c : cases) {
        PcaDemands demands;
        const QString data = channelRecords(c.end, c.boluses, c.extraAt, c.extra, c.every);
        for (const Demand& d : c.demands) {
            demands.given(d.seconds, d.lockoutUntil, d.lockoutSeconds);
            if (d.takenIn > -2) demands.answered(d.takenIn, d.behind);
        }
        // Batches of ten records, each seen twice, as a pass without new records leaves it.
        const QStringList records = data.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (qsizetype r = 0; r < records.size(); r += 10) {
            const QString batch = records.mid(r, 10).join(QLatin1Char(';')) + QLatin1Char(';');
            demands.seen(batch);
            demands.seen(batch);
        }
        const auto verdicts = demands.verdicts(c.basal, c.setBasal);
        ASSERT_EQ(verdicts.size(), c.outcomes.size()) << c.name;
        QString firstRow;
        for (size_t k = 0; k < verdicts.size(); ++k) {
            EXPECT_EQ(verdicts[k].outcome, c.outcomes[k]) << c.name << " demand " << k;
            EXPECT_EQ(PcaDemands::fails(verdicts[k]),
                      c.outcomes[k] == O::NoRise || c.outcomes[k] == O::RiseNoBolus || c.outcomes[k] == O::Undecided)
                << c.name;
            if (firstRow.isEmpty()) firstRow = PcaDemands::text(verdicts[k]);
        }
        if (QLatin1String(c.text).isEmpty())
            EXPECT_TRUE(firstRow.isEmpty()) << c.name << ": " << firstRow.toStdString();
        else
            EXPECT_TRUE(firstRow.startsWith(QString::fromLatin1(c.text)))
                << c.name << ": " << firstRow.toStdString();
    }
}

} // namespace
