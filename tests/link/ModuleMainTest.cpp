// Process-wide state of the server: the count of client instances, registrations and the
// watchdog's release of what a client held.
#include "FakeSerialLine.h"
#include "common/Wait.h"
#include "link/server/CQuelo4Channel.h"
#include "link/server/MModuleMain.h"
#include "link/server/ObjectDirectory.h"
#include "tests/support/CoreAppEnvironment.h"

#include <functional>
#include <gtest/gtest.h>

using linkserver::CQuelo4Channel;
using linkserver::MModuleMain;
using linkserver::SerialLine;

namespace {

class Module : public ::testing::Test {
protected:
    void SetUp() override {
        SerialLine::factoryForTest() = [this] {
            lines.push_back(std::make_unique<FakeSerialLine::Shared>());
            return std::make_unique<FakeSerialLine>(*lines.back());
        };
        m().resetForTest();
        m().exitProcess = [this] { ++exits; };
        m().peerPidLookup = [](const QString& peer) { return peer == ":1.7" ? 700u : 800u; };
        m().Main();
        m().setArrayCount(2);
    }
    void TearDown() override {
        m().resetForTest();
        linkserver::ObjectDirectory::instance().resetForTest();
        SerialLine::factoryForTest() = nullptr;
    }
    static MModuleMain& m() { return MModuleMain::instance(); }
    // A client opens the port object at `slot` on `com` (or shares it when it is open).
    void use(const QString& peer, int slot, int16_t com) {
        auto port = m().QueloArray[static_cast<size_t>(slot)];
        if (port->Port() == 0)
            ASSERT_TRUE(port->openPort(com, "19200,n,8,1"));
        else
            port->incRefCount();
        m().noteOpen(peer, port);
    }
    QString written(int line) const { return lines.at(static_cast<size_t>(line))->written; }

    std::vector<std::unique_ptr<FakeSerialLine::Shared>> lines;
    int exits = 0;
};

TEST_F(Module, EndsWhenTheLastInstanceGoesAndCountsEachOnce) {
    const uint32_t a = m().createInstance(":1.7");
    const uint32_t b = m().createInstance(":1.8");
    EXPECT_EQ(m().RefCount(), 2);
    EXPECT_TRUE(m().releaseInstance(":1.8", b));
    EXPECT_FALSE(m().releaseInstance(":1.8", b)); // a second release is no release
    EXPECT_FALSE(m().releaseInstance(":1.8", a)); // nor is one by another client
    EXPECT_EQ(m().RefCount(), 1);
    EXPECT_EQ(exits, 0);
    m().peerGone(":1.7");
    m().peerGone(":1.7");
    EXPECT_EQ(m().RefCount(), 0);
    EXPECT_EQ(exits, 1);
}

TEST_F(Module, ArrayGrowsKeepingItsObjects) {
    EXPECT_EQ(m().ArrayCount(), 2);
    auto slot1 = m().QueloArray[1];
    auto slot0 = m().QueloArray[0];
    m().setArrayCount(2);
    m().setArrayCount(3);
    EXPECT_EQ(m().QueloArray[1], slot1);
    EXPECT_EQ(m().QueloArray[0], slot0);
    EXPECT_NE(m().QueloArray[3], nullptr);
    m().setArrayCount(-1);
    EXPECT_EQ(m().ArrayCount(), 3);
}

struct PortsText {
    const char* text;
    std::vector<int32_t> ports;
};

class RegistrationText : public ::testing::TestWithParam<PortsText> {};

TEST_P(RegistrationText, PortsBeforeTheAt) {
    EXPECT_EQ(MModuleMain::portsOfText(GetParam().text), GetParam().ports);
}

INSTANTIATE_TEST_SUITE_P(PortTexts, RegistrationText,
                         ::testing::Values(PortsText{"3,5,", {3, 5}}, PortsText{"3,5", {3}},
                                           PortsText{"3,5,@| |  ,7,", {3, 5}}, PortsText{"@3,", {}},
                                           PortsText{"", {}}, PortsText{"3,3,@", {3, 3}}));

TEST_F(Module, RegistrationTakesTheProcessIdOfTheCaller) {
    m().createInstance(":1.7");
    m().RegisterInstances(":1.7", 12345, 42, "3,@");
    ASSERT_EQ(m().registeredPids(), std::vector<uint32_t>{700u});
    // Another client cannot take it back.
    m().UnRegisterInstance(":1.8", 700, 42);
    EXPECT_EQ(m().registrations().size(), 1u);
    m().UnRegisterInstance(":1.7", 999, 42);
    EXPECT_TRUE(m().registrations().empty());
    EXPECT_TRUE(m().registeredPids().empty());
}

TEST_F(Module, AClosedWindowClosesOnlyThePortsItsClientHeld) {
    m().createInstance(":1.7");
    m().createInstance(":1.8");
    use(":1.7", 1, 3); // COM3: both clients
    use(":1.8", 1, 3);
    use(":1.8", 2, 5); // COM5: only the other client
    m().RegisterInstances(":1.7", 0, 42, "3,5,@");
    m().RegisterInstances(":1.8", 0, 43, "3,5,@");
    m().WindowClosed(":1.7", 42);
    m().UpdateHwnds();
    EXPECT_EQ(m().registrations().size(), 1u);
    EXPECT_EQ(m().QueloArray[1]->RefCount(), 1); // one use given back, the other client's stays
    EXPECT_EQ(m().QueloArray[2]->RefCount(), 1); // not this client's port: untouched
    EXPECT_FALSE(written(0).contains("[BYE]"));
    EXPECT_EQ(exits, 0);
}

TEST_F(Module, TheWatchdogRunsOnlyWhileAClosedWindowWaitsForItsPass) {
    m().createInstance(":1.7");
    use(":1.7", 1, 3);
    m().RegisterInstances(":1.7", 0, 42, "3,@");
    EXPECT_FALSE(m().watchdogRunning()) << "nothing to do: no timer wakes the server";
    m().WindowClosed(":1.7", 99); // not a window of this client
    EXPECT_FALSE(m().watchdogRunning());
    m().WindowClosed(":1.7", 42);
    EXPECT_TRUE(m().watchdogRunning());
    // The pass comes from the event loop, as in the server.
    ASSERT_TRUE(orvex::waitUntilReal([&] { return m().registrations().empty(); }, 5000));
    EXPECT_EQ(m().QueloArray[1]->RefCount(), 0);
    EXPECT_EQ(written(0), QStringLiteral("[BYE]\r\n"));
    EXPECT_FALSE(m().watchdogRunning()) << "stops once no closed window is left";
}

TEST_F(Module, AVanishedClientGivesBackEverythingOnceAndTheLastCloseSaysBye) {
    m().createInstance(":1.7");
    m().createInstance(":1.8");
    use(":1.7", 1, 3);
    use(":1.8", 1, 3);
    use(":1.7", 2, 5);
    m().RegisterInstances(":1.7", 0, 42, "3,5,@");
    m().peerGone(":1.7");
    EXPECT_EQ(m().QueloArray[1]->RefCount(), 1);
    EXPECT_EQ(m().QueloArray[2]->RefCount(), 0);
    EXPECT_EQ(written(1), QStringLiteral("[BYE]\r\n"));
    EXPECT_TRUE(m().registrations().empty());
    EXPECT_EQ(m().RefCount(), 1);
    EXPECT_EQ(exits, 0);
    // The window of a vanished client closes nothing more.
    m().WindowClosed(":1.7", 42);
    m().UpdateHwnds();
    EXPECT_EQ(m().QueloArray[1]->RefCount(), 1);
    m().peerGone(":1.8");
    EXPECT_EQ(written(0), QStringLiteral("[BYE]\r\n"));
    EXPECT_EQ(exits, 1);
}

// Ended by a signal, the server first closes every port its clients still use, each with its
// "[BYE]" (the analyzer then stops every channel), and then ends; once, however often asked.
TEST_F(Module, AShutDownClosesEveryUsedPortWithByeAndThenEnds) {
    m().createInstance(":1.7");
    m().createInstance(":1.8");
    use(":1.7", 1, 3);
    use(":1.8", 1, 3);
    use(":1.8", 2, 5);
    m().shutDown("SIGTERM");
    EXPECT_EQ(m().QueloArray[1]->RefCount(), 0);
    EXPECT_EQ(m().QueloArray[2]->RefCount(), 0);
    EXPECT_EQ(written(0), QStringLiteral("[BYE]\r\n"));
    EXPECT_EQ(written(1), QStringLiteral("[BYE]\r\n"));
    EXPECT_EQ(exits, 1);
    m().shutDown("SIGTERM");
    EXPECT_EQ(exits, 1);
}

// Whatever ends the server, every port a client still uses is closed first with its "[BYE]", also
// the ports of a client that holds no instance when the last instance goes: nobody would be left
// to stop the channels that run on them. Ports their clients closed themselves (the ordinary end of
// a run) get nothing more: the end sends nothing then.
TEST_F(Module, EveryEndClosesTheUsedPortsFirst) {
    const struct {
        const char* name;
        std::function<void(MModuleMain&, uint32_t instance)> end;
    } cases[] = {
        {"the last instance released", [](MModuleMain& mm, uint32_t id) { mm.releaseInstance(":1.7", id); }},
        {"the bus gone", [](MModuleMain& mm, uint32_t) { mm.busLost(); }},
        {"a signal", [](MModuleMain& mm, uint32_t) { mm.shutDown("SIGINT"); }},
    };
    for (const bool closedByTheClients : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(closedByTheClients ? "ports closed by their clients" : "ports still used");
            TearDown();
            lines.clear();
            exits = 0;
            SetUp();
            const uint32_t id = m().createInstance(":1.7");
            use(":1.8", 1, 3); // a client that made no instance of its own
            use(":1.7", 2, 5);
            if (closedByTheClients) {
                for (const auto& [peer, slot] : {std::pair{":1.8", 1}, std::pair{":1.7", 2}}) {
                    const auto& port = m().QueloArray[static_cast<size_t>(slot)];
                    ASSERT_TRUE(m().takeOpen(peer, port.get()));
                    port->closePort();
                }
            }
            c.end(m(), id);
            EXPECT_EQ(m().QueloArray[1]->RefCount(), 0) << c.name;
            EXPECT_EQ(m().QueloArray[2]->RefCount(), 0) << c.name;
            // One "[BYE]" a port: the client's own close, or the end's.
            EXPECT_EQ(written(0), QStringLiteral("[BYE]\r\n")) << c.name;
            EXPECT_EQ(written(1), QStringLiteral("[BYE]\r\n")) << c.name;
            EXPECT_EQ(exits, 1) << c.name;
            c.end(m(), id);
            EXPECT_EQ(exits, 1) << c.name;
        }
    }
}

} // namespace

// The analyzer channels the clients' runs take: one run holds a channel, told apart from the
// other runs of its own client too; only the holder lets it go; and a client that leaves the bus,
// however its process ended, frees every channel its runs held.
TEST_F(Module, AChannelIsHeldByOneRunUntilItLetsGoOrItsClientLeaves) {
    m().createInstance(":1.7");
    m().createInstance(":1.8");
    auto& claims = m().claims;
    EXPECT_EQ(claims.take(":1.7", 1, 3, 1, "run A"), QString());
    EXPECT_EQ(claims.take(":1.7", 1, 3, 1, "run A"), QString()); // its own still
    EXPECT_EQ(claims.take(":1.7", 2, 3, 1, "run B"), QStringLiteral("run A"));
    EXPECT_EQ(claims.take(":1.8", 1, 3, 1, "run C"), QStringLiteral("run A"));
    EXPECT_EQ(claims.take(":1.8", 1, 3, 2, "run C"), QString()); // another channel of the analyzer
    EXPECT_EQ(claims.heldByOther(":1.8", 1, 3, 1), QStringLiteral("run A"));
    EXPECT_EQ(claims.heldByOther(":1.7", 1, 3, 1), QString());
    claims.release(":1.8", 1, 3, 1); // not its to let go
    claims.release(":1.7", 2, 3, 1);
    EXPECT_EQ(claims.heldByOther(":1.8", 1, 3, 1), QStringLiteral("run A"));
    m().peerGone(":1.7");
    EXPECT_EQ(claims.heldByOther(":1.8", 1, 3, 1), QString());
    EXPECT_EQ(claims.take(":1.8", 1, 3, 1, "run C"), QString());
    claims.release(":1.8", 1, 3, 1);
    claims.release(":1.8", 1, 3, 2);
    EXPECT_TRUE(claims.empty());
}
