#include "QtAppEnvironment.h"

#include "common/Clock.h"
#include "common/FPeriodicTimer.h"
#include "common/FTimer.h"
#include "common/Wait.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QTimer>
#include <optional>

using namespace orvex;



TEST(FTimer, FiresOnceNoEarlierThanTheDefaultTimeOut) {
    FTimer timer;
    EXPECT_EQ(timer.timeOut(), 900);
    int fired = 0;
    qint64 firstAt = -1;
    QElapsedTimer clock;
    QObject::connect(&timer, &FTimer::TimeOut, [&] {
        if (++fired == 1)
            firstAt = clock.elapsed();
        EXPECT_FALSE(timer.isRunning());
    });
    clock.start();
    timer.StartTimer();
    waitFor(2200);
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firstAt, 900);
}

TEST(FTimer, ReArmedFromItsHandlerFiresAgain) {
    FTimer timer;
    timer.setTimeOut(50);
    int fired = 0;
    QObject::connect(&timer, &FTimer::TimeOut, [&] {
        if (++fired < 3)
            timer.StartTimer();
    });
    timer.StartTimer();
    EXPECT_TRUE(waitUntil([&] { return fired == 3; }, 3000));
    waitFor(200);
    EXPECT_EQ(fired, 3);
}

TEST(FTimer, StoppedOrRewrittenWhileRunning) {
    FTimer timer;
    timer.setTimeOut(100);
    int fired = 0;
    QObject::connect(&timer, &FTimer::TimeOut, [&] { ++fired; });
    timer.StartTimer();
    timer.StopTimer();
    waitFor(300);
    EXPECT_EQ(fired, 0);

    // A new time-out applies from the next start; the running countdown keeps the old one.
    QElapsedTimer clock;
    clock.start();
    timer.StartTimer();
    timer.setTimeOut(1500);
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(FPeriodicTimer, TicksEveryIntervalUntilStopped) {
    FPeriodicTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &FPeriodicTimer::Timer, [&] { ++ticks; });
    timer.StopTimer();  // before any start: nothing
    waitFor(100);
    EXPECT_EQ(ticks, 0);
    timer.StartTimer(40);
    EXPECT_TRUE(waitUntil([&] { return ticks >= 4; }, 3000));
    timer.StopTimer();
    const int atStop = ticks;
    waitFor(200);
    EXPECT_EQ(ticks, atStop);
    // A bad interval keeps the former one.
    timer.StartTimer(-5);
    EXPECT_EQ(timer.interval(), 40);
    EXPECT_TRUE(timer.isRunning());
    // A second start while running takes the new period: its first tick comes no sooner than
    // half of it (the old period would tick after a tenth), however late a busy machine lets it
    // come.
    QElapsedTimer restarted;
    qint64 firstTickMs = -1;
    const auto watch = QObject::connect(&timer, &FPeriodicTimer::Timer, [&] {
        if (firstTickMs < 0) firstTickMs = restarted.elapsed();
    });
    restarted.start();
    timer.StartTimer(400);
    ticks = 0;
    EXPECT_TRUE(waitUntil([&] { return ticks == 1; }, 3000));
    EXPECT_GE(firstTickMs, 200);
    QObject::disconnect(watch);
    // An interval of 0 never ticks, also when the timer was running.
    timer.StartTimer(0);
    EXPECT_FALSE(timer.isRunning());
    timer.StopTimer();
}

TEST(Clock, ScaledTimeRunsTimersFaster) {
    Clock::setScaleForTest(20);
    FTimer timer;
    timer.setTimeOut(10000);  // ten seconds of system time
    bool fired = false;
    QObject::connect(&timer, &FTimer::TimeOut, [&] { fired = true; });
    QElapsedTimer real;
    real.start();
    timer.StartTimer();
    EXPECT_TRUE(waitUntil([&] { return fired; }, 20000));
    EXPECT_LT(real.elapsed(), 5000);
    Clock::setScaleForTest(1);
}

// The texts ORVEX_TIME_SCALE may hold: a plain number within the range, else nothing (the
// programs that run tests refuse it); unset or empty is real time.
TEST(Clock, ATimeScaleIsANumberWithinItsRange) {
    const struct {
        const char* setting;
        std::optional<double> scale;
    } cases[] = {
        {"", 1.0},       {"  ", 1.0},      {"60", 60.0},          {" 20 ", 20.0},       {"0.5", 0.5},
        {"0.001", 0.001}, {"100000", 1e5}, {"1e3", 1000.0},       {"abc", std::nullopt}, {"60x", std::nullopt},
        {"0", std::nullopt}, {"-5", std::nullopt}, {"0.0009", std::nullopt}, {"100001", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"60,5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clock::scaleOf(QString::fromLatin1(c.setting)), c.scale) << '"' << c.setting << '"';
}

TEST(Wait, NestedWaitsKeepTheirOwnDeadlines) {
    bool innerDone = false;
    QElapsedTimer clock;
    clock.start();
    qint64 innerEndedAt = -1;
    QTimer::singleShot(50, [&] {
        waitFor(400);  // runs inside the outer wait and outlasts its deadline
        innerEndedAt = clock.elapsed();
        innerDone = true;
    });
    const bool reached = waitUntil([] { return false; }, 200);
    EXPECT_FALSE(reached);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(innerEndedAt, 440);
    // A condition met before the deadline ends the wait at once.
    int calls = 0;
    EXPECT_TRUE(waitUntil([&] { return ++calls > 3; }, 5000));
}

// A wait looks at its condition when an event has come, not by polling all the while: a flag an
// event sets after a quarter of a second ends the wait after a handful of looks.
TEST(Wait, LooksWhenSomethingCameNotAllTheWhile) {
    bool flag = false;
    int looks = 0;
    QTimer::singleShot(250, [&] { flag = true; });
    EXPECT_TRUE(waitUntil([&] { ++looks; return flag; }, 60000));
    // A poll every 5 ms would look fifty times.
    EXPECT_LT(looks, 15);
}

// A wait that has ended while a wait nested in it still runs leaves the inner one alone: it does
// not look again, which would wake the inner wait at every turn.
TEST(Wait, AnEndedOuterWaitDoesNotKeepWakingTheInnerOne) {
    bool outerDone = false;
    int outerLooks = 0;
    QTimer::singleShot(20, [&] {
        QTimer::singleShot(30, [&] { outerDone = true; });
        waitFor(300);
    });
    EXPECT_TRUE(waitUntil([&] { ++outerLooks; return outerDone; }, 60000));
    EXPECT_LT(outerLooks, 15);
}

// A condition that waits itself (an exchange on a line) is not looked at again from the turns
// of its own wait.
TEST(Wait, AConditionThatWaitsItselfIsNotLookedAtFromWithin) {
    int looks = 0;
    int depth = 0;
    int deepest = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            ++looks;
            deepest = std::max(deepest, ++depth);
            waitFor(20);
            --depth;
            return looks >= 3;
        },
        60000));
    EXPECT_EQ(deepest, 1);
}

// Deadlines of clock time are kept to the real millisecond at a fast clock, not rounded up to a
// slow look: twenty waits of 20 clock seconds at a thousand times are twenty of 20 ms.
TEST(Wait, ScaledDeadlinesAreKept) {
    Clock::setScaleForTest(1000);
    QElapsedTimer real;
    real.start();
    for (int i = 0; i < 20; ++i)
        waitFor(20000);
    const qint64 took = real.elapsed();
    Clock::setScaleForTest(1);
    EXPECT_GE(took, 400);
    EXPECT_LT(took, 1500);
}
