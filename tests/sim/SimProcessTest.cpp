// The simulator as the link server meets it: a separate process, its ports opened through the
// serial control by their COM numbers.

#include "SerialLine.h"
#include "sim/LiveRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/SimulatorFixture.h"

#include "platform/registry/ComPortMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <algorithm>
#include <csignal>

using orvex::ComPortMap;
using orvex::SerialPortControl;
using orvex::sim::LiveRecord;
using orvex::test::SimulatorFixture;

namespace {

SimulatorFixture::Options twoAnalyzers() {
    SimulatorFixture::Options o;
    o.analyzers = 2;
    o.firstCom = 7;
    o.extraArguments = {"--configure-time", "0", "--prime-time", "0", "--serials", "12345,777"};
    return o;
}

std::vector<LiveRecord> recordsIn(const QString& text, int key) {
    std::vector<LiveRecord> out;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const auto r = LiveRecord::parse(line.toLatin1());
        if (r && r->key == key) out.push_back(*r);
    }
    return out;
}

} // namespace

// A program of the build (a benchmark started by hand) finds the simulator beside itself,
// without ORVEX_BUILD_DIR and from any current folder.
TEST(SimulatorProcess, StartsFromAnyFolderWithoutTheBuildNamed) {
    const QByteArray named = qgetenv("ORVEX_BUILD_DIR");
    ASSERT_FALSE(named.isEmpty()) << "the tests run with ORVEX_BUILD_DIR set";
    const QString folder = QDir::currentPath();
    struct Restore {
        QByteArray named;
        QString folder;
        ~Restore() {
            qputenv("ORVEX_BUILD_DIR", named);
            QDir::setCurrent(folder);
        }
    } restore{named, folder};
    qunsetenv("ORVEX_BUILD_DIR");
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    EXPECT_EQ(
        QFileInfo(SimulatorFixture::simulatorProgram()).canonicalFilePath(),
        QFileInfo(QString::fromLocal8Bit(named) + QStringLiteral("/bin/quelo4-sim")).canonicalFilePath());
    SimulatorFixture sim(twoAnalyzers());
    EXPECT_TRUE(sim.start()) << sim.errorText().toStdString();
}

TEST(SimulatorProcess, PortsAreInTheMapWhileItRunsAndGoneAfter) {
    SimulatorFixture sim(twoAnalyzers());
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    ASSERT_EQ(sim.comPorts(), (QList<int>{7, 8}));
    for (int com : {7, 8}) {
        EXPECT_EQ(ComPortMap::devicePath(com), sim.devicePath(com));
        EXPECT_TRUE(ComPortMap::exists(com));
    }
    const QString registry = sim.registryPath();
    sim.stop();
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("COM7")) << text.constData();
    EXPECT_FALSE(text.contains("COM8")) << text.constData();
}

TEST(SimulatorProcess, ATerminationSignalAlsoRemovesThePorts) {
    SimulatorFixture sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    const QString registry = sim.registryPath();
    ASSERT_EQ(::kill(static_cast<pid_t>(sim.processId()), SIGTERM), 0);
    ASSERT_TRUE(orvex::waitUntil([&] { return !sim.isRunning(); }, 5000));
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("COM3"));
}

TEST(SimulatorProcess, IdentificationExchangeInItsOrder) {
    SimulatorFixture sim(twoAnalyzers());
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(8);
    ASSERT_TRUE(line.open()) << line.control.stateText().toStdString();

    const QString order[] = {"[GETPARAMS]", "[STATUS]",  "[POLL]",  "[GETSN,1]", "[GETSN,2]",
                             "[GETSN,3]",   "[GETSN,4]", "[GETSN]", "[STATUS]",  "[GETPARAMS]"};
    QStringList replies;
    for (const QString& command : order) {
        const QString reply = line.exchange(command);
        EXPECT_TRUE(reply.endsWith(QLatin1String("\r\n")))
            << command.toStdString() << ": " << reply.toStdString();
        replies << reply;
    }
    EXPECT_TRUE(replies[0].endsWith(QLatin1String("AMEND]\r\n")));
    EXPECT_TRUE(replies[0].contains(QLatin1String(",Quelo-4 Plus]")));
    EXPECT_TRUE(replies[9].contains(QLatin1String(",Quelo-4 Plus]")));
    EXPECT_EQ(replies[1].mid(10, 4), "    ");
    EXPECT_EQ(replies[2].right(10).left(7), "1,1,1,1");
    EXPECT_EQ(replies[3].mid(5, 5), "07771");
    EXPECT_EQ(replies[7].mid(5, 5).trimmed(), "777");
    EXPECT_EQ(replies[7].mid(15, 4), "2.10");
    line.control.setOutput(QStringLiteral("[BYE]\r\n"));
    orvex::waitUntil([&] { return line.control.outBufferCount() == 0; }, 1000);
    line.control.setPortOpen(false);

    // The simulator saw the exchange in the same order, and nothing on the other analyzer.
    QStringList seen;
    orvex::waitUntil([&] { return sim.received(8).size() == 11; }, 2000);
    for (const auto& r : sim.received(8))
        seen << r.line;
    QStringList expected(std::begin(order), std::end(order));
    expected << "[BYE]";
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(sim.received(7).isEmpty());
}

TEST(SimulatorProcess, ConfigureStartAndStreamUntilTheStop) {
    SimulatorFixture::Options o = twoAnalyzers();
    o.scale = 20;
    SimulatorFixture sim(o);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(7);
    ASSERT_TRUE(line.open());
    EXPECT_EQ(line.exchange("[C3F,123456,Brenk,720]"), "[OK]\r\n");
    EXPECT_TRUE(line.collect(200).isEmpty()) << "nothing unsolicited before a start";
    EXPECT_EQ(line.exchange("[STATUS]").mid(6, 4), "    ");
    EXPECT_EQ(line.exchange("[C3F]"), "[OK]\r\n");
    ASSERT_TRUE(orvex::waitUntil([&] { return sim.statusLetters(7) == "  f "; }, 1000));

    const auto records =
        recordsIn(line.collectUntil([](const QString& t) { return recordsIn(t, 3).size() >= 6; }, 3000), 3);
    ASSERT_GE(records.size(), 4u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].ticks, static_cast<int>(256 * (i + 1)));
        EXPECT_EQ(records[i].volume, static_cast<int>(2000 * (i + 1))); // 720 mL/h = 0.2 mL/s
    }

    // Records already on their way carry no event; the first that does carries the injected
    // letter, and only that one.
    // A list with a bad key is refused whole: none of its channels is marked.
    EXPECT_FALSE(sim.injectEvent(7, {3, 5}, 'a'));
    EXPECT_TRUE(sim.injectEvent(7, 3, 'b'));
    auto markedThenOne = [](const QString& t) {
        const auto r = recordsIn(t, 3);
        const auto b = std::find_if(r.begin(), r.end(), [](const LiveRecord& x) { return x.event != 'n'; });
        return b != r.end() && b + 1 != r.end();
    };
    const auto marked = recordsIn(line.collectUntil(markedThenOne, 3000), 3);
    const auto b =
        std::find_if(marked.begin(), marked.end(), [](const LiveRecord& x) { return x.event != 'n'; });
    ASSERT_TRUE(b != marked.end() && b + 1 != marked.end());
    EXPECT_EQ(b->event, 'b');
    EXPECT_EQ((b + 1)->event, LiveRecord::kNoEvent);

    // Records sent before the stop arrive before its reply; none may follow the reply.
    line.control.setOutput(QStringLiteral("[END,3]\r\n"));
    const QString untilStopped =
        line.collectUntil([](const QString& t) { return t.contains(QLatin1String("[OK]\r\n")); }, 10000);
    ASSERT_TRUE(untilStopped.contains(QLatin1String("[OK]\r\n"))) << untilStopped.toStdString();
    EXPECT_EQ(sim.statusLetters(7), "    ");
    const QString after =
        untilStopped.mid(untilStopped.indexOf(QLatin1String("[OK]\r\n")) + 6) + line.collect(300);
    EXPECT_TRUE(recordsIn(after, 3).empty()) << "no records after the stop";
}

TEST(SimulatorProcess, GarbageSilenceAndLatenessAsDocumented) {
    SimulatorFixture sim(twoAnalyzers());
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(7);
    ASSERT_TRUE(line.open());

    // Garbage: one line of bytes above 127, ended by CR LF.
    ASSERT_TRUE(sim.sendGarbage(7, 40));
    const QString garbage = line.collectUntil([](const QString& t) { return t.size() >= 42; }, 3000);
    ASSERT_EQ(garbage.size(), 42);
    EXPECT_TRUE(garbage.endsWith(QLatin1String("\r\n")));
    for (QChar c : garbage.left(40))
        EXPECT_GE(c.unicode(), 0x80);

    // Silent: nothing comes back, and afterwards the analyzer answers again.
    ASSERT_TRUE(sim.setSilent(7, true));
    EXPECT_TRUE(line.exchange("[STATUS]", 300).isEmpty());
    ASSERT_TRUE(sim.setSilent(7, false));
    EXPECT_TRUE(line.exchange("[STATUS]").startsWith(QLatin1String("[STAT,")));

    // Late: the reply comes, but only after the set delay.
    ASSERT_TRUE(sim.setLate(7, 600));
    EXPECT_TRUE(line.exchange("[POLL]", 200).isEmpty());
    EXPECT_EQ(line.exchange("[LOG]", 1000), "[POLL,1,1,1,1]\r\n") << "the held reply arrives first";
    line.collect(800);
    ASSERT_TRUE(sim.setLate(7, 0));
    EXPECT_EQ(line.exchange("[LOG]"), "[OK]\r\n");
}

// A control command for a channel the analyzer does not have says so, naming the channels it
// has; a command it does not know is still said to be unknown.
TEST(SimulatorProcess, ACommandForAChannelOutOfRangeSaysSo) {
    SimulatorFixture sim(twoAnalyzers());
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"flow 7 9", "ERR no channel 9 on COM7: its channels are 1 to 4"},
        {"prime 8 0", "ERR no channel 0 on COM8: its channels are 1 to 4"},
        {"channel 7 5", "ERR no channel 5 on COM7: its channels are 1 to 4"},
        {"demand 7 x", "ERR no channel x on COM7: its channels are 1 to 4"},
        {"pressure 7 -1 100", "ERR no channel -1 on COM7: its channels are 1 to 4"},
        {"keys 7 12 F", "ERR no channel 12 on COM7: its channels are 1 to 4"},
        {"flow 9 1", "ERR no simulated analyzer on COM9"},
        {"flow 7 1 2", "ERR unknown or malformed command: flow 7 1 2"},
        {"bogus 7 1", "ERR unknown or malformed command: bogus 7 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim.command(QString::fromLatin1(c.command)).toStdString(), c.reply) << c.command;
    EXPECT_TRUE(sim.command(QStringLiteral("channel 7 4")).startsWith(QLatin1String("OK ")));
}

// Holds a pseudo-terminal of the given device path when it is free, for as long as it lives.
class TerminalNumberHolder {
public:
    explicit TerminalNumberHolder(const QString& path) {
        std::vector<int> others;
        for (int i = 0; i < 64 && m_fd < 0; ++i) {
            const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (fd < 0) break;
            char name[64];
            if (::ptsname_r(fd, name, sizeof name) == 0 && path == QLatin1String(name))
                m_fd = fd;
            else
                others.push_back(fd);
        }
        for (int fd : others)
            ::close(fd);
    }
    ~TerminalNumberHolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TerminalNumberHolder(const TerminalNumberHolder&) = delete;
    TerminalNumberHolder& operator=(const TerminalNumberHolder&) = delete;

private:
    int m_fd = -1;
};

TEST(SimulatorProcess, AVanishedPortIsReportedAndComesBackOnAnotherDevice) {
    SimulatorFixture sim(twoAnalyzers());
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(7);
    ASSERT_TRUE(line.open());
    const QString before = sim.devicePath(7);

    ASSERT_TRUE(sim.vanish(7));
    EXPECT_TRUE(orvex::waitUntil([&] { return !line.control.portOpen(); }, 2000));
    EXPECT_EQ(line.control.stateText(), SerialPortControl::removedText());
    EXPECT_FALSE(ComPortMap::exists(7));

    SerialLine again(7);
    EXPECT_FALSE(again.open());
    EXPECT_EQ(again.control.stateText(), SerialPortControl::notFoundText());

    // The kernel gives a new terminal the lowest free number, which may well be the one that
    // just went away: hold that number, so that the analyzer has to come back on another one.
    const TerminalNumberHolder holder(before);
    const QString device = sim.reappear(7);
    ASSERT_FALSE(device.isEmpty());
    EXPECT_NE(device, before);
    EXPECT_EQ(ComPortMap::devicePath(7), device);
    SerialLine back(7);
    ASSERT_TRUE(back.open()) << back.control.stateText().toStdString();
    EXPECT_TRUE(back.exchange("[STATUS]").startsWith(QLatin1String("[STAT,")));
}

TEST(SimulatorProcess, RegistryCanBeHandedToProgramsTheBusStarts) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    SimulatorFixture sim;
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    EXPECT_TRUE(sim.publishToBusActivation());
}

TEST(SimulatorProcess, ChannelsHeldUnprimedOrArmedMoveOnWhenTold) {
    SimulatorFixture::Options o;
    o.extraArguments = {"--configure-time", "0", "--prime-time", "3600", "--autostart-delay", "3600"};
    SimulatorFixture sim(o);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(3);
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.exchange("[C1F,123456,Brenk,100]"), "[OK]\r\n");
    ASSERT_EQ(line.exchange("[C2F,123456,Brenk,100]"), "[OK]\r\n");
    EXPECT_EQ(sim.statusLetters(3), "PP  ");
    EXPECT_FALSE(sim.flowNow(3, 1)) << "not armed";
    EXPECT_TRUE(sim.primeNow(3, 1));
    EXPECT_FALSE(sim.primeNow(3, 3)) << "not configured";
    EXPECT_EQ(sim.statusLetters(3), " P  ");

    ASSERT_EQ(line.exchange("[C1FA]"), "[OK]\r\n");
    EXPECT_TRUE(orvex::waitUntil([&] { return sim.statusLetters(3) == "FP  "; }, 10000))
        << sim.statusLetters(3).toStdString();
    EXPECT_TRUE(line.collect(100).isEmpty()) << "no records while waiting for flow";
    const qint64 before = sim.simulatedMs();
    EXPECT_TRUE(sim.flowNow(3, 1));
    EXPECT_EQ(sim.statusLetters(3), "vP  ");
    EXPECT_GE(sim.simulatedMs(), before);
    ASSERT_TRUE(orvex::waitUntil([&] { return line.control.inBufferCount() >= 25; }, 3000));
    const auto r = LiveRecord::parse(line.control.input().left(23).toLatin1());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, 1);
    EXPECT_EQ(r->ticks, 256) << "the run begins when flow is seen";
}

// A bolus demand through the control channel goes as the analyzer's trigger command does, and
// the channel's line tells the pump's phase and its boluses, so that an end-to-end test can
// place a demand in the analyzer's own time.
// --clock-rate: the analyzer's seconds last 1/R of the simulated ones. At scale 20 and rate 0.5
// forty of its seconds take four real seconds (two at rate 1), each record still of its own
// second; the control's demand second counts on its clock as well.
TEST(SimulatorProcess, AnAnalyzerClockSlowerThanTheSimulatedTime) {
    SimulatorFixture::Options o;
    o.scale = 20;
    o.extraArguments = {"--configure-time", "0", "--prime-time", "0", "--clock-rate", "0.5"};
    SimulatorFixture sim(o);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(3);
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.exchange("[C1F,123456,Brenk,360]"), "[OK]\r\n");
    ASSERT_EQ(line.exchange("[C1F]"), "[OK]\r\n");
    const auto upTo = [](int second) {
        return [second](const QString& t) {
            const auto r = recordsIn(t, 1);
            return !r.empty() && r.back().ticks >= 256 * second;
        };
    };
    line.collectUntil(upTo(2), 10000);
    QElapsedTimer real;
    real.start();
    const auto records = recordsIn(line.collectUntil(upTo(42), 20000), 1);
    const qint64 took = real.elapsed();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().ticks, 256 * 42);
    // 360 mL/h: 0.1 mL each of the analyzer's seconds, whatever their length.
    EXPECT_EQ(records.back().volume, 1000 * 42);
    EXPECT_GT(took, 3300) << "forty seconds of a clock at half the rate take four real seconds";
    EXPECT_LT(took, 4700) << "forty seconds of a clock at half the rate take four real seconds";
}

TEST(SimulatorProcess, ADemandGivesABolusAndTheChannelTellsItsPhase) {
    SimulatorFixture::Options o;
    o.scale = 20;
    o.extraArguments = {"--configure-time", "0", "--prime-time", "0", "--pca-bolus-volume", "0.5"};
    SimulatorFixture sim(o);
    ASSERT_TRUE(sim.start()) << sim.errorText().toStdString();
    SerialLine line(3);
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.exchange("[C1PCA,123456,Brenk,1]"), "[OK]\r\n");
    ASSERT_EQ(line.exchange("[C2F,123456,Brenk,100]"), "[OK]\r\n");
    ASSERT_EQ(line.exchange("[C1PCA]"), "[OK]\r\n");
    EXPECT_TRUE(sim.channelInfo(3, 1).endsWith(" pca=basal boluses=0"))
        << sim.channelInfo(3, 1).toStdString();
    EXPECT_FALSE(sim.channelInfo(3, 2).contains("pca=")) << "a Flow channel has no phase";
    EXPECT_FALSE(sim.demand(3, 2)) << "no PCA test runs on channel 2";
    ASSERT_TRUE(sim.demand(3, 1));
    // Six seconds of bolus, three of pause, then the basal rate again.
    for (const char* phase : {"pca=bolus boluses=1", "pca=pause boluses=1", "pca=basal boluses=1"})
        EXPECT_TRUE(sim.waitForChannel(3, 1, phase, 60000)) << phase << sim.channelInfo(3, 1).toStdString();
}

namespace {

// Run in a program of its own by the test below: starts a simulator and dies at once, as a test
// program does on a failed sanitizer check or when its time runs out, without running the
// fixture's destructor.
TEST(SimulatorProcess, DiesWhileItsSimulatorRuns) {
    if (!qEnvironmentVariableIsSet("ORVEX_DIE_WITH_SIMULATOR")) GTEST_SKIP() << "run by the test below";
    auto* sim = new SimulatorFixture();
    if (!sim->start()) std::_Exit(2);
    std::printf("SIMULATOR %lld\n", static_cast<long long>(sim->processId()));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

// True while the process runs (an ended one that nobody has reaped yet is a zombie, "Z").
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

TEST(SimulatorProcess, ATestProgramThatDiesLeavesNoSimulatorBehind) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVEX_DIE_WITH_SIMULATOR"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SimulatorProcess.DiesWhileItsSimulatorRuns")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("SIMULATOR (\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString() << child.readAllStandardError().toStdString();
    const qint64 pid = m.captured(1).toLongLong();
    ASSERT_GT(pid, 0);
    const bool ended = orvex::waitUntil([&] { return !processRuns(pid); }, 10000);
    if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(ended) << "the simulator outlived the test program that started it";
}

// The test kit waits for its programs' ends through one helper: a program that ended while the
// test waited for its output has ended, not hung (QProcess's own wait says false for both), and
// one that runs on or never started has not.
TEST(ChildProcess, AProgramThatEndedIsToldFromOneThatRunsOn) {
    struct Case {
        const char* what;
        QString program;
        QStringList arguments;
        bool readUntilItEnds;
        int ms;
        bool ended;
    };
    const Case cases[] = {
        {"ended while its output was read",
         QStringLiteral("sh"),
         {QStringLiteral("-c"), QStringLiteral("echo done")},
         true,
         100,
         true},
        {"ends during the wait", QStringLiteral("sleep"), {QStringLiteral("0.2")}, false, 30000, true},
        {"runs on past the wait", QStringLiteral("sleep"), {QStringLiteral("30")}, false, 300, false},
        {"never started", QStringLiteral("/nonexistent/program"), {}, false, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        orvex::test::endWithThisProcess(p);
        p.start(c.program, c.arguments);
        if (c.readUntilItEnds) {
            QByteArray out;
            while (p.state() != QProcess::NotRunning) {
                p.waitForReadyRead(100);
                out += p.readAllStandardOutput();
            }
            ASSERT_EQ(out.trimmed(), "done");
            EXPECT_FALSE(p.waitForFinished(c.ms)) << "the trap the helper is for";
        }
        EXPECT_EQ(orvex::test::waitForProcessEnd(p, c.ms), c.ended);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
}

} // namespace
