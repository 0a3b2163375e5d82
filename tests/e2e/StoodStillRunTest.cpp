// A run whose own program stands still (Ctrl-Z and `fg`, a debugger, a machine that stood still)
// for longer than the silence that breaks a run off: the analyzers went on sending, so the run
// goes on to the verdict its pumps earn, says that the program stood still, and stores every
// record the analyzers sent. Real time (scale 1): the pause is longer than the silence limit by
// the clock and by its real-time floor alike, and shorter than what the link server keeps.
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
    // Said, with how long, in the output and in the note the run leaves on the result.
    const QRegularExpression said(QStringLiteral("orvex stood still for (\\d+) s, until \\d\\d:\\d\\d:\\d\\d into the run"));
    const auto saidNow = said.match(f.err);
    ASSERT_TRUE(saidNow.hasMatch()) << all;
    EXPECT_GE(saidNow.captured(1).toInt(), kStandStillSeconds - 1) << all;
    EXPECT_LE(saidNow.captured(1).toInt(), kStandStillSeconds + 30) << all;

    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(out + "/flow.xml", error)) << error.toStdString();
    ASSERT_FALSE(reopened.elements().empty());
    const auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened.elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Comment().contains(QStringLiteral("Headless run: Orvex stood still for ")))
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

} // namespace
