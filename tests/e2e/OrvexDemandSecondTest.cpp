// Bolus demands of `orvex run --trigger` at a lockout's edge on four channels: at real time each
// must reach the analyzer in the second asked, whatever the run's lag, and each is named with its
// second in the output, the result's note and the report, with records on time or trailing their
// second by less than half a second. At a faster clock a second is less wall time than a busy
// machine may move a write by: there the run is judged by what the analyzer reports, the seconds
// the pump took the demands in, the verdict those seconds earn, and the run naming each demand at
// the pump's second (or the one before, where the write fell at its edge).
//
// Each channel gets a first demand (a bolus of 0.5 ml at 300 ml/h, 6 s, then a lockout of 10 s)
// and a second one at the lockout's edge: channels 1 and 3 in its last second, 2 and 4 in the
// first second after it. A demand a second late or early turns the channel's verdict: the pump
// that answers every demand (a pause of 3 s) fails channels 1 and 3 for a bolus in the lockout and
// passes 2 and 4; the pump that ignores the demands after its bolus (a pause of 90 s) passes 1
// and 3 (inside the lockout, as a pump may) and fails 2 and 4 (not answered).
#include "OrvexPcaPump.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <csignal>
#include <iostream>

namespace {

// The first demand of channel k, and where its bolus's lockout ends: the last second inside it.
int firstDemand(int channel) {
    return 3 * channel + 2;
}
int lockoutsLastSecond(int channel) {
    return firstDemand(channel) + 15;
}
// Channels 1 and 3 are asked in the lockout's last second, 2 and 4 in the first one after it.
bool askedInTheLockout(int channel) {
    return channel % 2 == 1;
}
int edgeDemand(int channel) {
    return lockoutsLastSecond(channel) + (askedInTheLockout(channel) ? 0 : 1);
}

struct EdgeRun {
    const char* name;
    int pause;       // the pump's pause after a bolus (s)
    double scale;    // the clock
    int recordDelay; // ms the records trail their second's end
};

void PrintTo(const EdgeRun& c, std::ostream* os) {
    *os << c.name;
}

class DemandsAtTheLockoutsEdge : public PcaPump, public ::testing::WithParamInterface<EdgeRun> {};

TEST_P(DemandsAtTheLockoutsEdge, ReachTheAnalyzerInTheSecondAskedAndAreNamedSo) {
    const EdgeRun& c = GetParam();
    QStringList pump{
        "--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", QString::number(c.pause),
        "--noise",          "0"};
    if (c.recordDelay > 0) pump << "--record-delay" << QString::number(c.recordDelay);
    startPump(pump, c.scale);
    QStringList options;
    for (int k = 1; k <= 4; ++k)
        options << "--trigger" << QStringLiteral("%1:%2,%3").arg(k).arg(firstDemand(k)).arg(edgeDemand(k));
    const auto ran = run("0#10#00:10#50#0.5#0#1#00:00:45", {}, 4, options);
    const int com = comPorts().value(0);
    std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + "\n" + rows.keys().join(' ').toStdString();
    for (int k = 1; k <= 4; ++k) {
        shown += "\n--- channel " + std::to_string(k) + ": " + simulator().channelInfo(com, k).toStdString() +
                 "\n    demands on the wire at";
        for (double at : demandsOnTheWire(simulator(), com, k))
            shown += " " + QString::number(at, 'f', 3).toStdString() + " s";
    }
    keepForReview(dir.filePath("out"), QStringLiteral("demand-second-") + QString::fromLatin1(c.name));
    const QString report = orvex::test::pdfText(dir.filePath("out/pca.pdf")).simplified();

    // At real time the aim leaves half a second each side of the press, whatever the records'
    // trail below half a second (the press goes out the trail earlier on the clock reckoned from
    // them): the pump takes each demand in the second asked. Faster, which second it takes them in
    // is the machine's.
    const bool realTime = c.scale <= 1 && c.recordDelay < 500;
    bool anyFailed = false;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("channel " + std::to_string(k));
        // The seconds the pump took the demands in.
        QList<int> taken;
        for (const QString& second : simulator()
                                         .channelInfo(com, k)
                                         .section(QStringLiteral("demands="), 1)
                                         .section(u' ', 0, 0)
                                         .split(u',', Qt::SkipEmptyParts))
            taken << second.toInt();
        const QList<int> asked{firstDemand(k), edgeDemand(k)};
        ASSERT_EQ(taken.size(), 2) << shown;
        if (realTime) {
            EXPECT_EQ(taken, asked) << shown;
        }
        // Each demand named with its second in the output, the note and the report: the pump's,
        // or at a faster clock the one before where the write fell at the second's edge.
        QList<int> named;
        QStringList lines; // each demand's line as the output gives it
        for (int i = 0; i < 2; ++i) {
            const QRegularExpression line(
                QStringLiteral("bolus demand for %1 s to channel %2: given in second (\\d+) of the channel[^\\n]*")
                    .arg(asked.at(i))
                    .arg(k),
                QRegularExpression::CaseInsensitiveOption);
            const auto m = line.match(ran.out);
            ASSERT_TRUE(m.hasMatch()) << line.pattern().toStdString() << "\n" << shown;
            named << m.captured(1).toInt();
            lines << m.captured(0);
            if (realTime) {
                EXPECT_EQ(named.at(i), taken.at(i)) << shown;
            } else {
                EXPECT_LE(named.at(i), taken.at(i)) << shown;
                EXPECT_GE(named.at(i), taken.at(i) - 1) << shown;
            }
            // The note and the report carry the line as far as the second (the report may wrap it).
            const QString text = m.captured(0).section(QStringLiteral(" of the channel"), 0, 0);
            EXPECT_TRUE(comment.contains(QStringLiteral("Headless run: ") + text, Qt::CaseInsensitive))
                << text.toStdString() << "\n"
                << comment.toStdString();
            EXPECT_TRUE(report.contains(text, Qt::CaseInsensitive)) << text.toStdString() << "\n"
                                                                    << report.toStdString();
        }
        // The verdict the seconds give. The first demand's bolus begins in the second the pump took
        // it in, and its lockout's last second is 15 s after that: the answering pump's second
        // bolus falls in the lockout by the second the pump took the demand in; the ignoring pump's
        // demand is judged at the second the run named it.
        const bool lockoutBolus = rows.contains(QStringLiteral("BolusLock%1").arg(k));
        const bool inLockoutRow = rows.contains(QStringLiteral("DemandInLockout%1_2").arg(k));
        const bool unansweredRow = rows.contains(QStringLiteral("DemandUnanswered%1_2").arg(k));
        if (c.pause < 10) {
            const bool inside = taken.at(1) - taken.at(0) <= lockoutsLastSecond(k) - firstDemand(k);
            if (realTime) {
                EXPECT_EQ(inside, askedInTheLockout(k)) << shown;
            }
            EXPECT_EQ(lockoutBolus, inside) << shown;
            EXPECT_FALSE(inLockoutRow || unansweredRow) << shown;
            anyFailed = anyFailed || inside;
            EXPECT_TRUE(lines.at(1).contains(QStringLiteral(", answered by bolus 2, which began in second %1")
                                                 .arg(taken.at(1))))
                << lines.at(1).toStdString() << "\n"
                << shown;
        } else {
            const bool inside = named.at(1) - taken.at(0) <= lockoutsLastSecond(k) - firstDemand(k);
            if (realTime) {
                EXPECT_EQ(inside, askedInTheLockout(k)) << shown;
            }
            EXPECT_FALSE(lockoutBolus) << shown;
            EXPECT_EQ(inLockoutRow, inside) << shown;
            EXPECT_EQ(unansweredRow, !inside) << shown;
            anyFailed = anyFailed || !inside;
            // What followed in the demand's one line, in its row's words.
            const QString followed = inside ? QStringLiteral(", inside the lockout time: no bolus followed")
                                            : QStringLiteral(", not answered: ");
            EXPECT_TRUE(lines.at(1).contains(followed)) << lines.at(1).toStdString() << "\n" << shown;
        }
        std::cerr << c.name << ", channel " << k << ": demands taken in at " << taken.at(0) << " and "
                  << taken.at(1) << " s, named at " << named.at(0) << " and " << named.at(1)
                  << " s, on the wire at";
        for (double at : demandsOnTheWire(simulator(), com, k))
            std::cerr << ' ' << QString::number(at, 'f', 3).toStdString();
        std::cerr << " s\n";
    }
    // Every channel's verdict followed: at real time two of them fail the test. (The ignoring
    // pump's pause of 90 s without flow counts as basal time and fails the basal rate anyway.)
    EXPECT_EQ(ran.status, anyFailed || c.pause >= 10 ? 1 : 0) << shown;
    if (realTime) {
        EXPECT_TRUE(anyFailed) << shown;
        EXPECT_FALSE(ran.out.contains("given late")) << shown;
    }
}

// A program held still (SIGSTOP) across the second a demand asks for: once it goes on, the
// asked second has ended, and the demand is given at once, said late as it happens, and named in
// the second it came in, the pump's.
class HeldStillProgram : public PcaPump {
protected:
    // `orvex run` of one PCA channel (stop time 00:00:30) with the demand `trigger`, the program
    // held still (SIGSTOP) from the channel's 10th record for `heldMs` of real time; at scale 5.
    orvex::test::ProgramRun runHeldStill(const QString& trigger, unsigned long heldMs) {
        startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--noise", "0"}, 5);
        const int com = comPorts().value(0);
        const QString doc = dir.filePath("pca.xml");
        const auto made =
            orvex::test::HostProgram(
                {"new", "--type", "400", "--row", "0#10#00:10#50#0.5#0#1#00:00:30", "-o", doc}, environment(5))
                .finish();
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        orvex::test::HostProgram program({"run", doc, "--ports", QString::number(com), "--channels",
                                          QStringLiteral("%1:1=1").arg(com), "--trigger", trigger, "--out",
                                          dir.filePath("out")},
                                         environment(5));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(com, 1)) >= 10; },
            60000));
        EXPECT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGSTOP), 0);
        QThread::msleep(heldMs);
        EXPECT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGCONT), 0);
        return program.finish();
    }
};

TEST_F(HeldStillProgram, GivesTheDemandAtOnceAndSaysItCameLate) {
    // Held from the channel's 10th second for a real second (5 s of the clock).
    const auto ran = runHeldStill("12", 1000);
    ASSERT_FALSE(HasFailure());
    const int com = comPorts().value(0);
    const QString taken =
        simulator().channelInfo(com, 1).section(QStringLiteral("demands="), 1).section(u' ', 0, 0);
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + "\n--- taken in at " + taken.toStdString();
    ASSERT_FALSE(taken.isEmpty()) << shown;
    EXPECT_GT(taken.toInt(), 12) << shown;
    // Said late as it went out, in the second the press went out in: the one the pump took it in.
    EXPECT_TRUE(ran.out.contains(
        QStringLiteral(
            "Note: the bolus demand for 12 s to channel 1 is given late, in second %1 of the channel's "
            "clock: the run fell behind")
            .arg(taken)))
        << shown;
    EXPECT_TRUE(ran.out.contains(
        QStringLiteral("Bolus demand for 12 s to channel 1: given in second %1 of the "
                       "channel, %2 after the one asked (the run fell behind")
            .arg(taken)
            .arg(taken.toInt() == 13 ? QStringLiteral("a second")
                                     : QStringLiteral("%1 seconds").arg(taken.toInt() - 12))))
        << shown;
    EXPECT_EQ(ran.status, 0) << shown;
}

// A program held still across a demand's second and past its channel's stop time: once it goes
// on, the channel's run has ended on the analyzer's clock, though the records that show it still
// wait at the link. The demand is not given (a press would reach the pump after the channel's end,
// in no second of its run), and the output and the result's note say so and why. Scale 5: held
// 2 s of real time before the demand's second, let go 1 s of real time after the stop time.
TEST_F(HeldStillProgram, GivesNoDemandOnceTheChannelsRunHasEnded) {
    // Held from the channel's 10th second for 5 s of real time (25 s of the clock): to its 35th.
    const auto ran = runHeldStill("20", 5000);
    ASSERT_FALSE(HasFailure());
    const int com = comPorts().value(0);
    const QString info = simulator().channelInfo(com, 1);
    std::string shown = ran.out.toStdString() + ran.err.toStdString() + "\n--- " + info.toStdString() +
                        "\n    demands on the wire at";
    for (double at : demandsOnTheWire(simulator(), com, 1))
        shown += " " + QString::number(at, 'f', 3).toStdString() + " s";
    // No press reached the pump, before the end or after it.
    EXPECT_TRUE(info.section(QStringLiteral("demands="), 1).section(u' ', 0, 0).isEmpty()) << shown;
    EXPECT_TRUE(demandsOnTheWire(simulator(), com, 1).isEmpty()) << shown;
    EXPECT_FALSE(ran.out.contains(QStringLiteral("given in second"))) << shown;
    EXPECT_FALSE(ran.out.contains(QStringLiteral("given late"))) << shown;
    // Said with why, in the output and in the result's note.
    const QString why = QStringLiteral(
        "the bolus demand at 20 s was not given: the channel's run ended in second 30 (its stop time, "
        "00:00:30) before the run could give it: the run fell behind, and its second had passed");
    EXPECT_TRUE(ran.out.contains(QStringLiteral("Note: ") + why + QLatin1Char('\n'))) << shown;
    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(dir.filePath("out/pca.xml"), error)) << error.toStdString() << "\n" << shown;
    ASSERT_FALSE(reopened.elements().empty()) << shown;
    const auto result = reopened.elements().front()->Result();
    ASSERT_TRUE(result) << shown;
    EXPECT_TRUE(result->Comment().contains(why, Qt::CaseInsensitive))
        << result->Comment().toStdString() << "\n"
        << shown;
}

// A demand for a channel's first second (`--trigger 1`), on two channels at real time: no record
// of the channels has come before that second ends, and the answers to their starts tell where
// their clocks stand. Each demand reaches the pump in second 1, is named so, and is never said to
// come late: nothing held the run up. (It went out a second late, named "late: the run fell
// behind", while the run waited for the channels' first records to learn their clocks.)
class FirstSecondDemand : public PcaPump {};

TEST_F(FirstSecondDemand, ReachesThePumpInTheChannelsFirstSecond) {
    startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", "3", "--noise", "0"}, 1);
    const auto ran = run("0#10#00:10#50#0.5#0#1#00:00:40", {"1"}, 2);
    const int com = comPorts().value(0);
    std::string shown = ran.out.toStdString() + ran.err.toStdString();
    for (int k = 1; k <= 2; ++k) {
        shown += "\n--- channel " + std::to_string(k) + ": " + simulator().channelInfo(com, k).toStdString() +
                 "\n    demands on the wire at";
        for (double at : demandsOnTheWire(simulator(), com, k))
            shown += " " + QString::number(at, 'f', 3).toStdString() + " s";
    }
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE("channel " + std::to_string(k));
        EXPECT_EQ(simulator().channelInfo(com, k).section(QStringLiteral("demands="), 1).section(u' ', 0, 0),
                  QStringLiteral("1"))
            << shown;
        EXPECT_TRUE(
            ran.out.contains(QStringLiteral("Bolus demand for 1 s to channel %1: given in second 1 of the "
                                            "channel, answered by bolus 1, which began in second 1.")
                                 .arg(k)))
            << shown;
    }
    EXPECT_FALSE(ran.out.contains(QStringLiteral("given late"))) << shown;
    EXPECT_FALSE(ran.out.contains(QStringLiteral("fell behind"))) << shown;
    EXPECT_EQ(ran.status, 0) << shown;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, DemandsAtTheLockoutsEdge,
    ::testing::Values(
        EdgeRun{"AnsweringPumpAtRealTime", 3, 1, 0},
        EdgeRun{"IgnoringPumpAtRealTime", 90, 1, 0},
        EdgeRun{"AnsweringPumpAtScale5", 3, 5, 0},
        EdgeRun{"IgnoringPumpAtScale5", 90, 5, 0},
        // Records that trail their second's end by 0.3 and 0.45 s: at real time each demand still
        // comes in the second asked and is named so.
        EdgeRun{"TrailingRecordsAtRealTime", 90, 1, 300},
        EdgeRun{"RecordsTrailing450AtRealTime", 90, 1, 450},
        EdgeRun{"TrailingRecordsAtScale5", 90, 5, 300}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The seconds the analyzer at `com` took its channel `key`'s demands in (the simulator's
// `demands=`).
QList<int> takenBy(orvex::test::SimulatorFixture& simulator, int com, int key) {
    QList<int> taken;
    for (const QString& second : simulator.channelInfo(com, key)
                                     .section(QStringLiteral("demands="), 1)
                                     .section(u' ', 0, 0)
                                     .split(u',', Qt::SkipEmptyParts))
        taken << second.toInt();
    return taken;
}

// The second the run names a channel's demand for `asked` in ("given in second N"), and the line;
// -1 where no line names it.
std::pair<int, QString> namedIn(const QString& out, int asked, int channel) {
    const QRegularExpression line(
        QStringLiteral(
            "bolus demand for %1 s(?: to channel %2)?: given in second (\\d+) of the channel[^\n]*")
            .arg(asked)
            .arg(channel),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = line.match(out);
    return m.hasMatch() ? std::pair(m.captured(1).toInt(), m.captured(0)) : std::pair(-1, QString());
}

std::string wireOf(orvex::test::SimulatorFixture& simulator, int com, int key) {
    std::string shown = "\n--- channel " + std::to_string(key) + " of COM" + std::to_string(com) + ": " +
                        simulator.channelInfo(com, key).toStdString() + "\n    demands on the wire at";
    for (double at : demandsOnTheWire(simulator, com, key))
        shown += " " + QString::number(at, 'f', 3).toStdString() + " s";
    return shown;
}

// Records that leave the analyzer 0.45 s after their second, at a clock five times ours (a
// second is 200 ms of real time: at twenty times, 50 ms, a busy machine's suite made the first
// press late in every try), and a pump that ignores the demands after its bolus (a pause of
// 90 s): a demand for second 5 starts a bolus (6 s) whose lockout of 10 s ends with second 20,
// and one for second 21, the first after it, goes unanswered: the run must Fail it. Which second
// the pump took each demand in decides, as the simulator reports it: the verdict and the second
// named must follow it. A press aimed on the clock reckoned from the records (0.45 s behind the
// analyzer's) 0.1 s before the second's end reached the pump in the next second, and was named
// in the asked one: the bolus then began in second 6, the demand the pump took in second 22 was
// named 21, inside the lockout by the bolus's second, and the wrong pump passed. A machine's load
// can still move a press by the 100 ms of real time half a second is here: a try where a press came
// late is tried again.
class RecordsHalfASecondLate : public PcaPump {};

TEST_F(RecordsHalfASecondLate, AnIgnoringPumpFailsTheDemandAfterItsLockout) {
    std::string tries;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", "90", "--noise", "0",
                   "--record-delay", "450"},
                  5);
        QDir(dir.filePath("out")).removeRecursively();
        const auto ran = run("0#10#00:10#50#0.5#0#1#00:00:45", {"5", "21"});
        const int com = comPorts().value(0);
        const std::string shown = ran.out.toStdString() + ran.err.toStdString() + "\n" +
                                  rows.keys().join(' ').toStdString() + wireOf(simulator(), com, 1);
        const QList<int> taken = takenBy(simulator(), com, 1);
        const QList<int> asked{5, 21};
        // A first demand that load made late starts its bolus late, and the run rightly holds back
        // the second where a press would bring it inside that bolus's lockout: a try the load
        // decided, tried again.
        if (taken.size() < 2 && ran.out.contains(QStringLiteral("not given: the run fell behind"))) {
            std::cerr << "try " << attempt << ": the first demand came late, the second was held back"
                      << wireOf(simulator(), com, 1) << "\n";
            tries += "try " + std::to_string(attempt) + " had its first demand late:\n" + shown + "\n";
            continue;
        }
        ASSERT_EQ(taken.size(), 2) << shown;
        QList<int> named;
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            const auto [second, line] = namedIn(ran.out, asked.at(i), 1);
            named << second;
            lines << line;
            // Never before the second asked, by the pump or by the run; never named after the pump's.
            ASSERT_GE(taken.at(i), asked.at(i)) << shown;
            ASSERT_GE(second, asked.at(i)) << shown;
            ASSERT_LE(second, taken.at(i)) << shown;
        }
        const bool unanswered = rows.contains(QStringLiteral("DemandUnanswered1_2"));
        const bool inLockout = rows.contains(QStringLiteral("DemandInLockout1_2"));
        if (taken == asked) {
            // Each where the pump took it, and the second one outside the lockout: not answered.
            EXPECT_EQ(named, taken) << shown;
            EXPECT_TRUE(unanswered) << shown;
            EXPECT_FALSE(inLockout) << shown;
            EXPECT_TRUE(lines.at(1).contains(QStringLiteral(", not answered: "))) << shown;
            EXPECT_EQ(ran.status, 1) << shown;
            std::cerr << "try " << attempt << ": taken in at 5 and 21" << wireOf(simulator(), com, 1) << "\n";
            return;
        }
        std::cerr << "try " << attempt << ": taken in at " << taken.at(0) << " and " << taken.at(1)
                  << ", named " << named.at(0) << " and " << named.at(1) << wireOf(simulator(), com, 1)
                  << "\n";
        tries += "try " + std::to_string(attempt) + " had a demand late:\n" + shown + "\n";
    }
    FAIL() << "every try had a demand taken in after the second asked\n" << tries;
}

// `--trigger 1` where the answer to the trigger comes 3 s late, after the channel's first records,
// which trail their second by 0.6 s (real time; a second demand, at 20 s, has the run read the
// channel's clock meanwhile, which learns the trail from those records): the trigger reaches the
// pump in second 1 and is named so. The clock read before the write (the time since the start's
// answer, no trail in it) took the trail learnt by the time the answer came, and named second 2.
TEST_F(FirstSecondDemand, IsNamedInTheFirstSecondWhenItsAnswerComesAfterTheFirstRecords) {
    startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", "3", "--noise", "0",
               "--record-delay", "600"},
              1);
    const int com = comPorts().value(0);
    ASSERT_TRUE(simulator().setLateOnce(com, QStringLiteral("[PCATRIG,1]"), 3000));
    const auto ran = run("0#10#00:10#50#0.5#0#1#00:00:40", {"1", "20"});
    const std::string shown = ran.out.toStdString() + ran.err.toStdString() + wireOf(simulator(), com, 1);
    EXPECT_EQ(takenBy(simulator(), com, 1), (QList<int>{1, 20})) << shown;
    const auto [second, line] = namedIn(ran.out, 1, 1);
    EXPECT_EQ(second, 1) << shown;
    EXPECT_TRUE(line.contains(QStringLiteral(", answered by bolus 1, which began in second 1."))) << shown;
    EXPECT_EQ(namedIn(ran.out, 20, 1).first, 20) << shown;
    EXPECT_FALSE(ran.out.contains(QStringLiteral("given late"))) << shown;
    EXPECT_EQ(ran.status, 0) << shown;
}

// Demands of four channels for one second where the analyzers answer each trigger 2 s late (the
// protocol's reply wait is 6 s), at real time. An analyzer takes its next command once it has
// answered the one before: the channels of one analyzer go out one after another, each after the
// answer to the one before, and the run says that is why they came late (it said "the run fell
// behind", which it did not); the channels of another analyzer go out while one waits, in the
// second asked.
struct LateAnswerRun {
    const char* name;
    int analyzers; // the four channels spread over them in turn
};

void PrintTo(const LateAnswerRun& c, std::ostream* os) {
    *os << c.name;
}

class AnswersTwoSecondsLate : public PcaPump, public ::testing::WithParamInterface<LateAnswerRun> {};

TEST_P(AnswersTwoSecondsLate, FourChannelsAreGivenTheirDemandOrToldWhyNot) {
    const LateAnswerRun& c = GetParam();
    startPump({"--pca-basal-rate", "10", "--pca-bolus-volume", "0.5", "--pca-pause", "3", "--noise", "0"}, 1,
              c.analyzers);
    const QList<int> coms = comPorts();
    // Test channel n on analyzer (n - 1) % analyzers, its channel (n - 1) / analyzers + 1.
    const auto comOf = [&](int n) { return coms.at((n - 1) % c.analyzers); };
    const auto keyOf = [&](int n) { return (n - 1) / c.analyzers + 1; };
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(simulator().setLateOnce(comOf(n), QStringLiteral("[PCATRIG,%1]").arg(keyOf(n)), 2000));
    const auto ran = run("0#10#00:10#50#0.5#0#1#00:00:30", {"5"}, 4);
    std::string shown = ran.out.toStdString() + ran.err.toStdString();
    for (int n = 1; n <= 4; ++n)
        shown += wireOf(simulator(), comOf(n), keyOf(n));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("channel " + std::to_string(n));
        const QList<int> taken = takenBy(simulator(), comOf(n), keyOf(n));
        ASSERT_EQ(taken.size(), 1) << shown;
        const auto [named, line] = namedIn(ran.out, 5, n);
        std::cerr << c.name << ", channel " << n << ": taken in at " << taken.at(0) << ", named " << named
                  << "\n";
        // The first channel of each analyzer is pressed in the second asked, at its middle.
        if (keyOf(n) == 1) {
            EXPECT_EQ(taken.at(0), 5) << shown;
            EXPECT_EQ(named, 5) << shown;
            continue;
        }
        // The next after the answer to the one before it on its analyzer: late, and said why.
        ASSERT_GE(taken.at(0), 5) << shown;
        EXPECT_LE(named, taken.at(0)) << shown;
        EXPECT_GE(named, taken.at(0) - 1) << shown;
        if (named == 5) continue;
        const int before = n - c.analyzers;
        const QString why =
            QStringLiteral(
                "it waited for the analyzer's answer to the bolus demand to channel %1, which took ")
                .arg(before);
        EXPECT_TRUE(line.contains(QStringLiteral("after the one asked (") + why))
            << line.toStdString() << "\n"
            << shown;
        EXPECT_TRUE(
            ran.out.contains(QStringLiteral("Note: the bolus demand for 5 s to channel %1 is given late, in "
                                            "second %2 of the channel's clock: ")
                                 .arg(n)
                                 .arg(named) +
                             why))
            << shown;
    }
    EXPECT_FALSE(ran.out.contains(QStringLiteral("fell behind"))) << shown;
    EXPECT_EQ(ran.status, 0) << shown;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, AnswersTwoSecondsLate,
    ::testing::Values(
        // One analyzer: channel 1 in second 5, the others each after the answer before it.
        LateAnswerRun{"OneAnalyzer", 1},
        // Two analyzers: channels 1 and 2 (one on each) in second 5, 3 and 4 after their answers.
        LateAnswerRun{"TwoAnalyzers", 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
