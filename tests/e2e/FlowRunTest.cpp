// Whole Flow test steps against the simulated analyzers through the real link server: the
// element's Perform with the test guide window, the stop rules of the result tick, the stop with
// the offer of the remaining channels, the re-test of a channel stopped on an alarm and the
// automatic advance. The analyzers' side is checked on the wire (what the simulator received).
#include "tests/e2e/ElementRunFixture.h"
#include "tests/e2e/FlowWithAHeldTick.h"

#include "common/Clock.h"
#include "graph/data/CDynamicArray.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/HandedInAnswers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QThread>
#include <QTimer>
#include <functional>
#include <utility>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

const QString kAdvice =
    "\r\nIf the air bubble continues to be detected, disconnect the infusion device from the Quelo-4 Plus, "
    "flush the Quelo-4 Plus measurement channel using a 20 cc syringe filled with de-gassed water treated "
    "with detergent as per the Operators Manual. Reconnect the infusion device to the Quelo-4 Plus "
    "measurement channel and repeat the flow test.";

class FlowRun : public ElementRunFixture {
protected:
    template <class Element = CTestFlow>
    static std::shared_ptr<Element> flowElement(const QStringList& rows, int allowFewer = 0,
                                                bool autoAdvance = false) {
        auto e = element<Element, CConfigFlow>(100, rows);
        auto config = std::dynamic_pointer_cast<CConfigFlow>(e->Configuration());
        config->setAllowFewerch(allowFewer);
        config->setAutoAdvance(autoAdvance);
        return e;
    }
    static std::shared_ptr<CChannelRun> runOf(const CTestFlow& e, int testChannel) {
        return e.vti() ? e.vti()->Channel(QString::number(testChannel), true) : nullptr;
    }
};

// Channels 1 to n at 60 ml/h, channel k stopped at k ml (a simulated minute apart), the first four
// on the first analyzer and the rest on the second.
class FlowRunWithALateAnswer : public FlowRun, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int kRate = 60;
    // How long the person at the bench may take at most: the time the last channel needs to reach
    // its rule, and 20 real seconds more.
    static int holdBoundMs(int channels) {
        return static_cast<int>(channels * 3600.0 / kRate * 1000 / orvex::Clock::scale()) + 20000;
    }
};

} // namespace

// Three channels on two analyzers: channel 2 stops on its volume, channel 1 on an air bubble and
// is tested again, after which its volume rule acts again; the user stops the rest. Channel 3
// keeps the first analyzer busy, so its port stays open for the re-test.
TEST_F(FlowRun, VolumeStopAirBubbleAndRetest) {
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    handChannels({choice(0, 1, 1), choice(1, 1, 2), choice(0, 2, 3)});
    auto e = flowElement({"1800#4#0#00:00:00", "1800#2#0#00:00:00", "360#1000#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    QString channelInfoItem;
    bool channel3RanOn = false;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide&) { ASSERT_TRUE(simulator().injectEvent(com3, 1, 'b')); })
        .when(
            "bubble handled",
            [&](FTestGuide&) {
                return MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("1") && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                channelInfoItem = MUtils::mcolChannelInfo->Item("1");
                EXPECT_TRUE(headerCaption(*e, 1).endsWith(" (b)")) << headerCaption(*e, 1).toStdString();
                const auto run1 = runOf(*e, 1);
                ASSERT_TRUE(run1);
                EXPECT_TRUE(run1->EndTest());
                EXPECT_FALSE(runOf(*e, 3)->EndTest());
                EXPECT_TRUE(store(*e, 1)->VolumeReached());
                // The live panel's re-test button, as the window relays it.
                emit w.RetestTheChannel(channelInfoItem, "1");
                EXPECT_FALSE(MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("1"));
                EXPECT_FALSE(headerCaption(*e, 1).contains(" (b)"));
                EXPECT_FALSE(runOf(*e, 1)->EndTest());
            })
        .when(
            "both volumes",
            [&](FTestGuide&) { return hasBox(volumeText(1)) && hasBox(volumeText(2)) && !e->tickBusy(); },
            [&](FTestGuide& w) {
                channel3RanOn = !runOf(*e, 3)->EndTest() && running(w);
                click(w, Toolbar::Stop);
            })
        .nextWhen("stopped", runOver);
    perform(e, setup);

    EXPECT_TRUE(channel3RanOn);
    EXPECT_EQ(channelInfoItem, QString("%1|1|1").arg(com3));
    const QString bubble =
        "Test Termination Notice: Air bubble detected (Channel #1). Please restart the test.." + kAdvice;
    EXPECT_EQ(boxTexts().count(bubble), 1);
    EXPECT_EQ(boxTexts().count(volumeText(2)), 1);
    EXPECT_EQ(boxTexts().count(volumeText(1)), 1);
    // No question: the start left no configured rows over.
    EXPECT_FALSE(boxTexts().join("\n").contains("remaining channels"));
    EXPECT_EQ(tones().count({3000, 400}), 1);
    for (const auto& r : boxes())
        EXPECT_EQ(r.title, "Orvex Quelo-4 Plus Plug-In");

    // The wire: channel 2 was stopped on its own, channel 1 was stopped and started again, and
    // the user's stop ended channel 3.
    const QStringList a = wire(com3);
    const QStringList b = wire(com4);
    EXPECT_EQ(count(a, "[C1F]"), 2) << a.join(" ").toStdString();
    EXPECT_EQ(count(a, "[C2F]"), 1);
    EXPECT_GE(count(a, "[END,2]"), 1);
    EXPECT_EQ(count(b, "[C1F]"), 1) << b.join(" ").toStdString();
    EXPECT_GE(count(b, "[END,1]"), 1);
    const int firstEnd1 = static_cast<int>(a.indexOf("[END,1]"));
    const int secondStart1 = static_cast<int>(a.lastIndexOf("[C1F]"));
    EXPECT_GE(firstEnd1, 0);
    EXPECT_LT(firstEnd1, secondStart1);

    EXPECT_EQ(setup->UserAction(), 0);
    EXPECT_EQ(e->userAction(), 0);
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    // Tested again to its end, the channel the bubble stopped is judged on that test alone: the
    // correct pump passes, and nothing is said of the alarm.
    EXPECT_EQ(e->Result()->Status(), 1);
    const auto result = std::dynamic_pointer_cast<ResultFrame>(e->Result());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ChannelNotes().isEmpty()) << result->ChannelNotes().join('\n').toStdString();
    EXPECT_FALSE(headerCaption(*e, 1).contains(" (b)")) << headerCaption(*e, 1).toStdString();
    EXPECT_FALSE(e->vti());
    EXPECT_FALSE(MUtils::GlobalTGObj());
}

// A re-test whose analyzer is gone: channel 1 stops on an air bubble, channel 2's volume stop then
// leaves the first analyzer without a running channel, so its port is given up, and the analyzer
// vanishes. The restart cannot open the port again: the channel stays offered for a re-test and
// ended, the run goes on with channel 3 and the user can stop it.
TEST_F(FlowRun, RetestThatCannotStartKeepsTheChannelOffered) {
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    handChannels({choice(0, 1, 1), choice(0, 2, 2), choice(1, 1, 3)});
    auto e = flowElement({"360#1000#0#00:00:00", "120#2#0#00:00:00", "360#1000#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    QString offered;
    bool retested = false;
    bool vanished = false;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide&) { ASSERT_TRUE(simulator().injectEvent(com3, 1, 'b')); })
        .when(
            "bubble and volume stop",
            [&](FTestGuide&) {
                return MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("1") &&
                       hasBox(volumeText(2)) && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                offered = MUtils::mcolChannelInfo->Item("1");
                ASSERT_TRUE(runOf(*e, 2)->EndTest());
                vanished = simulator().vanish(com3);
                ASSERT_TRUE(vanished);
                emit w.RetestTheChannel(offered, "1");
                retested = true;
                EXPECT_TRUE(MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("1"));
                if (MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("1")) {
                    EXPECT_EQ(MUtils::mcolChannelInfo->Item("1"), offered);
                }
                EXPECT_TRUE(runOf(*e, 1)->EndTest());
                EXPECT_FALSE(runOf(*e, 3)->EndTest());
                EXPECT_TRUE(running(w));
                EXPECT_TRUE(buttonEnabled(w, Toolbar::Stop));
                EXPECT_TRUE(buttonEnabled(w, Toolbar::Abort));
                click(w, Toolbar::Stop);
            })
        .nextWhen("stopped", runOver);
    perform(e, setup);
    if (vanished) {
        EXPECT_FALSE(simulator().reappear(com3).isEmpty());
    }

    EXPECT_TRUE(retested);
    EXPECT_EQ(offered, QString("%1|1|1").arg(com3));
    // Channel 3 was never touched by the restart and ended with the user's stop.
    const QStringList b = wire(com4);
    EXPECT_EQ(count(b, "[C1F]"), 1) << b.join(" ").toStdString();
    EXPECT_GE(count(b, "[END,1]"), 1);
    ASSERT_EQ(setup->committed().size(), 1u);
}

// Invalid records raise the alert for their channels with one low beep a tick and stop nothing;
// a channel with the stop-at-time option stops at its time without a message.
TEST_F(FlowRun, InvalidRecordsAlertAndStopAtTime) {
    const int com3 = comPorts().at(0);
    handChannels({choice(0, 1, 1), choice(0, 2, 2), choice(0, 3, 3)});
    auto e = flowElement({"500#1000#1#00:00:20", "500#1000#0#00:00:00", "500#1000#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    QString alertText;
    bool alertShown = false;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide&) {
                ASSERT_TRUE(simulator().injectEvent(com3, {2, 3}, 'Y'));
            })
        .when(
            "alert", [&](FTestGuide&) { return !tones().isEmpty(); },
            [&](FTestGuide& w) {
                alertShown = w.xtAlert()->isVisible();
                alertText = w.xtAlert()->label()->text();
            })
        .when(
            "time stop",
            [&](FTestGuide&) { return store(*e, 1) && store(*e, 1)->TimeReached() && !e->tickBusy(); },
            [&](FTestGuide&) {
                EXPECT_TRUE(runOf(*e, 1)->EndTest());
                EXPECT_FALSE(runOf(*e, 2)->EndTest());
                EXPECT_FALSE(runOf(*e, 3)->EndTest());
            })
        // Later ticks that bring data without invalid records hide the alert again.
        .when(
            "alert hidden", [&](FTestGuide& w) { return !w.xtAlert()->isVisible() && !e->tickBusy(); },
            [](FTestGuide& w) { click(w, Toolbar::Stop); })
        .nextWhen("stopped", runOver);
    perform(e, setup);

    EXPECT_TRUE(alertShown);
    EXPECT_TRUE(alertText.contains("Channel #2 and Channel #3")) << alertText.toStdString();
    EXPECT_EQ(tones(), (QList<std::pair<int, int>>{{2000, 500}}));
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();
    EXPECT_GE(count(wire(com3), "[END,1]"), 1);
    ASSERT_EQ(setup->committed().size(), 1u);
}

// Five rows with the allow-fewer option and four channels: the last volume stop asks for the
// remaining channels inside the tick; Yes keeps the first run's stores and starts a new run with
// a new selection there and then, which the tick leaves alone.
TEST_F(FlowRun, RemainingChannelsRunFromTheTick) {
    handChannels({choice(0, 1, 1), choice(0, 2, 2), choice(0, 3, 3), choice(0, 4, 4)});
    handChannels({choice(1, 1, 5)});
    answerBox = [](const orvex::msgbox::Request& r) {
        return r.text.contains("remaining channels") ? orvex::msgbox::Yes : r.defaultAnswer();
    };
    const QString row = "1800#1#0#00:00:00";
    auto e = flowElement({row, row, row, row, row}, 1);
    auto setup = std::make_shared<orvex::TestSetup>();
    bool secondRunKeepsItsFlag = false;
    bool firstStoresArchived = false;
    script.start()
        .when(
            "second run", [&](FTestGuide& w) { return selectionsMade == 2 && running(w) && !e->tickBusy(); },
            [&](FTestGuide& w) {
                secondRunKeepsItsFlag = w.stopTestFlag();
                firstStoresArchived = true;
                for (int c = 1; c <= 4; ++c)
                    firstStoresArchived = firstStoresArchived && store(*e, c) && store(*e, c)->ArchivedData();
                EXPECT_TRUE(store(*e, 5));
                EXPECT_FALSE(store(*e, 5) && store(*e, 5)->ArchivedData());
            })
        .nextWhen("stopped", runOver);
    perform(e, setup);

    EXPECT_TRUE(secondRunKeepsItsFlag);
    EXPECT_TRUE(firstStoresArchived);
    EXPECT_EQ(boxTexts().count("Do you want to test the remaining channels?"), 1);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(boxTexts().count(volumeText(c)), 1) << c;
    EXPECT_EQ(selectionsMade, 2);
    ASSERT_TRUE(e->result());
    EXPECT_EQ(e->result()->ChnMeasurementCount(), 5);
    EXPECT_EQ(count(wire(comPorts().at(1)), "[C1F]"), 1);
    ASSERT_EQ(setup->committed().size(), 1u);
}

// A Stop while a result tick collects the analyzers' records (the user's, or the host's on a
// signal): the collection's waits run the click, and the stop waits for the collection's end: the
// tick stores what it collected, then the run stops (taken at once, the stop let go of the access
// object under the collection, whose records were then stored nowhere). No error goes back
// through the window's timer into its modal loop (which unwound that loop and then crashed as the
// window was destroyed); the window is left with Next, and the result keeps every record the
// analyzer sent. The click is handed to the tick itself, so it comes inside the collection however
// fast the collection is over: before the collection asks the analyzer for anything, and once it
// has taken the lines and decodes them (a collection that took none hands the click on to the
// next tick's). It is armed once both channels hold data. A stop is asked once more in the stop's
// waits (by the accelerator key), as the headless run repeats its Stop every two seconds while the
// window runs: Stop is off while the stop runs and the stop is not begun again (it was, and a
// second stop of the same channels asked a silent analyzer its status once more), and each channel
// gets one stop command.
TEST_F(FlowRun, AStopWhileATickCollectsEndsTheRunWithItsData) {
    for (const int hops : {1, 2}) {
        SCOPED_TRACE(hops == 1 ? "as the collection begins" : "as the collection decodes its lines");
        script.clear();
        // The wire of this run only.
        simulator().clearReceived(comPorts().at(0));
        handChannels({choice(0, 1, 1), choice(0, 2, 2)});
        auto e = flowElement<FlowWithAHeldTick>({"120#200#0#00:00:00", "120#200#0#00:00:00"});
        e->hops = hops;
        auto setup = std::make_shared<orvex::TestSetup>();
        bool heldInTheTick = false;
        // Qt says so when an exception leaves one of its event loops.
        static QStringList qtWarnings;
        qtWarnings.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (type == QtWarningMsg) qtWarnings << text;
                if (previous) previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        bool clickedInTheTick = false;
        bool clickedInTheStop = false;
        bool stopOnInTheStop = true;
        std::function<void()> stopInTheCollection;
        script.start()
            .when(
                "data of both channels",
                [&](FTestGuide& w) {
                    if (!running(w)) return false;
                    for (int c = 1; c <= 2; ++c)
                        if (!store(*e, c) || !store(*e, c)->WaveData() ||
                            store(*e, c)->WaveData()->Count() <= 2)
                            return false;
                    return true;
                },
                [&](FTestGuide& w) {
                    stopInTheCollection = [&, window = QPointer<FTestGuide>(&w)] {
                        if (!window) return;
                        if (!e->collecting()) {
                            e->inTheNextCollection = stopInTheCollection;
                            return;
                        }
                        clickedInTheTick = true;
                        e->asTheStopBegins = [&, window] {
                            if (!window || !running(*window)) return;
                            clickedInTheStop = e->stopsUnderWay > 0;
                            stopOnInTheStop = buttonEnabled(*window, Toolbar::Stop);
                            // The run's accelerator key asks for the stop with the button off.
                            window->StartTest(true);
                        };
                        click(*window, Toolbar::Stop);
                        heldInTheTick = e->collecting() && e->vti();
                    };
                    e->inTheNextCollection = stopInTheCollection;
                })
            .nextWhen("stopped", runOver);
        perform(e, setup);

        EXPECT_TRUE(clickedInTheTick) << "the click came outside the tick's collection";
        EXPECT_TRUE(heldInTheTick) << "the stop released the access object under the collection";
        EXPECT_TRUE(clickedInTheStop) << "the second click came outside the stop";
        EXPECT_EQ(e->stopsRun, 1);
        // Off while the stop runs: the host's repeated Stop takes the stop as under way.
        EXPECT_FALSE(stopOnInTheStop);
        for (int key = 1; key <= 2; ++key) {
            const int64_t sent =
                orvex::test::SimulatorFixture::recordsSent(simulator().channelInfo(comPorts().at(0), key));
            ASSERT_TRUE(store(*e, key) && store(*e, key)->WaveData()) << key;
            EXPECT_EQ(store(*e, key)->WaveData()->Count() - 1, sent) << "channel " << key;
        }
        EXPECT_TRUE(qtWarnings.filter("exception").isEmpty()) << qtWarnings.join('\n').toStdString();
        EXPECT_EQ(setup->UserAction(), 0);
        ASSERT_EQ(setup->committed().size(), 1u);
        const QStringList lines = wire(comPorts().at(0));
        EXPECT_EQ(lines.count("[END,1]"), 1) << lines.join(' ').toStdString();
        EXPECT_EQ(lines.count("[END,2]"), 1) << lines.join(' ').toStdString();
    }
}

// The user's Stop keeps every record the analyzers sent: two channels on one analyzer at 120 ml/h,
// stopped by the user at moments spread over a second of wall clock (at the suite's time scale a
// clock second is a fraction of it, so the click falls in and between the ticks' collections).
// Each channel's stored waveform holds as many records as the simulator says the channel sent.
// Before, a stop in a collection pass lost that pass's records, and the records that reached the
// link server between the last pass and the stop were dropped with its queue: up to five records
// a channel at scale 20 (6.10 ml stored against 6.27 ml delivered).
TEST_F(FlowRun, AStopKeepsEveryRecordTheAnalyzerSent) {
    const int com = comPorts().at(0);
    for (const int pastTheSecond : {50, 250, 450, 650, 850}) {
        SCOPED_TRACE(pastTheSecond);
        script.clear();
        handChannels({choice(0, 1, 1), choice(0, 2, 2)});
        auto e = flowElement({"120#1000#0#00:00:00", "120#1000#0#00:00:00"});
        auto setup = std::make_shared<orvex::TestSetup>();
        script.start()
            .when(
                "records of both channels, at the moment in the second",
                [&](FTestGuide& w) {
                    if (!running(w)) return false;
                    for (int c = 1; c <= 2; ++c)
                        if (!store(*e, c) || !store(*e, c)->WaveData() || store(*e, c)->WaveData()->Count() <= 3)
                            return false;
                    const int ms = QTime::currentTime().msec();
                    return ms >= pastTheSecond && ms < pastTheSecond + 100;
                },
                [&](FTestGuide& w) { click(w, Toolbar::Stop); })
            .nextWhen("stopped", runOver);
        perform(e, setup);
        ASSERT_EQ(setup->committed().size(), 1u);
        for (int key = 1; key <= 2; ++key) {
            const QString info = simulator().channelInfo(com, key);
            ASSERT_FALSE(info.contains("state=running")) << info.toStdString();
            const int64_t sent = orvex::test::SimulatorFixture::recordsSent(info);
            ASSERT_TRUE(store(*e, key) && store(*e, key)->WaveData()) << key;
            EXPECT_EQ(store(*e, key)->WaveData()->Count() - 1, sent)
                << "channel " << key << ": " << info.toStdString();
        }
    }
}

// A passed run with the automatic advance leaves Perform by itself: user action 0 and the
// committed result passed; the next step's window is armed to start by itself.
TEST_F(FlowRun, PassedRunAdvancesByItself) {
    handChannels({choice(1, 2, 1)});
    auto e = flowElement({"1800#1#0#00:00:00"}, 0, true);
    auto setup = std::make_shared<orvex::TestSetup>();
    setup->SetUserAction(5);
    script.start();
    perform(e, setup);

    EXPECT_EQ(boxTexts(), QStringList{volumeText(1)});
    EXPECT_EQ(setup->UserAction(), 0);
    EXPECT_EQ(e->userAction(), 0);
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 1);
    EXPECT_EQ(MDeclares::mlAutoStartStage, 1);
    EXPECT_TRUE(MDeclares::mfRunAutoAdvance);
}

// A person answers the first box late: every channel that reaches its rule while the box waits
// stops at its rule, on its analyzer, then and there; the boxes follow one another in the order
// the channels stopped, and after the last the run ends by itself. A channel that ran through the
// wait would deliver at least 20 real seconds more (6.7 ml at the simulator's pace).
TEST_P(FlowRunWithALateAnswer, EveryChannelStopsAtItsRuleWhileABoxWaits) {
    const int n = GetParam();
    std::vector<Choice> chosen;
    QStringList rows;
    for (int k = 1; k <= n; ++k) {
        chosen.push_back(choice((k - 1) / 4, (k - 1) % 4 + 1, k));
        rows << QStringLiteral("%1#%2#0#00:00:00").arg(kRate).arg(k);
    }
    handChannels(chosen);
    auto e = flowElement(rows);
    auto setup = std::make_shared<orvex::TestSetup>();
    int stoppedInTheWait = -1;
    qint64 heldMs = 0;
    answerBox = [&](const orvex::msgbox::Request& r) {
        if (stoppedInTheWait < 0 && r.text == volumeText(1)) {
            const auto stopped = [&] {
                int ended = 0;
                for (int k = 1; k <= n; ++k)
                    if (const auto run = runOf(*e, k); run && run->EndTest()) ++ended;
                return ended;
            };
            QElapsedTimer held;
            held.start();
            while (stopped() < n && held.elapsed() < holdBoundMs(n))
                QTest::qWait(50);
            heldMs = held.elapsed();
            stoppedInTheWait = stopped();
        }
        return r.defaultAnswer();
    };
    script.start().nextWhen("stopped", runOver, holdBoundMs(n) / 1000 + 120);
    perform(e, setup);

    EXPECT_EQ(stoppedInTheWait, n) << "held for " << heldMs << " ms";
    QStringList inOrder;
    for (int k = 1; k <= n; ++k)
        inOrder << volumeText(k);
    EXPECT_EQ(boxTexts(), inOrder);
    // Two real seconds of the simulator's pace: the tick that sees the rule and the stop's way to
    // the analyzer, on a loaded machine.
    const double late = kRate * 2.0 * orvex::Clock::scale() / 3600;
    for (int k = 1; k <= n; ++k) {
        EXPECT_GE(value(*e, k, "VOL"), k - 0.05) << "channel " << k;
        EXPECT_LE(value(*e, k, "VOL"), k + late) << "channel " << k;
    }
    ASSERT_EQ(setup->committed().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TwoAndEightChannels, FlowRunWithALateAnswer, ::testing::Values(2, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Channels"; });

// The window's run stands still (its program did not run: here the whole process is held) across
// channel 1's volume stop, then the person leaves channel 1's volume box open while channel 2
// runs on to its own. Channel 1 stops in the analyzer's second that met its volume: its figures
// are that second's, and the run names the late stop; channel 2, read on time while the box
// waits, stops at its rule as ever and is named nowhere.
TEST_F(FlowRun, AStopMetWhileTheWindowStoodStillIsTheSecondThatMetIt) {
    handChannels({choice(0, 1, 1), choice(1, 1, 2)});
    // 60 ml/h: channel 1 to 1 ml in second 60, channel 2 to 4 ml in second 240.
    auto e = flowElement({"60#1#0#00:00:00", "60#4#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    const auto secondOf = [&](int testChannel) {
        const auto run = runOf(*e, testChannel);
        return run ? run->NewestSeconds() : -1.0;
    };
    double heldFrom = -1;
    double heldUntil = -1;
    bool channel2StoppedInTheBox = false;
    answerBox = [&](const orvex::msgbox::Request& r) {
        if (r.text == volumeText(1)) {
            // Left open until channel 2 has stopped at its own rule.
            QElapsedTimer open;
            open.start();
            while (!(runOf(*e, 2) && runOf(*e, 2)->EndTest()) && open.elapsed() < 60000)
                QTest::qWait(50);
            channel2StoppedInTheBox = runOf(*e, 2) && runOf(*e, 2)->EndTest();
        }
        return r.defaultAnswer();
    };
    // Held for 120 analyzer seconds from a second between 20 and 40 on: second 60 falls well
    // inside, and what came meanwhile (within what the link keeps) comes in one pass.
    const auto hold = static_cast<unsigned long>(120 * 1000 / orvex::Clock::scale());
    script.start()
        .when(
            "measuring", [&](FTestGuide& w) { return running(w) && secondOf(1) >= 20; },
            [&](FTestGuide&) {
                heldFrom = secondOf(1);
                QThread::msleep(hold);
            })
        .when(
            "read again", [&](FTestGuide&) { return secondOf(2) >= heldFrom + 100; },
            [&](FTestGuide&) { heldUntil = secondOf(2); })
        .nextWhen("stopped", runOver, 180);
    perform(e, setup);

    ASSERT_GE(heldFrom, 20);
    ASSERT_LE(heldFrom, 40) << "the hold began too late to reach over second 60";
    EXPECT_TRUE(channel2StoppedInTheBox);
    EXPECT_EQ(boxTexts(), QStringList({volumeText(1), volumeText(2)}));
    // Channel 1's figures are those of second 60, not of the second the run read after the hold.
    EXPECT_NEAR(value(*e, 1, "VOL"), 1.0, 0.03);
    const auto one = store(*e, 1);
    ASSERT_TRUE(one && one->WaveData());
    EXPECT_NEAR(one->WaveData()->Count(), 61, 2);
    // Channel 2 read on time: within two real seconds of the simulator's pace of its rule.
    EXPECT_GE(value(*e, 2, "VOL"), 4 - 0.05);
    EXPECT_LE(value(*e, 2, "VOL"), 4 + 60 * 2.0 * orvex::Clock::scale() / 3600);
    const auto result = std::dynamic_pointer_cast<ResultFrame>(e->Result());
    ASSERT_TRUE(result);
    const QStringList notes = result->LateStopNotes();
    ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
    static const QRegularExpression named(QStringLiteral(
        "^channel 1 reached its volume in second (\\d+) \\(00:01:0\\d\\) while the program stood still or fell "
        "behind, and the analyzer's channel was stopped after second (\\d+): the records after second \\d+ are "
        "not judged$"));
    const auto said = named.match(notes.front());
    ASSERT_TRUE(said.hasMatch()) << notes.front().toStdString();
    EXPECT_NEAR(said.captured(1).toInt(), 60, 2);
    EXPECT_GE(said.captured(2).toInt(), heldFrom + 100);
    EXPECT_GE(heldUntil, heldFrom + 100);
    EXPECT_EQ(e->Result()->Status(), 1);
}

namespace {

// Auto-start channels whose pumps wait an hour for their start unless started by hand.
class FlowRunWaitingPump : public FlowRun {
protected:
    static void SetUpTestSuite() {
        simulatorArguments = {"--autostart-delay", "3600"};
        ElementRunFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ElementRunFixture::TearDownTestSuite();
        simulatorArguments.clear();
    }
};

} // namespace

// The window's run of two auto-start channels, channel 1's pump started by hand and channel 2's
// never; after channel 1's volume, Stop, then Next. Channel 2 measured nothing: none of its zeros
// is judged, the result fails for it, and the report's table prints "no reading" in its value
// cells, as the window's grid does, where it printed "Average flow 120.00 0.00 ml/h" and
// "Overall percentage error 0.0 %", a perfect pump's values.
TEST_F(FlowRunWaitingPump, APumpThatNeverStartedPrintsNoReading) {
    const int com3 = comPorts().at(0);
    IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
        HandedInAnswers::Settings s;
        const QList<int> ports = comPorts();
        s.scanPorts.assign(ports.begin(), ports.end());
        s.channels = {choice(0, 1, 1), choice(0, 2, 2)};
        s.primeAnswer = IChannelAnswers::PrimeAnswer::AutoStart;
        return std::make_shared<HandedInAnswers>(s);
    });
    auto e = flowElement({"120#1#0#00:00:00", "120#1#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    script
        .start()
        // The pump of channel 1 started by hand once its channel waits for it.
        .when(
            "channel 1 started by hand",
            [&](FTestGuide& w) { return running(w) && simulator().flowNow(com3, 1); }, [](FTestGuide&) {})
        .whenThenGoOn(
            "channel 1 at its volume", [&](FTestGuide&) { return hasBox(volumeText(1)) && !e->tickBusy(); },
            [](FTestGuide& w) { click(w, Toolbar::Stop); }, 120)
        .when(
            "stopped", runOver,
            [](FTestGuide& w) {
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "flow-pump-never-started-stopped");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    const auto result = std::dynamic_pointer_cast<ResultFrame>(e->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    const auto waited = store(*e, 2);
    ASSERT_TRUE(waited);
    EXPECT_FALSE(ResultFrame::ChannelHadReading(*waited));
    for (const auto& m : waited->MeasurementColl())
        EXPECT_EQ(m->Status(), m->Key().startsWith("CHNAME") ? 2 : 0) << m->Key().toStdString();

    QTemporaryDir dir;
    const QString pdf = dir.filePath("flow-pump-never-started.pdf");
    ASSERT_TRUE(orvex::test::printReport(*e, setup, pdf, 0));
    const QString text = orvex::test::pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("Average flow 120.00 no reading")) << text.toStdString();
    EXPECT_TRUE(text.contains("Overall percentage error no reading")) << text.toStdString();
    EXPECT_EQ(text.count("no reading"), 5) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("(^| )0\\.00 ml/h"))) << text.toStdString();
    orvex::test::pdfPagesAsPng(pdf,
                               orvex::test::screenshotDir("element") + "/flow-pump-never-started-report");
}
