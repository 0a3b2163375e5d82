// The PCA case: `orvex run` of a two-channel PCA document on two simulated analyzers whose pumps
// give 10 ml/h of basal flow and 5 ml boluses at 300 ml/h, with bolus demands at 30, 45 and 120
// clock seconds, given to channel 1 alone (`--trigger 1:...`): its first bolus
// runs whole, the demand at 45 s comes during it, and its second bolus is cut short when the
// channel reaches its total volume of 8 ml (or, on a slow machine, when it is found in the
// lockout time). That bolus is listed with what it delivered and its volume is no basal flow:
// the basal rate of channel 1 is judged as that of channel 2, which got no bolus. Channel 2
// would take 48 simulated minutes to its volume: the user ends the run with Ctrl-C once channel 1
// has stopped, and the run keeps what it measured.
#include "OrvexPcaPump.h"
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

class PcaCase : public orvex::test::SimulatorSuite<> {
protected:
    static void SetUpTestSuite() { startAnalyzers(2, kScale); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PcaCase, ABolusCutShortByTheVolumeIsABolusAndNoBasalFlow) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("pca.xml");
    const auto made = orvex::test::HostProgram({"new", "--type", "400", "--channels", "2", "--row",
                                                "0.5#20#00:30#8#2#10#0#00:00:00", "-o", doc},
                                               environment())
                          .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();

    const QString out = dir.filePath("out");
    orvex::test::HostProgram run({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]),
                                  "--channels", QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1]),
                                  "--trigger", "1:30,45,120", "--out", out},
                                 environment());
    // Channel 1 reaches 8 ml about 155 simulated seconds into the run. On a slow machine the
    // lockout after the first bolus may still run at 120 s: the second bolus then stops the
    // channel as a bolus in the lockout, just as short.
    const bool stopped = run.waitForOutput(QRegularExpression("channel  1  .*  stopped\n"), 240000);
    run.signal(SIGINT);
    const auto f = run.finish();
    const std::string shown = "--- output:\n" + f.out.toStdString() + "--- error output:\n" + f.err.toStdString();
    ASSERT_TRUE(stopped) << shown;
    EXPECT_EQ(f.status, 128 + SIGINT) << shown;
    // The demand at 45 s comes while the first bolus runs, when the trigger is off: it is not
    // given, and the run says so (the click on the button that was off went unsaid), with the one
    // reason that applied (it named "a bolus under way or its lockout time"), and its channel, as
    // the run has two (it named none where one channel had all the demands).
    EXPECT_TRUE(
        f.out.contains("Note: the bolus demand at 45 s to channel 1 was not given: the PCA Trigger button "
                       "was off: a bolus was under way\n"))
        << shown;

    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(dir.filePath("out/pca.xml"), error)) << error.toStdString();
    ASSERT_EQ(reopened.elements().size(), 1u);
    const auto result = reopened.elements().front()->Result();
    ASSERT_TRUE(result) << shown;
    // The result keeps what the output said of the demand, for whoever reads the document later.
    EXPECT_TRUE(
        result->Comment().contains("Headless run: the bolus demand at 45 s to channel 1 was not given: the "
                                   "PCA Trigger button was off: a bolus was under way."))
        << result->Comment().toStdString();
    const auto rows = rowsOf(*result);
    auto find = [&](const QString& code, int channel, int bolus = 0) {
        return findRow(rows, code, channel, bolus);
    };
    auto value = [&](const char* code, int channel, int bolus = 0) {
        const auto m = find(QString::fromLatin1(code), channel, bolus);
        return m ? m->Value().toDouble() : -1.0;
    };
    const std::string allKeys = rows.keys().join(' ').toStdString() + "\n" + shown;

    // Channel 2, no bolus: the pump's basal flow.
    EXPECT_NEAR(value("MEBFR", 2), 10, 0.5) << allKeys;
    EXPECT_FALSE(find("MEB-V", 2, 1)) << allKeys;

    // Channel 1: the whole bolus, then the one its stop cut short, with what it delivered.
    const double total = value("MEBTV", 1);
    const double whole = value("MEB-V", 1, 1);
    const double cutShort = value("MEB-V", 1, 2);
    EXPECT_NEAR(whole, 5, 0.2) << allKeys;
    EXPECT_GT(cutShort, 0) << allKeys;
    EXPECT_LT(cutShort, 3.5) << allKeys;
    EXPECT_FALSE(find("MEB-V", 1, 3)) << allKeys;
    if (f.out.contains("Note: channel 1 stopped: volume reached")) {
        EXPECT_GE(total, 8) << allKeys;
        EXPECT_GT(cutShort, 1) << allKeys;
    }
    // What was not bolus is basal flow: a few tenths of a millilitre in about two and a half
    // minutes, not the 3 ml that made a rate seven times the pump's. It is spread over the time
    // outside the boluses, so it reads the pump's rate, a little less for the pause of 3 s
    // without flow after the whole bolus.
    EXPECT_LT(total - whole - cutShort, 0.8) << allKeys;
    const double basal = value("MEBFR", 1);
    EXPECT_GT(basal, 9) << allKeys;
    EXPECT_LT(basal, 10.5) << "total " << total << ", boluses " << whole << " and " << cutShort << "\n" << allKeys;
    // The basal rates of both channels are judged alike.
    const auto basal1 = find("MEBFR", 1);
    const auto basal2 = find("MEBFR", 2);
    ASSERT_TRUE(basal1 && basal2) << allKeys;
    EXPECT_EQ(basal1->Status(), basal2->Status()) << allKeys;
}

// Two analyzers, the second of which answers its channel's start fifteen simulated seconds late, as
// a loaded machine or a slow line makes a start take its time: the run's start returns seconds
// after the channels began. Each demand is still given at its channel's own second, as the run
// counts it: timed from the start's return, `--trigger 30` reached the channels at their second 45.
class LateStart : public orvex::test::SimulatorSuite<> {
protected:
    // Five simulated seconds a real second: a loaded machine that sees a record a few tenths of a
    // second late moves a demand by no more than a simulated second or two.
    static constexpr double kLateScale = 5;
    static void SetUpTestSuite() {
        startAnalyzers(2, kLateScale, {"--pca-basal-rate", "10", "--pca-bolus-volume", "1", "--noise", "0"});
    }

    QTemporaryDir dir;
};

TEST_F(LateStart, EachDemandComesAtItsChannelsOwnSecond) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("pca.xml");
    const auto made = orvex::test::HostProgram({"new", "--type", "400", "--channels", "2", "--row",
                                                "0#10#00:30#50#1#0#1#00:03:30", "-o", doc},
                                               environment(kLateScale))
                          .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    for (int com : ports)
        ASSERT_TRUE(simulator().clearReceived(com));
    ASSERT_TRUE(simulator().setLateOnce(ports[1], "[C1PCA]", 15000));

    const QList<int> seconds{30, 120, 200};
    const auto ran =
        orvex::test::HostProgram({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]),
                                  "--channels", QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1]),
                                  "--trigger", "30,120,200", "--out", dir.filePath("out")},
                                 environment(kLateScale))
            .finish();
    const std::string shown =
        "--- output:\n" + ran.out.toStdString() + "--- error output:\n" + ran.err.toStdString();
    // Each pump answers each demand with its bolus: nothing fails.
    EXPECT_EQ(ran.status, 0) << shown;
    for (int com : ports) {
        const QList<double> demands = demandsOnTheWire(simulator(), com, 1);
        ASSERT_EQ(demands.size(), seconds.size()) << "COM" << com << "\n" << shown;
        for (int i = 0; i < seconds.size(); ++i) {
            // Given once the channel's record of the second before has come: never earlier, and
            // later only by the moments the run takes to see that record and click: the next
            // result tick (a simulated second; the demands came 0.95 to 0.99 s after that record
            // on a quiet machine), and what a loaded one adds.
            EXPECT_GE(demands.at(i), seconds.at(i) - 1) << "COM" << com << "\n" << shown;
            EXPECT_LT(demands.at(i), seconds.at(i) + 3) << "COM" << com << "\n" << shown;
        }
    }
}


class SteadyPump : public PcaPump {
protected:
    static void SetUpTestSuite() { startPump({"--pca-basal-rate", "100", "--noise", "0"}); }
};

// A pump that runs its basal rate of 100 ml/h steadily and gets no demand: the run reads that
// rate, lists no bolus and passes.
TEST_F(SteadyPump, ReadsItsBasalRateAndPasses) {
    const auto ran = run("1#100#01:00#10#5#0#0#00:00:00");
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + rows.keys().join(' ').toStdString();
    EXPECT_EQ(ran.status, 0) << shown;
    EXPECT_NEAR(value("MEBFR"), 100, 1) << shown;
    EXPECT_NEAR(value("MEBTV"), 10, 0.05) << shown;
    EXPECT_FALSE(findRow(rows, "MEB-V", 1, 1)) << shown;
    keepForReview(dir.filePath("out"), "pca-steady-pump");
}

// The same pump with demands at 30 and 200 s: the total volume of 10 ml stops the channel in its
// second bolus, which the result and the report list marked as under way at the stop (the bolus
// averages are those of the completed bolus). The basal rate is the pump's 100 ml/h, less a
// little for the pause of 3 s after the whole bolus, and passes: spread over the whole run,
// boluses included, it read 63.80 and failed.
TEST_F(SteadyPump, ABolusUnderWayAtTheStopIsMarked) {
    const auto ran = run("1#100#01:00#10#5#0#0#00:00:00", {"30", "200"});
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + rows.keys().join(' ').toStdString();
    EXPECT_NEAR(value("MEB-V", 1), 5, 0.01) << shown;
    const double cutShort = value("MEB-V", 2);
    EXPECT_GT(cutShort, 0) << shown;
    EXPECT_LT(cutShort, 5) << shown;
    EXPECT_NEAR(value("MEBV"), 5, 0.01) << "the average of the completed bolus\n" << shown;
    EXPECT_NEAR(value("MEBFR"), 100, 3) << shown;
    const auto basal = findRow(rows, "MEBFR", 1);
    ASSERT_TRUE(basal) << shown;
    EXPECT_EQ(basal->Status(), 1) << shown;
    const auto header = findRow(rows, "MEBN", 1, 2);
    ASSERT_TRUE(header) << shown;
    EXPECT_TRUE(header->Description().endsWith(" (under way at the stop)")) << header->Description().toStdString();
    keepForReview(dir.filePath("out"), "pca-bolus-under-way-at-the-stop");
}

// Its one demand comes long before the stop and nothing is judged by the second: the ten
// simulated minutes run at 60, not 20.
class PausingPump : public PcaPump {
protected:
    static void SetUpTestSuite() { startPump({"--pca-pause", "300", "--noise", "0"}, 60); }
};

// A pump that stands still for five minutes after its bolus: the run keeps its report and result
// page for review, where the pause shows as a level line at 0 (the graphs draw a run of equal
// readings level up to its last sample).
TEST_F(PausingPump, ShowsItsPauseLevel) {
    const auto ran = run("1#10#01:00#10#5#0#1#00:10:00", {"60"});
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + rows.keys().join(' ').toStdString();
    EXPECT_TRUE(ran.status == 0 || ran.status == 1) << shown;
    EXPECT_NEAR(value("MEB-V", 1), 5, 0.01) << shown;
    keepForReview(dir.filePath("out"), "pca-pausing-pump");
    EXPECT_TRUE(QFile::exists(dir.filePath("out/pca.pdf"))) << shown;
}

class SmallBolusPump : public PcaPump {
protected:
    static void SetUpTestSuite() { startPump({"--pca-bolus-volume", "0.05", "--noise", "0"}); }
};

// Boluses of 0.05 ml at 300 ml/h on 10 ml/h: each takes 0.6 s, all inside one second of the
// analyzer. Each demand gives its bolus, listed with its volume; dropped as a bolus of a single
// sample, none was listed and the run passed with their volume as basal flow.
TEST_F(SmallBolusPump, ListsEveryBolusOfOneSecond) {
    const auto ran = run("0#10#00:05#20#0.05#0#1#00:03:00", {"30", "60", "90"});
    const std::string shown =
        ran.out.toStdString() + ran.err.toStdString() + rows.keys().join(' ').toStdString();
    EXPECT_EQ(ran.status, 0) << shown;
    for (int bolus = 1; bolus <= 3; ++bolus)
        EXPECT_NEAR(value("MEB-V", bolus), 0.05, 0.0001) << "bolus " << bolus << "\n" << shown;
    EXPECT_FALSE(findRow(rows, "MEB-V", 1, 4)) << shown;
    // 10 ml/h outside the boluses, less a little for the pause of 3 s after each.
    EXPECT_NEAR(value("MEBFR"), 10 * 168.0 / 177, 0.1) << shown;
}

// What a run gives when it named the last demand `from` to `to` seconds after the second the pump
// took the first one in: its exit status, the boluses listed and the demand rows.
struct EdgeVerdict {
    int from;
    int to;
    int status;
    int listed;
    QStringList rowTexts;
};

// Demands that no bolus answered, on pumps that give too small a bolus, one at twice the basal
// rate, one that ignores a demand outside the test's lockout, and the guide's pump that ignores a
// demand inside it. A demand outside the lockout that no bolus answered fails the test, its row
// naming the demand's time and what the flow did after it (in the stored result and the
// output's failed rows); one inside the lockout passes, its row saying so. Before, every one of
// them passed with a note blaming a bolus "at no more than twice the basal rate", also where the
// bolus ran at thirty times the basal rate or none came at all.
struct DemandCase {
    const char* name;
    QStringList pump; // the simulator's options
    const char* row;
    QStringList demands;
    int status;            // the run's exit status
    int listed;            // boluses listed
    QStringList rowTexts;  // the demand rows' descriptions, each as it begins
    QList<int> byItself{}; // the channel's seconds in which the pump begins a bolus unasked
    double scale = kScale;
    int attempts = 1; // runs until the pump took the demands in at their distances (a one-second edge)
    // A case on the lockout's edge at a clock where an analyzer second is less wall time than a
    // loaded machine may move a write by: the verdict by the second the run named the last demand
    // at, counted from the second the pump took the first in (its bolus, and the lockout after
    // it, begin there), each distance with what follows it; the case's own rows, status and
    // boluses are not used. A run whose distance no entry covers runs again (attempts). Empty:
    // the case judges by its own rows once the pump took the demands in as asked.
    QList<EdgeVerdict> byDistance{};
    // Simulated ms by which the analyzer's answer to the last demand comes late (0: at once):
    // the demand reaches the pump as it is sent, whenever the answer comes.
    int lateMs = 0;
};

void PrintTo(const DemandCase& c, std::ostream* os) {
    *os << c.name;
}

class DemandsAnswered : public PcaPump, public ::testing::WithParamInterface<DemandCase> {
protected:
    static void SetUpTestSuite() {}
};

TEST_P(DemandsAnswered, EveryDemandWithoutABolusIsJudgedByWhatFollowedIt) {
    const DemandCase& c = GetParam();
    startPump(c.pump + QStringList{"--noise", "0"}, c.scale);
    const int com = comPorts().value(0);
    // A bolus the pump gives by itself: a demand on the simulator's own side, once the channel
    // has sent the record of the second before (the pump begins it with its next second).
    const auto byItself = [&] {
        for (int second : c.byItself) {
            QElapsedTimer waited;
            waited.start();
            while (orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(com, 1)) < second - 1 &&
                   waited.elapsed() < 600000)
                QThread::msleep(5);
            EXPECT_TRUE(simulator().demand(com, 1)) << "the pump's own bolus at " << second << " s";
        }
    };
    // The seconds whose records took in a demand, on the pump's side: the demands asked and the
    // pump's own, each in the second asked when the run gave it in time.
    QList<int> asked;
    for (const QString& second : c.demands)
        asked << second.toInt();
    asked << c.byItself;
    std::sort(asked.begin(), asked.end());
    const auto takenIn = [&] {
        QList<int> seconds;
        const QString info = simulator().channelInfo(comPorts().value(0), 1);
        for (const QString& second : info.section(QStringLiteral("demands="), 1).section(u' ', 0, 0).split(
                 u',', Qt::SkipEmptyParts))
            seconds << second.toInt();
        return seconds;
    };
    const auto secondsText = [](const QList<int>& seconds) {
        QStringList texts;
        for (int second : seconds)
            texts << QString::number(second);
        return texts.join(u',').toStdString();
    };
    // The pump's doings and the run's lockout follow the first demand's bolus: what decides a
    // verdict is each demand's distance from the first, as the pump took them in.
    const auto asAsked = [&](const QList<int>& seconds) {
        if (seconds.size() != asked.size()) return false;
        for (qsizetype i = 0; i < seconds.size(); ++i)
            if (seconds.at(i) - seconds.at(0) != asked.at(i) - asked.at(0)) return false;
        return true;
    };
    // The answer to the last demand comes late: asked for once the pump took the demands before
    // it in (their answers have gone by then).
    const auto lateAnswer = [&] {
        if (c.lateMs <= 0) return;
        QElapsedTimer waited;
        waited.start();
        while (takenIn().size() < c.demands.size() - 1 && waited.elapsed() < 600000)
            QThread::msleep(5);
        EXPECT_TRUE(simulator().setLateOnce(com, QStringLiteral("[PCATRIG,1]"), c.lateMs));
    };
    const auto during = [&] {
        lateAnswer();
        byItself();
    };
    // The latest second a demand row of the run names ("Bolus demand at 00:01:14 ..."); -1 where
    // no row names one (a bolus answered every demand).
    const auto namedLast = [&] {
        static const QRegularExpression at(QStringLiteral("^Bolus demand at (\\d\\d):(\\d\\d):(\\d\\d)"));
        int latest = -1;
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (!it.key().startsWith("DemandUnanswered") && !it.key().startsWith("DemandInLockout")) continue;
            const auto m = at.match(it.value()->Description().trimmed());
            if (m.hasMatch())
                latest = std::max(latest, m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 +
                                              m.captured(3).toInt());
        }
        return latest;
    };
    // An edge case's verdict for a run: the entry that covers the distance from the pump's second
    // of the first demand to the second the run named the last at (the pump's own second of it
    // where no row names it); null where none does.
    const auto edgeVerdict = [&](const QList<int>& seconds) -> const EdgeVerdict* {
        if (seconds.size() != asked.size() || seconds.isEmpty()) return nullptr;
        const int named = namedLast();
        const int distance = (named >= 0 ? named : seconds.last()) - seconds.first();
        for (const EdgeVerdict& v : c.byDistance)
            if (distance >= v.from && distance <= v.to) return &v;
        return nullptr;
    };
    const auto judged = [&](const QList<int>& seconds) {
        return c.byDistance.isEmpty() ? asAsked(seconds) : edgeVerdict(seconds) != nullptr;
    };
    auto ran = run(c.row, c.demands, 1, {}, during);
    QList<int> taken = takenIn();
    // A case on a one-second edge judges the pump by what it was given when: where a loaded
    // machine's run gave a demand a second late against the first, the pump rightly answers
    // another second, and the case runs again (an edge case's: where it names the last demand at
    // a distance it does not judge). Demands at their distances and a verdict not the case's fail
    // at once.
    for (int attempt = 2; attempt <= c.attempts && !judged(taken); ++attempt) {
        std::cerr << c.name << ": demands taken in at " << secondsText(taken) << " s, asked at "
                  << secondsText(asked) << " s, the last named at " << namedLast() << " s (status " << ran.status
                  << ") on attempt " << attempt - 1 << ", tried again\n"
                  << ran.out.toStdString();
        QDir(dir.filePath("out")).removeRecursively();
        startPump(c.pump + QStringList{"--noise", "0"}, c.scale);
        ran = run(c.row, c.demands, 1, {}, during);
        taken = takenIn();
    }
    // The verdict that follows from when the pump took the demands in and where the run named them.
    const EdgeVerdict* edge = c.byDistance.isEmpty() ? nullptr : edgeVerdict(taken);
    const QStringList rowTexts = edge ? edge->rowTexts : c.rowTexts;
    const int status = edge ? edge->status : c.status;
    const int boluses = edge ? edge->listed : c.listed;
    const std::string shown = ran.out.toStdString() + ran.err.toStdString() + "\n--- note:\n" +
                              comment.toStdString() + "\n" + rows.keys().join(' ').toStdString() +
                              "\n--- demands taken in at " + secondsText(taken) + " s, the last named at " +
                              std::to_string(namedLast()) + " s";
    if (!c.byDistance.isEmpty()) {
        ASSERT_TRUE(edge) << "on none of " << c.attempts
                          << " attempts did the run name the last demand at a distance from the first that the "
                             "case judges\n"
                          << shown;
        // Named at the second the pump took it in, or at the one before where the records trail
        // their second's end (the limit of one-second records); never after it.
        if (namedLast() >= 0) {
            EXPECT_LE(namedLast(), taken.last()) << shown;
            EXPECT_GE(namedLast(), taken.last() - 1) << shown;
        }
        std::cerr << c.name << ": demands taken in at " << secondsText(taken) << " s, the last named at "
                  << namedLast() << " s: judged as "
                  << (rowTexts.isEmpty() ? "answered" : rowTexts.first().section(u' ', 4).toStdString())
                  << "\n";
    } else if (c.attempts > 1) {
        ASSERT_TRUE(asAsked(taken)) << "the run gave a demand late against the first on each of " << c.attempts
                                    << " attempts: demands taken in at " << secondsText(taken) << " s, asked at "
                                    << secondsText(asked) << " s\n"
                                    << shown;
    }
    EXPECT_EQ(ran.status, status) << shown;
    int listed = 0;
    while (findRow(rows, "MEB-V", 1, listed + 1))
        ++listed;
    EXPECT_EQ(listed, boluses) << shown;
    QStringList texts;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.key().startsWith("DemandUnanswered") || it.key().startsWith("DemandInLockout")) {
            texts << it.value()->Description().trimmed();
            // A failed row for each demand outside the lockout, and only for those.
            EXPECT_EQ(it.value()->Status() == 2, it.key().startsWith("DemandUnanswered")) << shown;
        }
    texts.sort();
    ASSERT_EQ(texts.size(), rowTexts.size()) << texts.join('\n').toStdString() << "\n" << shown;
    // The run's report, and the one `orvex print` makes of the stored document.
    const QString reportText = orvex::test::pdfText(dir.filePath("out/pca.pdf")).simplified();
    QString printedText;
    if (!texts.isEmpty()) {
        const QString printed = dir.filePath("printed.pdf");
        const auto print = orvex::test::HostProgram({"print", dir.filePath("out/pca.xml"), "-o", printed},
                                                    environment(pumpScale))
                               .finish();
        EXPECT_EQ(print.status, 0) << print.err.toStdString();
        printedText = orvex::test::pdfText(printed).simplified();
    }
    // A document stored before the demand rows lost their value kept the demand's second as it:
    // printed now, the table and the failed lines show no bare number after the row's text
    // ("... found as no bolus 150").
    QString olderPrinted;
    if (!texts.isEmpty()) {
        QFile stored(dir.filePath("out/pca.xml"));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(stored.readAll());
        static const QRegularExpression demandValue(QStringLiteral(
            "(Key=\"Demand(?:Unanswered|InLockout)[^\"]*\"[^>]*>\\s*<Description>[^<]*</Description>"
            "\\s*<Value Type=\"\\d+\")(?:\\s*/>|>[^<]*</Value>)"));
        const qsizetype rowsGiven = xml.count(demandValue);
        EXPECT_EQ(rowsGiven, texts.size()) << xml.toStdString();
        xml.replace(demandValue, QStringLiteral("\\1>9876</Value>"));
        QFile older(dir.filePath("older.xml"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write(xml.toUtf8());
        older.close();
        const auto print =
            orvex::test::HostProgram({"print", dir.filePath("older.xml"), "-o", dir.filePath("older.pdf")},
                                     environment(pumpScale))
                .finish();
        EXPECT_EQ(print.status, 0) << print.err.toStdString();
        olderPrinted = orvex::test::pdfText(dir.filePath("older.pdf")).simplified();
        EXPECT_FALSE(olderPrinted.contains("9876")) << olderPrinted.toStdString();
    }
    // The demand's time is the channel's: the second after its newest record when the demand was
    // given. That is the second of --trigger at the soonest, and no later than the second after
    // the one in which the analyzer got the demand (a loaded machine may see the records late).
    const QList<double> given = demandsOnTheWire(simulator(), comPorts().value(0), 1);
    static const QRegularExpression time(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)"));
    const auto seconds = [](const QString& text) {
        const auto m = time.match(text);
        return m.hasMatch() ? m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt() : -1;
    };
    const auto withoutTime = [](QString text) { return text.replace(time, QStringLiteral("T")); };
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(withoutTime(texts.at(i)).startsWith(withoutTime(rowTexts.at(i))))
            << texts.at(i).toStdString() << "\n" << shown;
        const int asked = seconds(rowTexts.at(i));
        const auto onTheWire =
            std::find_if(given.begin(), given.end(), [&](double t) { return t >= asked - 1; });
        ASSERT_NE(onTheWire, given.end()) << texts.at(i).toStdString() << "\n" << shown;
        EXPECT_GE(seconds(texts.at(i)), asked) << texts.at(i).toStdString();
        EXPECT_LE(seconds(texts.at(i)), static_cast<int>(*onTheWire) + 1)
            << texts.at(i).toStdString() << ", on the wire at " << *onTheWire << " s";
        // The output lists the failed rows as the report does.
        if (rowTexts.at(i).contains("not answered")) {
            EXPECT_TRUE(ran.out.contains(texts.at(i))) << shown;
        }
        // The run's note says each demand once: its line names it at the row's second (not the
        // second of --trigger when the run gave the demand late) and says what followed in the
        // row's words.
        const QString followed = texts.at(i).mid(texts.at(i).indexOf(u' ', 16) + 1);
        const QRegularExpression line(
            QStringLiteral(
                "Bolus demand for \\d+ s to channel \\d+: given in second %1 of the channel[^\\n]*, %2\\.")
                .arg(seconds(texts.at(i)))
                .arg(QRegularExpression::escape(followed)));
        EXPECT_TRUE(ran.out.contains(QRegularExpression("Note: " + line.pattern()))) << shown;
        // The note's line begins in small letters after its lead.
        EXPECT_TRUE(comment.contains(QRegularExpression("Headless run: b" + line.pattern().mid(1)))) << shown;
        EXPECT_FALSE(ran.out.contains("no bolus was found after")) << shown;
        EXPECT_FALSE(ran.out.contains("Note: " + texts.at(i) + ".")) << shown;
        // The failed line ends with the row's text: the row has no value to follow it (its
        // second was printed after it as a bare number).
        if (rowTexts.at(i).contains("not answered")) {
            EXPECT_TRUE(ran.out.contains(texts.at(i) + "\n")) << shown;
        }
        // The report's table lists every demand row, failed or passed, with the default limits
        // in force as without.
        for (const QString& report : {reportText, printedText, olderPrinted})
            EXPECT_TRUE(report.contains(texts.at(i).left(24))) << texts.at(i).toStdString() << "\n"
                                                               << report.toStdString();
    }
    EXPECT_FALSE(ran.out.contains("twice the basal rate") || comment.contains("twice the basal rate")) << shown;
}

// The verdicts of the cases on the lockout's edge, by the distance from the pump's second of the
// first demand (s) to the second the run named the last one at, or where no row names it, the
// pump's second of it. The bolus of 2 ml at 300 ml/h runs from s for 24 s and the lockout of 00:30
// after it: its last second is s + 53.
// A pump that answers every demand: a bolus up to s + 53 fails the lockout, one after it passes.
QList<EdgeVerdict> answeringAtTheLockoutsEdge() {
    return {{0, 53, 1, 2, {}}, {54, 1000, 0, 2, {}}};
}
// A pump that ignores the demands of its pause after the bolus, until `ignoredUntil` s after s: a
// demand named up to s + 53 came inside the lockout and passes, its row saying so; one after it
// that the pump ignored is not answered. A demand after the pause (from `ignoredUntil` + 1 on)
// begins a bolus outside the lockout: where `answeredStatus` is given, the run ends with it (a
// second pause of 30 s without flow takes the basal rate under its limits: 1). The rows' texts
// begin with the earliest second the run can name for each (never before the second asked).
QList<EdgeVerdict> ignoringAtTheLockoutsEdge(int ignoredUntil, const char* insideRow, const char* outsideRow,
                                             int answeredStatus = -1) {
    QList<EdgeVerdict> verdicts{{0, 53, 0, 1, {QString::fromLatin1(insideRow)}}};
    if (ignoredUntil >= 54) verdicts.push_back({54, ignoredUntil, 1, 1, {QString::fromLatin1(outsideRow)}});
    if (answeredStatus >= 0) verdicts.push_back({std::max(54, ignoredUntil + 1), 1000, answeredStatus, 2, {}});
    return verdicts;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pumps, DemandsAnswered,
    ::testing::Values(
        DemandCase{"BolusesAtTwiceTheBasalRate",
                   {"--pca-basal-rate", "150", "--pca-bolus-volume", "2", "--pca-bolus-rate", "300"},
                   "1#150#01:00#40#2#0#1#00:04:00", {"30", "120", "200"}, 1, 0,
                   {"Bolus demand at 00:00:30 not answered: the flow rose to 3",
                    "Bolus demand at 00:02:00 not answered: the flow rose to 3",
                    "Bolus demand at 00:03:20 not answered: the flow rose to 3"}},
        DemandCase{"BolusesFound", {"--pca-basal-rate", "150", "--pca-bolus-volume", "2", "--pca-bolus-rate", "450"},
                   "1#150#01:00#40#2#0#1#00:04:00", {"30", "120", "200"}, 0, 3, {}},
        // Half a percent of the bolus, at 300 ml/h on 10.
        DemandCase{"ATinyBolus", {"--pca-basal-rate", "10", "--pca-bolus-volume", "0.01"},
                   "0#10#01:00#50#2#0#1#00:04:00", {"30", "120", "200"}, 1, 0,
                   {"Bolus demand at 00:00:30 not answered: the flow rose to",
                    "Bolus demand at 00:02:00 not answered: the flow rose to",
                    "Bolus demand at 00:03:20 not answered: the flow rose to"}},
        // A bolus from 20 s to 32 s, then a pause of a minute: the demand at 60 s comes after the
        // test's lockout of 10 s, and the pump gives nothing.
        DemandCase{"IgnoredOutsideTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "1", "--pca-pause", "60"},
                   "0#10#00:10#50#1#0#1#00:03:00", {"20", "60"}, 1, 1,
                   {"Bolus demand at 00:01:00 not answered: no flow rise after it"}},
        // The guide's: a bolus from 20 s to 44 s, the lockout until 74 s, and the pump's pause
        // of 20 s takes the demand at 54 s.
        DemandCase{"IgnoredInsideTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "20"},
                   "0#10#00:30#3#2#0#0#00:00:00", {"20", "54"}, 0, 1,
                   {"Bolus demand at 00:00:54 inside the lockout time"}},
        // A second press in a bolus's first seconds: the trigger stays on until the bolus is
        // seen, so it is given, and the pump rightly ignores it. The bolus answers it; the next
        // bolus answers the next demand. (Each start answered the earliest open demand: the
        // bolus of 150 s was booked to the second press, and the demand of 150 s failed.)
        DemandCase{"SecondPressInTheFirstSecond", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#01:00#50#2#0#1#00:04:00", {"30", "31", "150"}, 0, 2, {}},
        DemandCase{"SecondPressThreeSecondsIn", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#01:00#50#2#0#1#00:04:00", {"30", "33", "150"}, 0, 2, {}},
        // Bolus 20 s to 44 s, the lockout until 74 s, the pump's pause until 134 s: the demand at
        // 84 s is the one the pump ignored outside the lockout, the bolus of 150 s answers 150 s.
        DemandCase{"IgnoredLongBeforeTheNextBolus",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "90"},
                   "0#10#00:30#50#2#0#1#00:04:00", {"20", "84", "150"}, 1, 2,
                   {"Bolus demand at 00:01:24 not answered: no flow rise after it"}},
        // A bolus that fails the lockout answered its demand: the test fails on the bolus, and
        // no row says that no bolus followed the demand. (Its bolus begins a second before the
        // lockout's end: on the edge, as the cases below.)
        DemandCase{"BolusInTheLockoutAnswersItsDemand", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#00:30#50#2#0#1#00:02:30", {"20", "72"}, 1, 2, {}, {}, 5, 4,
                   answeringAtTheLockoutsEdge()},
        DemandCase{"TheGuidesBolusInTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#00:30#3#2#0#0#00:00:00", {"20", "60"}, 1, 2, {}},
        // Boluses of 0.1 ml at 10 ml/h on 1 ml/h, too slow to be told as boluses: the flow after
        // each demand is the pump's 10 ml/h at the analyzer's resolution (one step of the
        // rounded volume in a second read 36.0 ml/h).
        DemandCase{"SlowBolusesOnASlowBasalFlow",
                   {"--pca-basal-rate", "1", "--pca-bolus-volume", "0.1", "--pca-bolus-rate", "10"},
                   "0#1#01:00#50#0.1#0#1#00:04:00", {"30", "120", "200"}, 1, 0,
                   {"Bolus demand at 00:00:30 not answered: the flow rose to 10.1 ml/h after it (basal ",
                    "Bolus demand at 00:02:00 not answered: the flow rose to 10.1 ml/h after it (basal ",
                    "Bolus demand at 00:03:20 not answered: the flow rose to 10.1 ml/h after it (basal "}},
        // The lockout's edges: a bolus of 2 ml from 19 s to 43 s, the lockout of 00:30 until
        // 73 s (a pump pausing 32 s ignores demands until 75 s). The demand of 73 s reaches the
        // pump at 72.x s, inside the lockout: a pump that ignores it passes (it failed as not
        // answered), one that answers it fails on its bolus in the lockout. The demand of 74 s
        // reaches it at 73.x s, after the lockout: a pump that answers it passes. The two cases of
        // the demand of 73 s sit on the one second that decides, as does the answer at 74 s (its
        // lockout begins a second later when the first demand goes late): under a whole suite's
        // load the run may give a demand a second late, and the verdict then turns rightly for
        // what the pump was given. Each runs until the pump took every demand in at its distance
        // from the first as asked, up to four times.
        DemandCase{"IgnoredInTheLockoutsLastSecond",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "32"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 0, 1,
                   {"Bolus demand at 00:01:13 inside the lockout time"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(55, "Bolus demand at 00:01:13 inside the lockout time",
                                             "Bolus demand at 00:01:14 not answered: no flow rise after it")},
        // The same pump at a clock twenty times the wall clock, where a second is 50 ms: less than
        // a loaded machine may move a write by, so which second the pump takes the demand in is
        // the machine's, and the case judges by what the pump took in and the run named. The
        // pump's bolus begins in the second it took the first demand in (s) and the lockout runs
        // to s + 53; the pump ignores demands until s + 55. Named up to 53 s after s: inside the
        // lockout, passed; 54 or 55 s after: outside it and ignored, not answered. A bolus the
        // pump gave (taken in 56 s after s or later) runs the case again, up to four times.
        DemandCase{"IgnoredInTheLockoutsLastSecondAtScale20",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "32"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 0, 1, {}, {}, kScale, 4,
                   {{0, 53, 0, 1, {"Bolus demand at 00:01:13 inside the lockout time"}},
                    {54, 55, 1, 1, {"Bolus demand at 00:01:14 not answered: no flow rise after it"}}}},
        DemandCase{"IgnoredTwoSecondsBeforeTheLockoutsEnd",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "32"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "71"}, 0, 1,
                   {"Bolus demand at 00:01:11 inside the lockout time"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(55, "Bolus demand at 00:01:11 inside the lockout time",
                                             "Bolus demand at 00:01:14 not answered: no flow rise after it")},
        DemandCase{"AnsweredInTheFirstSecondAfterTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "74"}, 0, 2, {}, {}, 5, 4,
                   answeringAtTheLockoutsEdge()},
        DemandCase{"AnsweredTwoSecondsAfterTheLockout", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "75"}, 0, 2, {}, {}, 5, 4,
                   answeringAtTheLockoutsEdge()},
        DemandCase{"AnsweredInTheLockoutsLastSecond", {"--pca-basal-rate", "10", "--pca-bolus-volume", "2"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 1, 2, {}, {}, 5, 4,
                   answeringAtTheLockoutsEdge()},
        // A pump that ignores the demand of the first second after the lockout, at a clock twenty
        // times the wall clock, where a run on a busy machine gives the demand after the
        // analyzer's second has moved on: the run named the second after the newest record it
        // had seen (inside the lockout: "inside the lockout time", passed) while the pump got the
        // demand in the second after, outside. The demand is placed where the analyzer's answer
        // shows the pump got it. At 50 ms a second the machine decides which seconds the pump
        // takes the demands in, and records that trail their second's end by more than the rest
        // of it name the demand a second early (the limit of one-second records): the case judges
        // by the second the run named the demand at, counted from the pump's second of the first
        // (s, the lockout until s + 53): up to 53 s after it the demand came inside the lockout,
        // and the row says so; later it is not answered. (The test fails on its basal rate either
        // way: the pause of 90 s counts as basal time.)
        DemandCase{"IgnoredInTheFirstSecondAfterTheLockoutAtScale20",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "90"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "74"}, 1, 1, {}, {}, kScale, 4,
                   {{0, 53, 1, 1, {"Bolus demand at 00:01:14 inside the lockout time"}},
                    {54, 120, 1, 1, {"Bolus demand at 00:01:14 not answered: no flow rise after it"}}}},
        // Answers that come late: the analyzer takes the demand in as it comes, and answers it
        // 1, 2 or 5 s later, its records of those seconds before the answer. The demand is of
        // the second it reached the pump in: the pump that keeps the test's lockout (its pause
        // of 30 s after the bolus ends with the lockout) ignores the demand of the lockout's
        // last second and passes, and a bolus of one second answers its demand. (Named after the
        // records that came before the answer, the first was "not answered: no flow rise after
        // it" at 74 to 78 s, and so was the second, after the bolus it had started.)
        DemandCase{"IgnoredInTheLockoutsLastSecondAnswered1sLate",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "30"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 0, 1,
                   {"Bolus demand at 00:01:13 inside the lockout time"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(53, "Bolus demand at 00:01:13 inside the lockout time", "", 1), 1000},
        DemandCase{"IgnoredInTheLockoutsLastSecondAnswered2sLate",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "30"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 0, 1,
                   {"Bolus demand at 00:01:13 inside the lockout time"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(53, "Bolus demand at 00:01:13 inside the lockout time", "", 1), 2000},
        // The analyzer sends the records due when a command comes after its answer: the same.
        DemandCase{"IgnoredInTheLockoutsLastSecondAnswered5sLateRecordsAfterTheAnswer",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "30", "--answer-first"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "73"}, 0, 1,
                   {"Bolus demand at 00:01:13 inside the lockout time"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(53, "Bolus demand at 00:01:13 inside the lockout time", "", 1), 5000},
        DemandCase{"AShortBolusAnswered1sLate",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "0.05", "--pca-bolus-rate", "180"},
                   "0#10#00:10#50#0.05#0#1#00:01:00", {"30"}, 0, 1, {}, {}, 10, 1, {}, 1000},
        DemandCase{"AShortBolusAnswered2sLate",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "0.05", "--pca-bolus-rate", "180"},
                   "0#10#00:10#50#0.05#0#1#00:01:00", {"30"}, 0, 1, {}, {}, 10, 1, {}, 2000},
        DemandCase{"AShortBolusAnswered5sLateRecordsAfterTheAnswer",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "0.05", "--pca-bolus-rate", "180",
                    "--answer-first"},
                   "0#10#00:10#50#0.05#0#1#00:01:00", {"30"}, 0, 1, {}, {}, 10, 1, {}, 5000},
        // A pump that ignores the demand of 75 s (pausing until 78 s) fails. (At 74 s a loaded
        // machine failed it as inside the lockout: the run may take the lockout's start a second
        // after the bolus's end, for the bolus check as for the demand.)
        DemandCase{"IgnoredTwoSecondsAfterTheLockout",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "2", "--pca-pause", "35"},
                   "0#10#00:30#50#2#0#1#00:03:00", {"20", "75"}, 1, 1,
                   {"Bolus demand at 00:01:15 not answered: no flow rise after it"}, {}, 5, 4,
                   ignoringAtTheLockoutsEdge(58, "Bolus demand at 00:01:15 inside the lockout time",
                                             "Bolus demand at 00:01:15 not answered: no flow rise after it")},
        // A bolus of 1 ml from 29 s to 41 s, then a pause of a minute: the demand of 80 s falls
        // in it, after the lockout of 00:10. The bolus the pump gives by itself at 120 s answers
        // no demand 40 s before it (the run passed).
        DemandCase{"ABolusLongAfterAnIgnoredDemand",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "1", "--pca-pause", "60"},
                   "0#10#00:10#50#1#0#1#00:03:00", {"30", "80"}, 1, 2,
                   {"Bolus demand at 00:01:20 not answered: no flow rise after it (at most "}, {120}},
        // The same pump ignores the demand of 95 s; that of 105 s begins bolus 2. The flow after
        // the ignored demand ends where bolus 2 begins ("the flow rose to 300.2 ml/h ... found as
        // no bolus" beside the bolus listed). The demand of 95 s comes 6 s before the pump's pause
        // ends: at a clock of 5 that is more than a second of wall time (at 20 it was 300 ms).
        DemandCase{"IgnoredTenSecondsBeforeTheNextBolus",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "1", "--pca-pause", "60"},
                   "0#10#00:10#50#1#0#1#00:03:00", {"30", "95", "105"}, 1, 2,
                   {"Bolus demand at 00:01:35 not answered: no flow rise after it (at most "}, {}, 5},
        // Boluses too slow to be told as boluses, at four times and at twice the basal rate: the
        // flow rose, against the basal rate the row sets ("no flow rise" against the rate the
        // run measured with those boluses in it: "at most 2.0 ml/h, basal 1.5 ml/h").
        DemandCase{"BolusesAtFourTimesASlowBasalRate",
                   {"--pca-basal-rate", "0.5", "--pca-bolus-volume", "0.04", "--pca-bolus-rate", "2"},
                   "0#0.5#01:00#50#0.04#0#1#00:04:00", {"30", "120", "200"}, 1, 0,
                   {"Bolus demand at 00:00:30 not answered: the flow rose to 2.2 ml/h after it (basal rate set 0.5 ml/h)",
                    "Bolus demand at 00:02:00 not answered: the flow rose to 2.2 ml/h after it (basal rate set 0.5 ml/h)",
                    "Bolus demand at 00:03:20 not answered: the flow rose to 2.2 ml/h after it (basal rate set 0.5 ml/h)"}},
        DemandCase{"BolusesAtTwiceTheBasalRateOf10",
                   {"--pca-basal-rate", "10", "--pca-bolus-volume", "0.2", "--pca-bolus-rate", "20"},
                   "0#10#01:00#50#0.2#0#1#00:04:00", {"30", "120", "200"}, 1, 0,
                   {"Bolus demand at 00:00:30 not answered: the flow rose to 20.2 ml/h after it (basal rate set 10.0 ml/h)",
                    "Bolus demand at 00:02:00 not answered: the flow rose to 20.2 ml/h after it (basal rate set 10.0 ml/h)",
                    "Bolus demand at 00:03:20 not answered: the flow rose to 20.2 ml/h after it (basal rate set 10.0 ml/h)"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on
