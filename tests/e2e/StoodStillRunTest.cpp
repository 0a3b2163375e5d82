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
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double kRealTime = 1;
// Longer than the run's silence limit (a minute) with some margin, as a lab's Ctrl-Z and `fg`.
constexpr int kStandStillSeconds = 66;
// How long after a round of progress lines (which follows a result tick) the program is stopped.
constexpr int kIntoTheSecondMs = 550;
// A standstill across a volume stop: within what the link keeps (256 records) and long enough
// that the stop it hides is read tens of seconds late.
constexpr int kLateStopStandStillSeconds = 40;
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
    // The Dual Flow pumps go over to 120 ml/h after 0.5 ml; the Flow pumps run at their set rate.
    static void SetUpTestSuite() {
        startAnalyzers(2, kRealTime,
                       {"--noise", "1", "--dual-primary-volume", "0.5", "--dual-secondary-rate", "120"});
    }

    // The programs stopped between two ticks, as a lab's Ctrl-Z comes, stood still for `seconds`
    // and continued together.
    static void standStill(const std::vector<orvex::test::HostProgram*>& runs, int seconds) {
        QThread::msleep(kIntoTheSecondMs);
        for (auto* run : runs)
            ASSERT_EQ(::kill(static_cast<pid_t>(run->pid()), SIGSTOP), 0);
        QThread::sleep(static_cast<unsigned long>(seconds));
        for (auto* run : runs)
            ASSERT_EQ(::kill(static_cast<pid_t>(run->pid()), SIGCONT), 0);
    }

    // A new document of the type with one channel row, as `orvex new` writes it, its volume
    // limits of `keys` 5 % either side of the row's volumes.
    QString limitedDocument(const QString& name, int type, const QString& row, const QStringList& keys) {
        const QString doc = dir.filePath(name);
        const auto made = orvex::test::HostProgram(
                              {"new", "--type", QString::number(type), "--channels", "1", "--row", row, "-o", doc},
                              realTime())
                              .finish();
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        QFile file(doc);
        if (!file.open(QIODevice::ReadOnly)) return doc;
        QString xml = QString::fromUtf8(file.readAll());
        file.close();
        for (const QString& key : keys) {
            const QRegularExpression limit(QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\"[^>]*/>").arg(key));
            EXPECT_TRUE(xml.contains(limit)) << key.toStdString();
            xml.replace(limit, QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\" Expression=\"X+(X*Y%)\" High=\"5\" "
                                              "Low=\"-5\" />")
                                   .arg(key));
        }
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
        return doc;
    }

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
    standStill({&run}, kStandStillSeconds);
    if (HasFatalFailure()) return;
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

// A standstill across a channel's volume stop: the analyzer met it in its second 60 while the
// program stood still, and the pass after the standstill brought forty seconds of records at once.
// The channel's figures and verdict are those of second 60 (a 2-ml Flow row was stopped and judged
// at 3.3 ml, a Dual Flow row's secondary volume at 1.8 ml of 1), the analyzer's channel is stopped
// as soon as the program runs again, and the run says which second met the stop and after which
// one the channel was stopped. A Flow run and a Dual Flow run, on an analyzer each, stand still
// together.
struct LateStopCase {
    const char* name;
    int type;
    const char* row;
    QStringList limited;                         // the volume rows limited to 5 % either side
    std::vector<std::pair<const char*, double>> figures; // rows and the figures of second 60
};

TEST_F(StoodStillRun, AStopMetWhileTheProgramStoodStillIsTheSecondThatMetIt) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    // Both reach their volume in second 60: 120 ml/h to 2 ml; 60 ml/h for 0.5 ml (second 30),
    // then 120 ml/h for 1 ml.
    const std::vector<LateStopCase> cases{
        {"Flow", 100, "120#2#0#00:00:00", {"VOL"}, {{"VOL", 2.0}}},
        {"DualFlow", 300, "60#120#0.5#1#0#00:00:00", {"DPVOL", "DSVOL"}, {{"DPVOL", 0.5}, {"DSVOL", 1.0}}}};
    std::vector<std::unique_ptr<orvex::test::HostProgram>> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const LateStopCase& c = cases[i];
        const QString doc = limitedDocument(QStringLiteral("%1.xml").arg(c.name), c.type, c.row, c.limited);
        if (HasFailure()) return;
        runs.push_back(std::make_unique<orvex::test::HostProgram>(
            QStringList{"run", doc, "--ports", QString::number(ports[static_cast<qsizetype>(i)]), "--channels",
                        QStringLiteral("%1:1=1").arg(ports[static_cast<qsizetype>(i)]), "--out",
                        dir.filePath(QStringLiteral("out-%1").arg(c.name))},
            realTime()));
    }
    // Both half a minute into measuring: the standstill of forty seconds then reaches well past
    // second 60 on either side.
    const QRegularExpression measuring(QStringLiteral("channel  1  00:00:(3[3-9]|4\\d)  volume [^\\n]*running\\n"));
    for (size_t i = 0; i < runs.size(); ++i)
        if (!runs[i]->waitForOutput(measuring, 120000)) {
            const auto early = runs[i]->finish(240000);
            FAIL() << cases[i].name << "\n" << early.out.toStdString() << early.err.toStdString();
        }
    standStill({runs[0].get(), runs[1].get()}, kLateStopStandStillSeconds);
    if (HasFatalFailure()) return;

    const QRegularExpression named(
        QStringLiteral("channel 1 reached its volume in second (\\d+) \\(\\d\\d:\\d\\d:\\d\\d\\) while the "
                       "program stood still or fell behind, and the analyzer's channel was stopped after second "
                       "(\\d+): the records after second \\d+ are not judged"));
    for (size_t i = 0; i < runs.size(); ++i) {
        const LateStopCase& c = cases[i];
        const auto f = runs[i]->finish(300000);
        const std::string all = c.name + std::string("\n") + (f.out + f.err).toStdString();
        // Passed: the figures of second 60 are those of a correct pump.
        EXPECT_EQ(f.status, 0) << all;
        EXPECT_TRUE(f.out.contains(QStringLiteral("): Passed"))) << all;
        const auto said = named.match(f.out);
        ASSERT_TRUE(said.hasMatch()) << all;
        const int met = said.captured(1).toInt();
        const int stoppedAfter = said.captured(2).toInt();
        EXPECT_NEAR(met, 60, 2) << all;
        // Read once the program ran again: the standstill of forty seconds began before second 50.
        EXPECT_GE(stoppedAfter, met + 8) << all;
        // The analyzer's channel was stopped once the program ran again: it measured no longer
        // than a few seconds past the second the run read.
        const int port = ports[static_cast<qsizetype>(i)];
        const qint64 sent = orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(port, 1));
        EXPECT_LE(sent, stoppedAfter + 5) << all;

        orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
        QString error;
        ASSERT_TRUE(reopened.load(dir.filePath(QStringLiteral("out-%1/%1.xml").arg(c.name)), error))
            << error.toStdString();
        ASSERT_FALSE(reopened.elements().empty());
        const auto result =
            std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened.elements().front()->Result());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Status(), 1) << all;
        EXPECT_EQ(result->LateStopNotes(), QStringList{said.captured(0)}) << all;
        EXPECT_TRUE(result->Comment().contains(QStringLiteral("Headless run: C") + said.captured(0).mid(1)))
            << result->Comment().toStdString();
        // The report's head, and `orvex print` of the stored document.
        const QString out = dir.filePath(QStringLiteral("out-%1/%1").arg(c.name));
        const QString printed = dir.filePath(QStringLiteral("%1-printed.pdf").arg(c.name));
        const auto print = orvex::test::HostProgram({"print", out + ".xml", "-o", printed}, realTime()).finish();
        ASSERT_EQ(print.status, 0) << print.err.toStdString();
        for (const QString& pdf : {out + ".pdf", printed})
            EXPECT_TRUE(orvex::test::pdfPageTexts(pdf).value(0).simplified().contains(said.captured(0)))
                << pdf.toStdString() << "\n" << orvex::test::pdfPageTexts(pdf).value(0).toStdString();
        const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
        ASSERT_TRUE(store && store->WaveData());
        // The waveform ends at the second that met the stop; nothing was lost at the link.
        EXPECT_EQ(store->WaveData()->Count(), met + 1) << all;
        EXPECT_TRUE(store->WaveData()->Unmeasured().empty()) << all;
        for (const auto& [code, figure] : c.figures) {
            const QString key = QString::fromLatin1(code) + QStringLiteral("1") + store->Name();
            const auto m = store->MeasurementData(key, false);
            ASSERT_TRUE(m) << code;
            EXPECT_NEAR(m->StoredValue().toString().toDouble(), figure, 0.05) << code << "\n" << all;
            EXPECT_EQ(m->Status(), 1) << code << "\n" << all;
        }
    }
}

// A standstill across an alarm: the analyzer reported the over pressure of an Occlusion pump (20
// mmHg a second to 600: second 30) while the program stood still, and measured on until the run
// read it. The standstill line runs to the second the run read, as the late-stop line does, and
// names the seconds after the alarm apart (it ended at the alarm, "every record of them was
// taken in", while the late-stop line said the channel was stopped tens of seconds later).
TEST_F(StoodStillRun, AnAlarmReadLateIsSaidAsAStopReadLate) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("occlusion.xml");
    const auto made = orvex::test::HostProgram(
                          {"new", "--type", "200", "--channels", "1", "--row", "100", "-o", doc}, realTime())
                          .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    orvex::test::HostProgram run({"run", doc, "--ports", QString::number(ports[0]), "--channels",
                                  QStringLiteral("%1:1=1").arg(ports[0]), "--out",
                                  dir.filePath("out-occlusion")},
                                 realTime());
    const QRegularExpression measuring(
        QStringLiteral("channel  1  00:00:(1[0-9]|2[0-2])  pressure [^\n]*running\n"));
    if (!run.waitForOutput(measuring, 120000)) {
        const auto early = run.finish(240000);
        FAIL() << early.out.toStdString() << early.err.toStdString();
    }
    standStill({&run}, kLateStopStandStillSeconds);
    if (HasFatalFailure()) return;
    const auto f = run.finish(300000);
    const std::string all = (f.out + f.err).toStdString();
    const auto stood =
        QRegularExpression(
            QStringLiteral("orvex stood still for \\d+ s of real time, while the analyzers measured "
                           "from (\\d\\d:\\d\\d:\\d\\d) to (\\d\\d:\\d\\d:\\d\\d) of their clock: "
                           "records from \\d\\d:\\d\\d:\\d\\d to (\\d\\d:\\d\\d:\\d\\d) were taken in, "
                           "and those from (\\d\\d:\\d\\d:\\d\\d) to (\\d\\d:\\d\\d:\\d\\d) came after "
                           "the channel's stop in second (\\d+) and are not judged\\n"))
            .match(f.out);
    ASSERT_TRUE(stood.hasMatch()) << all;
    const int alarm = stood.captured(6).toInt();
    const int readIn = TimeTextSeconds(stood.captured(2)).value_or(-1);
    EXPECT_NEAR(alarm, 30, 2) << all;
    // Read once the program ran again: the standstill of forty seconds began before second 23.
    EXPECT_GE(readIn, alarm + 8) << all;
    EXPECT_EQ(TimeTextSeconds(stood.captured(3)).value_or(-1), alarm) << all;
    EXPECT_EQ(TimeTextSeconds(stood.captured(4)).value_or(-1), alarm + 1) << all;
    EXPECT_EQ(TimeTextSeconds(stood.captured(5)).value_or(-1), readIn) << all;
    // The line of the stop read late, where the run gives one, names the same second.
    const auto late =
        QRegularExpression(QStringLiteral("reported an over pressure in second (\\d+) [^\\n]*stopped "
                                          "after second (\\d+)"))
            .match(f.out);
    if (late.hasMatch()) {
        EXPECT_EQ(late.captured(1).toInt(), alarm) << all;
        EXPECT_EQ(late.captured(2).toInt(), readIn) << all;
    }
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
