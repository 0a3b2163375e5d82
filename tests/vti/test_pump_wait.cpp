// A run whose channels all wait for their pumps asks the link server once a real second: the
// result tick of a scaled clock comes many times a second, and nothing comes to read meanwhile
// but a started pump's first records. A channel that measures, one being stopped, or a record
// come in ends the wait at once. The access object has no analyzers here: its pass asks nothing.
#include "tests/support/CoreAppEnvironment.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two auto-start channels armed and waiting for their pumps; `change` then sets the second one
// up as the case has it.
std::shared_ptr<CQuelo4VTI> waitingRun(const std::function<void(CChannelRun&)>& change = {}) {
    auto vti = std::make_shared<CQuelo4VTI>();
    vti->InitializeTheChannel(0);
    for (int i = 1; i <= 2; ++i) {
        vti->InitializeTheChannel(i);
        const auto run = vti->ChannelData(i);
        run->setAutoStart(true);
        run->setWaitingForPump(true);
    }
    if (change) change(*vti->ChannelData(2));
    return vti;
}

TEST(PumpWait, APassASecondWhileEveryChannelWaits) {
    const auto vti = waitingRun();
    EXPECT_TRUE(vti->PassDue()) << "the first pass of the wait";
    vti->GetResult();
    // A tick right after the pass (a tick of the clock at twenty is 50 ms) asks nothing.
    EXPECT_FALSE(vti->PassDue());
    // A real second on, the next pass.
    QThread::msleep(CQuelo4VTI::kPumpWaitPassRealMs + 100);
    EXPECT_TRUE(vti->PassDue());
    vti->GetResult();
    EXPECT_FALSE(vti->PassDue());
    // A pump that started: its first record ends the wait at once.
    vti->ChannelData(1)->noteRecordArrived();
    EXPECT_TRUE(vti->PassDue());
}

// Cases where a tick passes at once, a pass just having been made: a channel of the run
// measures, or is being restarted or stopped; and the channels that no longer measure, which do
// not hold the others' wait up.
TEST(PumpWait, ChannelsThatMeasureOrEndedDecide) {
    struct Case {
        const char* name;
        std::function<void(CChannelRun&)> second;
        bool passDue;
    };
    const Case cases[] = {
        {"a channel started by the run, no pump to wait for",
         [](CChannelRun& c) { c.setWaitingForPump(false); }, true},
        {"a channel with a record", [](CChannelRun& c) { c.noteRecordArrived(); }, true},
        {"a channel whose test ended", [](CChannelRun& c) { c.setEndTest(true); }, false},
        {"a channel lost", [](CChannelRun& c) { c.setCommStatus(1, QStringLiteral("COM3: lost")); }, false},
        {"a channel stopped", [](CChannelRun& c) { c.setTestStopStatus(true); }, false},
    };
    for (const Case& c : cases) {
        const auto vti = waitingRun(c.second);
        vti->GetResult();
        EXPECT_EQ(vti->PassDue(), c.passDue) << c.name;
    }
    // No channel to measure at all: nothing is awaited, every tick passes.
    const auto ended = waitingRun([](CChannelRun& c) { c.setEndTest(true); });
    ended->ChannelData(1)->setEndTest(true);
    ended->GetResult();
    EXPECT_TRUE(ended->PassDue());
}

} // namespace
