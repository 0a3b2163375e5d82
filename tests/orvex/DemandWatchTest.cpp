// Which bolus demands of a headless PCA run no bolus answered, from the demands given to each
// channel and the boluses that channel's records show as they come in.
#include "orvex/DemandWatch.h"
#include "common/TimeTexts.h"

#include <gtest/gtest.h>

namespace {

using orvex::app::DemandWatch;
using orvex::app::RunAnswers;

// A record of a channel at `seconds` whose bolus text counts `started` and `completed` boluses
// (`list` the completed ones, `underWay` the entry of one under way), the newest begun at
// `startSeconds` (-1: none yet).
QString record(int seconds, int started = 0, int completed = 0, int startSeconds = -1,
               const QString& list = {}, const QString& underWay = {}) {
    return QStringLiteral("0|10.000|0.10|m|00:00:00|%1^^%2^^%3%4|10|%5|0.1|%6;")
        .arg(list)
        .arg(started)
        .arg(completed)
        .arg(underWay.isEmpty() ? QString() : QStringLiteral("^^") + underWay)
        .arg(seconds)
        .arg(startSeconds >= 0 ? QString::number(startSeconds) : QString());
}

// A look at the run: the demanded channel's newest record (none: the run is gone, its data
// empty); another channel, of a higher number, counts many boluses.
std::vector<RunAnswers::Channel> look(const QString& demandedRecord) {
    RunAnswers::Channel demanded;
    demanded.testChannel = 1;
    demanded.data = demandedRecord;
    RunAnswers::Channel other;
    other.testChannel = 2;
    other.data = record(36, 9, 9, 30, QStringLiteral("9@2@24@300##"));
    return {other, demanded};
}

// Which demands a bolus answered: those given during it and those given shortly before it began,
// on the channel's clock (the second after its newest record when the demand was given). A
// second press in a bolus's first seconds is answered by it; a demand the pump ignored long
// before the next bolus is not.
TEST(DemandWatch, NamesEachDemandNoBolusAnswered) {
    const QString bolus1 = QStringLiteral("1@2@24@300##");
    struct Step {
        int given;      // a demand at this clock second, or -1
        QString record; // else a look with this record of the demanded channel
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QList<int> unanswered;
    } cases[] = {
        {"EachAnswered",
         {{-1, record(29)},
          {30, {}},
          {-1, record(32, 1, 0, 30)},
          {-1, record(60, 1, 1, 30, bolus1)},
          {-1, record(119, 1, 1, 30, bolus1)},
          {120, {}},
          {-1, record(122, 2, 1, 120, bolus1)}},
         {}},
        {"NoneAnswered",
         {{-1, record(29)},
          {30, {}},
          {-1, record(119)},
          {120, {}},
          {-1, record(199)},
          {200, {}},
          {-1, record(230)}},
         {30, 120, 200}},
        // The press at 31 s came while the bolus of 30 s ran: the pump ignored it, rightly.
        {"SecondPressDuringTheBolus",
         {{-1, record(29)},
          {30, {}},
          {-1, record(30)},
          {31, {}},
          {-1, record(33, 1, 0, 30)},
          {-1, record(149, 1, 1, 30, bolus1)},
          {150, {}},
          {-1, record(153, 2, 1, 150, bolus1)}},
         {}},
        // Ignored in the pump's pause at 84 s; the bolus of 150 s answers the demand of 150 s.
        {"IgnoredLongBeforeTheNextBolus",
         {{-1, record(19)},
          {20, {}},
          {-1, record(23, 1, 0, 20)},
          {-1, record(83, 1, 1, 20, bolus1)},
          {84, {}},
          {-1, record(149, 1, 1, 20, bolus1)},
          {150, {}},
          {-1, record(153, 2, 1, 150, bolus1)}},
         {84}},
        // A start the bolus walk takes back answers nothing.
        {"StartTakenBack", {{-1, record(29)}, {30, {}}, {-1, record(32, 1, 0, 30)}, {-1, record(33)}}, {30}},
        // A flow from the start counted before any demand answers none of the later ones.
        {"StartBeforeEveryDemand",
         {{-1, record(2, 1, 0, 0)},
          {-1, record(29, 1, 1, 0, bolus1)},
          {30, {}},
          {-1, record(60, 1, 1, 0, bolus1)}},
         {30}},
        // The channel stopped 2 s into the bolus of 150 s, before the count had it: the record
        // shows it under way, and it answers the demand.
        {"BolusBegunJustBeforeTheStop",
         {{-1, record(19)},
          {20, {}},
          {-1, record(23, 1, 0, 20)},
          {-1, record(149, 1, 1, 20, bolus1)},
          {150, {}},
          {-1, record(152, 1, 1, 20, bolus1, QStringLiteral("2@0.1666@2@299.88"))}},
         {}},
        // Given once the record of its own second had come (a loaded machine gave it late): it
        // reached the pump in the second after, and is named so, as its row names it.
        {"GivenLate", {{-1, record(54)}, {54, {}}, {-1, record(90)}}, {55}},
        // Ignored in the pump's pause at 80 s; the pump gave a bolus by itself at 120 s, which
        // answers no demand 40 s before it. A bolus begun within the run's lag answers one.
        {"ABolusLongAfterAnIgnoredDemand",
         {{-1, record(29)},
          {30, {}},
          {-1, record(33, 1, 0, 30)},
          {-1, record(79, 1, 1, 30, bolus1)},
          {80, {}},
          {-1, record(125, 2, 1, 120, bolus1)}},
         {80}},
        {"ABolusWithinTheLagAfterADemand",
         {{-1, record(29)},
          {30, {}},
          {-1, record(33, 1, 0, 30)},
          {-1, record(79, 1, 1, 30, bolus1)},
          {80, {}},
          {-1, record(95, 2, 1, 89, bolus1)}},
         {}},
        // Once the run is gone its looks have no records: what was seen stands. {{-1, record(29)}, {30, {}},
        // {-1, record(32, 1, 0, 30)}, {-1, QString()}}, {}},
    };
    for (const Case& c : cases) {
        DemandWatch watch;
        for (const Step& s : c.steps) {
            if (s.given >= 0)
                watch.given(1, s.given);
            else
                watch.seen(look(s.record));
        }
        QList<int> seconds;
        for (const DemandWatch::Demand& d : watch.unanswered())
            seconds << d.second;
        EXPECT_EQ(seconds, c.unanswered) << c.name;
    }
}

// Each channel's boluses answer its own demands only: a bolus of channel 2 answers no demand of
// channel 1, and a demand to channel 2 that its pump ignored is named with its channel.
TEST(DemandWatch, EachChannelsBolusesAnswerItsOwnDemands) {
    const auto look = [&](const QString& first, const QString& second) {
        RunAnswers::Channel one, two;
        one.testChannel = 1;
        one.data = first;
        two.testChannel = 2;
        two.data = second;
        return std::vector<RunAnswers::Channel>{one, two};
    };
    const QString bolus1 = QStringLiteral("1@2@24@300##");
    DemandWatch watch;
    watch.seen(look(record(29), record(29)));
    watch.given(1, 30);
    watch.given(2, 30);
    watch.seen(look(record(33), record(33, 1, 0, 30)));
    watch.seen(look(record(149), record(149, 1, 1, 30, bolus1)));
    watch.given(1, 150);
    watch.given(2, 150);
    watch.seen(look(record(153, 1, 0, 150), record(200, 1, 1, 30, bolus1)));
    EXPECT_EQ(watch.unanswered(), (std::vector<DemandWatch::Demand>{{1, 30}, {2, 150}}));
    EXPECT_EQ(watch.channelsDemanded(), 2);
}

// Every demand given is accounted for, answered or not: the second asked, the second the link's
// records at its write name (which may be a later one, where the run fell behind), and the bolus
// that answered it, by the channel's own count.
TEST(DemandWatch, AccountsForEveryDemandGiven) {
    const QString bolus1 = QStringLiteral("1@2@24@300##");
    DemandWatch watch;
    watch.seen(look(record(29)));
    watch.given(1, 30);
    watch.seen(look(record(33, 1, 0, 30)));
    watch.seen(look(record(72, 1, 1, 30, bolus1)));
    watch.given(1, 73);
    watch.seen(look(record(74, 1, 1, 30, bolus1)));
    watch.given(1, 74, true);
    watch.seen(look(record(80, 2, 1, 74, bolus1)));
    // The link named the second and third a second later than the run's records did.
    watch.takenIn(1, {30, 74, 75});
    const auto accounts = watch.accounts();
    ASSERT_EQ(accounts.size(), 3u);
    const struct {
        int asked, named, number, bolus;
        bool late;
    } expected[] = {{30, 30, 1, 1, false}, {73, 74, 2, 2, false}, {74, 75, 3, 2, true}};
    for (size_t n = 0; n < accounts.size(); ++n) {
        EXPECT_EQ(accounts[n].testChannel, 1) << n;
        EXPECT_EQ(accounts[n].asked, expected[n].asked) << n;
        EXPECT_EQ(accounts[n].named, expected[n].named) << n;
        EXPECT_EQ(accounts[n].number, expected[n].number) << n;
        EXPECT_EQ(accounts[n].bolus, expected[n].bolus) << n;
        EXPECT_EQ(accounts[n].late, expected[n].late) << n;
    }
    EXPECT_DOUBLE_EQ(accounts[0].bolusStart, 30);
    EXPECT_DOUBLE_EQ(accounts[1].bolusStart, 74);
}

// A demand the run's own lateness would bring inside a lockout: the demand asked for 20 s came in
// second 28 (the run fell behind) and started a bolus of 2 s, from 27 to 29 s, whose lockout of
// 2 s lasts until 31 s. The demand asked for 30 s, outside the lockout had the one before come in
// its second, is held off while a press would reach the pump before 31 s; one asked inside it
// (22 s) is not, nor one after a demand given in its second, nor any without a lockout. While
// the records do not show the late bolus yet, the bolus before gives its length.
TEST(DemandWatch, ADemandTheRunsLatenessWouldBringInsideALockout) {
    const QString bolus1 = QStringLiteral("1@0.1@2@180##");
    const QString bolus2 = QStringLiteral("2@0.1@2@180##");
    struct Case {
        const char* name;
        bool late;           // the demand for 20 s given late, in second 28 (else in second 20)
        QString shown;       // the channel's newest record when asked
        int asked;           // the demand asked
        int pressedIn;       // the second a press now reaches the pump in
        double lockout;      // s
        double until;        // where the lockout ends, -1: not held off
        int seenBefore = -1; // the newest record when the demand for 20 s was given (-1: 27 or 19)
        int givenIn = -1;    // the second its press went out in by the channel's clock
        int lateBy = 8;      // how late it came
    } cases[] = {
        {"HeldOff", true, record(30, 2, 2, 27, bolus1 + bolus2), 30, 30, 2, 31},
        {"HeldOffInTheLockoutsLastSecond", true, record(30, 2, 2, 27, bolus1 + bolus2), 30, 31, 2, 31},
        {"AfterTheLockout", true, record(31, 2, 2, 27, bolus1 + bolus2), 30, 32, 2, -1},
        {"AskedInsideTheLockout", true, record(30, 2, 2, 27, bolus1 + bolus2), 22, 30, 2, -1},
        {"TheDemandBeforeInItsSecond", false, record(30, 2, 2, 19, bolus1 + bolus2), 30, 30, 2, -1},
        {"NoLockout", true, record(30, 2, 2, 27, bolus1 + bolus2), 30, 30, 0, -1},
        // The late bolus not shown yet: it began in the second before the demand's, and lasts as
        // long as the bolus before it.
        {"TheLateBolusNotShownYet", true, record(27, 1, 1, 9, bolus1), 30, 30, 2, 31},
        // The run's records trailed the press, which went out in second 28 by the channel's
        // clock: the bolus began there, not in the second after the records.
        {"TheRecordsTrailedThePress", true, record(25, 1, 1, 9, bolus1), 30, 30, 2, 31, 25, 28},
        // The run's clock trailed the analyzer's: it took the press for one in its second, but
        // the records show the bolus it started begin in second 28.
        {"TheRunsClockTrailedTheAnalyzers", false, record(30, 2, 2, 27, bolus1 + bolus2), 30, 30, 2, 31, 19},
        // Far behind the analyzer (a backlog given at once), the run's clock and records disagree:
        // the press for 20 s went out in second 31 of its clock, and this one a second later on
        // it, inside the 2 s of bolus and 2 s of lockout from there, though by the records it
        // comes after the lockout; 4 s later on that clock it does not.
        {"TwoPressesCloseOnTheRunsClock", true, record(30, 2, 2, 27, bolus1 + bolus2), 30, 32, 2, 34, 27, 31,
         11},
        {"TwoPressesApartOnTheRunsClock", true, record(30, 2, 2, 27, bolus1 + bolus2), 30, 35, 2, -1, 27, 31},
    };
    for (const Case& c : cases) {
        DemandWatch watch;
        watch.seen(look(record(12, 1, 1, 9, bolus1)));
        watch.seen(look(record(c.seenBefore >= 0 ? c.seenBefore : c.late ? 27 : 19, 1, 1, 9, bolus1)));
        watch.given(1, 20, c.late, {}, c.givenIn);
        watch.seen(look(c.shown));
        const auto held = watch.insideALateLockout(1, c.asked, c.pressedIn, c.lockout);
        ASSERT_EQ(held.has_value(), c.until >= 0) << c.name;
        if (!held) continue;
        EXPECT_EQ(held->askedBefore, 20) << c.name;
        EXPECT_EQ(held->lateBy, c.lateBy) << c.name;
        EXPECT_DOUBLE_EQ(held->until, c.until) << c.name;
    }
}

// A batch that a stop cut back to the second that met its rule, after the run read it whole,
// holds records taken in already: the boluses stay. One from the channel's first second on is a
// run started again.
TEST(DemandWatch, ABatchCutBackKeepsTheBolusesAStartAgainDropsThem) {
    const QString bolus1 = QStringLiteral("1@2@24@300##");
    for (const bool again : {false, true}) {
        DemandWatch watch;
        watch.seen(look(record(29)));
        watch.given(1, 30);
        watch.seen(look(record(40, 1, 0, 30) + record(60, 1, 1, 30, bolus1) + record(70, 1, 1, 30, bolus1)));
        watch.seen(look(again ? record(1) + record(2) : record(40, 1, 0, 30) + record(60, 1, 1, 30, bolus1)));
        const auto accounts = watch.accounts();
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0].bolus, again ? 0 : 1) << again;
    }
}

// What the run's channels leave in memory between looks: their boluses and times, no flow sample
// of any record, whatever the test type (a Flow channel's records carry no bolus at all). The
// times still place the demands.
TEST(DemandWatch, KeepsNoSampleOfTheRecords) {
    DemandWatch watch;
    for (int s = 1; s <= 1000; ++s) {
        RunAnswers::Channel flow;
        flow.testChannel = 1;
        flow.data =
            QStringLiteral("0|10.000|%1|m|%2|10.000;").arg(s / 360.0, 0, 'f', 2).arg(SecondsToTimeString(s));
        RunAnswers::Channel pca;
        pca.testChannel = 2;
        pca.data = record(s);
        watch.seen({flow, pca});
    }
    EXPECT_EQ(watch.samplesKept(), 0u);
    watch.given(2, 1001);
    RunAnswers::Channel pca;
    pca.testChannel = 2;
    pca.data = record(1003, 1, 0, 1001);
    watch.seen({pca});
    EXPECT_TRUE(watch.unanswered().empty());
    pca.data = record(1100, 1, 1, 1001, QStringLiteral("1@2@24@300##"));
    watch.seen({pca});
    watch.given(2, 1101);
    pca.data = record(1130, 1, 1, 1001, QStringLiteral("1@2@24@300##"));
    watch.seen({pca});
    EXPECT_EQ(watch.unanswered(), (std::vector<DemandWatch::Demand>{{2, 1101}}));
}

TEST(DemandWatch, BolusStartsOfTheLastRecord) {
    EXPECT_EQ(DemandWatch::bolusStarts(QStringLiteral("0|1|1|m|00:00:01|^^1^^0|1|1|1|;0|1|1|m|00:00:02|"
                                                      "1@2@18@400##^^2^^1^^2@0.5@5@360|1|2|2|1;")),
              2);
    EXPECT_EQ(DemandWatch::bolusStarts(QString()), -1);
    EXPECT_EQ(DemandWatch::bolusStarts(QStringLiteral("0|0|0|m|00:00:00||0|0;")), -1);
}

} // namespace
