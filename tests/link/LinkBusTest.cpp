// The link server as a process on the bus: activation, the count of client processes, the
// records, and the end of the server.
#include "LinkClientProcess.h"
#include "LinkServerFixture.h"
#include "link/client/CChannelInfo.h"
#include "link/client/GGlobals.h"
#include "tests/support/CoreAppEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace OrvexQueloLink;

namespace {

// The fixture holds no state: each test makes its own LinkServerFixture, so no server or trace
// list passes from one test to the next.
class LinkBus : public ::testing::Test {
protected:
};

TEST_F(LinkBus, AServerStartedByHandEndsAtOnceWithoutATrace) {
    LinkServerFixture server;
    QProcess process;
    QProcessEnvironment env = server.env();
    // A bus sets these two variables in the processes it activates. They are removed so that the
    // server sees a start by hand even if the test run itself was started by a bus.
    env.remove("DBUS_STARTER_ADDRESS");
    env.remove("DBUS_STARTER_BUS_TYPE");
    process.setProcessEnvironment(env);
    process.start(LinkServerFixture::serverProgram(), {});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    server.collectTraces(200);
    EXPECT_TRUE(server.traces().isEmpty());
    EXPECT_EQ(server.serverPid(), 0);
}

TEST_F(LinkBus, RecordsLiveInTheServerAndDoNotCountAsClients) {
    LinkServerFixture server;
    auto scan = CChannelInfo::create(); // starts the server
    ASSERT_NE(scan, nullptr);
    const qint64 pid = server.serverPid();
    EXPECT_GT(pid, 0);
    scan->StorePorts("3,5,");
    scan->PollChannels("1,1,1,1,1,0,1,1,");
    scan->SerNumOfChannels("SN #A1,SN #A2,SN #A3,SN #A4,SN #B1,SN #B2,SN #B3,SN #B4,");
    scan->StatusOfChannels(QStringLiteral("|  \\ |  "));
    scan->StoreFWVersion("FW:V1.00,FW:V2.00,");
    scan->Quelo4SerNo("SN #111,SN #222,");
    scan->SelectedChannels(2);
    auto port = CChannelInfo::create();
    // Port 5 is the second entry of "3,5,", so the copy gets the second group of four: channels 5
    // to 8 of the poll list give "1,0,1,1,", and the last four of the eight status characters give
    // " |  ".
    scan->IndividualPortData(port, 5);
    EXPECT_EQ(port->PollChannels(), "1,0,1,1,");
    EXPECT_EQ(port->StatusOfChannels(), " |  ");
    EXPECT_EQ(port->StorePorts(), "5,");
    auto sum = CChannelInfo::create();
    scan->Clone(sum);
    sum->ConCatenateData(port);
    // The clone brings "3,5," and the joined record "5,"; the repeated port is kept.
    EXPECT_EQ(sum->StorePorts(), "3,5,5,");
    EXPECT_EQ(scan->SelectedChannels(), 2);
    scan->ResetStoredData();
    EXPECT_EQ(scan->SelectedChannels(), 0);
    // A missing record fails on the server side and changes nothing.
    sum->Clone(nullptr);
    EXPECT_EQ(sum->StorePorts(), "3,5,5,");
    scan.reset();
    port.reset();
    sum.reset();
    server.collectTraces(300);
    EXPECT_EQ(server.countTrace("IncRefCount :: 1"), 0);
    // An unchanged process id also rules out a server that ended and was started again by a later
    // call.
    EXPECT_EQ(server.serverPid(), pid); // nobody counted, nobody ended it
}

TEST_F(LinkBus, CountsClientProcessesAndEndsWithTheLast) {
    LinkServerFixture server;
    LinkClientProcess a(server, {"globals", "hold"});
    ASSERT_FALSE(a.waitFor("holding").isEmpty());
    EXPECT_TRUE(server.waitForTrace("IncRefCount :: 1"));
    LinkClientProcess b(server, {"globals", "hold"});
    ASSERT_FALSE(b.waitFor("holding").isEmpty());
    EXPECT_TRUE(server.waitForTrace("IncRefCount :: 2"));
    // SIGKILL leaves the client no chance to give its instance back, so the count can only fall
    // because the server notices that the process has gone.
    b.kill();
    EXPECT_TRUE(server.waitForTrace("DecRefCount :: 1"));
    // Leaves time for a mistaken end of the server to show before its process id is checked.
    server.collectTraces(300);
    EXPECT_GT(server.serverPid(), 0);
    a.kill();
    EXPECT_TRUE(server.waitForTrace("DecRefCount :: 0"));
    EXPECT_TRUE(server.waitForTrace("TeriminateApplication :: "));
    EXPECT_TRUE(server.waitForServerGone(10000));
    // waitForTrace keeps each line it passes, so a second fall to zero seen while waiting for the
    // later lines would be counted here.
    EXPECT_EQ(server.countTrace("DecRefCount :: 0"), 1);
}

TEST_F(LinkBus, RegistrationTakesTheProcessIdFromTheBus) {
    LinkServerFixture server;
    // The id 1 is deliberately not this process's own; the trace must show it replaced by the real
    // one.
    GGlobals::RegisterInstances(1, 0, "3,@");
    const QString expected =
        QStringLiteral("RegisterInstances :: process id 1 replaced by the caller's %1").arg(::getpid());
    EXPECT_TRUE(server.waitForTrace(expected));
    GGlobals::UnRegisterInstance(static_cast<int32_t>(::getpid()), 0);
    EXPECT_EQ(GGlobals::ArrayCount(), 0);
    // A count of 0 still leaves slot 0, so the array is one longer than its count; an index beyond
    // it gives null, not an error.
    EXPECT_EQ(GGlobals::QueloArray().size(), 1u);
    EXPECT_EQ(GGlobals::QueloChannel(5), nullptr);
}

} // namespace
