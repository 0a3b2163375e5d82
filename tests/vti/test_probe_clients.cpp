// Two command-line runs at once under one link server: each on its own analyzer, and both on one
// analyzer. Each run must find its port object by the COM number it asked for, never by its place
// in the server's array, and deliver its own channels' data. Also the command line's help and
// refusals, which need no analyzer.
#include "common/Clock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr double kProbeScale = 20;
// A run that holds its port while another one starts runs until the test stops it.
constexpr int kUntilStopped = 0;

class ProbeClients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = 2;
        o.firstCom = 3;
        o.scale = kProbeScale;
        sim = new orvex::test::SimulatorFixture(o);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        // A server of this test alone, so that no use of an earlier test is left in its array.
        link = std::make_unique<PrivateLinkServer>(kProbeScale);
        for (int com : {3, 4})
            sim->clearReceived(com);
    }
    void TearDown() override { link.reset(); }

    static std::unique_ptr<QProcess> startProbe(const QStringList& args) {
        auto probe = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kProbeScale));
        probe->setProcessEnvironment(env);
        // The test stops a run with SIGINT, which a test started from a background job would
        // otherwise hand down ignored.
        orvex::test::endWithThisProcess(*probe);
        probe->start(qEnvironmentVariable("ORVEX_BUILD_DIR") + QStringLiteral("/bin/quelo4-probe"), args);
        EXPECT_TRUE(probe->waitForStarted());
        return probe;
    }
    // A Flow run of one channel (test channel 1) at `rate` mL/h for `seconds` of clock time, or
    // (kUntilStopped) until stopped: a run that another must find holding its port holds it until
    // the other has ended, however slowly a loaded machine starts that one.
    static std::unique_ptr<QProcess> flowRun(int com, int key, int rate, int seconds = 60) {
        QStringList args = {QStringLiteral("run"),
                            QStringLiteral("--type"),
                            QStringLiteral("100"),
                            QStringLiteral("--ports"),
                            QString::number(com),
                            QStringLiteral("--channels"),
                            QStringLiteral("%1:%2=1").arg(com).arg(key),
                            QStringLiteral("--rows"),
                            QStringLiteral("%1#20#0#00:00:00").arg(rate)};
        if (seconds != kUntilStopped) args << QStringLiteral("--seconds") << QString::number(seconds);
        return startProbe(args);
    }
    // The average rate of the channel's last printed record; -1 without one.
    static double lastAverage(const QString& out) {
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = lines.size(); i-- > 0;) {
            if (!lines[i].contains(QStringLiteral(" ch1 "))) continue;
            const QStringList records = lines[i].section(u' ', 2).split(u';', Qt::SkipEmptyParts);
            if (records.isEmpty()) return -1;
            return records.last().split(u'|').value(1).toDouble();
        }
        return -1;
    }
    // The pressure unit of the channel's last printed record; "-" without one.
    static QString lastUnit(const QString& out) {
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = lines.size(); i-- > 0;) {
            if (!lines[i].contains(QStringLiteral(" ch1 "))) continue;
            const QStringList records = lines[i].section(u' ', 2).split(u';', Qt::SkipEmptyParts);
            if (records.isEmpty()) return QStringLiteral("-");
            return records.last().split(u'|').value(3);
        }
        return QStringLiteral("-");
    }
    // Configure commands for a channel key the analyzer received.
    static int configuresFor(int com, int key) {
        int n = 0;
        for (const auto& line : sim->received(com))
            if (line.line.startsWith(QStringLiteral("[C%1").arg(key)) && line.line.contains(u',')) ++n;
        return n;
    }

    struct Finished {
        int exitCode = -1;
        QString out, err;
    };
    // Waits until a run has started its channels, and so holds its port, however slowly a loaded
    // machine gets there; what it printed so far is handed to finish().
    static QByteArray awaitStarted(QProcess& probe) {
        QByteArray seen;
        const QDeadlineTimer deadline(120000);
        while (!seen.contains("started\n") && !deadline.hasExpired()) {
            if (probe.state() != QProcess::Running) {
                seen += probe.readAllStandardOutput();
                break;
            }
            probe.waitForReadyRead(500);
            seen += probe.readAllStandardOutput();
        }
        EXPECT_TRUE(seen.contains("started\n")) << seen.toStdString();
        return seen;
    }
    // Waits until a run has printed a record of its channel, however soon the test comes to stop
    // it (an identification of a held port is over at once on a quiet machine); what it printed
    // so far is handed on to stop().
    static QByteArray awaitRecord(QProcess& probe, QByteArray seen) {
        const QDeadlineTimer deadline(120000);
        while (lastAverage(QString::fromUtf8(seen)) < 0 && !deadline.hasExpired() &&
               probe.state() == QProcess::Running) {
            probe.waitForReadyRead(500);
            seen += probe.readAllStandardOutput();
        }
        return seen;
    }
    // Stops a run as Ctrl-C does and waits for its end.
    static Finished stop(QProcess& probe, const QByteArray& seen) {
        ::kill(static_cast<pid_t>(probe.processId()), SIGINT);
        return finish(probe, seen);
    }
    static Finished finish(QProcess& probe, const QByteArray& seen = {}) {
        Finished f;
        EXPECT_TRUE(orvex::test::waitForProcessEnd(probe, 120000));
        f.exitCode = probe.exitCode();
        f.out = QString::fromUtf8(seen + probe.readAllStandardOutput());
        f.err = QString::fromUtf8(probe.readAllStandardError());
        return f;
    }

    static inline orvex::test::SimulatorFixture* sim = nullptr;
    std::unique_ptr<PrivateLinkServer> link;
};

TEST_F(ProbeClients, RunsOnTwoAnalyzersEachUseTheirOwnPort) {
    // Both orders: the second run's COM port below and above the first one's.
    for (const auto& [first, second] : {std::pair{4, 3}, std::pair{3, 4}}) {
        SCOPED_TRACE(QStringLiteral("COM%1 then COM%2").arg(first).arg(second).toStdString());
        for (int com : {3, 4})
            sim->clearReceived(com);
        auto a = flowRun(first, 1, 100, kUntilStopped);
        const QByteArray startOfA = awaitStarted(*a);
        auto b = flowRun(second, 2, 300);
        const Finished fb = finish(*b);
        const Finished fa = stop(*a, awaitRecord(*a, startOfA));
        EXPECT_EQ(fa.exitCode, 0) << fa.err.toStdString() << fa.out.toStdString();
        EXPECT_EQ(fb.exitCode, 0) << fb.err.toStdString() << fb.out.toStdString();
        EXPECT_NEAR(lastAverage(fa.out), 100, 3) << fa.out.toStdString();
        EXPECT_NEAR(lastAverage(fb.out), 300, 6) << fb.out.toStdString();
        // Each analyzer was configured for its own run's channel only.
        EXPECT_EQ(configuresFor(first, 1), 1);
        EXPECT_EQ(configuresFor(first, 2), 0);
        EXPECT_EQ(configuresFor(second, 2), 1);
        EXPECT_EQ(configuresFor(second, 1), 0);
    }
}

// An identification of a port that a run holds: a clear failure, and the run loses nothing.
TEST_F(ProbeClients, IdentifyingAPortARunHoldsFailsClearly) {
    auto a = flowRun(3, 1, 100, kUntilStopped);
    const QByteArray startOfA = awaitStarted(*a);
    auto id = startProbe({QStringLiteral("identify"), QStringLiteral("3")});
    const Finished fid = finish(*id);
    const Finished fa = stop(*a, awaitRecord(*a, startOfA));
    EXPECT_EQ(fid.exitCode, 1);
    EXPECT_TRUE(fid.err.contains(QStringLiteral("COM3 (29006::")))
        << fid.err.toStdString() << fid.out.toStdString();
    EXPECT_EQ(fa.exitCode, 0) << fa.err.toStdString();
    EXPECT_NEAR(lastAverage(fa.out), 100, 3) << fa.out.toStdString();
}

TEST_F(ProbeClients, RunsSharingOneAnalyzerBothDeliver) {
    auto a = flowRun(3, 1, 100, kUntilStopped);
    const QByteArray startOfA = awaitStarted(*a);
    auto b = flowRun(3, 2, 300);
    const Finished fb = finish(*b);
    const Finished fa = stop(*a, awaitRecord(*a, startOfA));
    EXPECT_EQ(fa.exitCode, 0) << fa.err.toStdString() << fa.out.toStdString();
    EXPECT_EQ(fb.exitCode, 0) << fb.err.toStdString() << fb.out.toStdString();
    EXPECT_NEAR(lastAverage(fa.out), 100, 3) << fa.out.toStdString();
    EXPECT_NEAR(lastAverage(fb.out), 300, 6) << fb.out.toStdString();
    // The second run identified nothing (the port was held): it takes the analyzer's pressure
    // unit from the port's record, as the first run took it from the analyzer.
    EXPECT_EQ(lastUnit(fa.out), QStringLiteral("m"));
    EXPECT_EQ(lastUnit(fb.out), QStringLiteral("m"));
    EXPECT_EQ(configuresFor(3, 1), 1);
    EXPECT_EQ(configuresFor(3, 2), 1);
    EXPECT_TRUE(sim->received(4).isEmpty());
}

// The command line alone, without an analyzer: the help goes to the standard output with status
// 0 wherever it stands; a line it does not understand is refused on the error output with status 2,
// the reason first and the usage after it.
TEST(ProbeCommandLine, HelpAndRefusals) {
    struct Case {
        QStringList args;
        int exitCode;
        bool onOutput; // the text on the standard output, else on the error output
        const char* text;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, true, "usage:\n  quelo4-probe --help | -h | help\n"},
        {{QStringLiteral("-h")}, 0, true, "usage:\n  quelo4-probe --help | -h | help\n"},
        {{QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("100"), QStringLiteral("--help")},
         0,
         true,
         "quelo4-probe run --type 100|200|300|400"},
        {{}, 2, false, "quelo4-probe: no command given\nusage:"},
        {{QStringLiteral("bogus")}, 2, false, "quelo4-probe: unknown command \"bogus\"\nusage:"},
        {{QStringLiteral("run"), QStringLiteral("--type"), QStringLiteral("5")},
         2,
         false,
         "quelo4-probe: --type must be 100, 200, 300 or 400\nusage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess probe;
        orvex::test::endWithThisProcess(probe);
        probe.start(qEnvironmentVariable("ORVEX_BUILD_DIR") + QStringLiteral("/bin/quelo4-probe"), c.args);
        ASSERT_TRUE(orvex::test::waitForProcessEnd(probe, 60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exitCode) << out.toStdString() << err.toStdString();
        EXPECT_TRUE((c.onOutput ? out : err).contains(QString::fromUtf8(c.text)))
            << out.toStdString() << err.toStdString();
        EXPECT_TRUE((c.onOutput ? err : out).isEmpty()) << out.toStdString() << err.toStdString();
    }
}

} // namespace
