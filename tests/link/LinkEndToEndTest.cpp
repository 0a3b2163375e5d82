// The link server end to end: client processes, the real server process started by the bus,
// and the analyzer simulator on pseudo-terminals.
#include "LinkClientProcess.h"
#include "LinkServerFixture.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/SimulatorFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr double kScale = 10; // one simulated second every 100 ms
constexpr int kCom = 3;

class LinkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::test::SimulatorFixture::Options options;
        options.scale = kScale;
        sim = std::make_unique<orvex::test::SimulatorFixture>(options);
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
        // After the simulator: the server's environment carries its port map.
        server = std::make_unique<LinkServerFixture>(kScale);
    }
    void TearDown() override {
        server.reset();
        sim.reset();
    }
    // The commands the analyzer received, in order.
    // Waits until the analyzer has received `command` `times` times; the bound is a margin for
    // a loaded machine, not a speed target (those are measured in bench/).
    bool wireHas(const QString& command, int times = 1) {
        QElapsedTimer timer;
        timer.start();
        while (wire().count(command) < times && timer.elapsed() < 10000)
            QThread::msleep(20);
        return wire().count(command) == times;
    }
    QStringList wire() {
        QStringList lines;
        for (const auto& received : sim->received(kCom))
            lines << received.line;
        return lines;
    }
    // A file a client waits for before its next step.
    QString gate(const QString& name) const { return dir.path() + "/" + name; }
    void open(const QString& path) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static QStringList channelSteps(const QString& key, int lines) {
        return {"send:1:[C" + key + "F,123456,Brenk,500]", "sleep:1500", "send:1:[C" + key + "F]",
                QStringLiteral("collect:1:%1:%2").arg(key.toInt()).arg(lines)};
    }
    // The lines a client printed for a channel: only its own, oldest first, none twice.
    static void expectOwnLinesInOrder(const QStringList& output, int channel, int atLeast) {
        QString last;
        int count = 0;
        for (const QString& line : output) {
            if (!line.startsWith("line ")) continue;
            const QStringList parts = line.split(' ');
            ASSERT_EQ(parts.value(1).toInt(), channel) << line.toStdString();
            const QString record = parts.value(2);
            ASSERT_EQ(record.size(), 23);
            EXPECT_EQ(record.at(0).unicode() - '0' + 1, channel) << record.toStdString();
            const QString elapsed = record.mid(2, 8);
            EXPECT_GT(elapsed, last) << record.toStdString(); // fixed-width hex: text order is time order
            last = elapsed;
            ++count;
        }
        EXPECT_GE(count, atLeast);
    }

    QTemporaryDir dir;
    std::unique_ptr<orvex::test::SimulatorFixture> sim;
    std::unique_ptr<LinkServerFixture> server;
};

TEST_F(LinkEndToEnd, TwoClientsShareOneAnalyzer) {
    QStringList a = {"array:1", "open:1:3", "send:1:[GETSN]", "events:1", "window", "register:3,@"};
    a << channelSteps("1", 5) << "waitfile:" + gate("a-close") << "close:1"
      << "sleep:300";
    LinkClientProcess first(*server, a);
    ASSERT_FALSE(first.waitFor("registered").isEmpty());
    QStringList b = {"open:1:3", "events:1", "window", "register:3,@"};
    b << channelSteps("2", 5) << "close:1";
    LinkClientProcess second(*server, b);
    EXPECT_TRUE(second.waitFor("open").contains("refcount 2"));
    ASSERT_FALSE(second.waitFor("collected").isEmpty());
    ASSERT_FALSE(first.waitFor("collected").isEmpty());
    second.finish();
    EXPECT_FALSE(wire().contains("[BYE]")); // the first client still uses the port
    open(gate("a-close"));
    first.finish();
    expectOwnLinesInOrder(first.lines(), 1, 5);
    expectOwnLinesInOrder(second.lines(), 2, 5);

    EXPECT_TRUE(server->waitForTrace("TeriminateApplication :: "));
    EXPECT_TRUE(server->waitForServerGone(2000));
    EXPECT_TRUE(wireHas("[BYE]"));
    const QStringList sent = wire();
    EXPECT_EQ(sent.count("[GETSN]"), 1);
    EXPECT_EQ(sent.count("[BYE]"), 1);
    EXPECT_EQ(sent.last(), "[BYE]");
    for (const char* line : {"IncRefCount :: 1", "IncRefCount :: 2", "DecRefCount :: 0"})
        EXPECT_EQ(server->countTrace(line), 1) << line;
}

// A client that holds no use of a port may not talk to its analyzer, take or drop its lines,
// nor read how far its channels' runs are: each is refused, and the client that runs there loses
// nothing.
TEST_F(LinkEndToEnd, AClientWithoutAUseOfThePortIsRefused) {
    QStringList a = {"array:1", "open:1:3", "events:1"};
    a << channelSteps("1", 3) << "waitfile:" + gate("a-more") << "collect:1:1:5"
      << "close:1";
    LinkClientProcess first(*server, a);
    ASSERT_FALSE(first.waitFor("collected").isEmpty());
    struct Refused {
        const char* step;
        const char* member;
    };
    const Refused refused[] = {{"send:1:[END,1]", "Transmit"},
                               {"fetch:1:1", "RetrieveData"},
                               {"remove:1:1", "RemoveFIFoData"},
                               {"clocks:1", "ChannelClocks"},
                               {"atsend:1", "RecordsAtSend"}};
    QStringList steps;
    for (const Refused& r : refused)
        steps << QString::fromLatin1(r.step);
    LinkClientProcess other(*server, steps);
    for (const Refused& r : refused) {
        // Each step says one line: the refusal, never an answer.
        const QString said = other.waitFor(QString());
        EXPECT_EQ(said.section(u' ', 0, 1), QStringLiteral("error 462"))
            << r.step << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("AccessDenied: ") + QString::fromLatin1(r.member) +
                                  QStringLiteral(" refused")))
            << r.step << ": " << said.toStdString();
    }
    other.finish();
    EXPECT_FALSE(wire().contains("[END,1]"));
    open(gate("a-more"));
    ASSERT_FALSE(first.waitFor("collected").isEmpty());
    first.finish();
    expectOwnLinesInOrder(first.lines(), 1, 8);
}

TEST_F(LinkEndToEnd, AKilledClientIsReleasedAndTheOtherRunGoesOn) {
    QStringList a = {"array:1", "open:1:3", "events:1", "window", "register:3,@"};
    a << channelSteps("1", 3) << "hold";
    LinkClientProcess first(*server, a);
    ASSERT_FALSE(first.waitFor("collected").isEmpty());
    QStringList b = {"open:1:3", "events:1", "window", "register:3,@"};
    b << channelSteps("2", 3) << "waitfile:" + gate("b-more") << "collect:1:2:5"
      << "hold";
    LinkClientProcess second(*server, b);
    ASSERT_FALSE(second.waitFor("collected").isEmpty());

    first.kill();
    EXPECT_TRUE(server->waitForTrace("Close Port FinalRefCount::1"));
    EXPECT_TRUE(server->waitForTrace("DecRefCount :: 1"));
    open(gate("b-more"));
    ASSERT_FALSE(second.waitFor("collected").isEmpty()); // five more lines after the kill
    expectOwnLinesInOrder(second.lines(), 2, 8);
    EXPECT_FALSE(wire().contains("[BYE]"));

    second.kill();
    EXPECT_TRUE(server->waitForServerGone(10000));
    EXPECT_TRUE(wireHas("[BYE]")); // the last user's close
    EXPECT_TRUE(server->waitForTrace("TeriminateApplication :: "));
}

TEST_F(LinkEndToEnd, AClosedWindowReleasesOnlyItsClientsPortUse) {
    QStringList a = {"array:1",     "open:1:3",     "events:1",
                     "window",      "register:3,@", "waitfile:" + gate("a-close"),
                     "closewindow", "hold"};
    LinkClientProcess first(*server, a);
    ASSERT_FALSE(first.waitFor("registered").isEmpty());
    LinkClientProcess second(*server, {"open:1:3", "events:1", "hold"});
    ASSERT_FALSE(second.waitFor("holding").isEmpty());
    open(gate("a-close"));
    EXPECT_TRUE(server->waitForTrace("Close Port FinalRefCount::1"));
    server->collectTraces(300);
    EXPECT_EQ(server->countTrace("Close Port FinalRefCount::0"), 0);
    EXPECT_FALSE(wire().contains("[BYE]"));
}

TEST_F(LinkEndToEnd, AVanishedAnalyzerGivesAnErrorStatusAndNothingHangs) {
    LinkClientProcess client(*server, {"array:1", "open:1:3", "send:1:[STATUS]", "waitfile:" + gate("gone"),
                                       "send:1:[STATUS]", "status:1", "close:1"});
    EXPECT_TRUE(client.waitFor("reply").contains("[STAT,"));
    ASSERT_TRUE(sim->vanish(kCom));
    open(gate("gone"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.waitFor("reply"), "reply");     // nothing came
    EXPECT_EQ(client.waitFor("status"), "status 8"); // ecsErrorReadingPort
    client.finish();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(client.lines().contains("end"));
}

} // namespace
