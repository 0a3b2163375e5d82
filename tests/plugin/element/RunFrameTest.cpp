// The run every test type shares (start, stop with the remaining channels and the automatic
// advance, re-test), for the four types alike: each type on an offscreen test guide window with
// recording views, its real configuration and result, and a scripted access object.
#include "common/FPeriodicTimer.h"
#include "host/Standards.h"
#include "host/TestSetup.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/result/ResultFrame.h"
#include "tests/plugin/GuideFixture.h"
#include "tests/plugin/element/ElementTestSupport.h"
#include "tests/plugin/element/ScriptedAccess.h"

#include <QTimer>
#include <type_traits>

namespace {

using elementtest::ScriptedAccess;
using OrvexQuelo4::FTestGuide;
using Tb = orvex::XTgToolbar;

// A settings row of each type.
template <class Element> QString settingsRow();
template <> QString settingsRow<CTestFlow>() {
    return QStringLiteral("500#20#0#00:00:00");
}
template <> QString settingsRow<CTestOcclusion>() {
    return QStringLiteral("100");
}
template <> QString settingsRow<CTestDualFlow>() {
    return QStringLiteral("10#50#5#15#0#00:00:00");
}
template <> QString settingsRow<CTestPCA>() {
    return QStringLiteral("1#10#01:00#10#5#0#0#00:00:00");
}

// A record (and the flags) that makes a channel of each type stop on its rule with a notice: the
// volume reached (PCA: the total volume), or an over pressure.
template <class Element> void stopRuleFires(const std::shared_ptr<CChannelRun>& run);
template <> void stopRuleFires<CTestFlow>(const std::shared_ptr<CChannelRun>& run) {
    ScriptedAccess::deliver(run, QStringLiteral("0|500|25|m|00:00:05|500;"));
}
template <> void stopRuleFires<CTestOcclusion>(const std::shared_ptr<CChannelRun>& run) {
    run->setOverPressureDetected(true);
    ScriptedAccess::deliver(run, QStringLiteral("0|00:00:00|300||00:00:05;"));
}
template <> void stopRuleFires<CTestDualFlow>(const std::shared_ptr<CChannelRun>& run) {
    ScriptedAccess::deliver(run, QStringLiteral("0|||m|02:03:00|10|20.50|10|20.50|True|10;"));
}
template <> void stopRuleFires<CTestPCA>(const std::shared_ptr<CChannelRun>& run) {
    ScriptedAccess::deliver(run, QStringLiteral("0|10|11|m|00:00:05|^^0^^0|10|1;"));
}

// A row of each type with the stop at time ticked at ten minutes (Occlusion has no stop time), and
// a record five seconds into the run that fires no stop rule.
template <class Element> QString timedRow();
template <> QString timedRow<CTestFlow>() {
    return QStringLiteral("500#20#1#00:10:00");
}
template <> QString timedRow<CTestOcclusion>() {
    return QStringLiteral("100");
}
template <> QString timedRow<CTestDualFlow>() {
    return QStringLiteral("10#50#5#15#1#00:10:00");
}
template <> QString timedRow<CTestPCA>() {
    return QStringLiteral("1#10#01:00#10#5#0#1#00:10:00");
}
template <class Element> QString recordAtFiveSeconds();
template <> QString recordAtFiveSeconds<CTestFlow>() {
    return QStringLiteral("0|500|1|m|00:00:05|500;");
}
template <> QString recordAtFiveSeconds<CTestOcclusion>() {
    return QStringLiteral("0|00:00:00|10||00:00:05;");
}
template <> QString recordAtFiveSeconds<CTestDualFlow>() {
    return QStringLiteral("0|||m|00:00:05|10|1|10|1|True|10;");
}
template <> QString recordAtFiveSeconds<CTestPCA>() {
    return QStringLiteral("0|10|1|m|00:00:05|^^0^^0|10|5;");
}
// A record of a run that has measured all it is judged on: a Dual Flow channel past its primary
// phase (one stopped in it has no reading of its secondary phase, and is no pass).
template <class Element> QString measuredRecord() {
    return recordAtFiveSeconds<Element>();
}
template <> QString measuredRecord<CTestDualFlow>() {
    return QStringLiteral("0|10|1|m|00:00:05|0|0|10|1|False|10;");
}

template <class Element> class RunFrame : public elementtest::ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        fresh();
    }
    void TearDown() override {
        orvex::msgbox::setHandler(nullptr);
        OrvexQuelo4::setGuideViewFactory(nullptr);
        ElementTest::TearDown();
    }
    // A new element of the type with `rows` settings rows, window views, setup and analyzers.
    void fresh(int rows = 2) {
        elementtest::freshRunState();
        vti::VtiGlobals::resetForTest();
        guidetest::callLog().clear();
        OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
        element = std::make_shared<elementtest::ScriptedElement<Element>>();
        element->Initialize(QStringLiteral("Quelo4"), testType(), testType());
        setup = std::make_shared<orvex::TestSetup>();
        // Judged against an empty selection: a run that measured nothing wrong passes.
        setup->setSelectedStandards(std::make_shared<orvex::Standards>());
        access = std::make_shared<ScriptedAccess>();
        QStringList texts;
        for (int i = 0; i < rows; ++i)
            texts << settingsRow<Element>();
        config()->setChannelSelect(static_cast<int32_t>(texts.size()));
        config()->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(texts));
        boxes.clear();
    }
    static long testType() {
        if constexpr (std::is_same_v<Element, CTestFlow>) return 100;
        if constexpr (std::is_same_v<Element, CTestOcclusion>) return 200;
        if constexpr (std::is_same_v<Element, CTestDualFlow>) return 300;
        return 400;
    }
    std::shared_ptr<OrvexQuelo4::ConfigFrame> config() const {
        return std::dynamic_pointer_cast<OrvexQuelo4::ConfigFrame>(element->Configuration());
    }
    // Perform with the body run inside the window's modal show; unless the body ended it, the
    // window is then left with Abort.
    void perform(const std::function<void(FTestGuide&)>& body) {
        elementtest::performWithin(*element, setup, body, 2);
    }
    void start(FTestGuide& w) {
        element->useAccess(access);
        w.StartTest(false);
    }
    static bool enabled(FTestGuide& w, int id) { return w.xtbToolbar()->Item(id)->isEnabled(); }
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& r : boxes.requests())
            texts << r.text;
        return texts;
    }

    std::shared_ptr<elementtest::ScriptedElement<Element>> element;
    std::shared_ptr<orvex::TestSetup> setup;
    std::shared_ptr<ScriptedAccess> access;
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;
};

using Types = ::testing::Types<CTestFlow, CTestOcclusion, CTestDualFlow, CTestPCA>;
TYPED_TEST_SUITE(RunFrame, Types);

// A toolbar without a chosen standard selects none in the result grid.
TYPED_TEST(RunFrame, StartWithoutAChosenStandardSelectsNone) {
    this->access->addRun(1, 1);
    this->access->addRun(2, 2);
    this->perform([&](FTestGuide& w) {
        this->start(w);
        EXPECT_TRUE(w.tmrResultTimer()->isRunning());
        const QStringList selected = guidetest::callLog().filter(QStringLiteral("SelectStandard"));
        EXPECT_TRUE(selected.isEmpty()) << selected.join(' ').toStdString();
    });
}

// A tick counts each channel's stop time down by the elapsed time of its newest record; a channel
// without a stop time (every Occlusion channel) keeps none.
TYPED_TEST(RunFrame, ATickCountsTheStopTimeDown) {
    this->fresh(1);
    this->config()->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({timedRow<TypeParam>()}));
    auto run = this->access->addRun(1, 1);
    this->perform([&](FTestGuide& w) {
        this->start(w);
        const auto store = this->element->result()->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
        ASSERT_TRUE(store);
        const bool timed = this->testType() != 200;
        EXPECT_EQ(store->TimeRemaining(), timed ? 600 : 0);
        ScriptedAccess::deliver(run, recordAtFiveSeconds<TypeParam>());
        this->access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        if (timed) {
            EXPECT_EQ(store->TimeRemainingCount(), 595);
        }
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(this->boxTexts().isEmpty()) << this->boxTexts().join(' ').toStdString();
    });
}

// The access object let go while a tick is under way (a stop in a nested wait releases it): the
// tick ends quietly instead of throwing out of the window's timer, which unwound the window's
// event loop and crashed its close.
TYPED_TEST(RunFrame, ATickWhoseAccessObjectGoesMeanwhileEndsQuietly) {
    this->fresh(1);
    this->config()->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({timedRow<TypeParam>()}));
    auto run = this->access->addRun(1, 1);
    this->perform([&](FTestGuide& w) {
        this->start(w);
        ScriptedAccess::deliver(run, recordAtFiveSeconds<TypeParam>());
        this->access->queuePass(QStringLiteral("1,"));
        this->access->onPass = [&] {
            this->access->onPass = nullptr;
            this->element->dropAccess();
        };
        EXPECT_NO_THROW(emit w.ResultTimerTick());
        EXPECT_TRUE(w.isVisible());
    });
}

// The window left while the analyzers start (Abort during the start's waits): the start does
// nothing more, so no result timer runs for a run that is gone and Stop stays off.
TYPED_TEST(RunFrame, WindowLeftDuringTheAnalyzerStartEndsTheStart) {
    this->access->addRun(1, 1);
    this->perform([&](FTestGuide& w) {
        this->access->onStart = [&] { emit w.UserAction(2); };
        this->start(w);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(this->element->vti(), nullptr);
        EXPECT_FALSE(w.tmrResultTimer()->isRunning());
        EXPECT_FALSE(this->enabled(w, Tb::Stop));
    });
    EXPECT_EQ(this->setup->UserAction(), 2);
}

// The window left while the stop waits for the channels: the run is over, and the stop offers no
// run on the remaining channels behind the window's back.
TYPED_TEST(RunFrame, WindowLeftDuringTheStopAsksNothingMore) {
    this->fresh(3);
    this->access->addRun(1, 1);
    this->perform([&](FTestGuide& w) {
        this->start(w);
        CTestParams p;
        p.setTotalChannelsRemaining(2);
        this->access->onDestroy = [&] { emit w.UserAction(2); };
        w.xtbToolbar()->Item(Tb::Stop)->click();
        p.setTotalChannelsRemaining(0);
        EXPECT_TRUE(this->boxTexts().isEmpty()) << this->boxTexts().join(' ').toStdString();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(this->element->vti(), nullptr);
    });
    EXPECT_EQ(this->setup->UserAction(), 2);
}

// Stop, then Yes to the remaining channels of a passed run with the automatic advance: the new run
// begins inside the stop and goes on; the advance does not hide its window.
TYPED_TEST(RunFrame, RunOnTheRemainingChannelsIsNotCutShortByTheAdvance) {
    this->fresh(3);
    this->config()->setAutoAdvance(true);
    this->access->addRun(1, 1);
    auto next = std::make_shared<ScriptedAccess>();
    next->addRun(2, 2);
    orvex::msgbox::setHandler([&](const orvex::msgbox::Request& q) {
        if (!q.text.contains(QStringLiteral("remaining channels"))) return int(orvex::msgbox::Ok);
        this->element->useAccess(next);
        return int(orvex::msgbox::Yes);
    });
    this->perform([&](FTestGuide& w) {
        this->start(w);
        ASSERT_EQ(this->element->result()->Status(), 1);
        CTestParams p;
        p.setTotalChannelsRemaining(2);
        w.xtbToolbar()->Item(Tb::Stop)->click();
        p.setTotalChannelsRemaining(0);
        EXPECT_TRUE(next->calls.contains(QStringLiteral("StartTest")));
        EXPECT_EQ(this->element->vti(), next);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.tmrResultTimer()->isRunning());
        EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, 0);
    });
    EXPECT_EQ(this->setup->UserAction(), 2);
}

// The window left (Abort) while the notice of a channel's stop is open: the run is over, and the
// stop rule's pass neither stops the run again nor advances past the user's choice.
TYPED_TEST(RunFrame, WindowLeftDuringAStopNoticeKeepsTheUsersChoice) {
    this->fresh(1);
    this->config()->setAutoAdvance(true);
    auto run = this->access->addRun(1, 1);
    FTestGuide* window = nullptr;
    int notices = 0;
    orvex::msgbox::setHandler([&](const orvex::msgbox::Request&) {
        if (++notices == 1) emit window->UserAction(2);
        return int(orvex::msgbox::Ok);
    });
    this->perform([&](FTestGuide& w) {
        window = &w;
        this->start(w);
        ASSERT_EQ(this->element->result()->Status(), 1);
        stopRuleFires<TypeParam>(run);
        this->access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        EXPECT_EQ(notices, 1);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(this->element->vti(), nullptr);
    });
    EXPECT_EQ(this->element->userAction(), 2);
    EXPECT_EQ(this->setup->UserAction(), 2);
    EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, 0);
}

// A box a person answers late: the channel stops on its analyzer before its box shows, so that
// the box is true while it waits; a channel that reaches its rule while the box waits stops in
// that tick, and its box follows once the first is answered. Then the run ends.
TYPED_TEST(RunFrame, AChannelThatReachesItsRuleWhileABoxWaitsStopsInThatTick) {
    auto run1 = this->access->addRun(1, 1);
    auto run2 = this->access->addRun(2, 2);
    FTestGuide* window = nullptr;
    const auto stops = [&] { return this->access->calls.filter(QStringLiteral("Stop")).join(' '); };
    QStringList texts;
    QStringList stopsAsABoxShows;
    QString stopsAfterTheTickInTheWait;
    orvex::msgbox::setHandler([&](const orvex::msgbox::Request& q) {
        texts << q.text;
        stopsAsABoxShows << stops();
        if (texts.size() == 1) {
            // Channel 2 reaches its rule, and the result timer ticks while the box waits.
            stopRuleFires<TypeParam>(run2);
            this->access->queuePass(QStringLiteral("2,"));
            emit window->ResultTimerTick();
            stopsAfterTheTickInTheWait = stops();
            EXPECT_EQ(texts.size(), 1) << "a second box over the waiting one";
        }
        return int(orvex::msgbox::Ok);
    });
    this->perform([&](FTestGuide& w) {
        window = &w;
        this->start(w);
        this->access->calls.clear();
        stopRuleFires<TypeParam>(run1);
        this->access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        EXPECT_EQ(this->element->vti(), nullptr) << "the run goes on after its last channel stopped";
        EXPECT_FALSE(this->element->tickBusy());
    });
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Channel #1"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Channel #2"))) << texts[1].toStdString();
    const QString stop1 = this->testType() == 200 ? QStringLiteral("StopErrorChannel(1)")
                                                  : QStringLiteral("StopTestOnCondition(1,1)");
    EXPECT_EQ(stopsAsABoxShows.value(0), stop1);
    EXPECT_EQ(stopsAfterTheTickInTheWait, stop1 + QStringLiteral(" StopTestOnCondition(2,2)"));
}

// The window left (Abort) during the automatic advance's wait after a passed run: the user's
// choice stands, the advance does not record 0 over it. The channel measured what it is judged on
// before the stop (a Flow channel without reading, or a Dual Flow one in its primary phase, is no
// pass at the stop).
TYPED_TEST(RunFrame, WindowLeftDuringTheAdvanceKeepsTheUsersChoice) {
    this->fresh(1);
    this->config()->setAutoAdvance(true);
    auto run = this->access->addRun(1, 1);
    this->perform([&](FTestGuide& w) {
        this->start(w);
        ScriptedAccess::deliver(run, measuredRecord<TypeParam>());
        this->access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        ASSERT_EQ(this->element->result()->Status(), 1);
        // The first event the stop lets run is the advance's wait.
        QTimer::singleShot(0, &w, [&] { emit w.UserAction(2); });
        w.xtbToolbar()->Item(Tb::Stop)->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(this->element->userAction(), 2);
    EXPECT_EQ(this->setup->UserAction(), 2);
    EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, 0);
}

// The re-test reads the test channel number of its record by the number rule. A record that names
// no channel of the run re-tests nothing and leaves Abort and Stop as they were.
TYPED_TEST(RunFrame, RetestReadsTheChannelOfItsRecord) {
    struct Case {
        const char* data;
        int channel; // 0: nothing is re-tested
    };
    const Case cases[] = {
        {"5|2|2", 2}, {"5|2| 2 ", 2}, {"5|2|2.0", 2}, {"5|2|x", 0}, {"5|2|", 0}, {"5|2", 0}, {"5|2|9", 0},
    };
    for (const Case& c : cases) {
        this->fresh();
        this->access->addRun(1, 1);
        this->access->addRun(2, 2);
        this->perform([&](FTestGuide& w) {
            this->start(w);
            OrvexQuelo4::MUtils::mcolChannelInfo = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
            OrvexQuelo4::MUtils::mcolChannelInfo->Add(QString::fromLatin1(c.data), QStringLiteral("2"));
            this->access->calls.clear();
            auto* panel = static_cast<guidetest::RecordingLivePanel*>(w.livePanel(this->testType()));
            ASSERT_TRUE(panel) << c.data;
            panel->pressRetest(QString::fromLatin1(c.data), QStringLiteral("2"));
            const QString restarts = this->access->calls.filter(QStringLiteral("StartChannel")).join(' ');
            EXPECT_EQ(
                restarts.toStdString(),
                c.channel
                    ? QStringLiteral("StartChannel(%1,%2)").arg(c.channel).arg(this->testType()).toStdString()
                    : std::string())
                << c.data;
            EXPECT_EQ(OrvexQuelo4::MUtils::mcolChannelInfo->Contains(QStringLiteral("2")), c.channel == 0)
                << c.data;
            EXPECT_TRUE(this->enabled(w, Tb::Abort)) << c.data;
            EXPECT_TRUE(this->enabled(w, Tb::Stop)) << c.data;
        });
    }
}

} // namespace
