// How often the driver of a headless run reads the channels' clocks while bolus demands wait: a
// clock read goes through the channel's newest record, which in a PCA run carries the channel's
// whole bolus list, so it must not be repeated for every demand still to give.
#include "common/Clock.h"
#include "common/FPeriodicTimer.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "orvex/GuideDriver.h"
#include "orvex/RunProgress.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace guide_driver_clock_test {

using orvex::XTgToolbar;
using orvex::app::GuideDriver;
using orvex::app::RunProgress;

// A test guide window as the driver finds it: the toolbar with the PCA Trigger button, the channel
// list and the result timer, whose ticks the test raises itself. Start puts the toolbar in its
// running state.
struct GuideWindow {
    QDialog window;
    XTgToolbar* toolbar = new XTgToolbar(&window);
    QComboBox* channels = new QComboBox(&window);
    FPeriodicTimer* ticks = new FPeriodicTimer(&window);

    GuideWindow() {
        toolbar->InitButtons(XTgToolbar::MaskReset, XTgToolbar::StyleCaptions);
        toolbar->AddButton(GuideDriver::kPcaTriggerButton, QStringLiteral("PCA Trigger"));
        channels->setObjectName(QStringLiteral("lblChnnelSelected"));
        channels->addItems({QStringLiteral("1"), QStringLiteral("2")});
        ticks->setObjectName(QStringLiteral("tmrResultTimer"));
        QObject::connect(toolbar, &XTgToolbar::ButtonClick, [this](orvex::TgButton* button, bool) {
            if (button->ID() == XTgToolbar::Start) toolbar->SetRunState(1);
        });
    }
};

// Two channels with 1,000 demands each to give: each tick and each look reads each channel's
// clock once at most, while the channels' clocks (one behind the other) bring the demands due
// one after another, and every demand is given.
TEST(GuideDriverClock, EachChannelsClockIsReadOncePerTickOrLook) {
    GuideWindow w;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 1; n <= 1000; ++n)
        for (int channel : {1, 2})
            demands.push_back({n * 10, channel});

    std::map<int, int> clock; // by test channel: the elapsed seconds of its newest record
    std::map<int, int> reads; // by test channel, since the tick or the look began
    int mostReads = 0;
    const auto settle = [&] {
        for (const auto& [channel, n] : reads)
            mostReads = std::max(mostReads, n);
        reads.clear();
    };
    GuideDriver driver;
    driver.setTriggers(demands);
    driver.setChannelClock([&](int channel) -> std::optional<int> {
        ++reads[channel];
        const auto c = clock.find(channel);
        return c == clock.end() ? std::nullopt : std::optional<int>(c->second);
    });
    // Each look begins here: what was read before belongs to the tick or look before it.
    driver.setPollHook(settle);
    int given = 0;
    driver.setDemandGivenHook([&](const GuideDriver::Demand&, std::optional<int64_t>) { ++given; });
    int refused = 0;
    driver.setDemandRefusedHook([&](const GuideDriver::Demand&) { ++refused; });

    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));

    int ticks = 0;
    for (int second = 0; second <= 10'020; second += 3) {
        clock[1] = second;
        clock[2] = std::max(0, second - 7);
        settle();
        emit w.ticks->Timer();
        ++ticks;
        settle();
        // The look the tick asks for.
        QApplication::processEvents();
    }
    // The last demands are given at the looks that follow.
    EXPECT_TRUE(QTest::qWaitFor([&] { return given + refused == 2000; }, 10'000));
    settle();
    driver.stop();
    EXPECT_EQ(driver.resultTicks(), ticks);
    EXPECT_EQ(given, 2000);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(mostReads, 1) << "a channel's clock read more than once in one tick or look";
}

// Where the link reckons a channel's clock, a demand for second s is given in the middle of it
// (s - 0.5 s on the channel's clock), by the driver's own timer: no result tick comes in this test.
// A channel whose clock has passed the asked second's end gets its demand at once, and the
// position handed with it says so.
TEST(GuideDriverClock, ADemandIsGivenInTheMiddleOfItsSecond) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    GuideDriver driver;
    // Channel 1 stands at 1.2 s, channel 2 at 0.3 s, channel 3 at 5.4 s as the run starts.
    const std::map<int, int64_t> startsAt{{1, 1200}, {2, 300}, {3, 5400}};
    int64_t runStart = 0;
    driver.setTriggers({{3, 1}, {2, 2}, {5, 3}});
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    driver.setChannelPosition([&](int channel) -> std::optional<int64_t> {
        return orvex::Clock::elapsedMs() - runStart + startsAt.at(channel);
    });
    w.channels->addItem(QStringLiteral("3"));
    std::map<int, int64_t> givenAt;
    driver.setDemandGivenHook([&](const GuideDriver::Demand& d, std::optional<int64_t> at) {
        ASSERT_TRUE(at.has_value());
        givenAt[d.testChannel] = *at;
    });
    w.window.show();
    runStart = orvex::Clock::elapsedMs();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return givenAt.size() == 3; }, 10'000));
    driver.stop();
    EXPECT_EQ(driver.resultTicks(), 0);
    // Aimed at 2.5 s and 1.5 s; a timer may come a little late, never early.
    EXPECT_GE(givenAt.at(1), 2500);
    EXPECT_LT(givenAt.at(1), 2500 + 200);
    EXPECT_GE(givenAt.at(2), 1500);
    EXPECT_LT(givenAt.at(2), 1500 + 200);
    // Past the end of its second 5 from the start: given at the first look.
    EXPECT_GE(givenAt.at(3), 5000);
    EXPECT_LT(givenAt.at(3), 5400 + 1000);
}

// The clock of a channel is the elapsed time of the last record of its live data, the records
// ended by ";" and their fields split at "|"; a record's bolus list holds characters of any kind.
TEST(GuideDriverClock, TheClockIsTheLastRecordsElapsedTime) {
    // A character whose code shares a byte with ";" (U+013B): no record ends at it.
    const QString notAnEnd = QString(QChar(0x013B));
    const QString list = QStringLiteral("1@0.1@2@180##").repeated(3000);
    const struct {
        const char* name;
        QString data;
        long testId;
        std::optional<int> seconds;
    } cases[] = {
        {"NoRecord", QString(), 400, std::nullopt},
        {"OnlyEnds", QStringLiteral(";;"), 400, std::nullopt},
        {"Flow", QStringLiteral("0|1|2|m|00:01:05|1;"), 100, 65},
        {"LastOfSeveral", QStringLiteral("0|1|2|m|00:01:05|1;0|1|2|m|01:00:06|1;"), 100, 3606},
        {"EndsDoubled", QStringLiteral("0|1|2|m|00:00:04|1;;"), 100, 4},
        {"WithoutEnd", QStringLiteral("0|1|2|m|00:00:05|1;0|1|2|m|00:00:07|1"), 100, 7},
        {"Spaces", QStringLiteral("0|1|2|m| 00:00:08 |1;"), 100, 8},
        {"TooShort", QStringLiteral("0|1|2|m;"), 100, std::nullopt},
        {"NoTime", QStringLiteral("0|1|2|m|later|1;"), 100, std::nullopt},
        {"Occlusion", QStringLiteral("0|00:00:00|15|m|00:00:09;"), 200, 9},
        {"NoTestType", QStringLiteral("0|1|2|m|00:00:10|1;"), 7, 10},
        {"PcaLongList",
         QStringLiteral("0|1|2|m|00:00:01|^^0^^0|1|1|0.1|;0|1|2|m|02:00:00|") + list +
             QStringLiteral("^^3000^^3000|1|7200|0.1|7000;"),
         400, 7200},
        {"ListWithSharedByte",
         QStringLiteral("0|1|2|m|00:00:03|^^0^^0|1|3|0.1|;0|1|2|m|00:00:11|1@0.1@2@180##") + notAnEnd +
             QStringLiteral("^^1^^1|1|11|0.1|4;"),
         400, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgress::clockSeconds(c.data, c.testId), c.seconds) << c.name;
}

// Whether a PCA channel's record of a given second shows a bolus under way: more starts than
// ends in its bolus text, found by walking back from the newest record.
TEST(GuideDriverClock, TheBolusOfTheRecordOfASecond) {
    const auto record = [](int second, const QString& bolus) {
        return QStringLiteral("0|1|2|m|00:00:%1|%2|1|%3|0.1|;").arg(second, 2, 10, QLatin1Char('0')).arg(bolus).arg(second);
    };
    const QString list = QStringLiteral("1@0.1@2@180##").repeated(3000);
    const QString data = record(7, QStringLiteral("^^0^^0")) + record(8, list + QStringLiteral("^^1^^0")) +
                         record(9, list + QStringLiteral("^^1^^0")) + record(10, list + QStringLiteral("^^1^^1"));
    const struct {
        const char* name;
        QString data;
        int second;
        std::optional<bool> underWay;
    } cases[] = {
        {"NewestWithoutBolus", data, 10, false},
        {"OneBackInABolus", data, 9, true},
        {"TwoBack", data, 8, true},
        {"Oldest", data, 7, false},
        {"NotReadYet", data, 11, std::nullopt},
        {"BeforeTheData", data, 6, std::nullopt},
        {"EndsDoubled", data + QStringLiteral(";;"), 10, false},
        {"NoRecords", QString(), 3, std::nullopt},
        {"NoCounts", record(5, QStringLiteral("list")), 5, std::nullopt},
        {"SecondMissingInTheMiddle", record(4, QStringLiteral("^^1^^0")) + record(6, QStringLiteral("^^1^^1")), 5,
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgress::bolusUnderWayAt(c.data, c.second), c.underWay) << c.name;
}

} // namespace guide_driver_clock_test

namespace guide_driver_clock_test {

// Where the demands of one second are aimed: one alone at the middle of the analyzer's second;
// several spread evenly about it a press apart, so that the last goes out as far before the
// second's end as the first after its start; never before 100 ms into the second, nor after 100 ms
// before its end. Where the channels' records trail their second, the clock the aim reads runs
// behind the analyzer's by the trail at least: the press goes out the trail earlier on it, and
// reaches the analyzer (aim + trail) where the table says, whatever the trail.
struct AimCase {
    const char* name;
    int together;
    double pressMs; // of the channel's clock
    std::vector<int64_t> reaches; // ms into the analyzer's second, by place: the aim plus the trail
    double trailMs = 0;           // the records' trail behind their second's end
};

void PrintTo(const AimCase& c, std::ostream* os) {
    *os << c.name;
}

class DemandsOfOneSecond : public ::testing::TestWithParam<AimCase> {};

TEST_P(DemandsOfOneSecond, AreAimedTogetherAboutTheMiddleOfTheAnalyzersSecond) {
    const AimCase& c = GetParam();
    const bool fits = c.pressMs * (c.together - 1) <= 800;
    std::vector<double> reached;
    for (int place = 0; place < c.together; ++place) {
        const int64_t aim = GuideDriver::aimMsOf(7, c.together, place, c.pressMs, c.trailMs);
        const double reaches = static_cast<double>(aim - 6000) + c.trailMs;
        EXPECT_EQ(reaches, c.reaches.at(static_cast<size_t>(place))) << "place " << place;
        // Inside the analyzer's second by 100 ms at either end, whatever the trail: a press that
        // reaches it no earlier than aimed, and up to 100 ms later, comes in the second asked.
        EXPECT_GE(reaches, 100) << "place " << place;
        EXPECT_LE(reaches, 900) << "place " << place;
        reached.push_back(reaches);
    }
    // Where the spread fits, as far from the second's start as its last press from its end: a
    // lone press half a second from each, so that records held up longer than they showed, or a
    // press slowed by a busy machine, leave it in its second as long as it can.
    if (fits) {
        EXPECT_NEAR(reached.front(), 1000 - reached.back(), 1);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Aims, DemandsOfOneSecond,
    ::testing::Values(
        AimCase{"OneAtRealTime", 1, 10, {500}},
        AimCase{"OneAtScale20", 1, 200, {500}},
        AimCase{"FourAtRealTime", 4, 10, {485, 495, 505, 515}},
        // Four channels at a clock twenty times ours, 8 ms of real time a press.
        AimCase{"FourAtScale20", 4, 160, {260, 420, 580, 740}},
        // Twelve channels at real time.
        AimCase{"TwelveAtRealTime", 12, 10, {445, 455, 465, 475, 485, 495, 505, 515, 525, 535, 545, 555}},
        // More than a second holds: from 100 ms in, the last ones at 100 ms before the end.
        AimCase{"SixAtScale20", 6, 200, {100, 300, 500, 700, 900, 900}},
        // Records 0.3 and 0.45 s after their second: one alone still reaches the analyzer at the
        // middle of its second, aimed so much earlier on the clock reckoned from them.
        AimCase{"OneWithRecordsTrailing300", 1, 10, {500}, 300},
        AimCase{"OneWithRecordsTrailing450", 1, 10, {500}, 450},
        AimCase{"OneAtScale20WithRecordsTrailing450", 1, 200, {500}, 450},
        // Twenty channels of five analyzers at real time, 15 ms a press.
        AimCase{"TwentyAtRealTimeWithRecordsTrailing300", 20, 15,
                {357, 372, 387, 402, 417, 432, 447, 462, 477, 492,
                 507, 522, 537, 552, 567, 582, 597, 612, 627, 642}, 300},
        AimCase{"FourAtScale20WithRecordsTrailing300", 4, 160, {260, 420, 580, 740}, 300},
        AimCase{"FourAtScale20WithRecordsTrailing450", 4, 160, {260, 420, 580, 740}, 450},
        // More than the second holds: from 100 ms in, the last ones at the latest.
        AimCase{"SixAtScale20WithRecordsTrailing450", 6, 200, {100, 300, 500, 700, 900, 900}, 450},
        // Records that trail by nearly a second: aimed in the clock's second before, to reach the
        // analyzer in the middle of the one asked.
        AimCase{"TwoWithRecordsTrailing950", 2, 10, {495, 505}, 950}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The channels' positions are read once a result tick, whatever reads them: the tick (whether a
// demand is due), the look that follows it, the aim of the next demand and the presses all take
// the one reading, run on by the clock; the next tick reads them again.
TEST(GuideDriverClock, ThePositionsAreReadOnceATick) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 1; n <= 40; ++n)
        for (int channel : {1, 2})
            demands.push_back({n, channel});
    std::map<int, int64_t> position{{1, 0}, {2, 0}}; // by test channel, as the link answers it
    std::map<int, int> reads;         // by test channel, since the last tick
    int mostReads = 0;
    GuideDriver driver;
    driver.setTriggers(demands);
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    driver.setChannelPosition([&](int channel) -> std::optional<int64_t> {
        mostReads = std::max(mostReads, ++reads[channel]);
        return position.at(channel);
    });
    int given = 0;
    driver.setDemandGivenHook([&](const GuideDriver::Demand&, std::optional<int64_t>) { ++given; });
    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));
    // Each tick brings both channels half a second past a demand's aim.
    for (int second = 1; second <= 40; ++second) {
        position[1] = static_cast<int64_t>(second) * 1000;
        position[2] = static_cast<int64_t>(second) * 1000 - 100;
        reads.clear();
        emit w.ticks->Timer();
        // The look the tick asks for, and the aim after it.
        QTest::qWait(20);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return given == 80; }, 10'000)) << given;
    driver.stop();
    EXPECT_EQ(given, 80);
    EXPECT_EQ(mostReads, 1) << "a channel's position read more than once in one tick";
}

// A backlog of demands all due at once (a run far behind), each press taking 50 ms: the presses
// of one look stop after a fifth of a second and go on at the next turn of the event loop, so the
// result ticks (here every 100 ms) still come while the backlog is given, not only after it.
TEST(GuideDriverClock, ABacklogOfDemandsLeavesTheTicksTheirTurn) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 1; n <= 40; ++n)
        demands.push_back({n, 1});
    GuideDriver driver;
    driver.setTriggers(demands);
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    driver.setChannelPosition([](int) -> std::optional<int64_t> { return 100'000; });
    std::vector<qint64> ticksAtPress;
    QObject::connect(w.toolbar, &XTgToolbar::ButtonClick, [&](orvex::TgButton* button, bool) {
        if (button->ID() != GuideDriver::kPcaTriggerButton) return;
        ticksAtPress.push_back(driver.resultTicks());
        QThread::msleep(50);
    });
    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));
    w.ticks->StartTimer(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticksAtPress.size() == 40; }, 20'000)) << ticksAtPress.size();
    driver.stop();
    w.ticks->StopTimer();
    // Two seconds of presses: some ten ticks among them, where a look that gave them all saw none.
    EXPECT_GE(ticksAtPress.back() - ticksAtPress.front(), 4);
}

// The same backlog where each tick's pass lets the event loop run three times, as the pass does
// between the analyzers it reads (a look can come inside the tick then), with ticks every 50 ms
// and presses of 30 ms: the presses go out while the next tick is not due, and a tick that is due
// or under way waits for no more of them than its interval, so the passes go on at their pace
// however far behind the demands are. Before, each look inside a tick pressed for a fifth of a
// second, and the passes came a few times a second while the presses went on.
TEST(GuideDriverClock, PressesNeverHoldOffThePasses) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 1; n <= 30; ++n)
        for (int channel : {1, 2})
            demands.push_back({n, channel});
    GuideDriver driver;
    driver.setTriggers(demands);
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    driver.setChannelPosition([](int) -> std::optional<int64_t> { return 100'000; });
    int presses = 0, pressesSinceTick = 0, mostBetweenTicks = 0, ticksDuringPresses = 0;
    QObject::connect(w.toolbar, &XTgToolbar::ButtonClick, [&](orvex::TgButton* button, bool) {
        if (button->ID() != GuideDriver::kPcaTriggerButton) return;
        ++presses;
        ++pressesSinceTick;
        QThread::msleep(30);
    });
    // The pass: connected before the driver finds the timer, so it runs first in each tick.
    QObject::connect(w.ticks, &FPeriodicTimer::Timer, [&] {
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        mostBetweenTicks = std::max(mostBetweenTicks, pressesSinceTick);
        pressesSinceTick = 0;
        if (presses > 0 && presses < 60) ++ticksDuringPresses;
    });
    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));
    w.ticks->StartTimer(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 60; }, 30'000)) << presses;
    driver.stop();
    w.ticks->StopTimer();
    // Two presses fill the 50 ms to the next tick and go over it; the third waits for the tick.
    EXPECT_LE(mostBetweenTicks, 2);
    // Some 1.8 s of presses: a tick after every second press.
    EXPECT_GE(ticksDuringPresses, 29);
}

// A tick that waits on a notice the user leaves open (its event loop runs for seconds): the
// presses that have had their share wait for no tick's end for ever, but go on at a share a second
// of real time meanwhile.
TEST(GuideDriverClock, ATickThatWaitsOnANoticeLeavesThePressesTheirShare) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 1; n <= 40; ++n)
        demands.push_back({n, 1});
    GuideDriver driver;
    driver.setTriggers(demands);
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    driver.setChannelPosition([](int) -> std::optional<int64_t> { return 100'000; });
    int presses = 0;
    QObject::connect(w.toolbar, &XTgToolbar::ButtonClick, [&](orvex::TgButton* button, bool) {
        if (button->ID() != GuideDriver::kPcaTriggerButton) return;
        ++presses;
        QThread::msleep(30);
    });
    int ticks = 0, pressesInTheNotice = -1;
    QObject::connect(w.ticks, &FPeriodicTimer::Timer, [&] {
        if (++ticks != 3) return;
        // The notice: four seconds of the event loop inside the tick.
        const int before = presses;
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        pressesInTheNotice = presses - before;
    });
    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));
    w.ticks->StartTimer(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressesInTheNotice >= 0; }, 30'000));
    driver.stop();
    w.ticks->StopTimer();
    // Presses a second (the interval's 50 ms once a second: two of 30 ms, one on a slow
    // machine), not none.
    EXPECT_GE(pressesInTheNotice, 2);
    // And not all of them at once: the tick's due presses keep to their share.
    EXPECT_LE(pressesInTheNotice, 15);
}

// Demands of four channels for one second, channels 1 and 2 on one analyzer and 3 and 4 on
// another, where the answer to channel 1's trigger comes only after its second has ended (its
// handler lets the event loop run meanwhile, as the trigger's wait for its answer does): the
// other analyzer's channels are pressed inside that wait, one after the other, never two presses
// on one analyzer at once; channel 2 goes out once channel 1's answer has come, late, and the
// driver says what held it back. Nothing held channels 3 and 4 back.
TEST(GuideDriverClock, PressesOfOtherAnalyzersGoOutWhileOneWaitsForItsAnswer) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    w.channels->addItems({QStringLiteral("3"), QStringLiteral("4")});
    GuideDriver driver;
    driver.setTriggers({{2, 1}, {2, 2}, {2, 3}, {2, 4}});
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    // Every channel's clock at 1.4 s as the run starts: the demands for second 2 are due at once.
    qint64 runStart = 0;
    const auto position = [&] { return orvex::Clock::elapsedMs() - runStart + 1400; };
    driver.setChannelPosition([&](int) -> std::optional<int64_t> { return position(); });
    driver.setChannelAnalyzer([](int channel) -> std::optional<int> { return channel <= 2 ? 3 : 4; });
    struct Given {
        int64_t at = 0;
        std::optional<GuideDriver::HeldBy> heldBy;
    };
    std::map<int, Given> given;
    driver.setDemandGivenHook([&](const GuideDriver::Demand& d, std::optional<int64_t> at) {
        given[d.testChannel] = {at.value_or(-1), driver.heldBy()};
    });
    std::vector<int> pressing, order;
    std::vector<std::string> faults;
    std::vector<int> insideChannel1; // the presses that began while channel 1's waited
    QObject::connect(w.toolbar, &XTgToolbar::ButtonClick, [&](orvex::TgButton* button, bool) {
        if (button->ID() != GuideDriver::kPcaTriggerButton) return;
        const int channel = w.channels->currentText().toInt();
        for (int other : pressing)
            if ((other <= 2) == (channel <= 2))
                faults.push_back("channel " + std::to_string(channel) + " pressed while channel " +
                                 std::to_string(other) + " of its analyzer waited for its answer");
        if (std::find(pressing.begin(), pressing.end(), 1) != pressing.end())
            insideChannel1.push_back(channel);
        order.push_back(channel);
        pressing.push_back(channel);
        // Channel 1's answer comes once both of the other analyzer's presses have gone out and its
        // second has ended (at most five seconds on); the others' at once.
        if (channel == 1)
            (void)QTest::qWaitFor([&] { return order.size() >= 3 && position() >= 2100; }, 5000);
        pressing.pop_back();
    });
    w.window.show();
    runStart = orvex::Clock::elapsedMs();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return given.size() == 4; }, 10'000)) << given.size();
    driver.stop();
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(insideChannel1, (std::vector<int>{3, 4}));
    // Channel 2 after channel 1's answer, past its second, held back by it; the others by nothing.
    EXPECT_GE(given.at(2).at, 2000);
    ASSERT_TRUE(given.at(2).heldBy.has_value());
    EXPECT_EQ(given.at(2).heldBy->demand.testChannel, 1);
    EXPECT_GE(given.at(2).heldBy->pressRealMs, 500);
    for (int channel : {1, 3, 4})
        EXPECT_FALSE(given.at(channel).heldBy.has_value()) << "channel " << channel;
}

// Without the channels' analyzers known no press goes out while another waits for its answer.
TEST(GuideDriverClock, WithoutTheAnalyzersKnownNoPressGoesOutWhileOneWaits) {
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    GuideDriver driver;
    driver.setTriggers({{2, 1}, {2, 2}});
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    qint64 runStart = 0;
    driver.setChannelPosition(
        [&](int) -> std::optional<int64_t> { return orvex::Clock::elapsedMs() - runStart + 1400; });
    std::vector<int> order;
    bool nested = false, inside = false;
    QObject::connect(w.toolbar, &XTgToolbar::ButtonClick, [&](orvex::TgButton* button, bool) {
        if (button->ID() != GuideDriver::kPcaTriggerButton) return;
        nested = nested || inside;
        order.push_back(w.channels->currentText().toInt());
        if (order.size() > 1) return;
        inside = true;
        // Two looks' worth of the event loop inside the first press.
        QTest::qWait(2 * GuideDriver::kRunningPollMs);
        inside = false;
    });
    int given = 0;
    driver.setDemandGivenHook([&](const GuideDriver::Demand&, std::optional<int64_t>) { ++given; });
    w.window.show();
    runStart = orvex::Clock::elapsedMs();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return given == 2; }, 10'000));
    driver.stop();
    EXPECT_FALSE(nested);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The window turns the PCA Trigger button on and off at its result ticks, from the records it
// has taken in; the run may have read newer ones (a loaded machine runs the tick late). A demand
// whose button is off while the channel's record of the second before it shows no bolus waits
// for the window: given once the button comes on, refused if the window leaves it off for three
// ticks. A record that shows a bolus refuses the demand at once, and one not read yet is waited
// for as long.
struct HoldCase {
    const char* name;
    // What the record of second 4 says at each look, tick by tick (the last stays).
    std::vector<std::optional<bool>> underWay;
    int buttonOnAtTick; // the tick at which the window turns the button on; 0 never
    bool given;
    int decidedAtTick; // the tick after which the demand was given or refused
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class ADemandWhoseButtonIsOff : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ADemandWhoseButtonIsOff, WaitsForTheWindowOnlyWhereTheRecordsShowNoBolus) {
    const HoldCase& c = GetParam();
    orvex::Clock::setScaleForTest(1);
    GuideWindow w;
    GuideDriver driver;
    driver.setTriggers({{5, 1}, {9, 1}});
    driver.setChannelClock([](int) -> std::optional<int> { return std::nullopt; });
    int tick = 0;
    // The channel is past the first demand's aim and before the second's throughout.
    driver.setChannelPosition([](int) -> std::optional<int64_t> { return 4'700; });
    std::vector<int> asked;
    driver.setBolusUnderWay([&](int channel, int second) {
        asked.push_back(second);
        EXPECT_EQ(channel, 1);
        return c.underWay.at(std::min<size_t>(static_cast<size_t>(tick), c.underWay.size() - 1));
    });
    int given = 0, refused = 0, decidedAt = -1;
    driver.setDemandGivenHook([&](const GuideDriver::Demand&, std::optional<int64_t>) {
        ++given;
        decidedAt = tick;
    });
    driver.setDemandRefusedHook([&](const GuideDriver::Demand&) {
        ++refused;
        decidedAt = tick;
    });
    orvex::TgButton* button = w.toolbar->Item(GuideDriver::kPcaTriggerButton);
    button->setEnabled(false);
    w.window.show();
    driver.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.sawRunning(); }, 10'000));
    QTest::qWait(50);
    for (tick = 1; tick <= 6 && given + refused == 0; ++tick) {
        // The window's tick comes first, then the driver's look.
        if (tick == c.buttonOnAtTick) button->setEnabled(true);
        emit w.ticks->Timer();
        QTest::qWait(50);
    }
    driver.stop();
    EXPECT_EQ(given, c.given ? 1 : 0);
    EXPECT_EQ(refused, c.given ? 0 : 1);
    // The demand was decided at the tick expected, and while it waited the look came with the
    // ticks, not in a loop of its own.
    EXPECT_EQ(decidedAt, c.decidedAtTick);
    EXPECT_LE(asked.size(), static_cast<size_t>(c.decidedAtTick + 1) * 2);
    for (int second : asked)
        EXPECT_EQ(second, 4) << "the record of the second before the one asked";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Holds, ADemandWhoseButtonIsOff,
    ::testing::Values(
        HoldCase{"TheWindowCatchesUp", {false}, 2, true, 2},
        HoldCase{"TheRecordShowsABolus", {true}, 2, false, 0},
        HoldCase{"TheWindowLeavesItOff", {false}, 0, false, 3},
        HoldCase{"TheRecordIsReadLateAndShowsABolus", {std::nullopt, std::nullopt, true}, 0, false, 2},
        HoldCase{"TheRecordIsReadLateAndTheWindowFollows", {std::nullopt, false}, 2, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace guide_driver_clock_test
