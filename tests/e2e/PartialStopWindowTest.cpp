// A Flow test step over two analyzers in the test guide window, against the simulated analyzers
// through the real link server, where the user stops one channel through the real stop window
// (clicked offscreen): the other channels, on both analyzers, run on to their own volumes and the
// run ends by itself, every channel's data kept and none taken for lost. Screenshots of the stop
// window and of the window at the end go to build/screenshots/element/.
#include "tests/e2e/ElementRunFixture.h"
#include "tests/e2e/FlowWithAHeldTick.h"

#include "common/Clock.h"
#include "graph/data/CDynamicArray.h"

#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/dialogs/ChannelDialogs.h"
#include "vti/dialogs/FStopTestChannels.h"
#include "vti/dialogs/RunGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iostream>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

// The channel choice and the priming handed in; the stop choice in the real stop window.
class StopInTheWindow : public HandedInAnswers {
public:
    using HandedInAnswers::HandedInAnswers;
    bool chooseChannelsToStop(CQuelo4VTI& vti) override { return m_dialogs.chooseChannelsToStop(vti); }

private:
    ChannelDialogs m_dialogs;
};

FStopTestChannels* stopWindow() {
    return qobject_cast<FStopTestChannels*>(QApplication::activeModalWidget());
}

// A script's step: the stop window is shown.
bool stopWindowShown(FTestGuide&) {
    const auto* s = stopWindow();
    return s && s->isVisible();
}

class PartialStopWindow : public ElementRunFixture {
protected:
    void SetUp() override {
        ElementRunFixture::SetUp();
        IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            const QList<int> ports = comPorts();
            s.scanPorts.assign(ports.begin(), ports.end());
            s.channels = chosen;
            lastAnswers = std::make_shared<StopInTheWindow>(s);
            return lastAnswers;
        });
    }

    // The channels the run takes: test channels 1 and 2 on the first analyzer, 3 and 4 on the
    // second.
    std::vector<Choice> chosen = {choice(0, 1, 1), choice(0, 2, 2), choice(1, 1, 3), choice(1, 2, 4)};

    // The test channels the stop window offers (a cell with a box), and those of them checked.
    static std::vector<int> offeredChannels(const orvex::GridControl& grid, bool checkedOnly) {
        std::vector<int> numbers;
        for (int r = 1; r <= grid.rows(); r += 3)
            for (int c = 2; c <= 5 && c <= grid.columns(); ++c) {
                const int icon = grid.cellIcon(r, c);
                if (icon == -1 || (checkedOnly && icon != RunGrid::CheckedIcon)) continue;
                numbers.push_back(grid.cellText(r, c).remove("Ch #").trimmed().toInt());
            }
        return numbers;
    }
    // Clicks the box of the test channel in the stop window; false when it offers none.
    static bool clickChannel(orvex::GridControl& grid, int testChannel) {
        for (int r = 1; r <= grid.rows(); r += 3)
            for (int c = 2; c <= 5 && c <= grid.columns(); ++c)
                if (grid.cellIcon(r, c) != -1 &&
                    grid.cellText(r, c).remove("Ch #").trimmed().toInt() == testChannel) {
                    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                                      grid.visualRect(grid.model()->index(r - 1, c - 1)).center());
                    QApplication::processEvents();
                    return true;
                }
        return false;
    }

    // The simulator's clock from the first `from` line the analyzer at `com` received to the
    // first `to` line after it; -1 without them.
    static qint64 simMsBetween(int com, const QString& from, const QString& to) {
        qint64 start = -1;
        for (const auto& r : simulator().received(com)) {
            if (start < 0 && r.line == from) start = r.simMs;
            if (start >= 0 && r.line == to) return r.simMs - start;
        }
        return -1;
    }

    // The elapsed seconds of a test channel's last record; -1 before the first.
    static int elapsedOf(const TestElementFrame& e, int testChannel) {
        const auto run = e.vti() ? e.vti()->Channel(QString::number(testChannel), true) : nullptr;
        if (!run) return -1;
        const QString rec = TestElementFrame::lastRecord(run->StoreData());
        return rec.isEmpty() ? -1 : MUtils::TimeStringToSeconds(rec.section('|', 4, 4));
    }
};

} // namespace

// Test channels 1 and 2 on the first analyzer, 3 and 4 on the second. Channel 1 would run for
// hours; the others stop at 20 ml (200 s of the analyzers' time). Once both analyzers' channels
// are twenty seconds in, the user stops channel 1 alone. Each analyzer's records carry its own
// elapsed time, and the second one starts its channels after the first and may be read a pass
// later: the stop waits until the records of both say twenty seconds.
TEST_F(PartialStopWindow, TheOtherChannelsRunToTheirOwnStopRules) {
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    auto e = element<CTestFlow, CConfigFlow>(
        100, {"120#200#0#00:00:00", "360#20#0#00:00:00", "360#20#0#00:00:00", "360#20#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    bool stopWindowSeen = false;
    int stoppedAt = -1;
    script.start()
        .whenThenGoOn(
            "twenty seconds in on both analyzers",
            [&](FTestGuide& w) { return running(w) && elapsedOf(*e, 1) >= 20 && elapsedOf(*e, 3) >= 20; },
            [](FTestGuide& w) { click(w, Toolbar::Stop); })
        .when(
            "the stop window",
            stopWindowShown,
            [&](FTestGuide&) {
                FStopTestChannels* s = stopWindow();
                stopWindowSeen = true;
                orvex::GridControl* grid = s->grid();
                // Channel 1: the first cell of the first analyzer's block.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 1)).center());
                QApplication::processEvents();
                orvex::test::screenshot(*s, "element", "partial-stop-window");
                stoppedAt = elapsedOf(*e, 3);
                QTest::mouseClick(s->stopButton(), Qt::LeftButton);
            })
        .when(
            "ended by the stop rules", runOver,
            [](FTestGuide& w) {
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "partial-stop-end");
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex),
                                  Qt::LeftButton);
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "partial-stop-result");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    EXPECT_TRUE(stopWindowSeen);
    ASSERT_GE(stoppedAt, 20);
    // Every channel that was not chosen reached its volume, on either analyzer.
    for (int n : {2, 3, 4})
        EXPECT_TRUE(hasBox(volumeText(n))) << n << ": " << boxTexts().join(" | ").toStdString();
    EXPECT_FALSE(hasBox(volumeText(1)));
    for (const QString& text : boxTexts())
        EXPECT_FALSE(text.contains("fails to respond")) << text.toStdString();
    for (int n = 1; n <= 4; ++n) {
        const QString caption = headerCaption(*e, n);
        EXPECT_FALSE(caption.contains("(lost)")) << n << ": " << caption.toStdString();
        ASSERT_TRUE(store(*e, n)) << n;
    }
    // The data of each channel kept: the ones that ran on hold their 20 ml (a little more when
    // a busy machine's tick comes late: the stop goes out on the tick that sees the volume),
    // channel 1 what it delivered until the stop: 120 ml/h for the twenty seconds before the
    // stop, at most for as long as the analyzer ran it (its clock from the start command to the
    // stop command, however long the machine took between the two).
    for (int n : {2, 3, 4}) {
        EXPECT_GE(value(*e, n, "VOL"), 19.9) << n;
        EXPECT_LT(value(*e, n, "VOL"), 25) << n;
    }
    const qint64 ran1 = simMsBetween(com3, "[C1F]", "[END,1]");
    ASSERT_GE(ran1, 20000) << "channel 1 ran " << ran1 << " ms of the analyzer's clock";
    EXPECT_GE(value(*e, 1, "VOL"), 120.0 * 20 / 3600 * 0.95);
    EXPECT_LE(value(*e, 1, "VOL"), 120.0 * static_cast<double>(ran1) / 3600000 * 1.05 + 0.05)
        << "channel 1 ran " << ran1 << " ms of the analyzer's clock";

    // Each channel's stop command reached its analyzer once: channel 1's at the user's stop,
    // the others' at their volumes; both ports were closed at the end.
    const QStringList a = wire(com3);
    const QStringList b = wire(com4);
    EXPECT_EQ(count(a, "[END,1]"), 1) << a.join(" ").toStdString();
    EXPECT_EQ(count(a, "[END,2]"), 1) << a.join(" ").toStdString();
    EXPECT_EQ(count(b, "[END,1]"), 1) << b.join(" ").toStdString();
    EXPECT_EQ(count(b, "[END,2]"), 1) << b.join(" ").toStdString();
    EXPECT_TRUE(a.contains("[BYE]"));
    EXPECT_TRUE(b.contains("[BYE]"));
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_NE(e->Result()->Status(), 2) << "nothing failed";
    EXPECT_NE(e->Result()->Status(), 3) << "nothing aborted";
}

// Two channels on one analyzer, 120 ml/h until 1 ml and until 2 ml. The user presses Stop and,
// while the stop window waits for a choice, checks channel 2's box and clicks nothing more: channel
// 1 reaches its volume, then channel 2. The window follows the run: once channel 1 has ended it
// offers channel 2 alone, the user's check kept; once nothing runs any more it goes by itself, and
// the run ends as a run that reached its rules does. No volume notice is told while the stop window
// still offers the channel it is about (it would come over or under a window that no longer says
// what runs).
TEST_F(PartialStopWindow, TheStopWindowFollowsARunThatEndsByItself) {
    chosen = {choice(0, 1, 1), choice(0, 2, 2)};
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#1#0#00:00:00", "120#2#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    // What the stop window offered when each volume notice was told (nothing: it was gone).
    QMap<QString, std::vector<int>> offeredAtNotice;
    answerBox = [&](const orvex::msgbox::Request& r) {
        const FStopTestChannels* s = stopWindow();
        offeredAtNotice[r.text] = s && s->isVisible() ? offeredChannels(*s->grid(), false) : std::vector<int>{};
        return r.defaultAnswer();
    };
    std::vector<int> offeredAtFirst, checkedAtFirst, offeredAfterChannel1, checkedAfterChannel1;
    bool goneByItself = false;
    script.start()
        .whenThenGoOn(
            "five seconds in",
            [&](FTestGuide& w) { return running(w) && elapsedOf(*e, 1) >= 5 && elapsedOf(*e, 2) >= 5; },
            [](FTestGuide& w) { click(w, Toolbar::Stop); })
        .when(
            "the stop window",
            stopWindowShown,
            [&](FTestGuide&) {
                FStopTestChannels* s = stopWindow();
                EXPECT_TRUE(clickChannel(*s->grid(), 2));
                offeredAtFirst = offeredChannels(*s->grid(), false);
                checkedAtFirst = offeredChannels(*s->grid(), true);
                orvex::test::screenshot(*s, "element", "stop-window-run-ends-first");
            })
        .when(
            "channel 1 at its volume", [&](FTestGuide&) { return hasBox(volumeText(1)); },
            [&](FTestGuide& w) {
                if (FStopTestChannels* s = stopWindow(); s && s->isVisible()) {
                    offeredAfterChannel1 = offeredChannels(*s->grid(), false);
                    checkedAfterChannel1 = offeredChannels(*s->grid(), true);
                    orvex::test::screenshot(*s, "element", "stop-window-run-ends-channel-1-ended");
                }
                orvex::test::screenshot(w, "element", "stop-window-run-ends-channel-1-ended-window");
            })
        .when(
            "channel 2 at its volume", [&](FTestGuide&) { return hasBox(volumeText(2)) && !e->tickBusy(); },
            [&](FTestGuide&) {
                QApplication::processEvents();
                FStopTestChannels* s = stopWindow();
                goneByItself = !s || !s->isVisible();
                // A window left behind is closed as the user would, so that the run can end.
                if (!goneByItself) QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
            })
        .when(
            "the run over by itself", runOver,
            [&](FTestGuide& w) {
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "stop-window-run-ends-end");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    // The stop window was opened on both channels, with the user's check on channel 2.
    EXPECT_EQ(offeredAtFirst, (std::vector<int>{1, 2}));
    EXPECT_EQ(checkedAtFirst, std::vector<int>{2});
    // Once channel 1 had ended it offered channel 2 alone, still checked.
    EXPECT_EQ(offeredAfterChannel1, std::vector<int>{2});
    EXPECT_EQ(checkedAfterChannel1, std::vector<int>{2});
    // It went by itself, and no notice came while it offered the channel the notice was about.
    EXPECT_TRUE(goneByItself);
    for (int n : {1, 2}) {
        ASSERT_TRUE(offeredAtNotice.contains(volumeText(n))) << n << ": " << boxTexts().join(" | ").toStdString();
        const std::vector<int>& offered = offeredAtNotice.value(volumeText(n));
        EXPECT_EQ(std::count(offered.begin(), offered.end(), n), 0) << "the notice of channel " << n;
        EXPECT_EQ(boxTexts().count(volumeText(n)), 1) << n;
    }
    // The run ended as one whose channels reached their volumes: each channel stopped once on
    // its analyzer, the port closed, nothing failed or aborted.
    const QStringList a = wire(comPorts().at(0));
    EXPECT_EQ(count(a, "[END,1]"), 1) << a.join(" ").toStdString();
    EXPECT_EQ(count(a, "[END,2]"), 1) << a.join(" ").toStdString();
    EXPECT_TRUE(a.contains("[BYE]"));
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_NE(e->Result()->Status(), 2) << "nothing failed";
    EXPECT_NE(e->Result()->Status(), 3) << "nothing aborted";
    for (int n : {1, 2}) {
        ASSERT_TRUE(store(*e, n)) << n;
        EXPECT_GE(value(*e, n, "VOL"), n - 0.1) << n;
    }
}

// The user's Stop lands inside a collection pass (the click is run from the pass's own look at
// the window's events) and the stop window is then left open: the run goes on meanwhile. Channel
// 1 (120 ml/h until 3 ml) reaches its volume while the window waits: its stop goes out to the
// analyzer, its notice is told and the window offers channel 2 alone. The window stays open for
// 300 s of the analyzers' clock more, past the link server's keeping of 256 records for a client
// that takes none, and the live panel moves on. Then the user stops channel 2 in the window, or
// cancels it, lets the run go on and clicks Stop again (inside a pass again; with one channel
// left the stop asks nothing): every record the analyzer sent for channel 2 is stored, none lost
// at the link and none filled in. Before, a Stop inside a pass began from that pass's tick, and
// the result timer stood still while the window waited: channel 1 ran on past its volume and the
// link server dropped channel 2's records.
class StopInsideAPass : public PartialStopWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(StopInsideAPass, LetsTheRunGoOnWhileTheWindowWaits) {
    const bool cancelFirst = GetParam();
    const int com = comPorts().at(0);
    simulator().clearReceived(com);
    chosen = {choice(0, 1, 1), choice(0, 2, 2)};
    auto e = element<FlowWithAHeldTick, CConfigFlow>(100, {"120#3#0#00:00:00", "120#200#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    int clicksInAPass = 0;
    int cancelledAt = -1;
    int openedAt = -1;
    int panelAtOpen = -1;
    int panelLater = -1;
    std::vector<int> offeredAtOpen;
    bool channel1StoppedWhileOpen = false;
    std::shared_ptr<CChannelRun> run1, run2;
    std::function<void()> stopInThePass;
    const auto panelSeconds = [](FTestGuide& w) {
        XTempResultsFlow* panel = showOnPanel(w, 2);
        return panel ? MUtils::TimeStringToSeconds(panel->lblTimeElapsed()->text()) : -1;
    };
    script.start()
        .whenThenGoOn(
            "ten seconds in",
            [&](FTestGuide& w) { return running(w) && elapsedOf(*e, 1) >= 10 && elapsedOf(*e, 2) >= 10; },
            [&](FTestGuide& w) {
                stopInThePass = [&, window = QPointer<FTestGuide>(&w)] {
                    if (!window) return;
                    if (!e->collecting()) {
                        e->inTheNextCollection = stopInThePass;
                        return;
                    }
                    ++clicksInAPass;
                    click(*window, Toolbar::Stop);
                };
                e->inTheNextCollection = stopInThePass;
            })
        .when(
            "the stop window",
            stopWindowShown,
            [&](FTestGuide& w) {
                offeredAtOpen = offeredChannels(*stopWindow()->grid(), false);
                openedAt = elapsedOf(*e, 2);
                panelAtOpen = panelSeconds(w);
                run1 = e->vti() ? e->vti()->Channel("1", true) : nullptr;
                run2 = e->vti() ? e->vti()->Channel("2", true) : nullptr;
            })
        .waitFor(
            "channel 1 at its volume while the stop window waits, and gone from it",
            [&](FTestGuide&) {
                const FStopTestChannels* s = stopWindow();
                return hasBox(volumeText(1)) && s && s->isVisible() &&
                       offeredChannels(*s->grid(), false) == std::vector<int>{2};
            })
        .when(
            "the window open for 300 s of the analyzer's clock more",
            [&](FTestGuide&) {
                const FStopTestChannels* s = stopWindow();
                return s && s->isVisible() && !e->tickBusy() && elapsedOf(*e, 2) >= openedAt + 300;
            },
            [&](FTestGuide& w) {
                panelLater = panelSeconds(w);
                channel1StoppedWhileOpen = wire(com).contains("[END,1]");
                FStopTestChannels* s = stopWindow();
                orvex::test::screenshot(*s, "element", "stop-in-a-pass-window-later");
                if (cancelFirst) {
                    cancelledAt = elapsedOf(*e, 2);
                    QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
                    return;
                }
                EXPECT_TRUE(clickChannel(*s->grid(), 2));
                QTest::mouseClick(s->stopButton(), Qt::LeftButton);
            });
    if (cancelFirst)
        script.whenThenGoOn(
            "the run on after the Cancel, Stop on again",
            [&](FTestGuide& w) {
                const FStopTestChannels* s = stopWindow();
                return running(w) && !(s && s->isVisible()) && buttonEnabled(w, Toolbar::Stop) &&
                       elapsedOf(*e, 2) >= cancelledAt + 10;
            },
            [&](FTestGuide&) { e->inTheNextCollection = stopInThePass; });
    script.nextWhen("the run stopped", runOver);
    perform(e, setup);

    EXPECT_EQ(clicksInAPass, cancelFirst ? 2 : 1) << "a click came outside a collection pass";
    EXPECT_EQ(offeredAtOpen, (std::vector<int>{1, 2}));
    ASSERT_TRUE(script.finished());
    // Channel 1's rule acted while the window waited, on the analyzer and in the result.
    EXPECT_TRUE(channel1StoppedWhileOpen);
    EXPECT_EQ(boxTexts().count(volumeText(1)), 1);
    EXPECT_GE(value(*e, 1, "VOL"), 3 - 0.01);
    // The live panel followed the run while the window waited.
    EXPECT_GE(panelLater, panelAtOpen + 256) << "from " << panelAtOpen << " s";
    // Every record the analyzer sent for channel 2 reached the run and is stored, one a second:
    // none was lost at the link server and none stands in for one.
    ASSERT_TRUE(run2);
    const int64_t sent = orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(com, 2));
    EXPECT_EQ(run2->RecordsArrived(), sent);
    ASSERT_TRUE(store(*e, 2) && store(*e, 2)->WaveData());
    EXPECT_EQ(store(*e, 2)->WaveData()->Count() - 1, sent);
    // Channel 1's stored records end at the second that met its volume: those that arrived after
    // it, before the stop reached the analyzer (a tick or two on a busy machine), are not the
    // channel's figures. Its volume is that second's: one second at 120 ml/h is 0.033 ml.
    ASSERT_TRUE(run1);
    ASSERT_TRUE(store(*e, 1) && store(*e, 1)->WaveData());
    EXPECT_LE(store(*e, 1)->WaveData()->Count() - 1, run1->RecordsArrived());
    EXPECT_LE(value(*e, 1, "VOL"), 3 + 0.04);
    const QStringList lines = wire(com);
    EXPECT_EQ(count(lines, "[END,1]"), 1) << lines.join(' ').toStdString();
    EXPECT_EQ(count(lines, "[END,2]"), 1) << lines.join(' ').toStdString();
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_NE(e->Result()->Status(), 3) << "nothing aborted";
}

INSTANTIATE_TEST_SUITE_P(PartialStopWindow, StopInsideAPass, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "CancelledThenStoppedAgain" : "StoppedFromTheWindow");
});

namespace {

// The moment a stop window is shown, on a clock of the test's.
class StopWindowShown : public QObject {
public:
    explicit StopWindowShown(const QElapsedTimer& clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~StopWindowShown() override { qApp->removeEventFilter(this); }
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at < 0 && event->type() == QEvent::Show && qobject_cast<FStopTestChannels*>(watched))
            at = m_clock.elapsed();
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};

} // namespace

// Not a check but the figures of the stop's timing (docs/MEASUREMENTS.md), taken by hand at the
// environment's time scale: from the click on Stop (outside a collection pass, and inside one) to
// the stop window shown, and from the window's Stop to the live panel's "Test stopped"; five runs
// of two channels each.
TEST_F(PartialStopWindow, DISABLED_StopTimings) {
    chosen = {choice(0, 1, 1), choice(0, 2, 2)};
    for (const bool inAPass : {false, true}) {
        std::vector<qint64> toWindow, toStopped;
        for (int i = 0; i < 5; ++i) {
            script.clear();
            auto e = element<FlowWithAHeldTick, CConfigFlow>(100, {"120#200#0#00:00:00", "120#200#0#00:00:00"});
            ASSERT_TRUE(e);
            auto setup = std::make_shared<orvex::TestSetup>();
            QElapsedTimer clock;
            clock.start();
            StopWindowShown shown(clock);
            qint64 clicked = -1, stopClicked = -1, stopped = -1;
            QPointer<FTestGuide> window;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (stopClicked < 0 || stopped >= 0 || !window) return;
                auto* panel = qobject_cast<XTempResultsFlow*>(window->livePanel(100));
                if (panel && panel->lblTestStoppedStatus()->text() == "Test stopped") stopped = clock.elapsed();
            });
            watch.start(1);
            std::function<void()> clickStop;
            script.start()
                .whenThenGoOn(
                    "three seconds in",
                    [&](FTestGuide& w) { return running(w) && elapsedOf(*e, 1) >= 3 && elapsedOf(*e, 2) >= 3; },
                    [&](FTestGuide& w) {
                        window = &w;
                        clickStop = [&] {
                            if (!window) return;
                            if (e->collecting() != inAPass || e->tickBusy()) {
                                if (inAPass)
                                    e->inTheNextCollection = clickStop;
                                else
                                    QTimer::singleShot(0, e.get(), clickStop);
                                return;
                            }
                            clicked = clock.elapsed();
                            click(*window, Toolbar::Stop);
                        };
                        if (inAPass)
                            e->inTheNextCollection = clickStop;
                        else
                            clickStop();
                    })
                .when(
                    "the stop window",
                    stopWindowShown,
                    [&](FTestGuide&) {
                        FStopTestChannels* s = stopWindow();
                        clickChannel(*s->grid(), 1);
                        clickChannel(*s->grid(), 2);
                        stopClicked = clock.elapsed();
                        QTest::mouseClick(s->stopButton(), Qt::LeftButton);
                    })
                .nextWhen("the run stopped", runOver);
            perform(e, setup);
            ASSERT_TRUE(script.finished());
            ASSERT_GE(clicked, 0);
            ASSERT_GE(shown.at, clicked);
            ASSERT_GE(stopped, stopClicked);
            toWindow.push_back(shown.at - clicked);
            toStopped.push_back(stopped - stopClicked);
        }
        const auto line = [](std::vector<qint64> ms) {
            std::sort(ms.begin(), ms.end());
            return QStringLiteral("median %1 ms (%2 to %3)").arg(ms[ms.size() / 2]).arg(ms.front()).arg(ms.back());
        };
        std::cout << "time scale " << orvex::Clock::scale() << (inAPass ? ", Stop inside a pass" : ", Stop outside a pass")
                  << ": click to stop window " << line(toWindow).toStdString() << "; window's Stop to \"Test stopped\" "
                  << line(toStopped).toStdString() << std::endl;
    }
}
