// The PCA test element on an offscreen test guide window with recording views, the real
// configuration and result, and a scripted access object.
#include "tests/plugin/pca/PcaFixture.h"

#include "common/TimeTexts.h"
#include "host/HostError.h"
#include "host/HostErrorService.h"
#include "host/TgStatusPanel.h"
#include "host/XmlDocument.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/XText.h"
#include "vti/IChannelAnswers.h"

namespace pcatest {
namespace {

using Tb = orvex::XTgToolbar;
// The tests press and read the toolbar buttons by these ids through the window's toolbar, so both
// names must stay tied to the window's own constants and not be copied as numbers.
constexpr int kTrigger = FTestGuide::kPcaTriggerButton;
constexpr int kFour = FTestGuide::kFourChannelButton;

// Gives the box texts in the order they were shown. The recorder keeps its requests until it is
// cleared, so a test that compares the whole list must clear it between ticks, and one that does
// not clear it should look for a single text with contains.
QStringList boxTexts(const orvex::msgbox::MessageBoxRecorder& r) {
    QStringList t;
    for (const auto& q : r.requests())
        t << q.text;
    return t;
}

// ------------------------------------------------------------------ the shell

TEST_F(PcaElementTest, MeasurementListNamesTheFiveMeasurements) {
    const QList<QStringList> list = element->GetMeasurementList();
    // The comparison is exact, order included: each entry holds key, caption and a "1", and only
    // the first two captions end in a colon.
    const QList<QStringList> expected = {
        {"MEBFR", "Basal flow rate:", "1"},      {"MEBTV", "Volume:", "1"},
        {"MEBD", "Average bolus duration", "1"}, {"MEBAVFR", "Average bolus flow rate", "1"},
        {"MEBV", "Average bolus volume", "1"},
    };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(element->PlugInID(), QStringLiteral("Quelo4"));
    EXPECT_EQ(element->TestID(), 400);
}

// The tag names are compared with their case: "resultitem" and "Testelement" differ from the
// accepted names in case alone and are refused like the foreign "Result". A refusal leaves its
// code and source in the host error service and must not leave a half-made result behind.
TEST_F(PcaElementTest, LoadTakesAnElementOrAResultItemOnly) {
    orvex::HostErrorService::clear();
    auto doc = orvex::XmlDocument::create();
    // A result item gives the fresh element a PCA result before the base element reads it.
    auto fresh = std::make_shared<ScriptedPCA>();
    fresh->Load(doc->CreateElement(QStringLiteral("ResultItem")), nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<CResultPCA>(fresh->base()->Result()));
    for (const char* tag : {"resultitem", "Testelement", "Result"}) {
        // Cleared for each tag, so that the error read below belongs to this Load and not to the
        // refusal before it.
        orvex::HostErrorService::clear();
        auto other = std::make_shared<ScriptedPCA>();
        other->Load(doc->CreateElement(QString::fromLatin1(tag)), nullptr);
        // Asserted rather than expected because the next lines read through the pointer.
        ASSERT_TRUE(orvex::HostErrorService::lastError()) << tag;
        EXPECT_EQ(orvex::HostErrorService::lastError()->code(), 0x8004A2C8u) << tag;
        EXPECT_EQ(orvex::HostErrorService::lastError()->source(), QStringLiteral("CTestPCA"));
        EXPECT_FALSE(other->base()->Result()) << tag;
    }
}

// The clone must have limits of its own that point back to it. Were they shared, a change to one
// element's limits would change the other's, and their owner would still be the original.
TEST_F(PcaElementTest, CloneOwnsItsLimitsAndConfiguration) {
    auto clone = std::dynamic_pointer_cast<ScriptedPCA>(element->Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->config());
    EXPECT_NE(clone->Limits(), element->Limits());
    EXPECT_EQ(clone->Limits()->Owner(), clone);
}

TEST_F(PcaElementTest, UnjudgedResultOfAFreshCloneIsMadeAnew) {
    rows({row("01:00"), row("01:00")});
    // Status 0 stands for a result not judged yet, status 1 for one that passed. The two
    // configured rows make the expected count 2 in the first turn; the empty result handed in has
    // no stores, so 0 in the second turn shows that it was left alone.
    for (long status : {0L, 1L}) {
        auto clone = std::dynamic_pointer_cast<ScriptedPCA>(element->Clone());
        ASSERT_TRUE(clone);
        auto kept = std::make_shared<CResultPCA>();
        kept->setStatus(status);
        clone->base()->SetResult(kept);
        // Starts at -1, a count no result can have, so the check also fails if the queued lambda
        // never ran inside Perform.
        int stores = -1;
        // Perform comes back only after a user action, so what is to happen while the window is
        // open has to be queued before the call. Action 2 then closes the window without
        // committing a result.
        QTimer::singleShot(0, [&] {
            stores = clone->pca()->ChnMeasurementCount();
            emit clone->window()->UserAction(2);
        });
        clone->Perform(setup);
        // Unjudged: built for the configured channels; judged: kept as it was.
        EXPECT_EQ(stores, status == 0 ? 2 : 0) << status;
    }
}

// A run context whose MayRun fails: the failure counts as No.
class FailingSetup : public orvex::TestSetup {
public:
    // Throws before the base class's answer is looked at, so the setMayRun(false) in the test
    // below has no part in the failing case: there the exception alone has to keep the run from
    // starting.
    bool MayRun(const std::shared_ptr<orvex::ITestElement>&) override {
        throw std::runtime_error("run context unavailable");
    }
};

TEST_F(PcaElementTest, NoRunWhenMayRunAnswersNoOrFails) {
    for (bool failing : {false, true}) {
        std::shared_ptr<orvex::TestSetup> s =
            failing ? std::make_shared<FailingSetup>() : std::make_shared<orvex::TestSetup>();
        s->setMayRun(false);
        // A value set beforehand, so that the check below shows an element that may not run leaves
        // the context's user action as it found it.
        s->SetUserAction(7);
        bool opened = false;
        // If the window did open by mistake, this sends it an action, so the test fails on the
        // flag instead of hanging in Perform.
        QTimer::singleShot(0, [&] {
            opened = element->window() != nullptr;
            if (opened) emit element->window()->UserAction(0);
        });
        element->Perform(s);
        // Without a window Perform may return before the queued lambda has run. It is run here,
        // while the variable it holds by reference still lives and before the flag is read.
        QApplication::processEvents();
        EXPECT_FALSE(opened) << failing;
        EXPECT_EQ(s->UserAction(), 7) << failing;
        EXPECT_TRUE(s->committed().empty()) << failing;
        EXPECT_FALSE(element->base()->Result()) << failing;
    }
}

// The action decides two things apart: whether the result is committed to the run context and
// whether the element keeps it. Actions 0, 1 and 4 do both, 2 and 3 do neither, and 7 keeps the
// result without committing it. Action 4 also sets status 3 in place of the judged one.
TEST_F(PcaElementTest, UserActionsHandTheResultOnOrDropIt) {
    struct Case {
        int action;
        bool committed;
        bool kept;
        long status;
    };
    // Status -1: judged, passed or failed by the limits.
    const Case cases[] = {{0, true, true, -1},  {1, true, true, -1}, {2, false, false, 0},
                          {3, false, false, 0}, {4, true, true, 3},  {7, false, true, 1}};
    for (const Case& c : cases) {
        // The test framework has called SetUp already before the body, and calls TearDown again
        // after it. The looping tests here call both once more for each row to get a fresh
        // element, so the fixture's SetUp and TearDown must both stand being called twice in a
        // row.
        SetUp();
        rows({row("01:00")});
        access->addRun(1, 1);
        perform([&](FTestGuide& w) { start(w); }, c.action);
        EXPECT_EQ(setup->UserAction(), c.action);
        EXPECT_EQ(!setup->committed().empty(), c.committed) << c.action;
        // Asserted, because the status below is read through the result whenever the row says it
        // is kept.
        ASSERT_EQ(element->base()->Result() != nullptr, c.kept) << c.action;
        const long status = c.kept ? element->base()->Result()->Status() : 0;
        // Whether the run passed (1) or failed (2) is not the point of this test; what matters is
        // that it was judged at all and did not stay at 0.
        if (c.status < 0) {
            EXPECT_TRUE(status == 1 || status == 2) << c.action;
        } else if (c.kept) {
            EXPECT_EQ(status, c.status) << c.action;
        }
        // The window's user action let go of the access object and of the channel-info items.
        EXPECT_TRUE(access->calls.contains(QStringLiteral("DestroyVTI")));
        EXPECT_FALSE(element->vti());
        // The window is gone, and so is the plug-in-wide reference to it.
        EXPECT_EQ(OrvexQuelo4::MUtils::GlobalTGObj(), nullptr);
        TearDown();
    }
}

// ------------------------------------------------------------------ run start

// The channel choice's answers: the scan finds nothing to take and the user cancels.
class CancellingAnswers : public IChannelAnswers {
public:
    bool scanChannels(CQuelo4VTI&) override { return false; }
    bool chooseChannels(CQuelo4VTI&, bool) override { return true; }
    PrimeAnswer primeChannels(CQuelo4VTI&, bool) override { return PrimeAnswer::Cancel; }
    bool chooseChannelsToStop(CQuelo4VTI&) override { return false; }
};

// Four ways a start can end. Stop, the four-channel button and the result timer are on only after
// a success, while Abort stays on in each case. A cancelled start lets the access object and the
// window's run flag go; a start the analyzers refused keeps both.
TEST_F(PcaElementTest, StartOutcomesSwitchTheButtons) {
    struct Case {
        const char* name;
        bool cancelSelection;
        bool startAnswer;
        bool primeCancelled;
        bool stop, abort, four, trigger, timer, keepsAccess, flag;
    };
    const Case cases[] = {
        {"success", false, true, false, true, true, true, true, true, true, true},
        {"selection cancelled", true, true, false, false, true, false, false, false, false, false},
        {"priming cancelled", false, false, true, false, true, false, true, false, false, false},
        {"start failed", false, false, false, false, true, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        rows({row("01:00"), row("01:00")});
        access->addRun(1, 1);
        access->addRun(2, 2);
        access->startAnswer = c.startAnswer;
        access->primeCancelled = c.primeCancelled;
        // The factory is set for the whole process, not for this element, which is why it is put
        // back to the default after each row, before TearDown.
        if (c.cancelSelection)
            IChannelAnswers::setDefaultFactory([] { return std::make_shared<CancellingAnswers>(); });
        perform(
            [&](FTestGuide& w) {
                // Switched off by hand first, so that finding it on afterwards is the start's
                // doing. The three rows that get as far as the access object's StartTest turn it
                // on again, the two that fail there included; a cancelled selection ends earlier
                // and leaves it off.
                w.xtbToolbar()->Item(kTrigger)->setEnabled(false);
                if (c.cancelSelection)
                    w.StartTest(false);
                else
                    start(w);
                EXPECT_EQ(enabled(w, Tb::Stop), c.stop) << c.name;
                EXPECT_EQ(enabled(w, Tb::Abort), c.abort) << c.name;
                EXPECT_EQ(enabled(w, kFour), c.four) << c.name;
                EXPECT_EQ(enabled(w, kTrigger), c.trigger) << c.name;
                // The result timer is what drives the collection passes, so it must not run on
                // after a start that did not succeed, even where the access object is kept.
                EXPECT_EQ(w.tmrResultTimer()->isRunning(), c.timer) << c.name;
                EXPECT_EQ(element->vti() != nullptr, c.keepsAccess) << c.name;
                EXPECT_EQ(w.stopTestFlag(), c.flag) << c.name;
                EXPECT_FALSE(OrvexQuelo4::MDeclares::mfResultValueAsked) << c.name;
                if (c.cancelSelection || c.primeCancelled) {
                    // Ready for a new start: the result is not judged and its stores not archived.
                    EXPECT_EQ(element->pca()->Status(), 0) << c.name;
                    EXPECT_EQ(w.xtbToolbar()->RunState(), 0) << c.name;
                    // Stores are numbered from 1. After a cancelled start there may be none at
                    // all, and then the loop checks nothing.
                    for (int i = 1; i <= element->pca()->ChnMeasurementCount(); ++i)
                        EXPECT_FALSE(element->pca()->ChannelStoreData(i)->ArchivedData());
                }
                if (c.startAnswer && !c.cancelSelection) {
                    // The run's stores, one per channel run, and the status text of a running test.
                    EXPECT_EQ(element->pca()->ChnMeasurementCount(), 2);
                    EXPECT_EQ(w.xtbToolbar()->StatusPanel()->Text(),
                              QStringLiteral("Test in progress, press stop to discontinue"));
                }
            },
            2);
        IChannelAnswers::setDefaultFactory(nullptr);
        TearDown();
    }
}

// ------------------------------------------------------------------ stop rules

TEST_F(PcaElementTest, StopRulesPerChannel) {
    // Each row sets up one reason to stop channel 2, runs one tick and names what must follow: the
    // boxes in their order, the tones, the mark on the header, the call to the analyzers, and
    // whether the channel is offered for a re-test. Stops for a bubble or an air lock offer it;
    // stops for volume or for a bolus in the lockout do not.
    struct Case {
        const char* name;
        bool bubble, airLock;
        QString volume; // delivered
        bool bolusLock;
        QStringList boxes;
        QList<std::pair<int, int>> tones;
        QString mark; // the header's alarm mark
        QString stopCall;
        bool offered; // channel-info item
    };
    // The advice belongs to the bubble. It follows the bubble notice, and also the air lock notice
    // when both were met, but not an air lock alone. The texts are compared whole, so the two full
    // stops after "restart the test" count too.
    const QString advice = QStringLiteral(
        "\r\nIf the air bubble continues to be detected, disconnect the infusion device from the Quelo-4 "
        "Plus, flush the Quelo-4 Plus measurement channel using a 20 cc syringe filled with de-gassed "
        "water treated with detergent as per the Operators Manual. Reconnect the infusion device to the "
        "Quelo-4 Plus measurement channel and repeat the flow test.");
    const QString bubbleNotice =
        QStringLiteral(
            "Test Termination Notice: Air bubble detected (Channel #2). Please restart the test..") +
        advice;
    const QString lockNotice =
        QStringLiteral("Test Termination Notice: Air lock detected (Channel #2). Please restart the test..");
    // Two rows show which rule wins. With bubble and air lock together there is one box: the air
    // lock's wording and its (a) mark, with the bubble's advice added. With volume and bubble
    // together there are two boxes, the volume's first, but one tone, and the channel is stopped
    // as an error channel and offered again.
    const Case cases[] = {
        {"bubble",
         true,
         false,
         "1",
         false,
         {bubbleNotice},
         {{3000, 400}},
         " (b)",
         "StopErrorChannel(2)",
         true},
        {"air lock",
         false,
         true,
         "1",
         false,
         {lockNotice},
         {{3000, 400}},
         " (a)",
         "StopErrorChannel(2)",
         true},
        {"both",
         true,
         true,
         "1",
         false,
         {lockNotice + advice},
         {{3000, 400}},
         " (a)",
         "StopErrorChannel(2)",
         true},
        {"volume",
         false,
         false,
         "10.5",
         false,
         {"Test stopped due to the volume at Channel #2 is exceeded"},
         {},
         "",
         "StopTestOnCondition(2,2)",
         false},
        {"volume and bubble",
         true,
         false,
         "12",
         false,
         {"Test stopped due to the volume at Channel #2 is exceeded", bubbleNotice},
         {{3000, 400}},
         " (b)",
         "StopErrorChannel(2)",
         true},
        {"bolus in lockout",
         false,
         false,
         "1",
         true,
         {"Bolus detected in the Lockout time of Channel #2, so the test is stopped."},
         {},
         "",
         "StopTestOnCondition(2,2)",
         false},
    };
    for (const Case& c : cases) {
        SetUp();
        rows({row("01:00"), row("01:00")});
        access->addRun(1, 1);
        // The name becomes part of the row keys: channel 2 with the name Pump has its header under
        // CHNAME2Pump. A run without a name gets "Ch" and its number from addRun.
        auto run2 = access->addRun(2, 2, 1, 5, QStringLiteral("Pump"));
        perform(
            [&](FTestGuide& w) {
                start(w);
                // Drops the tones the start may have made, so the list compared below holds this
                // tick's alone.
                beeps.clear();
                // A tick needs two things prepared: the records on the channel run, with its
                // updated flag set, and a queued pass that names the channel. Without the queued
                // pass GetResult hands out nothing, and the tick judges no channel.
                ScriptedAccess::deliver(run2, record(c.volume, "00:00:05"));
                run2->setBubbleDetected(c.bubble);
                run2->setAirLock(c.airLock);
                // The lockout flag lives on the channel's store, not on its run like the bubble
                // and the air lock. The stores are made by the start, so it cannot be set any
                // earlier.
                if (c.bolusLock) store(2)->setBolusDetectedInLockout(true);
                access->queuePass(QStringLiteral("2,"));
                emit w.ResultTimerTick();
                // The recorder is compared as a whole list, so an extra box fails the row just as
                // a missing one does.
                EXPECT_EQ(boxTexts(boxes), c.boxes) << c.name;
                for (const auto& q : boxes.requests()) {
                    EXPECT_EQ(q.title, QStringLiteral("Orvex Quelo-4 Plus Plug-In"));
                    EXPECT_EQ(q.style, orvex::msgbox::Information);
                }
                EXPECT_EQ(beeps.tones(), c.tones) << c.name;
                EXPECT_TRUE(access->calls.contains(c.stopCall))
                    << c.name << access->calls.join(' ').toStdString();
                const auto header = store(2)->MeasurementData(QStringLiteral("CHNAME2Pump"), false);
                ASSERT_TRUE(header) << c.name;
                const QString caption = header->Description();
                if (c.mark.isEmpty())
                    EXPECT_FALSE(caption.endsWith(QStringLiteral(" (a)")) ||
                                 caption.endsWith(QStringLiteral(" (b)")))
                        << c.name;
                else
                    EXPECT_TRUE(caption.endsWith(c.mark)) << c.name << caption.toStdString();
                // The collection may not exist when no channel is offered, hence the test of the
                // pointer before the lookup. The item is kept under the test channel number as
                // text.
                const auto& info = OrvexQuelo4::MUtils::mcolChannelInfo;
                EXPECT_EQ(info && info->Contains(QStringLiteral("2")), c.offered) << c.name;
                if (c.offered) {
                    // The 5 is the COM port given to addRun above. The same text goes back to the
                    // element when the user asks for the re-test, so its form must stay as the
                    // re-test reads it.
                    EXPECT_EQ(info->Item(QStringLiteral("2")), QStringLiteral("5|2|2"));
                }
                // The flags were acted on; channel 1 runs on, so the run and its window flag go on.
                EXPECT_FALSE(run2->BubbleDetected() || run2->AirLock() || store(2)->BolusDetectedInLockout())
                    << c.name;
                // Both marks are set whichever rule stopped the channel, even for a bubble at 1
                // ml, where neither the time nor the volume was reached. They say that the channel
                // is done, not why.
                EXPECT_TRUE(store(2)->TimeReached() && store(2)->VolumeReached()) << c.name;
                EXPECT_TRUE(w.stopTestFlag()) << c.name;
                EXPECT_TRUE(element->vti()) << c.name;
                if (c.bolusLock) {
                    const auto lock = store(2)->MeasurementData(QStringLiteral("BolusLock2"), false);
                    ASSERT_TRUE(lock);
                    // The row carries status 2, failed, and takes the whole result with it,
                    // although channel 1 is still running.
                    EXPECT_EQ(lock->Status(), 2);
                    EXPECT_EQ(lock->Description(), QStringLiteral("Bolus detected in Lockout time"));
                    EXPECT_EQ(element->pca()->Status(), 2);
                }
                // A second tick with the same data stops nothing again.
                access->calls.clear();
                // Calls and boxes are both emptied, so anything found after the second tick was
                // caused by that tick.
                boxes.clear();
                ScriptedAccess::deliver(run2, record(c.volume, "00:00:06"));
                access->queuePass(QStringLiteral("2,"));
                emit w.ResultTimerTick();
                EXPECT_TRUE(boxes.requests().isEmpty()) << c.name;
                // The filter matches any call with "Stop" in its name, so it covers both ways of
                // stopping a single channel.
                EXPECT_TRUE(access->calls.filter("Stop").isEmpty()) << c.name;
            },
            0);
        TearDown();
    }
}

// The bolus a channel was delivering when it stopped is listed with what it delivered: at the
// stop by its total volume, and at the stop of the run for the channels still running.
TEST_F(PcaElementTest, ABolusUnderWayAtTheStopIsListed) {
    rows({row("01:00"), row("01:00")});
    auto run1 = access->addRun(1, 1);
    auto run2 = access->addRun(2, 2, 1, 5, QStringLiteral("Pump"));
    // Lists the bolus rows of a channel as key=value. A key is MEB-V, the channel number, its name
    // and the bolus number: MEB-V2Pump1 is bolus 1 of channel 2, and MEB-V1Ch11 is bolus 1 of
    // channel 1, whose name is Ch1.
    auto blocks = [&](int testChannel) {
        QStringList keys;
        const auto& rows = store(testChannel)->MeasurementColl();
        for (int p = 1; p <= rows.Count(); ++p)
            if (rows.Item(p)->Key().startsWith(QStringLiteral("MEB-V")))
                keys << rows.Item(p)->Key() + QLatin1Char('=') + rows.Item(p)->StoredValue().toString();
        return keys;
    };
    perform([&](FTestGuide& w) {
        start(w);
        // A bolus is written as number@ml@seconds@ml/h: 1@2@24@300 is bolus 1 with 2 ml in 24 s,
        // and 2 / 24 * 3600 gives 300. The counts 1 and 0 before it say that one bolus has started
        // and none has ended. At 3.1 ml in all, this channel is not stopped by its volume.
        ScriptedAccess::deliver(run1, QStringLiteral("0|10|3.1|m|00:06:36|^^1^^0^^1@2@24@300|300|1;"));
        // Bolus 1 is finished and closed by ##; the counts 2 and 1 then say that a second one is
        // under way, with 3.4 ml in 41 s so far. The total of 10.5 ml is what stops the channel in
        // this tick.
        ScriptedAccess::deliver(
            run2, QStringLiteral("0|10|10.5|m|00:13:12|1@5@60@300##^^2^^1^^2@3.4@41@300|300|1;"));
        access->queuePass(QStringLiteral("1,2,"));
        emit w.ResultTimerTick();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("StopTestOnCondition(2,2)")));
        // The finished bolus and the one cut off by the stop are both listed, the latter with the
        // 3.4 ml it had delivered by then.
        EXPECT_EQ(blocks(2), QStringList({"MEB-V2Pump1=5", "MEB-V2Pump2=3.4"}));
        // (10.5 - 5 - 3.4) ml in the 792 - 60 - 41 s outside the boluses.
        EXPECT_NEAR(store(2)->MeasurementData(QStringLiteral("MEBFR2Pump"), false)->StoredValue().toDouble(),
                    2.1 / 691 * 3600, 1e-9);
        // The same tick must not list the bolus of channel 1: it still runs, and its volume would
        // be written down too small.
        EXPECT_TRUE(blocks(1).isEmpty());
        w.xtbToolbar()->Item(Tb::Stop)->click();
        EXPECT_EQ(blocks(1), QStringList({"MEB-V1Ch11=2"}));
        // The stop of the run must not list the boluses of channel 2 a second time; they were
        // written at its own stop.
        EXPECT_EQ(blocks(2).size(), 2);
    });
}

// The remaining time is shown in either case; the switch in the row decides only whether reaching
// it stops the channel.
TEST_F(PcaElementTest, StopAtTimeStopsOnlyWhenSwitchedOn) {
    for (bool switchedOn : {true, false}) {
        SetUp();
        rows({row("01:00", "0", switchedOn ? "1" : "0", "00:00:10"), row("01:00")});
        auto run1 = access->addRun(1, 1);
        access->addRun(2, 2);
        perform([&](FTestGuide& w) {
            start(w);
            // The log of the recording views is emptied after the start, so that calls made by the
            // start do not satisfy the checks below.
            guidetest::callLog().clear();
            ScriptedAccess::deliver(run1, record("1", "00:00:04"));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            // The row's stop time is 10 s and the record is at second 4, which leaves 6.
            EXPECT_TRUE(guidetest::callLog().contains(QStringLiteral("live400.DisplayRemTime(1,6)")));
            ScriptedAccess::deliver(run1, record("1", "00:00:12"));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            // At second 12 the 10 s are exceeded by 2; the display gets 0 and not -2.
            EXPECT_TRUE(guidetest::callLog().contains(QStringLiteral("live400.DisplayRemTime(1,0)")));
            EXPECT_EQ(access->calls.contains(QStringLiteral("StopTestOnCondition(1,1)")), switchedOn);
            EXPECT_TRUE(boxes.requests().isEmpty()); // no message for the time rule
        });
        TearDown();
    }
}

TEST_F(PcaElementTest, RunningListVisitsEachNamedChannelOnce) {
    rows({row("01:00"), row("01:00"), row("01:00")});
    // Test-wide numbers 3 (analyzer 1, key 3) and 7 (analyzer 2, key 3).
    auto a = access->addRun(1, 3, 1, 5);
    // Both runs have key 3 on their own analyzer, so the key alone does not tell them apart. The
    // numbers in a pass run on over the analyzers, which is why the second analyzer's key 3 is 7
    // here.
    auto b = access->addRun(2, 3, 2, 6);
    access->addRun(3, 1, 1, 5);
    perform([&](FTestGuide& w) {
        start(w);
        ScriptedAccess::deliver(a, record("1", "00:00:05"));
        ScriptedAccess::deliver(b, record("1", "00:00:05"));
        // Both channels have invalid data but only the first has an air lock: one channel must be
        // stopped, while the alert concerns both.
        a->setInvalidFlag(true);
        b->setInvalidFlag(true);
        a->setAirLock(true);
        access->queuePass(QStringLiteral("3,7,"));
        beeps.clear();
        emit w.ResultTimerTick();
        // Exactly one stop: a channel found twice through its key would be stopped twice. The call
        // carries the test channel number 1, not the 3 by which the pass named it.
        EXPECT_EQ(access->calls.filter("StopErrorChannel").size(), 1);
        EXPECT_TRUE(access->calls.contains(QStringLiteral("StopErrorChannel(1)")));
        // The alert names both channels; one beep for the tick after the termination notice's.
        EXPECT_EQ(beeps.tones(), (QList<std::pair<int, int>>{{3000, 400}, {2000, 500}}));
        EXPECT_TRUE(w.xtAlert()->isVisibleTo(&w));
        // The flags are taken back once the alert is shown. Left standing, they would bring the
        // alert and its tone again with the next tick, though no new invalid data had come.
        EXPECT_FALSE(a->InvalidFlag() || b->InvalidFlag());
        // A pass without invalid data hides the alert again.
        ScriptedAccess::deliver(b, record("1", "00:00:06"));
        access->queuePass(QStringLiteral("7,"));
        beeps.clear();
        emit w.ResultTimerTick();
        EXPECT_TRUE(beeps.tones().isEmpty());
        EXPECT_FALSE(w.xtAlert()->isVisibleTo(&w));
    });
}

// A tick while the first notice is open stops the channel whose bubble came meanwhile at once
// (channel 3 still runs: it stops alone); its notice follows the open one.
TEST_F(PcaElementTest, ATickDuringAnOpenNoticeStopsItsChannelAndItsNoticeFollows) {
    rows({row("01:00"), row("01:00"), row("01:00")});
    auto run1 = access->addRun(1, 1);
    auto run2 = access->addRun(2, 2);
    access->addRun(3, 3);
    perform([&](FTestGuide& w) {
        start(w);
        QStringList notices;
        // Replaces the box with code that runs while the notice is open, in the middle of the
        // outer tick. This is how the test gets a second tick into the first one.
        orvex::msgbox::setHandler([&](const orvex::msgbox::Request& q) {
            notices << q.text;
            // Only the first notice starts the inner tick; otherwise the second notice would start
            // one as well.
            if (notices.size() == 1) {
                // The channel is stopped before its notice opens. The other way round, the
                // analyzer would run on until the user had closed the box.
                EXPECT_TRUE(access->calls.contains(QStringLiteral("StopErrorChannel(1)")));
                run2->setBubbleDetected(true);
                ScriptedAccess::deliver(run2, record("1", "00:00:06"));
                access->queuePass(QStringLiteral("2,"));
                emit w.ResultTimerTick();
                EXPECT_TRUE(access->calls.contains(QStringLiteral("StopErrorChannel(2)")));
                // Still one: channel 2 has been stopped by the inner tick, but its notice must
                // wait and not open on top of the first.
                EXPECT_EQ(notices.size(), 1);
            }
            return int(orvex::msgbox::Ok);
        });
        run1->setBubbleDetected(true);
        ScriptedAccess::deliver(run1, record("1", "00:00:05"));
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        // Asserted, since both entries are read by index below.
        ASSERT_EQ(notices.size(), 2);
        EXPECT_TRUE(notices[0].contains(QStringLiteral("(Channel #1)"))) << notices[0].toStdString();
        EXPECT_TRUE(notices[1].contains(QStringLiteral("(Channel #2)"))) << notices[1].toStdString();
        // Once the first notice is closed the outer tick goes on; it has to show the waiting
        // notice without stopping channel 2 again.
        EXPECT_EQ(access->calls.filter(QStringLiteral("StopErrorChannel(2)")).size(), 1);
        EXPECT_TRUE(w.tmrResultTimer()->isRunning()) << "channel 3 runs on";
        orvex::msgbox::setHandler(nullptr);
    });
}

TEST_F(PcaElementTest, TicksWithoutASnapshotApplyNoStopRuleAndStopStillEndsTheRun) {
    rows({row("01:00"), row("01:00")});
    auto run1 = access->addRun(1, 1);
    access->addRun(2, 2);
    perform([&](FTestGuide& w) {
        start(w);
        // The port went away: the passes deliver nothing, the flags the decoder left stay.
        run1->setBubbleDetected(true);
        // With 20 ml and the bubble flag there are two reasons to stop the channel. No pass is
        // queued, so GetResult answers null in each of the three ticks and neither reason may be
        // acted on.
        ScriptedAccess::deliver(run1, record("20", "00:00:05"));
        for (int i = 0; i < 3; ++i)
            emit w.ResultTimerTick();
        EXPECT_TRUE(access->calls.filter("Stop").isEmpty());
        EXPECT_TRUE(boxes.requests().isEmpty());
        // The user's stop must not depend on data still coming in: it lets the access object go,
        // clears the window's run flag and halts the timer with no snapshot at all.
        w.xtbToolbar()->Item(Tb::Stop)->click();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("DestroyVTI")));
        EXPECT_FALSE(element->vti());
        EXPECT_FALSE(w.stopTestFlag());
        EXPECT_FALSE(w.tmrResultTimer()->isRunning());
        EXPECT_FALSE(OrvexQuelo4::MUtils::mcolChannelInfo);
    });
}

// ------------------------------------------------------------------ lockout and trigger

// A bolus that has ended on a channel: the counts equal, the end handed over with `seconds`.
void bolusEnded(const std::shared_ptr<CChannelRun>& run, int count, int seconds, const QString& elapsed) {
    run->setBolusFallingEdgeDetected(true);
    // The seconds that had gone by between the bolus's end and the moment it was handed over. The
    // lockout count starts from them and not from 0: with 2 here, one tick of the lockout timer
    // brings it to 3.
    run->setLockOutTimeDifference(seconds);
    // Started and ended counts are equal, so no bolus is under way. The text describes the last
    // one as 0.5 ml in 3 s, which is 600 ml/h.
    ScriptedAccess::deliver(run,
                            record("1", elapsed, count, count, QStringLiteral("%1@0.5@3@600##").arg(count)));
}

TEST_F(PcaElementTest, LockoutLengthsOfTheChannelOnView) {
    struct Case {
        QString lockout;
        int secondsToEnd; // lockout timer ticks until button 1000 comes back
    };
    // The lockout is minutes and seconds, so 01:00 takes 60 ticks. A lockout of 00:00 and a text
    // that is no time both count as no length and end with the first tick; neither may leave the
    // button off for good.
    const Case cases[] = {{"01:00", 60}, {"00:00", 1}, {"ab", 1}};
    for (const Case& c : cases) {
        SetUp();
        rows({row(c.lockout)});
        auto run1 = access->addRun(1, 1);
        perform([&](FTestGuide& w) {
            start(w);
            w.setCurrentChannel(1);
            // A bolus runs: the button is off while the counts differ.
            ScriptedAccess::deliver(run1, record("1", "00:00:02", 1, 0));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            emit w.ResultTimerTick(); // the button follows the counts stored by the pass before
            EXPECT_FALSE(enabled(w, kTrigger)) << c.lockout.toStdString();
            bolusEnded(run1, 1, 0, "00:00:04");
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            EXPECT_TRUE(store(1)->StartLockOutTime()) << c.lockout.toStdString();
            EXPECT_TRUE(w.tmrLockoutTime()->isRunning());
            // Switched off by hand, so that its coming back below can only be due to the end of
            // the lockout.
            w.xtbToolbar()->Item(kTrigger)->setEnabled(false);
            // Each emit stands for one second, so the test does not wait in real time. The loop
            // runs one tick less than the length: 59 for 01:00, none for the other two. The single
            // emit after it is the one that must end the lockout.
            for (int s = 1; s < c.secondsToEnd; ++s)
                emit w.LockoutTimer();
            EXPECT_FALSE(enabled(w, kTrigger)) << c.lockout.toStdString();
            EXPECT_TRUE(w.tmrLockoutTime()->isRunning());
            emit w.LockoutTimer();
            EXPECT_TRUE(enabled(w, kTrigger)) << c.lockout.toStdString();
            EXPECT_FALSE(w.tmrLockoutTime()->isRunning()) << c.lockout.toStdString();
            EXPECT_TRUE(store(1)->LockOutTimeFinished());
            // The count goes back to 0 at the end, ready for the lockout after the next bolus;
            // that it was finished is kept in the flag checked above.
            EXPECT_EQ(store(1)->LockOutTime(), 0);
        });
        TearDown();
    }
}

TEST_F(PcaElementTest, BolusInTheLockoutStopsAndFailsTheChannel) {
    for (bool withStandards : {true, false}) {
        SetUp();
        // Without a chosen standard the lockout row fails every later judgement all the same.
        if (!withStandards) setup->setSelectedStandards(nullptr);
        rows({row("01:00"), row("01:00")});
        auto run1 = access->addRun(1, 1);
        access->addRun(2, 2);
        perform([&](FTestGuide& w) {
            start(w);
            w.setCurrentChannel(1);
            // Hands the end over 2 s late, so the lockout is already at 2 when it starts.
            bolusEnded(run1, 1, 2, "00:00:04");
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            emit w.LockoutTimer();
            // 2 s from the handover and one tick of the timer make 3, well inside the row's 60.
            EXPECT_EQ(store(1)->LockOutTime(), 3);
            // The user triggers again within the lockout: the command goes out all the same.
            w.xtbToolbar()->Item(kTrigger)->setEnabled(true);
            w.xtbToolbar()->Item(kTrigger)->click();
            EXPECT_TRUE(access->calls.contains(QStringLiteral("StartPCATrigger(1)")));
            // The counts 2 and 1 say that a second bolus has started and not ended, here at second
            // 6 with the lockout still counting.
            ScriptedAccess::deliver(run1, record("1", "00:00:06", 2, 1, QStringLiteral("1@0.5@3@600##")));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            // The pass before has stored the new counts; after this tick of the lockout timer the
            // bolus must be marked on the store. The channel's own lockout then counts no more,
            // and the timer halts because no other channel has one.
            emit w.LockoutTimer();
            EXPECT_TRUE(store(1)->BolusDetectedInLockout());
            EXPECT_FALSE(w.tmrLockoutTime()->isRunning());
            access->queuePass(QStringLiteral("1,"));
            ScriptedAccess::deliver(run1, record("1", "00:00:07", 2, 1, QStringLiteral("1@0.5@3@600##")));
            // The mark on the store is acted on by a result tick, which stops the channel and
            // writes the BolusLock row. Delivering and queueing may come in either order, as long
            // as both are done before the tick.
            emit w.ResultTimerTick();
            EXPECT_TRUE(boxTexts(boxes).contains(
                QStringLiteral("Bolus detected in the Lockout time of Channel #1, so the test is stopped.")));
            EXPECT_TRUE(access->calls.contains(QStringLiteral("StopTestOnCondition(1,1)")));
            EXPECT_EQ(element->pca()->Status(), 2);
            ASSERT_TRUE(store(1)->MeasurementData(QStringLiteral("BolusLock1"), false));
            // Every later judgement fails the result again.
            ScriptedAccess::deliver(access->ChannelData(2), record("1", "00:00:07"));
            // Channel 2 has good data, and its pass sets off a new judgement. The lockout row of
            // channel 1 must weigh in again, or the result would turn from failed back to passed.
            access->queuePass(QStringLiteral("2,"));
            emit w.ResultTimerTick();
            EXPECT_EQ(element->pca()->Status(), 2);
        });
        TearDown();
    }
}

// One late tick takes in two whole boluses, the second starting 3 s after the first one's
// lockout began: the same tick stops the channel when that is inside the row's lockout, with no
// second of the lockout timer between; a lockout of 00:00 fails no bolus.
TEST_F(PcaElementTest, TwoWholeBolusesInOneTickAreJudgedAgainstEachOther) {
    // The second bolus starts 3 s after the lockout began. With 00:03 that is no longer inside,
    // since 3 is not less than 3; with 00:00 there is no lockout to break; with 01:00 it is
    // inside, and the channel stops.
    struct Case {
        const char* lockout;
        bool stops;
    };
    // The stopping row last: the boxes recorded stay over the rows.
    for (const Case& c : {Case{"00:03", false}, Case{"00:00", false}, Case{"01:00", true}}) {
        SetUp();
        rows({row(QString::fromLatin1(c.lockout))});
        auto run1 = access->addRun(1, 1);
        perform([&](FTestGuide& w) {
            start(w);
            w.setCurrentChannel(1);
            // The library reported both ends: the first at 3 s, the second at 6 s, each one second
            // after the record before it.
            run1->EarlierFallingEdges().append({3, 1});
            // The plain falling-edge fields hold the latest bolus end only. An end that came
            // before it in the same pass is in the list filled above, and both have to be judged,
            // the earlier one first.
            run1->setBolusFallingEdgeDetected(true);
            run1->setFallingEdgeSeconds(6);
            // Each end was noticed one second late. The first lockout therefore runs from 3 - 1 =
            // 2 and the second from 6 - 1 = 5.
            run1->setLockOutTimeDifference(1);
            // Four records in one delivery, with started and ended counts going 1/0, 1/1, 2/1,
            // 2/2. The last record alone has equal counts and shows no bolus under way; the start
            // inside the lockout can be seen only from the record at second 5, and 5 - 2 gives the
            // 3 s.
            ScriptedAccess::deliver(
                run1, record("1", "00:00:02", 1, 0) +
                          record("1", "00:00:03", 1, 1, QStringLiteral("1@0.5@1@600##")) +
                          record("1", "00:00:05", 2, 1, QStringLiteral("1@0.5@1@600##")) +
                          record("1", "00:00:06", 2, 2, QStringLiteral("1@0.5@1@600##2@0.5@1@600##")));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            const QString message =
                QStringLiteral("Bolus detected in the Lockout time of Channel #1, so the test is stopped.");
            EXPECT_EQ(boxTexts(boxes).contains(message), c.stops) << c.lockout;
            EXPECT_EQ(access->calls.contains(QStringLiteral("StopTestOnCondition(1,1)")), c.stops)
                << c.lockout;
            EXPECT_EQ(store(1)->MeasurementData(QStringLiteral("BolusLock1"), false) != nullptr, c.stops)
                << c.lockout;
            // The lockout now counted is that of the second bolus, 6 - 1 = 5, in each row, whether
            // or not the channel was stopped.
            EXPECT_EQ(store(1)->LockoutFromSeconds(), 5) << c.lockout;
        });
        TearDown();
    }
}

TEST_F(PcaElementTest, LockoutOfAChannelOffViewIsCountedAndCatchesItsBolus) {
    rows({row("01:00"), row("00:20")});
    access->addRun(1, 1);
    auto run2 = access->addRun(2, 2);
    perform([&](FTestGuide& w) {
        start(w);
        // Channel 1 stays on view through the whole test, so whatever happens to channel 2 below
        // happens out of the user's sight.
        w.setCurrentChannel(1);
        // Channel 2's bolus ends while channel 1 is on view: its lockout starts at once.
        bolusEnded(run2, 1, 0, "00:00:04");
        access->queuePass(QStringLiteral("2,"));
        emit w.ResultTimerTick();
        EXPECT_TRUE(store(2)->StartLockOutTime());
        EXPECT_TRUE(w.tmrLockoutTime()->isRunning());
        for (int s = 0; s < 5; ++s)
            emit w.LockoutTimer();
        // Five ticks from a handover of 0 give 5, inside the 20 s of this channel's own row and
        // not measured against channel 1's 01:00.
        EXPECT_EQ(store(2)->LockOutTime(), 5);
        // A bolus starts in channel 2's lockout: caught although channel 1 is on view.
        ScriptedAccess::deliver(run2, record("1", "00:00:10", 2, 1, QStringLiteral("1@0.5@3@600##")));
        access->queuePass(QStringLiteral("2,"));
        emit w.ResultTimerTick();
        // The sixth second, still inside the 20, and the counts stored by the pass before are 2
        // and 1: the bolus falls in the lockout.
        emit w.LockoutTimer();
        EXPECT_TRUE(store(2)->BolusDetectedInLockout());
        ScriptedAccess::deliver(run2, record("1", "00:00:11", 2, 1, QStringLiteral("1@0.5@3@600##")));
        access->queuePass(QStringLiteral("2,"));
        emit w.ResultTimerTick();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("StopTestOnCondition(2,2)")));
        EXPECT_TRUE(boxTexts(boxes).contains(
            QStringLiteral("Bolus detected in the Lockout time of Channel #2, so the test is stopped.")));
    });
}

// From the stop's exchange with the analyzers on, the trigger is off and gives no demand, as after
// the run: a tick in the stop's waits does not turn it on again (the counts of the channel on view
// are equal), a click the stop overtook sends nothing, and the end of the lockout the run left
// counting leaves it off.
TEST_F(PcaElementTest, TheTriggerIsOffFromTheStopsExchangeOn) {
    rows({row("00:02")});
    auto run1 = access->addRun(1, 1);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(1);
        bolusEnded(run1, 1, 0, "00:00:04");
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        // Both are asserted because the rest means nothing without them: the trigger has to be on
        // for the stop to turn it off, and a lockout has to be counting for its end to come after
        // the stop.
        ASSERT_TRUE(enabled(w, kTrigger));
        ASSERT_TRUE(w.tmrLockoutTime()->isRunning());
        // Both start with the value that fails the checks, so the test cannot pass if the code
        // inside the stop was never run.
        bool offInTheStop = false;
        bool onAfterTheTick = true;
        // Runs inside DestroyVTI, before the channels are marked stopped. ScriptedAccess empties
        // the hook before calling it, so it runs once even if the access object is destroyed
        // again.
        access->onDestroy = [&] {
            // The scripted DestroyVTI does not send this signal by itself, so the hook sends it,
            // as the sign that the exchange with the analyzers has begun.
            emit access->stopUnderWay();
            offInTheStop = !enabled(w, kTrigger);
            ScriptedAccess::deliver(run1, record("1", "00:00:05", 1, 1, QStringLiteral("1@0.5@3@600##")));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            onAfterTheTick = enabled(w, kTrigger);
            // Turned on by hand for the click, so that what keeps the command from going out is
            // the stop under way and not merely the look of the button.
            w.xtbToolbar()->Item(kTrigger)->setEnabled(true);
            w.xtbToolbar()->Item(kTrigger)->click();
        };
        w.xtbToolbar()->Item(Tb::Stop)->click();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("DestroyVTI")));
        EXPECT_TRUE(offInTheStop);
        EXPECT_FALSE(onAfterTheTick);
        EXPECT_FALSE(access->calls.contains(QStringLiteral("StartPCATrigger(1)")));
        EXPECT_FALSE(enabled(w, kTrigger));
        // Three ticks, one more than the 2 s lockout needs. In a running test the end of a lockout
        // turns the trigger on; after the stop it must finish the count and leave the button
        // alone.
        for (int s = 0; s < 3; ++s)
            emit w.LockoutTimer();
        EXPECT_TRUE(store(1)->LockOutTimeFinished());
        EXPECT_FALSE(enabled(w, kTrigger));
    });
}

// A click taken in the wait for the analyzer's answer to the channel's end (its total volume
// reached) sends nothing: the demand is named not given, with why, and only the one that went out
// is named given. While the channel's box is open the trigger and Stop look off (a click goes to
// the box); once it is closed the run has ended and they stay off.
TEST_F(PcaElementTest, AClickTheChannelsStopOvertookIsNamedNotGiven) {
    rows({row("00:02")});
    auto run1 = access->addRun(1, 1);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(1);
        ScriptedAccess::deliver(run1, record("1", "00:00:19"));
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        ASSERT_TRUE(enabled(w, kTrigger));
        w.xtbToolbar()->Item(kTrigger)->click();
        // The first click really went out. This is the one call still counted at the end, and the
        // demand named as given.
        ASSERT_EQ(access->calls.filter(QStringLiteral("StartPCATrigger(1)")).size(), 1);
        bool clickedInTheStop = false;
        // Runs inside StopTestOnCondition, once the run carries its stop status and before the
        // answer returns. In that gap the button still looks on, though a demand can no longer
        // reach a running channel.
        access->onChannelStop = [&] {
            // Kept to show that the click was possible at that moment; on a button already off it
            // would prove nothing about the refusal.
            clickedInTheStop = enabled(w, kTrigger);
            w.xtbToolbar()->Item(kTrigger)->click();
        };
        // Starts as on, the failing value, so a box that never opened is caught here too.
        struct Seen {
            bool trigger = true, stop = true;
        } inTheBox;
        int boxesOpen = 0;
        orvex::msgbox::setHandler([&](const orvex::msgbox::Request&) {
            ++boxesOpen;
            inTheBox = {enabled(w, kTrigger), enabled(w, Tb::Stop)};
            // A tick while the box is open does not turn the trigger on again.
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            // Either look counts: on when the box opened, or turned on by the tick that ran while
            // it was open.
            inTheBox.trigger = inTheBox.trigger || enabled(w, kTrigger);
            w.xtbToolbar()->Item(kTrigger)->click();
            return int(orvex::msgbox::Ok);
        });
        // 10.5 ml is over the limit while the 1 ml before was not, so this tick stops the only
        // channel and with it the run.
        ScriptedAccess::deliver(run1, record("10.5", "00:00:21"));
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        orvex::msgbox::setHandler(nullptr);
        ASSERT_TRUE(access->calls.contains(QStringLiteral("StopTestOnCondition(1,1)")));
        EXPECT_TRUE(clickedInTheStop);
        EXPECT_GE(boxesOpen, 1);
        EXPECT_FALSE(inTheBox.trigger);
        EXPECT_FALSE(inTheBox.stop);
        EXPECT_EQ(access->calls.filter(QStringLiteral("StartPCATrigger(1)")).size(), 1);
        const QStringList notes = element->pca()->DemandNotes();
        // Three clicks were made after the tick at second 19 and two are noted: the one that went
        // out and the one in the wait for the answer. The click while the box was open leaves no
        // note, as the button was off.
        ASSERT_EQ(notes.size(), 2) << notes.join('\n').toStdString();
        // (The fixture's records carry no sample time of their own: the seconds are not theirs.)
        EXPECT_TRUE(notes[0].startsWith(QStringLiteral("bolus demand to channel 1: given in second ")))
            << notes[0].toStdString();
        EXPECT_TRUE(notes[1].startsWith(QStringLiteral("bolus demand to channel 1: clicked in second ")) &&
                    notes[1].endsWith(QStringLiteral(
                        " of the channel, not given: the channel had been stopped before it could go out")))
            << notes[1].toStdString();
        EXPECT_FALSE(enabled(w, kTrigger));
        EXPECT_FALSE(enabled(w, Tb::Stop));
    });
}

// A trigger that could not go out (the channel's port closed) is named not given either.
TEST_F(PcaElementTest, ATriggerThatCouldNotGoOutIsNamedNotGiven) {
    rows({row("01:00")});
    auto run1 = access->addRun(1, 1);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(1);
        ScriptedAccess::deliver(run1, record("1", "00:00:09"));
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        // StartPCATrigger still records the call but answers false. The call in the list therefore
        // does not mean that the demand was given; the note has to follow the answer.
        access->triggerGoesOut = false;
        w.xtbToolbar()->Item(kTrigger)->click();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("StartPCATrigger(1)")));
        EXPECT_FALSE(enabled(w, kTrigger));
        // The note is read after the stop and is still the only one, so stopping neither repeats
        // nor drops it.
        w.xtbToolbar()->Item(Tb::Stop)->click();
        const QStringList notes = element->pca()->DemandNotes();
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        EXPECT_TRUE(
            notes[0].startsWith(QStringLiteral("bolus demand to channel 1: clicked in second ")) &&
            notes[0].endsWith(QStringLiteral(
                " of the channel, not given: it could not go out: the channel's analyzer port was closed")))
            << notes[0].toStdString();
    });
}

TEST_F(PcaElementTest, TimerRunsWhileAnyLockoutCounts) {
    rows({row("00:02"), row("00:05")});
    auto run1 = access->addRun(1, 1);
    auto run2 = access->addRun(2, 2);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(1);
        bolusEnded(run1, 1, 0, "00:00:04");
        bolusEnded(run2, 1, 0, "00:00:04");
        // One pass takes in both bolus ends, so the two lockouts of 2 s and 5 s start together and
        // share one timer.
        access->queuePass(QStringLiteral("1,2,"));
        emit w.ResultTimerTick();
        emit w.LockoutTimer();
        emit w.LockoutTimer(); // channel 1 on view ends its lockout; channel 2 counts on
        EXPECT_TRUE(store(1)->LockOutTimeFinished());
        EXPECT_TRUE(enabled(w, kTrigger));
        EXPECT_TRUE(w.tmrLockoutTime()->isRunning());
        // The end of one lockout must not halt the timer: channel 2 has counted 2 of its 5 s and
        // needs three more ticks.
        EXPECT_EQ(store(2)->LockOutTime(), 2);
        w.xtbToolbar()->Item(kTrigger)->setEnabled(false);
        for (int s = 0; s < 3; ++s)
            emit w.LockoutTimer();
        EXPECT_TRUE(store(2)->LockOutTimeFinished());
        EXPECT_FALSE(w.tmrLockoutTime()->isRunning());
        // Button 1000 follows the channel on view only.
        EXPECT_FALSE(enabled(w, kTrigger));
    });
}

TEST_F(PcaElementTest, TriggerGoesToTheChannelOnView) {
    rows({row("01:00"), row("01:00")});
    access->addRun(1, 1);
    access->addRun(2, 2);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(2);
        w.xtbToolbar()->Item(kTrigger)->click();
        EXPECT_TRUE(access->calls.contains(QStringLiteral("StartPCATrigger(2)")));
        // The click starts the timer before any bolus has come, so the timer running does not by
        // itself mean that a lockout is being counted.
        EXPECT_TRUE(w.tmrLockoutTime()->isRunning());
        EXPECT_TRUE(enabled(w, kTrigger)); // no lockout counted: the button stays as it was
    });
}

// ------------------------------------------------------------------ stop, remaining channels, re-test

TEST_F(PcaElementTest, StopWithAndWithoutRemainingChannels) {
    // With no channels remaining nobody is asked and the run ends. With two remaining the question
    // comes: No ends the run just the same, Yes starts a new one from inside the stop, before the
    // tick that caused it has returned.
    struct Case {
        int remaining;
        int answer;
        bool asked;
        bool stopped;
        bool againRun;
        bool newRun;
    };
    const Case cases[] = {{0, orvex::msgbox::Yes, false, true, false, false},
                          {2, orvex::msgbox::No, true, true, false, false},
                          {2, orvex::msgbox::Yes, true, false, true, true}};
    for (const Case& c : cases) {
        SetUp();
        rows({row("01:00"), row("01:00"), row("01:00")});
        auto run1 = access->addRun(1, 1);
        // The run on the remaining channels gets an access object of its own.
        auto next = std::make_shared<ScriptedAccess>();
        next->addRun(2, 2);
        bool asked = false;
        // The volume notice comes through the same handler and is answered with Ok; only the
        // question about the remaining channels is under test.
        orvex::msgbox::setHandler([&](const orvex::msgbox::Request& q) {
            if (q.text != QStringLiteral("Do you want to test the remaining channels?"))
                return int(orvex::msgbox::Ok);
            asked = true;
            EXPECT_EQ(q.style, orvex::msgbox::YesNo | orvex::msgbox::Question);
            // The stop has let the first access object go by now, and the new run starts as soon
            // as Yes is returned. The next object therefore has to be handed in here, before the
            // answer.
            if (c.answer == orvex::msgbox::Yes) element->useAccess(next);
            return c.answer;
        });
        perform(
            [&](FTestGuide& w) {
                start(w);
                // The counters are shared by the whole process, so this local object sets what the
                // element reads and later shows what the element wrote.
                CTestParams p;
                p.setTotalChannelsRemaining(c.remaining);
                // The last channel reaches its volume: the tick ends the run.
                ScriptedAccess::deliver(run1, record("11", "00:00:05"));
                access->queuePass(QStringLiteral("1,"));
                emit w.ResultTimerTick();
                EXPECT_EQ(asked, c.asked) << c.remaining << c.answer;
                EXPECT_EQ(p.TestStopped(), c.stopped);
                EXPECT_EQ(p.AgainRunTest(), c.againRun);
                EXPECT_EQ(w.SetAgainRunFlag(), c.againRun);
                EXPECT_EQ(next->calls.contains(QStringLiteral("StartTest")), c.newRun);
                // After the new run began inside the stop, the tick left that run's flag alone.
                EXPECT_EQ(w.stopTestFlag(), c.newRun);
                // Compared with the new object and not merely with null: an element that had held
                // on to the first access object would otherwise pass.
                EXPECT_EQ(element->vti() == next, c.newRun);
                EXPECT_EQ(w.tmrResultTimer()->isRunning(), c.newRun);
                // The first run's stores stay, marked archived, beside the new run's.
                if (c.newRun) {
                    EXPECT_TRUE(element->pca()->ChannelStoreData(1)->ArchivedData());
                } else {
                    // The toolbar shows the run's judgement: passed here, not "Failed".
                    EXPECT_EQ(element->pca()->Status(), 1);
                    EXPECT_EQ(w.xtbToolbar()->StatusPanel()->Result(), 1);
                }
                // Set back because the count outlives this object: left at 2, it could bring the
                // question again when the window closes, or in the next row.
                p.setTotalChannelsRemaining(0);
            },
            2);
        orvex::msgbox::setHandler(nullptr);
        TearDown();
    }
}

TEST_F(PcaElementTest, RunOnTheRemainingChannelsIsNotCutShortByTheAdvance) {
    rows({row("01:00"), row("01:00"), row("01:00")});
    // With the advance switched on, a run that passes leaves the window by itself. Here the stop
    // of the first run has already begun another, so the advance must not act on it.
    element->config()->setAutoAdvance(true);
    auto run1 = access->addRun(1, 1);
    auto next = std::make_shared<ScriptedAccess>();
    next->addRun(2, 2);
    orvex::msgbox::setHandler([&](const orvex::msgbox::Request& q) {
        if (!q.text.contains(QStringLiteral("remaining channels"))) return int(orvex::msgbox::Ok);
        element->useAccess(next);
        return int(orvex::msgbox::Yes);
    });
    perform(
        [&](FTestGuide& w) {
            start(w);
            CTestParams p;
            p.setTotalChannelsRemaining(2);
            ScriptedAccess::deliver(run1, record("11", "00:00:05"));
            access->queuePass(QStringLiteral("1,"));
            emit w.ResultTimerTick();
            p.setTotalChannelsRemaining(0);
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.tmrResultTimer()->isRunning());
            EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, 0);
        },
        2);
    orvex::msgbox::setHandler(nullptr);
    // The 2 that the test sent to close the window. An advance would have left with 0.
    EXPECT_EQ(setup->UserAction(), 2);
}

TEST_F(PcaElementTest, PassedRunWithAutoAdvanceLeavesWithUserActionZero) {
    rows({row("01:00")});
    element->config()->setAutoAdvance(true);
    // An earlier run of this element ended with N/A (3).
    access->addRun(1, 1);
    // The first run ends with 3, so that the 0 expected later cannot be a leftover; the element
    // has to set it anew.
    perform([&](FTestGuide& w) { start(w); }, 3);
    ASSERT_EQ(setup->UserAction(), 3);
    access = std::make_shared<ScriptedAccess>();
    auto run1 = access->addRun(1, 1);
    bool hiddenBySelf = false;
    // The fixture's perform is not used here because it closes the window with an action of its
    // own. This run must be left by the element alone, or the test would show nothing.
    QTimer::singleShot(0, [&] {
        FTestGuide& w = *element->window();
        start(w);
        ScriptedAccess::deliver(run1, record("1", "00:00:05"));
        access->queuePass(QStringLiteral("1,"));
        emit w.ResultTimerTick();
        // The advance is for passed runs, so the judgement is made sure of before Stop is pressed.
        ASSERT_EQ(element->pca()->Status(), 1);
        w.xtbToolbar()->Item(Tb::Stop)->click();
        hiddenBySelf = element->window() && !element->window()->isVisible();
    });
    element->Perform(setup);
    EXPECT_TRUE(hiddenBySelf);
    EXPECT_EQ(setup->UserAction(), 0);
    EXPECT_EQ(element->userAction(), 0);
    // One commit from two runs: the earlier one, left with action 3, committed nothing.
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_EQ(element->base()->Result()->Status(), 1);
    EXPECT_EQ(OrvexQuelo4::MDeclares::mlAutoStartStage, 1);
}

TEST_F(PcaElementTest, RetestRestartsTheChannelOrKeepsItOffered) {
    for (bool restarts : {true, false}) {
        SetUp();
        rows({row("01:00"), row("01:00")});
        access->addRun(1, 1);
        auto run2 = access->addRun(2, 2, 1, 5, QStringLiteral("Pump"));
        // What the analyzers answer to StartChannel. When they refuse, the channel must stay
        // offered, so that the user can try again.
        access->startChannelAnswer = restarts;
        perform(
            [&](FTestGuide& w) {
                start(w);
                run2->setBubbleDetected(true);
                ScriptedAccess::deliver(run2, record("1", "00:00:05"));
                access->queuePass(QStringLiteral("2,"));
                emit w.ResultTimerTick();
                ASSERT_TRUE(OrvexQuelo4::MUtils::mcolChannelInfo->Contains(QStringLiteral("2")));
                w.xtbToolbar()->Item(kTrigger)->setEnabled(false);
                // The cast is not checked at run time. It holds because the window shows the
                // fixture's recording views; 400 is this element's test id.
                auto* panel = static_cast<guidetest::RecordingLivePanel*>(w.livePanel(400));
                panel->pressRetest(QStringLiteral("5|2|2"), QStringLiteral("2"));
                EXPECT_TRUE(access->calls.contains(QStringLiteral("StartChannel(2,400)")));
                const auto header = store(2)->MeasurementData(QStringLiteral("CHNAME2Pump"), false);
                // The alarm mark goes in both cases, even when the channel did not start again.
                // The item in the channel-info collection, not the mark, tells whether it is still
                // offered.
                EXPECT_FALSE(header->Description().endsWith(QStringLiteral(" (b)")));
                EXPECT_EQ(OrvexQuelo4::MUtils::mcolChannelInfo->Contains(QStringLiteral("2")), !restarts);
                // Switched off by hand before the re-test, so it is on only where the restart
                // turned it on; a refused restart leaves it as it was.
                EXPECT_EQ(enabled(w, kTrigger), restarts);
                EXPECT_TRUE(enabled(w, Tb::Abort));
                EXPECT_TRUE(enabled(w, Tb::Stop));
            },
            2);
        TearDown();
    }
}

// A re-test starts its own channel again and no other: the demand given to another channel
// before it is judged at the run's stop, and the re-tested channel's demand of before, judged at
// its stop, goes with the rows of that run. Before, the re-test forgot every channel's demands,
// and the re-tested channel kept its failed demand row through every later judgement.
TEST_F(PcaElementTest, ARetestForgetsOnlyItsOwnChannelsDemands) {
    rows({row("01:00"), row("01:00")});
    auto run1 = access->addRun(1, 1);
    auto run2 = access->addRun(2, 2, 1, 5, QStringLiteral("Pump"));
    // Records of 10 ml/h from second `from` to `to`, as the analyzer's seconds give them.
    const auto basal = [](int from, int to) {
        QString data;
        for (int t = from; t <= to; ++t)
            data += QStringLiteral("0|10|%1|m|%2|^^0^^0|10|%3|%4|;")
                        .arg(t * 10.0 / 3600, 0, 'f', 2)
                        .arg(SecondsToTimeString(t))
                        .arg(t)
                        .arg(t * 10.0 / 3600, 0, 'f', 4);
        return data;
    };
    const auto demandRows = [&](int testChannel) {
        QStringList keys;
        const auto& rows = store(testChannel)->MeasurementColl();
        for (int p = 1; p <= rows.Count(); ++p)
            if (rows.Item(p)->Key().startsWith(QStringLiteral("Demand"))) keys << rows.Item(p)->Key();
        return keys;
    };
    perform(
        [&](FTestGuide& w) {
            start(w);
            ScriptedAccess::deliver(run1, basal(1, 10));
            ScriptedAccess::deliver(run2, basal(1, 10));
            access->queuePass(QStringLiteral("1,2,"));
            emit w.ResultTimerTick();
            for (int channel : {1, 2}) {
                // The trigger goes to the channel on view, so the view has to change before each
                // click to give each channel a demand of its own.
                w.setCurrentChannel(channel);
                w.xtbToolbar()->Item(kTrigger)->setEnabled(true);
                w.xtbToolbar()->Item(kTrigger)->click();
            }
            // Thirty more seconds without a bolus, so that both demands have data after them and
            // can be judged as unanswered.
            ScriptedAccess::deliver(run1, basal(11, 40));
            ScriptedAccess::deliver(run2, basal(11, 40));
            access->queuePass(QStringLiteral("1,2,"));
            emit w.ResultTimerTick();
            // Channel 2 stops for an air bubble: its demand, which no bolus answered, is judged.
            run2->setBubbleDetected(true);
            ScriptedAccess::deliver(run2, basal(41, 41));
            access->queuePass(QStringLiteral("2,"));
            emit w.ResultTimerTick();
            // The key is built from the channel number and the number of the demand on that
            // channel. Channel 1 has the same open demand, but it is judged later, at its own end.
            EXPECT_EQ(demandRows(2), QStringList({"DemandUnanswered2_1"}));
            auto* panel = static_cast<guidetest::RecordingLivePanel*>(w.livePanel(400));
            panel->pressRetest(QStringLiteral("5|2|2"), QStringLiteral("2"));
            // The row goes at the re-test itself, not at the next judgement, so nothing of the run
            // before is left when the new records come.
            EXPECT_TRUE(demandRows(2).isEmpty());
            ScriptedAccess::deliver(run1, basal(41, 70));
            // The re-tested channel counts its seconds from 1 again while channel 1 goes on from
            // 41. Records of the two channels in one pass need not be of the same second.
            ScriptedAccess::deliver(run2, basal(1, 30));
            access->queuePass(QStringLiteral("1,2,"));
            emit w.ResultTimerTick();
            w.xtbToolbar()->Item(Tb::Stop)->click();
            // The demand of channel 1 was given before the re-test of channel 2 and must still be
            // found at the stop; this fails if the re-test empties the demands of all channels.
            EXPECT_EQ(demandRows(1), QStringList({"DemandUnanswered1_1"}));
            EXPECT_TRUE(demandRows(2).isEmpty());
            // With its old demand gone and only basal records since, channel 2 passes. A demand
            // row left over would have kept it failed.
            EXPECT_EQ(store(2)->MeasurementData(QStringLiteral("CHNAME2Pump"), false)->Status(), 1);
        },
        2);
}

TEST_F(PcaElementTest, CaptionNamesTheChannelOnView) {
    rows({row("01:00"), row("01:00")});
    access->addRun(1, 1);
    // Channel 2 sits on the second analyzer, so the caption has to take its analyzer number from
    // the run on view: channel 1 would give Quelo #1 Ch 1.
    access->addRun(2, 2, 2, 6);
    perform([&](FTestGuide& w) {
        start(w);
        w.setCurrentChannel(2);
        // Called directly to have the caption written at once for the channel just chosen, with no
        // collection pass in between.
        w.CtlCaptionChange();
        EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" [Quelo #2 Ch 2]")))
            << w.windowTitle().toStdString();
    });
}

} // namespace
} // namespace pcatest
