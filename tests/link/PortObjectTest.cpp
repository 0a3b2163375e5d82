// The port object over a scripted serial line: sharing, closing, framing and the reply waits.
#include "FakeSerialLine.h"
#include "common/OwnRunChannels.h"
#include "common/Clock.h"
#include "common/Wait.h"
#include "link/client/ECommsStatus.h"
#include "link/server/CChannelInfo.h"
#include "link/server/CQuelo4Channel.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using linkserver::CQuelo4Channel;
using linkserver::SerialLine;
using namespace OrvexQueloLink; // the status names

namespace {

class PortObject : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::Clock::setScaleForTest(1);
        SerialLine::factoryForTest() = [this] { return std::make_unique<FakeSerialLine>(line); };
        port = CQuelo4Channel::create();
    }
    void TearDown() override {
        line.onWrite = nullptr;
        port.reset();
        SerialLine::factoryForTest() = nullptr;
        orvex::Clock::setScaleForTest(1);
    }
    // The analyzer answers `reply` to every line that contains `command`.
    void answer(const QString& command, const QString& reply) {
        line.onWrite = [this, command, reply](const QString& text) {
            if (text.contains(command))
                QTimer::singleShot(5, &ctx, [this, reply] {
                    if (line.line) line.line->arrive(reply);
                });
        };
    }
    QObject ctx; // timers of a test end with it
    FakeSerialLine::Shared line;
    std::shared_ptr<CQuelo4Channel> port;
};

TEST_F(PortObject, OpensOnceSharesAndClosesWithByeAtTheLastUser) {
    EXPECT_TRUE(port->openPort(3, "19200,n,8,1"));
    EXPECT_EQ(port->Status(), ecsOK);
    EXPECT_EQ(port->Port(), 3);
    EXPECT_TRUE(port->openPort(3, "19200,n,8,1"));
    port->incRefCount();
    EXPECT_EQ(port->RefCount(), 3);
    EXPECT_EQ(line.opens, 1);
    port->closePort();
    port->closePort();
    EXPECT_FALSE(line.written.contains("[BYE]"));
    EXPECT_EQ(port->Port(), 3);
    port->closePort();
    EXPECT_EQ(line.written, QStringLiteral("[BYE]\r\n"));
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(port->Port(), 0);
    EXPECT_EQ(port->RefCount(), 0);
    EXPECT_EQ(port->Status(), ecsOK);
    EXPECT_TRUE(port->mblnReadFlag);
    EXPECT_EQ(port->channelInfo(), nullptr);
    EXPECT_FALSE(port->receivePath().hasQueue());
    // Never below 0.
    port->closePort();
    EXPECT_EQ(port->RefCount(), 0);
    EXPECT_EQ(line.written, QStringLiteral("[BYE]\r\n"));
}

TEST_F(PortObject, RefusesToOpenAnOpenObjectForAnotherPort) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    EXPECT_FALSE(port->openPort(4, "19200,n,8,1"));
    EXPECT_EQ(port->Status(), ecsPortBusy);
    EXPECT_EQ(port->RefCount(), 1);
    EXPECT_EQ(port->Port(), 3);
}

struct OpenFailure {
    const char* state;
    int32_t status;
};

class FailedOpen : public PortObject, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(FailedOpen, ReportsThroughStatusAndLeavesNothingOpen) {
    line.stateText = GetParam().state;
    EXPECT_FALSE(port->openPort(3, "19200,n,8,1"));
    EXPECT_EQ(port->Status(), GetParam().status);
    EXPECT_EQ(port->Port(), 0);
    EXPECT_EQ(port->RefCount(), 0);
    EXPECT_EQ(port->channelInfo(), nullptr);
    EXPECT_FALSE(port->receivePath().hasQueue());
    EXPECT_TRUE(line.written.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, FailedOpen,
                         ::testing::Values(OpenFailure{"Port unavailable", ecsPortBusy},
                                           OpenFailure{"Port not found", ecsIllegalPort},
                                           OpenFailure{"Device gone", ecsErrorReadingPort}));

// A last close lets other calls in while its "[BYE]" drains. A user that comes then must get a
// working line: the close leaves the port open for it (and refuses it for another COM port).
TEST_F(PortObject, OpenDuringTheLastCloseRevivesThePort) {
    struct Case {
        bool share;   // the newcomer shares (IncRefCount) instead of opening
        int16_t port; // the COM port it asks for
        bool revived;
    };
    for (const Case c : {Case{false, 3, true}, Case{true, 3, true}, Case{false, 4, false}}) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << " port " << c.port);
        line = FakeSerialLine::Shared{};
        ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
        port->assignEventComm();
        line.stallOutput = true; // "[BYE]" takes its time to leave
        bool opened = false;
        QTimer::singleShot(20, &ctx, [&] {
            if (c.share)
                port->incRefCount(), opened = true;
            else
                opened = port->openPort(c.port, "19200,n,8,1");
            line.stallOutput = false;
        });
        port->closePort();
        EXPECT_EQ(opened, c.revived);
        if (c.revived) {
            EXPECT_EQ(port->Port(), 3);
            EXPECT_EQ(port->RefCount(), 1);
            ASSERT_NE(line.line, nullptr);
            EXPECT_TRUE(line.line->portOpen());
            EXPECT_EQ(line.closes, 0);
            // As fresh as a new open: an empty queue, receive events off until switched on.
            EXPECT_TRUE(port->receivePath().hasQueue());
            EXPECT_FALSE(port->ReceiveThreshold());
            port->transmit(QStringLiteral("[STATUS]"), 100, true);
            EXPECT_TRUE(line.written.endsWith(QStringLiteral("[STATUS]\r\n")));
            port->closePort();
        } else {
            EXPECT_EQ(port->Status(), ecsPortBusy);
        }
        EXPECT_EQ(port->Port(), 0);
        EXPECT_EQ(port->RefCount(), 0);
        EXPECT_EQ(line.closes, 1);
    }
}

// A port whose device went away fails its sends until the device is back; then the next send
// opens it anew and goes out.
TEST_F(PortObject, AVanishedPortIsReopenedWhenItsDeviceReturns) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    line.stateText = QStringLiteral("Device removed");
    line.line->setPortOpen(false);
    port->transmit(QStringLiteral("[STATUS]"), 100, true);
    EXPECT_EQ(port->Status(), ecsErrorReadingPort);
    EXPECT_TRUE(line.written.isEmpty());
    line.stateText = QStringLiteral("Connected");
    port->transmit(QStringLiteral("[STATUS]"), 100, true);
    EXPECT_EQ(port->Status(), ecsOK);
    EXPECT_EQ(line.written, QStringLiteral("[STATUS]\r\n"));
    EXPECT_EQ(line.opens, 2);
    EXPECT_EQ(port->Port(), 3);
}

TEST_F(PortObject, AFreshOpenClearsAStopLeftFromEarlierUse) {
    port->setStopTestFlag(true);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    EXPECT_FALSE(port->stopTestFlag());
    answer("[GETSN]", "[SN ,12345 ]\r\n");
    EXPECT_EQ(port->transmit("[GETSN]\r\n", 2000), QStringLiteral("[SN ,12345 ]\r\n"));
}

TEST_F(PortObject, BlocksGoOutLineByLineWithPacing) {
    // The pacing is what the analyzer needs between lines: real time at any time scale.
    orvex::Clock::setScaleForTest(1000);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    QElapsedTimer real;
    real.start();
    port->transmit("[C,1,F,500]\r\n[C,2,F,500]\r\n", 1000, true);
    EXPECT_GE(real.elapsed(), 2 * CQuelo4Channel::kLinePacingMs);
    EXPECT_EQ(line.writes, QStringList({"[C,1,F,500]\r\n", "[C,2,F,500]\r\n"}));
    // A single command ending in CR LF goes out unchanged, one without gets its CR LF.
    port->transmit("[STATUS]\r\n", 1000, true);
    port->transmit("[STATUS]", 1000, true);
    EXPECT_EQ(line.writes.mid(2), QStringList({"[STATUS]\r\n", "[STATUS]\r\n"}));
}

TEST_F(PortObject, ParameterReplyIsCompleteOnlyWithItsEnd) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    line.onWrite = [this](const QString&) {
        QTimer::singleShot(5, &ctx, [this] { line.line->arrive("[P4,M,Quelo-4 Plus]\r\n"); });
        QTimer::singleShot(40, &ctx, [this] { line.line->arrive("[XX]AMEND]\r\n"); });
    };
    EXPECT_EQ(port->transmit("[GETPARAMS]", 3000), QStringLiteral("[P4,M,Quelo-4 Plus]\r\n[XX]AMEND]\r\n"));
}

TEST_F(PortObject, ReplyWaitReturnsWhatCameWithinItsTime) {
    orvex::Clock::setScaleForTest(10);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    answer("[STATUS]", "[STAT,  "); // never completes
    EXPECT_EQ(port->transmit("[STATUS]", 1000), QStringLiteral("[STAT,  "));
}

// The reply time is the analyzer's: at a high time scale a reply that comes well within it is
// still taken, while the clock-time bounds around it (here the claim window of a channel's
// lines) shrink with the scale.
TEST_F(PortObject, ReplyWaitsRunInRealTimeAndTheClaimWindowFollowsTheScale) {
    orvex::Clock::setScaleForTest(1000);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    line.onWrite = [this](const QString& text) {
        if (text.contains("[GETSN]"))
            QTimer::singleShot(200, &ctx, [this] {
                if (line.line) line.line->arrive(QStringLiteral("[SN ,12345 FW:V2.10]\r\n"));
            });
    };
    EXPECT_EQ(port->transmit("[GETSN]\r\n", 1000), QStringLiteral("[SN ,12345 FW:V2.10]\r\n"));

    // 60 s of clock time are 60 ms here: a channel read once and then left for longer is no
    // longer counted as read, so only its newest lines are kept.
    port->assignEventComm();
    EXPECT_TRUE(port->retrieveData(1).isEmpty());
    orvex::waitUntilReal([] { return false; }, 150);
    QString many;
    for (int i = 0; i < linkserver::CReceivePath::kUnclaimedLimit + 10; ++i)
        many += QStringLiteral("0n") + QString::number(i + 1, 16).toUpper().rightJustified(8, u'0') +
                QStringLiteral("0000000000000\r\n");
    line.line->arrive(many);
    orvex::waitUntilReal([this] { return port->receivePath().count() > 0; }, 1000);
    EXPECT_EQ(port->receivePath().count(), linkserver::CReceivePath::kUnclaimedLimit);
}

// An analyzer that streams records while it is asked (a run of another client, or one whose
// link server went away): the reply is the answer alone, the records reach the queue, with
// receive events off and on.
TEST_F(PortObject, RepliesAreToldFromRecordsThatStreamMeanwhile) {
    const QString record1 = QStringLiteral("0n000001000000011100001");
    const QString record2 = QStringLiteral("1n000001000000022200002");
    for (const bool events : {false, true}) {
        SCOPED_TRACE(events);
        line = FakeSerialLine::Shared{};
        ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
        if (events) port->assignEventComm();
        // The answer comes between records, the first record split across two reads.
        line.onWrite = [&](const QString& text) {
            if (!text.contains("[GETSN]")) return;
            QTimer::singleShot(5, &ctx, [&] {
                if (line.line) line.line->arrive(record1.left(10));
            });
            QTimer::singleShot(10, &ctx, [&] {
                if (line.line)
                    line.line->arrive(record1.mid(10) + "\r\n" + record2 + "\r\n[SN ,10001 FW:V2.10]\r\n" +
                                      record2 + "\r\n");
            });
        };
        EXPECT_EQ(port->transmit("[GETSN]\r\n", 1000), QStringLiteral("[SN ,10001 FW:V2.10]\r\n"));
        orvex::waitUntilReal([] { return false; }, 20);
        EXPECT_EQ(port->retrieveData(1), QStringList({record1}));
        EXPECT_EQ(port->retrieveData(2), QStringList({record2, record2}));
        port->closePort();
    }
}

// What the port had of each channel as a command was written: the newest record of each channel
// that had come, read up to the write (also what the device held that no receive event had read
// yet), kept for the client whose exchange it was; not the records that came after the write and
// before a late answer (an analyzer that took "[PCATRIG,1]" in in second 72 and answered it after
// its records of 72 and 73 s). After "|", how far the channel's run was at the write by the
// timing of its records (ms on the channel's clock): a record never comes before its second's
// end, so the one that came soonest after it tells where the channel's clock stands at least.
TEST_F(PortObject, TheRecordsAtASendAreThoseThatCameBeforeItsWrite) {
    const auto record = [](int channel, int second) {
        // Digit, letter, time (1/256 s), volume, pressure, last character.
        return QString::number(channel) + QLatin1Char('n') +
               QStringLiteral("%1").arg(second * 256, 8, 16, QLatin1Char('0')).toUpper() +
               QStringLiteral("00000111") + QStringLiteral("0000") + QLatin1Char('1');
    };
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    port->assignEventComm();
    int64_t clockMs = 500000;
    port->receivePathForTest().now = [&] { return clockMs; };
    EXPECT_EQ(port->RecordsAtSend(), QString()) << "no exchange yet";
    line.line->arrive(record(0, 70) + "\r\n");
    clockMs += 1000;
    // Come, not yet read: the device holds them as the command goes out.
    line.inDevice = record(0, 71) + "\r\n" + record(1, 71) + "\r\n";
    line.onWrite = [&](const QString& text) {
        if (!text.contains("[PCATRIG,1]")) return;
        clockMs += 400;
        QTimer::singleShot(5, &ctx, [&] {
            if (line.line)
                line.line->arrive(record(0, 72) + "\r\n" + record(1, 72) + "\r\n" + record(0, 73) +
                                  "\r\n[OK]\r\n" + record(0, 74) + "\r\n");
        });
    };
    EXPECT_EQ(port->Transmit("[PCATRIG,1]\r\n", 1000, false), QStringLiteral("[OK]\r\n"));
    EXPECT_EQ(port->RecordsAtSend(), record(0, 71) + "|71000;" + record(1, 71) + "|71000");
    orvex::waitUntilReal([] { return false; }, 20);
    EXPECT_EQ(port->retrieveData(1),
              QStringList({record(0, 70), record(0, 71), record(0, 72), record(0, 73), record(0, 74)}));
    // Two seconds on, nothing more came: by the soonest of their records (channel 0's of 74 s
    // and channel 1's of 72 s, both at 501.4 s), the channels ran 76 and 74 s.
    clockMs += 2000;
    line.onWrite = nullptr;
    EXPECT_EQ(port->Transmit("[PCATRIG,1]\r\n", 50, false), QString());
    EXPECT_EQ(port->RecordsAtSend(), record(0, 74) + "|76000;" + record(1, 72) + "|74000");
    // The channels' clocks now, without a write: a quarter of a second later.
    clockMs += 250;
    EXPECT_EQ(port->ChannelClocks(), record(0, 74) + "|76250;" + record(1, 72) + "|74250");
    clockMs -= 250;
    // A run started anew: its clock starts again with its first record.
    line.line->arrive(record(1, 1) + "\r\n");
    clockMs += 300;
    EXPECT_EQ(port->Transmit("[PCATRIG,2]\r\n", 50, false), QString());
    EXPECT_EQ(port->RecordsAtSend(), record(0, 74) + "|76300;" + record(1, 1) + "|1300");
    // The port's last close takes its records with it.
    port->closePort();
    EXPECT_EQ(port->Transmit("[PCATRIG,1]\r\n", 50, false), QString());
    EXPECT_EQ(port->RecordsAtSend(), QString());
}

// The last close says "[BYE]" and waits for no answer: none is defined, and an analyzer that
// gives none must not hold every last close (and every identification, and every run's end) for
// a reply time. Whatever the answer, the records of channels that runs of this system left
// measuring on the port are marked with the moment the "[BYE]" went out (a test that starts there
// later is none of theirs), and stay: the channel may measure on. Before, the close waited 2 s for
// an "[OK]" and dropped the records only on it.
TEST_F(PortObject, TheLastCloseWaitsForNoAnswerAndMarksTheRunsRecords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("ORVEX_REGISTRY");
    qputenv("ORVEX_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("ORVEX_REGISTRY");
        else
            qputenv("ORVEX_REGISTRY", saved);
    });
    const struct {
        const char* name;
        QString answer; // what the analyzer answers to "[BYE]"
    } cases[] = {{"no answer", QString()},
                 {"[OK]", QStringLiteral("[OK]\r\n")},
                 {"a record's tail, then [OK]", QStringLiteral("0000011100001\r\n[OK]\r\n")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeSerialLine::Shared{};
        orvex::OwnRunChannels::released(3, 1);
        ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
        port->assignEventComm();
        orvex::OwnRunChannels::taken(3, 1);
        ASSERT_FALSE(orvex::OwnRunChannels::endAskedAt(3, 1));
        line.line->arrive(QStringLiteral("0n00000100"));
        orvex::waitUntilReal([] { return false; }, 20);
        line.onWrite = [&](const QString& text) {
            if (!text.contains("[BYE]") || c.answer.isEmpty()) return;
            QTimer::singleShot(5, &ctx, [&] {
                if (line.line) line.line->arrive(c.answer);
            });
        };
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer real;
        real.start();
        port->closePort();
        EXPECT_LT(real.elapsed(), 500);
        EXPECT_EQ(line.written, QStringLiteral("[BYE]\r\n"));
        EXPECT_EQ(line.closes, 1);
        ASSERT_TRUE(orvex::OwnRunChannels::heldByRunningRun(3, 1)) << "the record stays";
        const auto asked = orvex::OwnRunChannels::endAskedAt(3, 1);
        ASSERT_TRUE(asked.has_value());
        EXPECT_GE(*asked, before);
        EXPECT_LE(*asked, QDateTime::currentMSecsSinceEpoch());
        // A new test of a run takes the channel afresh; its stop's answer drops the record.
        orvex::OwnRunChannels::taken(3, 1);
        EXPECT_FALSE(orvex::OwnRunChannels::endAskedAt(3, 1));
        orvex::OwnRunChannels::released(3, 1);
        EXPECT_FALSE(orvex::OwnRunChannels::heldByRunningRun(3, 1));
        line.onWrite = nullptr;
    }
}

// Every line of a reply is the reply's: the parameter reply's bare lines above all, which carry
// the pressure unit and the model. Only the first line after the receive buffer went (a fresh
// open) is left out, and only when it has a record's tail shape: the head of that record went
// with the buffer, and taken as the reply the tail would end the wait before the answer came.
// Before, every line without "[" that was no whole record was dropped.
TEST_F(PortObject, EveryLineOfAReplyIsKept) {
    const struct {
        const char* name;
        QString command;
        QString arrives;
        QString reply;
    } cases[] = {
        {"bare parameter lines", "[GETPARAMS]", "[PARAMS]\r\nP4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n",
         "[PARAMS]\r\nP4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n"},
        {"a bare first line", "[GETPARAMS]", "P4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n",
         "P4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n"},
        {"a bare line of hex digits after the first", "[GETPARAMS]",
         "[PARAMS]\r\n0001\r\nP4,m,Quelo-4 Plus]\r\n[PARAMEND]\r\n",
         "[PARAMS]\r\n0001\r\nP4,m,Quelo-4 Plus]\r\n[PARAMEND]\r\n"},
        {"a record's tail first", "[GETSN]", "0000011100001\r\n[SN ,10001 FW:V2.10]\r\n",
         "[SN ,10001 FW:V2.10]\r\n"},
        {"a record's tail with its event letter first", "[GETSN]",
         "n000001000000011100001\r\n[SN ,10001 FW:V2.10]\r\n", "[SN ,10001 FW:V2.10]\r\n"},
        {"a bare line that is no record's tail first", "[GETSN]", "SN 10001\r\n", "SN 10001\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeSerialLine::Shared{};
        ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
        line.onWrite = [&](const QString& text) {
            if (!text.contains(c.command)) return;
            QTimer::singleShot(5, &ctx, [&] {
                if (line.line) line.line->arrive(c.arrives);
            });
        };
        EXPECT_EQ(port->transmit(c.command, 2000), c.reply);
        // Once a line has ended, a line of a record's tail shape is an answer like any other.
        line.onWrite = [&](const QString& text) {
            if (!text.contains("[GETPARAMS]")) return;
            QTimer::singleShot(5, &ctx, [&] {
                if (line.line) line.line->arrive("0001\r\nP4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n");
            });
        };
        EXPECT_EQ(port->transmit("[GETPARAMS]", 2000), QStringLiteral("0001\r\nP4,M,Quelo-4 Plus]\r\n[PARAMEND]\r\n"));
        line.onWrite = nullptr;
        port->closePort();
    }
}

TEST_F(PortObject, NestedWaitsKeepTheirOwnDeadlines) {
    orvex::Clock::setScaleForTest(10);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    // A second client's exchange runs inside the first one's wait and ends before it: the outer
    // wait must still end at its own time-out rather than wait for a reply forever.
    bool innerDone = false;
    QTimer::singleShot(100, &ctx, [&] {
        port->transmit("[STATUS]", 200);
        innerDone = true;
    });
    QElapsedTimer real;
    real.start();
    port->transmit("[GETSN]", 1000);
    const int64_t took = real.elapsed();
    EXPECT_TRUE(innerDone);
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 5000);
}

TEST_F(PortObject, AStalledOutputCannotHoldTheServer) {
    orvex::Clock::setScaleForTest(50);
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    line.stallOutput = true;
    QElapsedTimer real;
    real.start();
    port->closePort(); // "[BYE]" never drains
    EXPECT_EQ(port->Port(), 0);
    EXPECT_LT(real.elapsed(), 5000);
}

TEST_F(PortObject, StopFlagEndsWaitsAtOnce) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    port->setStopTestFlag(true);
    QElapsedTimer real;
    real.start();
    port->transmit("[END,1]\r\n[END,2]\r\n", 6000);
    EXPECT_LT(real.elapsed(), 1000);
    EXPECT_EQ(line.writes.size(), 2);
}

TEST_F(PortObject, ReceiveEventsQueueLinesOnlyWhileSwitchedOn) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    line.line->arrive("0F00001200000A0000FFFE1\r\n");
    orvex::pumpEvents();
    EXPECT_EQ(port->receivePath().count(), 0);
    port->assignEventComm();
    orvex::waitUntil([&] { return port->receivePath().count() == 1; }, 1000);
    line.line->arrive("1F00001200000A0000FFFE1\r\n[STAT,    ]\r\n");
    EXPECT_EQ(port->receivePath().count(), 2);
    EXPECT_EQ(port->PrimeStatusString(), QStringLiteral("[STAT,    ]\r\n"));
    EXPECT_EQ(port->retrieveData(2), QStringList({"1F00001200000A0000FFFE1"}));
    EXPECT_TRUE(port->ReceiveThreshold());
}

TEST_F(PortObject, OpenChannelGivesBackOnlyItsOwnUse) {
    ASSERT_TRUE(port->openPort(3, "19200,n,8,1"));
    port->openChannel(4); // refused: the object serves COM3
    EXPECT_EQ(port->RefCount(), 1);
    EXPECT_EQ(port->Port(), 3);
}

} // namespace
