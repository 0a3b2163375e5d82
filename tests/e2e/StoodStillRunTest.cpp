// A run whose own program stands still (Ctrl-Z and `fg`, a debugger, a machine that stood still)
// for longer than the silence that breaks a run off: the analyzers went on sending, so the run
// goes on to the verdict its pumps earn, says that the program stood still and what came of the
// analyzers' seconds meanwhile, and stores every record the analyzers sent. Real time (scale 1):
// the pause is longer than the silence limit by the clock and by its real-time floor alike, and
// shorter than what the link server keeps. A link server held still while the program runs is no
// standstill of the program: the run waited on it, and says nothing of standing still.
#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr double kRealTime = 1;
// Longer than the run's silence limit (a minute) with some margin, as a lab's Ctrl-Z and `fg`.
constexpr int kStandStillSeconds = 66;
// How long after a round of progress lines (which follows a result tick) the program is stopped.
constexpr int kIntoTheSecondMs = 550;
// Longer than a look at the run may be late before it counts (ten seconds), and well inside what
// the bus waits for an answer of the link server.
constexpr int kLinkServerHeldSeconds = 16;

QProcessEnvironment realTime() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kRealTime));
    return env;
}

class StoodStillRun : public orvex::test::SimulatorSuite<> {
protected:
    static void SetUpTestSuite() { startAnalyzers(2, kRealTime, {"--noise", "1"}); }

    QTemporaryDir dir;
};

TEST_F(StoodStillRun, AProgramStoppedLongerThanTheSilenceLimitGoesOnAndKeepsEveryRecord) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    // 120 ml/h to 4 ml: two minutes of measuring, half of it while the program stands still.
    const QString doc = dir.filePath("flow.xml");
    const auto made = orvex::test::HostProgram(
                          {"new", "--type", "100", "--channels", "2", "--row", "120#4#0#00:00:00", "-o", doc}, realTime())
                          .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString out = dir.filePath("out");
    orvex::test::HostProgram run({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]),
                                  "--channels", QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1]),
                                  "--out", out},
                                 realTime());
    // Both channels measuring some seconds into the run.
    const QRegularExpression measuring(QStringLiteral("channel  2  00:00:(0[5-9]|[1-5]\\d)  volume [^\\n]*running\\n"));
    if (!run.waitForOutput(measuring, 120000)) {
        const auto early = run.finish(240000);
        FAIL() << early.out.toStdString() << early.err.toStdString();
    }
    // Stopped between two ticks, as a lab's Ctrl-Z comes: the look that follows the stop may then
    // come before the tick that takes in what waited at the link.
    QThread::msleep(kIntoTheSecondMs);
    const auto pid = static_cast<pid_t>(run.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QThread::sleep(kStandStillSeconds);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const auto f = run.finish(300000);
    const std::string all = (f.out + f.err).toStdString();

    // Not broken off: both channels reached their volume and were judged.
    EXPECT_FALSE(f.err.contains(QStringLiteral("no new data"))) << all;
    EXPECT_TRUE(f.status == 0 || f.status == 1) << all;
    EXPECT_EQ(f.out.count(QStringLiteral("stopped: volume reached")), 2) << all;
    // Said, with how long in real time and the analyzers' seconds that came meanwhile (at real
    // time as many), in the output and in the note the run leaves on the result.
    const QRegularExpression said(QStringLiteral(
        "orvex stood still for (\\d+) s of real time, while the analyzers measured from "
        "(\\d\\d:\\d\\d:\\d\\d) to (\\d\\d:\\d\\d:\\d\\d) of their clock: every record of them was "
        "taken in\n"));
    const auto saidNow = said.match(f.out);
    ASSERT_TRUE(saidNow.hasMatch()) << all;
    EXPECT_EQ(f.out.count(QStringLiteral("stood still")), 1) << all;
    EXPECT_GE(saidNow.captured(1).toInt(), kStandStillSeconds - 1) << all;
    EXPECT_LE(saidNow.captured(1).toInt(), kStandStillSeconds + 30) << all;
    const int from = TimeTextSeconds(saidNow.captured(2)).value_or(-1);
    const int to = TimeTextSeconds(saidNow.captured(3)).value_or(-1);
    EXPECT_GE(to - from + 1, kStandStillSeconds - 2) << all;
    EXPECT_LE(to - from + 1, kStandStillSeconds + 30) << all;

    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(out + "/flow.xml", error)) << error.toStdString();
    ASSERT_FALSE(reopened.elements().empty());
    const auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened.elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_TRUE(
        result->Comment().contains(QStringLiteral("Headless run: Orvex stood still for %1 s of real time, "
                                                  "while the analyzers measured from %2 to %3")
                                       .arg(saidNow.captured(1), saidNow.captured(2), saidNow.captured(3))))
        << result->Comment().toStdString();
    EXPECT_FALSE(result->Comment().contains(QStringLiteral("broken off"))) << result->Comment().toStdString();
    // Every record of both channels is in its stored waveform: nothing was lost, no second is
    // marked unmeasured, and the waveform runs on to the channel's last record.
    for (int channel : {1, 2}) {
        const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME%1").arg(channel));
        ASSERT_TRUE(store && store->WaveData()) << "channel " << channel;
        EXPECT_TRUE(store->WaveData()->Unmeasured().empty()) << "channel " << channel;
        const qint64 sent = orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(ports[channel - 1], 1));
        ASSERT_GT(sent, 100) << "channel " << channel;
        // The waveform counts seconds from 0; the run's last record may be its stop's reading.
        EXPECT_GE(store->WaveData()->Count(), sent) << "channel " << channel << "\n" << all;
    }
    EXPECT_FALSE(f.out.contains(QStringLiteral("lost at the link"))) << all;
}

// The link server held still (kill -STOP on it, the program running) for longer than a look may
// be late, and shorter than the bus waits for an answer: every call of the run waits on it
// meanwhile, but the program itself runs. That is no standstill of the program: nothing says it
// stood still, nothing is broken off, nothing was lost (the analyzers' lines waited on their
// serial lines), and both channels reach their volume.
TEST_F(StoodStillRun, ALinkServerHeldStillIsNoStandstillOfTheProgram) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("held.xml");
    const auto made =
        orvex::test::HostProgram(
            {"new", "--type", "100", "--channels", "2", "--row", "120#2#0#00:00:00", "-o", doc}, realTime())
            .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString out = dir.filePath("held");
    orvex::test::HostProgram run({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]),
                                  "--channels", QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1]),
                                  "--out", out},
                                 realTime());
    const QRegularExpression measuring(
        QStringLiteral("channel  2  00:00:(0[5-9]|[1-5]\\d)  volume [^\\n]*running\\n"));
    if (!run.waitForOutput(measuring, 120000)) {
        const auto early = run.finish(240000);
        FAIL() << early.out.toStdString() << early.err.toStdString();
    }
    const qint64 server = analyzers->linkServerPid();
    ASSERT_GT(server, 0);
    QThread::msleep(kIntoTheSecondMs);
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
    QThread::sleep(kLinkServerHeldSeconds);
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGCONT), 0);
    const auto f = run.finish(300000);
    const std::string all = (f.out + f.err).toStdString();

    EXPECT_FALSE((f.out + f.err).contains(QStringLiteral("stood still"))) << all;
    EXPECT_FALSE(f.err.contains(QStringLiteral("no new data"))) << all;
    EXPECT_FALSE(f.out.contains(QStringLiteral("lost at the link"))) << all;
    EXPECT_TRUE(f.status == 0 || f.status == 1) << all;
    EXPECT_EQ(f.out.count(QStringLiteral("stopped: volume reached")), 2) << all;

    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(out + "/held.xml", error)) << error.toStdString();
    ASSERT_FALSE(reopened.elements().empty());
    const auto result = reopened.elements().front()->Result();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->Comment().contains(QStringLiteral("stood still")))
        << result->Comment().toStdString();
    EXPECT_FALSE(result->Comment().contains(QStringLiteral("broken off"))) << result->Comment().toStdString();
}

} // namespace
