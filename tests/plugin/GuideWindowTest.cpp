// The test guide window offscreen, with a fake element over real waveform buffers and recording
// child views: run flags, toolbar, pages, graph pages, forwarding, alert, menus, help page and
// the settings list. Screenshots go to build/screenshots/guide/.
#include "GuideFixture.h"

#include "common/FPeriodicTimer.h"
#include "graph/ui/XGraph.h"
#include "host/HostEnvironment.h"
#include "host/HostTranslator.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgContentPane.h"
#include "host/XTgProgressBar.h"
#include "host/XTgToolbar.h"
#include "platform/browser/WebBrowser.h"
#include "platform/grid/Twips.h"
#include "platform/listview/CheckList.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/FMenu.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/guide/GuidePictures.h"
#include "plugin/guide/XHtmlHelp.h"
#include "plugin/guide/XTestGuideSettings.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/Screenshot.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <set>

using namespace guidetest;
using OrvexQuelo4::FTestGuide;

namespace {

// Initialising this constant registers the environment before main() runs the tests, which is the
// point of the variable. GoogleTest takes ownership of the object and deletes it.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "guide", name);
}

// What the element's handlers do with the window's events, as the test elements will.
struct Handlers {
    // One line for each event the window raised, in order, with its arguments in brackets.
    QStringList events;
    bool keepRunOnStop = false; // the stop handler leaves the run going
    // Hiding the window is how the handler ends it; the title bar test relies on this to see the
    // window gone after close().
    bool hideOnUserAction = true;
};

// Base of the window tests. SetUp puts the process-wide hooks in place, open() builds an element
// and a window on top of them, and the test then drives the window and compares handlers.events,
// callLog() and the fake result's lists with what it expects.
class GuideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the scale at 15 twips to a pixel, so expected positions do not depend on the
        // screen: 375 twips are 25 pixels.
        orvex::twips::setPerPixelForTest(15);
        // Has to be in place before open(), since the casts in live() and grid() hold only for
        // views made by this factory.
        OrvexQuelo4::setGuideViewFactory(std::make_shared<RecordingFactory>());
        OrvexQuelo4::MUtils::resetRunStateForTest();
        // The handler reads confirmAbort at the time of the question, so a test can change the
        // answer between two aborts. It holds a pointer to this fixture and therefore has to be
        // taken out again in TearDown.
        orvex::HostEnvironment::setConfirmAbortHandler([this] { return confirmAbort; });
        callLog().clear();
    }
    void TearDown() override {
        // The window goes first, while the factory, the abort handler and the run state it was
        // built with are still there.
        window.reset();
        OrvexQuelo4::setGuideViewFactory(nullptr);
        orvex::HostEnvironment::setConfirmAbortHandler(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
        orvex::twips::setPerPixelForTest(0);
    }

    // A window for an element of the type, its events recorded and handled as `handlers` says.
    FTestGuide& open(long type, bool foreignConfig = false) {
        // A second open() in the same test replaces both objects, so references and pointers taken
        // from the earlier window are dangling afterwards.
        element = std::make_unique<Element>(type, foreignConfig);
        window = std::make_unique<FTestGuide>();
        auto* w = window.get();
        // The connections are made before Initialize so that events raised during it are recorded
        // as well. They have the window as context and end with it. They look up handlers on each
        // call, so a test may assign a fresh Handlers between rounds.
        QObject::connect(w, &FTestGuide::UserAction, w, [this, w](int action) {
            handlers.events << "UserAction(" + QString::number(action) + ")";
            if (handlers.hideOnUserAction) w->hide();
        });
        QObject::connect(w, &FTestGuide::StartTestEvent, w, [this] { handlers.events << "StartTest"; });
        // Despite its name the stop flag is true while a run goes on. By default this handler ends
        // the run by stopping the timer and clearing the flag; with keepRunOnStop it leaves both
        // alone, and the window has to cope with a run that continues.
        QObject::connect(w, &FTestGuide::StopTestEvent, w, [this, w] {
            handlers.events << "StopTest";
            if (!handlers.keepRunOnStop) {
                w->StopTimer();
                w->SetStopTestFlag(false);
            }
        });
        QObject::connect(w, &FTestGuide::Reset, w, [this] { handlers.events << "Reset"; });
        QObject::connect(w, &FTestGuide::PCATrigger, w, [this] { handlers.events << "PCATrigger"; });
        QObject::connect(w, &FTestGuide::CaptionChange, w, [this] { handlers.events << "CaptionChange"; });
        QObject::connect(w, &FTestGuide::RetestTheChannel, w,
                         [this](const QString& data, const QString& key) {
                             handlers.events << "RetestTheChannel(" + data + "," + key + ")";
                         });
        w->Initialize(element->base, nullptr);
        return *w;
    }
    // The unchecked cast relies on RecordingFactory having made the view, and on open() having
    // been called.
    RecordingLivePanel* live(long type) { return static_cast<RecordingLivePanel*>(window->livePanel(type)); }
    RecordingResultView* grid(long type) {
        return static_cast<RecordingResultView*>(window->resultView(type));
    }
    orvex::TgButton* button(int id) { return window->xtbToolbar()->Item(id); }
    // Goes by the start of the entry, so "live2" finds the calls of live200, and
    // "grid100.SelectStandard" those of a single member.
    QStringList callsOf(const QString& prefix) const {
        QStringList out;
        for (const QString& c : callLog())
            if (c.startsWith(prefix)) out << c;
        return out;
    }

    std::unique_ptr<Element> element;
    std::unique_ptr<FTestGuide> window;
    // GoogleTest builds a new fixture object for each test, so the events and the confirmed abort
    // start from these defaults every time.
    Handlers handlers;
    bool confirmAbort = true;
};

// ------------------------------------------------------------------ run flags

using RunFlags = GuideTest;

// The table gives the state before StartTest and the outcome after it. During a run only the
// accelerator acts, and it stops. Without a run, a judged status of 1 to 3 turns the accelerator
// into UserAction(0), unless a re-run is pending; the other idle rows start a run.
TEST_F(RunFlags, StartRequestsByStateTable) {
    struct Case {
        const char* name;
        bool running;
        long status;
        bool againRun;
        bool accel;
        QStringList events;
        bool runningAfter;
    };
    const Case cases[] = {
        {"idle start", false, 0, false, false, {"StartTest"}, true},
        {"idle start with accelerator", false, 0, false, true, {"StartTest"}, true},
        {"running, no accelerator: nothing", true, 0, false, false, {}, true},
        {"running, accelerator stops", true, 0, false, true, {"StopTest"}, false},
        {"judged passed, accelerator moves on", false, 1, false, true, {"UserAction(0)"}, false},
        {"judged failed, accelerator moves on", false, 2, false, true, {"UserAction(0)"}, false},
        {"judged aborted, accelerator moves on", false, 3, false, true, {"UserAction(0)"}, false},
        {"judged, re-run pending, accelerator starts", false, 1, true, true, {"StartTest"}, true},
        {"judged, start button without accelerator starts", false, 1, false, false, {"StartTest"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handlers = Handlers{};
        handlers.hideOnUserAction = false;
        FTestGuide& w = open(100);
        // The state is set after open(), because open() makes a new result and a new window. In
        // the row "running, accelerator stops" the flag goes in as true, StartTest(true) raises
        // StopTest, and the default handler clears the flag.
        element->result->status = c.status;
        w.SetStopTestFlag(c.running);
        w.setSetAgainRunFlag(c.againRun);
        w.StartTest(c.accel);
        EXPECT_EQ(handlers.events, c.events);
        // The recorder does not touch the flag on StartTest, so a true value after an idle start
        // was set by the window itself.
        EXPECT_EQ(w.stopTestFlag(), c.runningAfter);
    }
}

TEST_F(RunFlags, StartResetsToolbarGridAndGraphBeforeTheEvent) {
    FTestGuide& w = open(100);
    // -1 differs from the expected state, so the test also fails if the event is never raised.
    long stateAtEvent = -1;
    // Called directly from within StartTest, so it sees the window as a test element's start
    // handler would find it.
    QObject::connect(&w, &FTestGuide::StartTestEvent, &w, [&] {
        stateAtEvent = w.xtbToolbar()->RunState();
        EXPECT_TRUE(w.stopTestFlag()) << "the flag is set before the event";
    });
    // Drops what Initialize logged, so that the single ClearValues below can only come from
    // StartTest.
    callLog().clear();
    w.StartTest(false);
    EXPECT_EQ(stateAtEvent, 1);
    EXPECT_TRUE(w.xtbToolbar()->runIndicator()->Animate());
    EXPECT_EQ(callsOf("grid"), QStringList{"grid100.ClearValues()"});
    EXPECT_EQ(w.xgrGraph()->TitleLabel()->text(), "Trumpet Curve") << "the last of the type's three titles";
}

// The busy bar beside the toolbar's buttons is on the screen and moving for as long as a run
// is busy, and still once the run is stopped.
TEST_F(RunFlags, TheBusyBarMovesWhileTheRunIsBusy) {
    FTestGuide& w = open(100);
    w.show();
    // The checks on visibility and on the visible region need a window that is really on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    orvex::XTgProgressBar* bar = w.xtbToolbar()->runIndicator();
    EXPECT_FALSE(bar->animationRunning());
    w.StartTest(false);
    w.StartTimer(1000);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->visibleRegion().isEmpty());
    EXPECT_TRUE(bar->Animate());
    EXPECT_TRUE(bar->animationRunning());
    // Takes the present frame and waits for another one. qWaitFor keeps the event loop going,
    // which the animation needs; the 20 seconds are an upper limit and not a fixed delay.
    const int start = bar->frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->frame() != start; }, 20000)) << "the block moves";
    w.StopTest();
    EXPECT_FALSE(bar->animationRunning());
}

// Goes through three stops of one run: a plain stop and a confirmed abort that the handler both
// overrules, then a stop that takes effect. The toolbar has to follow the flag as the handler
// leaves it, not the request.
TEST_F(RunFlags, AStopHandlerThatKeepsTheRunKeepsTheToolbarRunning) {
    FTestGuide& w = open(100);
    w.StartTest(false);
    w.StartTimer(1000);
    handlers.keepRunOnStop = true;
    w.StopTest();
    EXPECT_TRUE(w.stopTestFlag());
    EXPECT_EQ(w.xtbToolbar()->RunState(), 1);
    // The log has not been cleared since SetUp, so a single entry also shows that neither
    // Initialize nor StartTest made this call.
    EXPECT_EQ(callsOf("live100.SelectedComboCtl"), QStringList{"live100.SelectedComboCtl()"});

    // Abort confirmed while the handler keeps the run: no user action, the timer keeps running.
    handlers.events.clear();
    w.AbortTest();
    EXPECT_EQ(handlers.events, QStringList{"StopTest"});
    EXPECT_TRUE(w.tmrResultTimer()->isRunning());

    // A stop that ends the run: judged toolbar with the result's status.
    handlers.keepRunOnStop = false;
    // Set before the stop, because the window takes the judgement from the result once the handler
    // has ended the run. Status 2 shows up both as run state 2 and in the status panel.
    element->result->status = 2;
    w.StopTest();
    EXPECT_FALSE(w.stopTestFlag());
    EXPECT_EQ(w.xtbToolbar()->RunState(), 2);
    EXPECT_EQ(w.xtbToolbar()->StatusPanel()->Result(), 2);
    EXPECT_FALSE(w.tmrResultTimer()->isRunning());
}

TEST_F(RunFlags, AbortDeclinedChangesNothingConfirmedStopsAndLeaves) {
    FTestGuide& w = open(100);
    w.StartTest(false);
    w.StartTimer(1000);
    handlers.events.clear();
    // A declined question must come before any effect: no event, the flag still set and the timer
    // still going.
    confirmAbort = false;
    w.AbortTest();
    EXPECT_TRUE(handlers.events.isEmpty());
    EXPECT_TRUE(w.stopTestFlag());
    EXPECT_TRUE(w.tmrResultTimer()->isRunning());

    confirmAbort = true;
    w.AbortTest();
    // The order matters: the run is stopped first and the window is left afterwards.
    EXPECT_EQ(handlers.events, (QStringList{"StopTest", "UserAction(2)"}));
    EXPECT_FALSE(w.tmrResultTimer()->isRunning());
}

TEST_F(RunFlags, ResetAskedNoDoesNothingYesDisablesResetAndRaisesOnce) {
    open(200);
    orvex::msgbox::MessageBoxRecorder boxes;
    // The answer is queued before the click, because the question is asked and answered while
    // click() is still running.
    boxes.queueAnswer(orvex::msgbox::No);
    button(902)->click();
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, "Are you sure you want to reset previous values?");
    EXPECT_EQ(boxes.requests()[0].title, "Orvex Quelo-4 Plus Plug-In");
    EXPECT_EQ(boxes.requests()[0].buttons(), orvex::msgbox::YesNo);
    EXPECT_TRUE(handlers.events.isEmpty());
    // Also needed for the second half: click() does nothing on a disabled button, so the Yes below
    // would never be asked for.
    EXPECT_TRUE(button(902)->isEnabled());

    boxes.queueAnswer(orvex::msgbox::Yes);
    button(902)->click();
    EXPECT_EQ(handlers.events, QStringList{"Reset"});
    EXPECT_FALSE(button(902)->isEnabled());
}

// Tries four values of the stage, of which 2 alone stands for an armed start. The value is global
// and not part of the window, so it is set anew in each round.
TEST_F(RunFlags, TheArmedAutomaticStartRunsOnceAtTheFirstLayout) {
    for (int stage : {0, 1, 2, 3}) {
        SCOPED_TRACE(stage);
        handlers = Handlers{};
        FTestGuide& w = open(100);
        // Set between Initialize and show(), so the start can only come from the first layout.
        OrvexQuelo4::MDeclares::mlAutoStartStage = stage;
        EXPECT_TRUE(handlers.events.isEmpty()) << "nothing starts during Initialize";
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Forces a second layout. The count stays at one because the first start has put the stage
        // back from 2 to 0.
        w.resize(w.width() + 10, w.height());
        EXPECT_EQ(handlers.events.count("StartTest"), stage == 2 ? 1 : 0);
        EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, stage == 2 ? 0 : stage);
    }
}

TEST_F(RunFlags, TheTitleBarCloseLeavesAsNextDoesAndAsksDuringARun) {
    FTestGuide& w = open(100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.close();
    // The same event as toolbar button 103 raises; the window disappears because the handler hides
    // it.
    EXPECT_EQ(handlers.events, QStringList{"UserAction(0)"});
    EXPECT_FALSE(w.isVisible());

    // During a run the close is the abort button's question.
    handlers.events.clear();
    // The first close hid the window, so it is shown again before the run starts. The start's own
    // event is then cleared away to leave just what close() raises.
    w.show();
    w.StartTest(false);
    handlers.events.clear();
    confirmAbort = false;
    w.close();
    EXPECT_TRUE(handlers.events.isEmpty());
    EXPECT_TRUE(w.isVisible()) << "a declined abort keeps the window and the run";
    confirmAbort = true;
    w.close();
    // The same pair of events as a confirmed AbortTest gives.
    EXPECT_EQ(handlers.events, (QStringList{"StopTest", "UserAction(2)"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(RunFlags, CaptionIsTheHostTitleOrTestGuideWithTheText) {
    FTestGuide& w = open(100);
    // An empty title from the host makes the window fall back to its own text. A caption text is
    // appended in square brackets.
    orvex::HostEnvironment::setTestTitleProvider([](const auto&) { return QString(); });
    w.FormatTGCaption(element->base, QString());
    EXPECT_EQ(w.windowTitle(), "TEST GUIDE");
    w.FormatTGCaption(element->base, "Ch 1");
    EXPECT_EQ(w.windowTitle(), "TEST GUIDE [Ch 1]");
    orvex::HostEnvironment::setTestTitleProvider([](const auto&) { return QStringLiteral("Flow 100 ml/h"); });
    w.FormatTGCaption(element->base, QString());
    EXPECT_EQ(w.windowTitle(), "Flow 100 ml/h");
    // The provider is a process-wide setting that this fixture's TearDown does not undo, so the
    // test removes it itself.
    orvex::HostEnvironment::setTestTitleProvider(nullptr);
}

TEST_F(RunFlags, TimersTabSelectionAndAWindowWithoutElement) {
    FTestGuide& w = open(100);
    w.StartTimer(1000);
    // Started alongside the result timer to show that StopTimer leaves it alone.
    w.tmrLockoutTime()->StartTimer(1000);
    EXPECT_TRUE(w.tmrResultTimer()->isRunning());
    callLog().clear();
    w.StopTimer();
    EXPECT_FALSE(w.tmrResultTimer()->isRunning());
    EXPECT_TRUE(w.tmrLockoutTime()->isRunning()) << "the lock-out timer is the PCA element's";
    EXPECT_EQ(callLog(), QStringList{"full.DisableTimer()"});

    // The tab selection asks again only for a graph page.
    element->result->addChannel(1, "A", 10);
    QWidget* page = nullptr;
    // Page 5 is the average flow page of this type. Requesting it makes it the current page, which
    // ContentsTabSelection then works from.
    w.xcpContents_RequestPage(5, page);
    // Cleared so that the one request checked below belongs to the tab selection and not to the
    // page request.
    element->result->requests.clear();
    w.ContentsTabSelection();
    EXPECT_EQ(element->result->requests, QStringList{"CHNAME1 avg"});

    // Full screen needs the run's channels; without them the mode stays.
    w.SetDisplayMode(1);
    EXPECT_EQ(w.displayMode(), 2);
    EXPECT_FALSE(w.xfvFullscreen()->isVisible());

    // Without an element there is no type to set up for: the mode stays 0, no channel menu is made
    // and the four-channel button is missing.
    FTestGuide bare;
    bare.Initialize(nullptr, nullptr);
    EXPECT_EQ(bare.displayMode(), 0);
    EXPECT_EQ(bare.mfrmMenu(), nullptr);
    EXPECT_FALSE(bare.xtbToolbar()->hasButton(1001));
}

// ------------------------------------------------------------------ toolbar

using Toolbar = GuideTest;

// Sends the toolbar's signal for each button and compares the events. The first part uses a fresh
// window for each row; the second keeps one window, because stop, trigger and the four-pane view
// build on each other.
TEST_F(Toolbar, EachButtonDoesWhatTheTableSays) {
    struct Case {
        int id;
        QStringList events;
    };
    const Case cases[] = {{103, {"UserAction(0)"}}, {102, {"UserAction(1)"}}, {302, {"UserAction(3)"}},
                          {301, {"UserAction(4)"}}, {202, {"StartTest"}},     {101, {"UserAction(2)"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        handlers = Handlers{};
        handlers.hideOnUserAction = false;
        FTestGuide& w = open(400);
        w.xtbToolbar()->SetRunState(0);
        // Emitting the signal bypasses the button itself, so a hidden or disabled button can be
        // tested as well. Buttons 1000 and 1001, for instance, start out disabled.
        emit w.xtbToolbar()->ButtonClick(button(c.id), false);
        EXPECT_EQ(handlers.events, c.events);
    }
    // Stop, the PCA trigger and the four-channel view.
    handlers = Handlers{};
    FTestGuide& w = open(400);
    // Start has to come before stop: 202 sets the run flag that 201 then ends.
    emit w.xtbToolbar()->ButtonClick(button(202), false);
    emit w.xtbToolbar()->ButtonClick(button(201), false);
    emit w.xtbToolbar()->ButtonClick(button(1000), false);
    EXPECT_EQ(handlers.events, (QStringList{"StartTest", "StopTest", "PCATrigger"}));
    EXPECT_TRUE(w.startClicked());
    w.setTestChannels(std::make_shared<TextCollection>());
    // The text carries the channel number after the percent sign, and the key repeats it. At least
    // one channel is needed for the window to enter mode 1.
    w.TestChannels()->Add("Pump A%1", "1");
    emit w.xtbToolbar()->ButtonClick(button(1001), false);
    EXPECT_EQ(w.displayMode(), 1);
    EXPECT_EQ(callsOf("full.Initialize"), QStringList{"full.Initialize(window,False,Pump A%1)"});

    // Abort is ignored while the four-pane view shows; the view's exit brings the window back.
    handlers.events.clear();
    // Mode 1 swallows the button altogether, without a question or an event. After the view's exit
    // the same signal gives UserAction(2), and without StopTest since no run is on.
    emit w.xtbToolbar()->ButtonClick(button(101), false);
    EXPECT_TRUE(handlers.events.isEmpty());
    static_cast<RecordingFullscreen*>(w.xfvFullscreen())->exit();
    EXPECT_EQ(w.displayMode(), 2);
    EXPECT_FALSE(w.xfvFullscreen()->isVisible());
    emit w.xtbToolbar()->ButtonClick(button(101), false);
    EXPECT_EQ(handlers.events, QStringList{"UserAction(2)"});
}

// Each row gives the settings' mask and the buttons that must be hidden. Mask 0 becomes 0 + 4 = 4
// and hides 301 and 302; mask 1 becomes 5 and hides 302 alone; mask 3 becomes 7 and hides none. A
// foreign configuration gets 7 whatever the settings say.
TEST_F(Toolbar, TheMaskIsTheSettingsPlusFourOrSevenForAForeignConfiguration) {
    struct Case {
        long settingsMask;
        bool foreign;
        std::set<int> hidden;
    };
    const Case cases[] = {{0, false, {301, 302}}, {3, false, {}}, {1, false, {302}}, {0, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsMask);
        element = std::make_unique<Element>(100, c.foreign);
        // The window reads the mask in Initialize, so the element is prepared by hand here instead
        // of through open().
        element->config->settings->SetButtonMask(c.settingsMask);
        window = std::make_unique<FTestGuide>();
        window->Initialize(element->base, nullptr);
        std::set<int> hidden;
        // isHidden() is used because the window is never shown: isVisible() would be false for all
        // of the buttons, hidden by the mask or not.
        for (int id : {101, 102, 103, 201, 202, 301, 302, 902})
            if (button(id)->isHidden()) hidden.insert(id);
        EXPECT_EQ(hidden, c.hidden) << "Reset (bit 4) always shows";
    }
}

TEST_F(Toolbar, PcaAddsTheTriggerBeforeTheFourChannelViewOthersOnlyTheView) {
    for (long type : {100L, 200L, 300L, 400L}) {
        SCOPED_TRACE(type);
        FTestGuide& w = open(type);
        w.show();
        // The comparison of the x positions further down needs the layout that comes with showing
        // the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.xtbToolbar()->hasButton(1000), type == 400);
        ASSERT_TRUE(w.xtbToolbar()->hasButton(1001));
        EXPECT_EQ(button(1001)->Caption(), "4-Channel View");
        EXPECT_FALSE(button(1001)->isEnabled());
        if (type == 400) {
            EXPECT_EQ(button(1000)->Caption(), "PCA Trigger");
            EXPECT_FALSE(button(1000)->isEnabled());
            EXPECT_LT(button(1000)->x(), button(1001)->x());
        }
    }
}

TEST_F(Toolbar, TheChosenStandardReachesGridAndCurves) {
    FTestGuide& w = open(100);
    // Nothing is chosen at first, which is why graph pages bound at this stage report "none" as
    // their standard.
    EXPECT_EQ(w.ToolBarSelStd(), nullptr);
    QComboBox* selector = w.xtbToolbar()->standardSelector();
    // The user's choice of "AAMI".
    selector->setCurrentIndex(selector->findText("AAMI"));
    emit w.xtbToolbar()->StandardSelectionChange();
    ASSERT_NE(w.ToolBarSelStd(), nullptr);
    EXPECT_EQ(w.ToolBarSelStd()->AlphaName(), "AAMI");
    // Looks for the entry instead of comparing the whole list, since Initialize may have logged
    // calls of this member before.
    EXPECT_TRUE(callsOf("grid100.SelectStandard").contains("grid100.SelectStandard(AAMI,AAMI ID26,True)"));
    EXPECT_TRUE(element->result->limitUpdates.contains("AAMI"));
}

// ------------------------------------------------------------------ set-up and pages

using Pages = GuideTest;

// Compares the complete sequence of calls, so an extra, missing or swapped call fails. The closing
// TimeRemaining(5400) is the second one, sent because the configuration has the stop at a time
// switched on.
TEST_F(Pages, SetUpOfTheTypeCallsItsOwnPanelAndGridInOrder) {
    open(100);
    EXPECT_EQ(
        callsOf("live100"),
        (QStringList{"live100.TimeRemaining(5400)", "live100.TimeRemainingChk(1)", "live100.Initialize(kPa)",
                     "live100.ChannelSelected(100#10#0#00:00:00;50#10#0#00:00:00)",
                     "live100.InitTimeIndicators(100#10#0#00:00:00;50#10#0#00:00:00)",
                     "live100.ChannelSelected(100#10#0#00:00:00;50#10#0#00:00:00)",
                     "live100.TimeRemaining(5400)"}));
    EXPECT_EQ(callsOf("grid100"), (QStringList{"grid100.Initialize()", "grid100.ShowTestResult(result)"}));
    // Short prefixes cover the other three types: "live2" would match an entry of live200.
    EXPECT_TRUE(callsOf("live2").isEmpty() && callsOf("live3").isEmpty() && callsOf("live4").isEmpty());
    EXPECT_TRUE(window->livePanel(100)->isVisibleTo(window.get()) || window->xcpContents()->LivePage());
    EXPECT_EQ(window->xcpContents()->LivePage(), window->livePanel(100));
    EXPECT_EQ(window->xcpContents()->ResultPage(), window->resultView(100));
    EXPECT_EQ(window->xcpContents()->addedPages(), 3);
    EXPECT_EQ(window->displayMode(), 2);

    // The PCA panel gets its own three settings; stop-at-time off sends no second remaining time.
    callLog().clear();
    // Built without open(), because timeChecked has to be 0 before Initialize reads it. Exactly
    // one TimeRemaining(5400) is then left, against two above.
    element = std::make_unique<Element>(400);
    element->config->timeChecked = 0;
    window = std::make_unique<FTestGuide>();
    window->Initialize(element->base, nullptr);
    const QStringList pca = callsOf("live400");
    EXPECT_EQ(pca.count("live400.TimeRemaining(5400)"), 1);
    EXPECT_TRUE(pca.contains("live400.LoadingDose(1)") && pca.contains("live400.BolusVolume(5)") &&
                pca.contains("live400.LockOutTime(60)"));
}

TEST_F(Pages, TheGraphPagesOfEachTypeWithToolTipsAndPictures) {
    const struct {
        long type;
        QStringList tips;
    } cases[] = {{100, {"Display flow graph", "Display average flow graph", "Display trumpet curve"}},
                 {200, {"Display flow graph"}},
                 {300, {"Display flow graph", "Display trumpet curve"}},
                 {400, {"Display flow graph"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FTestGuide& w = open(c.type);
        // Stops the test on a wrong count, so the loop below does not ask for page buttons that
        // were not added.
        ASSERT_EQ(w.xcpContents()->addedPages(), c.tips.size());
        // Graph pages are numbered from 4, so the third tool tip of type 100 belongs to page 6.
        for (int i = 0; i < c.tips.size(); ++i)
            EXPECT_EQ(w.xcpContents()->pageButton(4 + i)->toolTip(), c.tips[i]);
    }
    for (const char* name :
         {"GRAPH_FLOW_NORMAL", "GRAPH_FLOW_SELECTED", "GRAPH_TRUMPET_NORMAL", "GRAPH_TRUMPET_SELECTED"}) {
        const QImage image = OrvexQuelo4::guidePicture(name).toImage();
        EXPECT_EQ(image.size(), QSize(32, 34)) << name;
        EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0)) << "the mask colour around the chart";
        // Compares two truth values: the pixel has to be white for the SELECTED pictures and must
        // not be white for the NORMAL ones.
        EXPECT_EQ(image.pixelColor(20, 8) == QColor(255, 255, 255), QString(name).endsWith("SELECTED"))
            << name;
    }
    EXPECT_NE(OrvexQuelo4::guidePicture("GRAPH_FLOW_NORMAL").toImage(),
              OrvexQuelo4::guidePicture("GRAPH_TRUMPET_NORMAL").toImage());
}

// Requests the three graph pages in turn and checks what the graph is bound to. The buffers are
// compared by pointer, which tells instant from average although both hold the same samples.
TEST_F(Pages, FlowGraphPagesBindTheirBufferTitleAndStandard) {
    FTestGuide& w = open(100);
    element->result->addChannel(1, "Pump A", 120);
    // Channel 10 is there as a trap: its key also starts with "CHNAME1" and sorts before the key
    // of channel 1.
    element->result->addChannel(10, "Pump B", 60);
    const auto& store = element->result->stores.at("CHNAME1Pump A");
    const struct {
        int page;
        std::shared_ptr<CDynamicArray> buffer;
        EQuelo4GraphType type;
        QString title;
        bool standard;
    } cases[] = {{4, store.inst, egtFlowTime, "Instant flow vs Time", true},
                 {5, store.avg, egtFlowTime, "Flow vs Time", true},
                 {6, store.inst, egtTrumpetCurve, "Trumpet Curve", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // Cleared for each page. The two flow pages pass on the standard, "none" while nothing is
        // chosen; the trumpet page must not ask for a limit at all.
        element->result->limitUpdates.clear();
        QWidget* page = nullptr;
        w.xcpContents_RequestPage(c.page, page);
        EXPECT_EQ(page, w.xgrGraph());
        EXPECT_EQ(w.xgrGraph()->Buffer(), c.buffer) << "channel 0 shows channel 1, never channel 10";
        EXPECT_EQ(w.xgrGraph()->GraphType(), c.type);
        EXPECT_EQ(w.xgrGraph()->TitleLabel()->text(), c.title);
        EXPECT_EQ(w.xgrGraph()->ChannelLabel()->text(), "Ch #1");
        EXPECT_EQ(element->result->limitUpdates, c.standard ? QStringList{"none"} : QStringList{});
    }
    EXPECT_EQ(w.currentPage(), 6);
}

// For type 200 page 4 alone leads to the graph. The other indexes leave the page argument null,
// keep the bound buffer and request no data, yet still become the current page.
TEST_F(Pages, OcclusionHasOnlyThePressurePageAndOwnPagesOnlySetTheIndex) {
    FTestGuide& w = open(200);
    element->result->addChannel(1, "P", 30);
    QWidget* page = nullptr;
    w.xcpContents_RequestPage(4, page);
    EXPECT_EQ(page, w.xgrGraph());
    EXPECT_EQ(w.xgrGraph()->TitleLabel()->text(), "Pressure vs Time");
    // Kept to show that the later requests do not rebind the graph.
    const auto bound = w.xgrGraph()->Buffer();
    for (int index : {5, 6, 1}) {
        page = nullptr;
        element->result->requests.clear();
        w.xcpContents_RequestPage(index, page);
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(w.xgrGraph()->Buffer(), bound);
        EXPECT_TRUE(element->result->requests.isEmpty());
        EXPECT_EQ(w.currentPage(), index);
    }
    element->result->requests.clear();
    // The loop ended with index 1, so this is a tab selection on a page without a graph.
    w.ContentsTabSelection();
    EXPECT_TRUE(element->result->requests.isEmpty()) << "page 1 is no graph page";
}

TEST_F(Pages, ChoosingChannelFourInTheMenuRebindsAndRaisesCaptionChangeOnce) {
    FTestGuide& w = open(100);
    for (int ch : {3, 4})
        element->result->addChannel(ch, "Pump", 60);
    auto channels = std::make_shared<TextCollection>();
    // The menu shows the part in front of the percent sign, so "Pump 3%3" appears as "Pump 3".
    channels->Add("Pump 3%3", "3");
    channels->Add("Pump 4%4", "4");
    w.setTestChannels(channels);
    // The list has to exist for the menu to be filled, but it may be empty; the next test shows
    // what happens without it.
    OrvexQuelo4::MUtils::mcolSelectedSNs = std::make_shared<TextCollection>();
    w.setCurrentChannel(3);
    QWidget* page = nullptr;
    w.xcpContents_RequestPage(4, page);
    EXPECT_EQ(w.xgrGraph()->ChannelLabel()->text(), "Ch #3");

    emit w.xgrGraph()->MouseDown(2, 0, 10, 10);
    OrvexQuelo4::FMenu* menu = w.mfrmMenu();
    // Item 0 is a placeholder that is hidden once there are channels, so two channels give a
    // highest index of 2.
    ASSERT_EQ(menu->highestIndex(), 2);
    EXPECT_FALSE(menu->mnuChannelMenu(0)->isVisible());
    EXPECT_EQ(menu->mnuChannelMenu(1)->text(), "Pump 3");
    EXPECT_TRUE(menu->mnuChannelMenu(1)->isChecked());
    EXPECT_FALSE(menu->mnuChannelMenu(2)->isChecked());
    EXPECT_TRUE(menu->mnuChannel()->isVisible()) << "two channels pop the menu up";
    // Closes the pop-up; the item is then triggered directly through its action.
    menu->mnuChannel()->hide();

    handlers.events.clear();
    // One choice has to change the channel, the label, the buffer and the tick together, and raise
    // a single CaptionChange.
    menu->mnuChannelMenu(2)->trigger();
    EXPECT_EQ(w.CurrentChannel(), 4);
    EXPECT_EQ(w.xgrGraph()->ChannelLabel()->text(), "Ch #4");
    EXPECT_EQ(w.xgrGraph()->Buffer(), element->result->stores.at("CHNAME4Pump").inst);
    EXPECT_EQ(handlers.events, QStringList{"CaptionChange"});
    EXPECT_TRUE(menu->mnuChannelMenu(2)->isChecked());
    EXPECT_FALSE(menu->mnuChannelMenu(1)->isChecked());

    // A left click does nothing; one channel rebuilds the item but shows no menu.
    emit w.xgrGraph()->MouseDown(1, 0, 10, 10);
    EXPECT_EQ(menu->highestIndex(), 2);
    // Takes out the second entry, Pump 4. The window works with this same collection, so the
    // change needs no further setTestChannels.
    channels->Remove(2);
    emit w.xgrGraph()->MouseDown(2, 0, 10, 10);
    EXPECT_EQ(menu->highestIndex(), 1);
    EXPECT_FALSE(menu->mnuChannel()->isVisible());
}

TEST_F(Pages, WithoutTheSerialListTheMenuEmptiesAndShowsNothing) {
    FTestGuide& w = open(100);
    auto channels = std::make_shared<TextCollection>();
    channels->Add("A%1", "1");
    channels->Add("B%2", "2");
    w.setTestChannels(channels);
    // Two channels are set, so it is the missing list alone that empties the menu. Item 0 then
    // becomes visible again.
    OrvexQuelo4::MUtils::mcolSelectedSNs.reset();
    emit w.xgrGraph()->MouseDown(2, 0, 10, 10);
    EXPECT_EQ(w.mfrmMenu()->highestIndex(), 0);
    EXPECT_TRUE(w.mfrmMenu()->mnuChannelMenu(0)->isVisible());
}

TEST_F(Pages, ARightClickOnAResultGridOpensTheToolbarMenuExceptPca) {
    for (long type : {100L, 200L, 300L, 400L}) {
        SCOPED_TRACE(type);
        FTestGuide& w = open(type);
        // Button 1 goes first, while no menu exists yet, so a menu found after button 2 was opened
        // by that press.
        grid(type)->press(1);
        EXPECT_EQ(w.xtbToolbar()->toolbarMenu(), nullptr);
        grid(type)->press(2);
        EXPECT_EQ(w.xtbToolbar()->toolbarMenu() != nullptr, type != 400);
        // Puts the pop-up away before the next round replaces the window that owns the toolbar.
        if (w.xtbToolbar()->toolbarMenu()) w.xtbToolbar()->toolbarMenu()->hide();
    }
}

// ------------------------------------------------------------------ forwarding and alert

using Forwarding = GuideTest;

// Calls the same members for every type and compares the whole log, so a call that reached another
// type's view would show. Type 500 has no view of its own and must leave the log empty.
TEST_F(Forwarding, EachMemberReachesOnlyTheViewOfTheWindowsType) {
    for (long type : {100L, 200L, 300L, 400L, 500L}) {
        SCOPED_TRACE(type);
        FTestGuide& w = open(type);
        callLog().clear();
        auto channels = std::make_shared<TextCollection>();
        w.ChannelSelected(); // no channels yet: no call
        channels->Add("A%7", "7");
        w.setTestChannels(channels);
        w.InitTimeIndicators(channels);
        // Type 200 uses the overload with the extra text and the others the short one. The text is
        // empty, hence the blank after "2 args" in the expected entry.
        w.DisplayIntermediateResults(nullptr, QString());
        w.DisplayResults(element->result);
        w.DisplayRemainTime(7, 42);
        w.ComboSelected();
        w.ChannelSelected();
        w.UpdateResultItem("CHNAME7A", "Channel  1 (b)");
        const QString t = QString::number(type);
        const QStringList expected =
            type == 500
                ? QStringList{}
                : QStringList{"live" + t + ".InitTimeIndicators(A%7)",
                              "live" + t + ".DisplayResults(" + (type == 200 ? "2 args " : "1 arg") + ")",
                              "grid" + t + ".ShowTestResult(result)",
                              "live" + t + ".DisplayRemTime(7,42)",
                              "live" + t + ".SelectedComboCtl()",
                              "live" + t + ".ChannelSelected(A%7)",
                              "grid" + t + ".UpdateItem(CHNAME7A,Channel  1 (b))"};
        EXPECT_EQ(callLog(), expected);
        callLog().clear();
        // Checked apart from the rest because it ignores the type: even the window of type 500
        // reaches grid400.
        w.RemoveResultItem("MEBN1A1");
        EXPECT_EQ(callLog(), QStringList{"grid400.RemoveItems(MEBN1A1)"})
            << "the PCA grid, whatever the type";
    }
}

TEST_F(Forwarding, TheLivePanelsRetestIsTheWindowsOwnEvent) {
    open(300);
    // Data and key differ, so an exchange of the two on the way through the window would be
    // noticed.
    live(300)->pressRetest("3|2|6", "6");
    EXPECT_EQ(handlers.events, QStringList{"RetestTheChannel(3|2|6,6)"});
}

// A channel number counts once a comma closes it: "1,3," names two channels, while "5" without a
// comma names none. Commas separate the names, with "and" before the last.
TEST_F(Forwarding, TheFlowRateAlertNamesTheChannelsAndSitsCentredBelowTheGridsTopEdge) {
    FTestGuide& w = open(100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    element->result->addChannel(1, "Pump A", 600);
    QWidget* page = nullptr;
    w.xcpContents()->selectPage(4);
    (void)page;
    const struct {
        QString channels;
        QString list;
    } cases[] = {{"1,3,", "Channel #1 and Channel #3"},
                 {"2,3,4,", "Channel #2, Channel #3 and Channel #4"},
                 {"4,", "Channel #4"},
                 {"5", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels.toStdString());
        // The alert is not hidden between the rows, so each call also has to replace the text of
        // the one before.
        w.ShowFlowRateAlert(c.channels);
        ASSERT_TRUE(w.xtAlert()->isVisible());
        // The text as written; the unit stays whole on its line (an invisible joiner after its
        // slash), so "ml/" never ends a line with "hr)" on the next.
        const QString shown = w.xtAlert()->label()->text();
        // Takes the invisible joiner out again, so the wording can be compared as plain text.
        EXPECT_EQ(QString(shown).remove(QChar(0x2060)),
                  "Instantaneous flow rate higher than maximum allowable (1000 ml/hr) on " + c.list +
                      ".  Accuracy may be lower than specified.");
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
        // The position right after the slash, where a line could otherwise end.
        breaks.setPosition(int(shown.indexOf("ml/") + 3));
        EXPECT_FALSE(breaks.isAtBoundary()) << "no line break inside ml/hr";
    }
    w.ShowFlowRateAlert("1,3,");
    const QRect g = w.xcpContents()->pageArea(); // where the grid shows
    const QRect a = orvex::twips::geometryOf(w.xtAlert());
    const double x = (g.left() + g.width()) / 2.0;
    EXPECT_NEAR(a.left() + a.width() / 2.0, x, 1.0);
    // Below the page area's top edge, clear of the page buttons and the graph's title (the
    // screenshot's text-fit check holds it to that).
    EXPECT_EQ(a.top(), g.top() + 375);
    screenshot(w, "flow_graph_alert");
    // An empty list hides the alert, and repeating the call on a hidden alert changes nothing.
    w.ShowFlowRateAlert(QString());
    EXPECT_FALSE(w.xtAlert()->isVisible());
    w.ShowFlowRateAlert(QString());
    EXPECT_FALSE(w.xtAlert()->isVisible());
}

// Type 500 has no result grid to go by, so the alert is centred on x = 0 and its top is the bare
// 375.
TEST_F(Forwarding, AnotherTypeCentresTheAlertAcrossTheOrigin) {
    FTestGuide& w = open(500);
    w.ShowFlowRateAlert("1,");
    const QRect a = orvex::twips::geometryOf(w.xtAlert());
    EXPECT_NEAR(a.left() + a.width() / 2.0, 0, 1.0);
    EXPECT_EQ(a.top(), 375);
}

// ------------------------------------------------------------------ screenshots

TEST_F(GuideTest, ScreenshotsOfThePcaToolbarAndTheFullScreenView) {
    FTestGuide& w = open(400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    screenshot(w, "pca_toolbar");
    // Mode 1 needs at least one channel; without it the window would stay as it is and the picture
    // would show the wrong view.
    w.setTestChannels(std::make_shared<TextCollection>());
    w.TestChannels()->Add("Pump A%1", "1");
    w.SetDisplayMode(1);
    EXPECT_TRUE(w.xfvFullscreen()->isVisible());
    EXPECT_EQ(w.windowTitle(), QString());
    screenshot(w, "full_screen");
    // Back in mode 2 the window must have the size it had before full screen.
    w.SetDisplayMode(2);
    EXPECT_EQ(orvex::twips::geometryOf(&w).size(), w.normalBounds().size());
}

// ------------------------------------------------------------------ help page

class HelpPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before a help page is built, since the tests go on to use the browser inside it.
        orvex::WebBrowser::registerClass();
        ASSERT_TRUE(dir.isValid());
        // The path ends with a slash, because the language folder's path is built on to it.
        orvex::HostEnvironment::setInstallPath(dir.path() + "/");
        // A language other than English, so that the fallback can be told from a direct hit.
        orvex::HostEnvironment::setGuiLanguage("Deutsch");
    }
    void TearDown() override {
        orvex::HostEnvironment::setInstallPath(QString());
        orvex::HostEnvironment::setGuiLanguage(QString());
    }
    void write(const QString& language, const QString& file, const QString& text) {
        QDir().mkpath(dir.path() + "/Quelo4/" + language);
        QFile f(dir.path() + "/Quelo4/" + language + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<html><body><h2>" + text + "</h2><p>Start the run with F5.</p></body></html>").toUtf8());
    }
    // Removed with its content when the fixture goes, so files from one test are not found by the
    // next.
    QTemporaryDir dir;
};

// The files are added step by step: none gives false, the English one is taken as a substitute,
// and the German one then wins although the English file still exists.
TEST_F(HelpPage, TheLanguageCopyElseEnglishElseNothing) {
    OrvexQuelo4::XHtmlHelp help;
    help.resize(400, 300);
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    ASSERT_NE(help.web(), nullptr);
    EXPECT_FALSE(help.Initialize("FlowHelp.htm"));
    EXPECT_FALSE(help.Initialize(QString()));
    write("English", "FlowHelp.htm", "Flow test");
    EXPECT_TRUE(help.Initialize("FlowHelp.htm"));
    EXPECT_EQ(help.shownFile(), dir.path() + "/Quelo4/English/FlowHelp.htm");
    write("Deutsch", "FlowHelp.htm", "Flusstest");
    EXPECT_TRUE(help.Initialize("FlowHelp.htm"));
    EXPECT_EQ(help.shownFile(), dir.path() + "/Quelo4/Deutsch/FlowHelp.htm");
    EXPECT_TRUE(static_cast<orvex::WebBrowser*>(help.web())->toPlainText().contains("Flusstest"));

    // The browser fills the page without a frame, also after a resize (the design let it reach
    // 30 twips past every edge to hide its frame, which cut its scroll bar too).
    help.resize(600, 450);
    EXPECT_EQ(help.web()->geometry(), QRect(0, 0, 600, 450));
    EXPECT_EQ(static_cast<QFrame*>(help.web())->frameShape(), QFrame::NoFrame);
}

TEST_F(HelpPage, TheWindowOffersTheHelpPageOnlyWhenThereIsAFile) {
    // This fixture does not derive from GuideTest, so the scale and the view factory are set here
    // and undone at the end.
    orvex::twips::setPerPixelForTest(15);
    OrvexQuelo4::setGuideViewFactory(std::make_shared<RecordingFactory>());
    {
        // In a block of its own, so the window that found no file is gone before the second one is
        // built.
        Element element(200);
        FTestGuide w;
        w.Initialize(element.base, nullptr);
        EXPECT_EQ(w.xcpContents()->HelpPage(), nullptr);
    }
    // Written in English only while the language is Deutsch, so the window's check has to include
    // the fallback.
    write("English", "OcclHelp.htm", "Occlusion test");
    Element element(200);
    FTestGuide w;
    w.Initialize(element.base, nullptr);
    EXPECT_EQ(w.xcpContents()->HelpPage(), w.xhthHelp());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.xcpContents()->selectPage(orvex::XTgContentPane::HelpPageIndex);
    screenshot(w, "help_page");
    OrvexQuelo4::setGuideViewFactory(nullptr);
    orvex::twips::setPerPixelForTest(0);
}

// ------------------------------------------------------------------ settings list

class SettingsList : public ::testing::Test {
protected:
    // Finds the middle of the item's check box, in the coordinates of the list's viewport. The
    // style's indicator width is halved as a whole number: a width of 13 gives 3 + 6 = 9 pixels
    // from the item's left edge.
    QPoint checkBoxOf(orvex::CheckList* list, const QString& key) {
        const QRect r = list->visualItemRect(list->row(key));
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
        return QPoint(r.left() + 3 + indicator / 2, r.center().y());
    }
    void tick(OrvexQuelo4::XTestGuideSettings& control, const QString& key) {
        // The click goes to the viewport, because that is the widget the item positions refer to
        // and the one that receives the mouse.
        QTest::mouseClick(control.lstSettings()->viewport(), Qt::LeftButton, {},
                          checkBoxOf(control.lstSettings(), key));
    }
};

TEST_F(SettingsList, TicksFollowTheMaskAndFlagsAndTheUsersTicksWriteBack) {
    OrvexQuelo4::XTestGuideSettings control;
    control.resize(300, 120);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    auto settings = std::make_shared<orvex::TestGuideSettings>();
    // 11 is 1 + 2 + 8: bit 1 ticks Skip, bit 2 ticks NA, and bit 8 has no item in the list and
    // must survive every change.
    settings->SetButtonMask(11);
    // The two flags are read by Initialize and therefore set before it.
    control.mfAutoAdvance = false;
    control.mfAutoStart = true;
    QSignalSpy change(&control, &OrvexQuelo4::XTestGuideSettings::Change);
    control.Initialize(settings);
    EXPECT_EQ(change.count(), 0) << "Initialize raises nothing";
    auto* list = control.lstSettings();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->rowAt(1)->text(), "Enable Skip button");
    EXPECT_EQ(list->rowAt(4)->text(), "Auto Advance");
    EXPECT_TRUE(list->row("Skip")->checked());
    EXPECT_TRUE(list->row("NA")->checked());
    EXPECT_TRUE(list->row("AutoStart")->checked());
    EXPECT_FALSE(list->row("AutoAdvance")->checked());
    screenshot(control, "settings_list");

    // Skip was ticked, so this click clears it: 11 - 1 = 10.
    tick(control, "Skip");
    EXPECT_EQ(settings->ButtonMask(), 10) << "bit 1 cleared, bit 8 kept";
    EXPECT_EQ(change.count(), 1);

    QStringList order;
    QObject::connect(&control, &OrvexQuelo4::XTestGuideSettings::AutoAdvance, &control,
                     [&](bool on) { order << QStringLiteral("AutoAdvance(%1)").arg(on); });
    QObject::connect(&control, &OrvexQuelo4::XTestGuideSettings::AutoStart, &control,
                     [&](bool on) { order << QStringLiteral("AutoStart(%1)").arg(on); });
    QObject::connect(&control, &OrvexQuelo4::XTestGuideSettings::Change, &control,
                     [&] { order << "Change"; });
    tick(control, "AutoAdvance");
    // The particular signal comes before the general Change, and a bool formats as 1 when it is
    // on.
    EXPECT_EQ(order, (QStringList{"AutoAdvance(1)", "Change"}));
    EXPECT_EQ(settings->ButtonMask(), 10) << "the unchanged mask is written back";

    // Without Autostart the list keeps Auto Advance's meaning at index 2.
    control.Initialize(settings, true);
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->rowAt(3)->key(), "AutoAdvance");
    order.clear();
    tick(control, "AutoAdvance");
    EXPECT_EQ(order, (QStringList{"AutoAdvance(1)", "Change"}));

    control.setLocked(true);
    EXPECT_FALSE(list->isEnabled());
    control.setLocked(false);
    EXPECT_TRUE(list->isEnabled());
}

// The second argument would leave three rows if there were settings, as above. With null the list
// keeps all four and is merely disabled.
TEST_F(SettingsList, WithoutSettingsTheListIsDisabledAndKeepsItsItems) {
    OrvexQuelo4::XTestGuideSettings control;
    control.Initialize(nullptr, true);
    EXPECT_FALSE(control.lstSettings()->isEnabled());
    EXPECT_EQ(control.lstSettings()->rowCount(), 4);
}

} // namespace
