// A whole PCA test step against the simulated analyzers through the real link server: boluses
// triggered from the toolbar, the lockout of each channel, a bolus within a lockout that stops its
// channel and fails the result, and a channel that runs to its stop time. The analyzers' side is
// checked on the wire (what the simulator received); the window after the run is kept as a
// screenshot and the printed report as PDF and PNG.
#include "tests/e2e/ElementRunFixture.h"

#include "common/FPeriodicTimer.h"
#include "host/IXmlElement.h"
#include "host/Report.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "host/XmlDocument.h"
#include "platform/grid/Twips.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/Screenshot.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

constexpr int kTrigger = FTestGuide::kPcaTriggerButton;

class PcaRun : public ElementRunFixture {
protected:
    // Short boluses (0.5 ml at the simulator's bolus rate: six seconds) and a pause of five
    // seconds after each, which a collection pass sees however slowly the ticks come, so a second
    // bolus fits into a lockout of twenty seconds after the pump's pause.
    static void SetUpTestSuite() {
        simulatorArguments = {QStringLiteral("--pca-bolus-volume"), QStringLiteral("0.5"),
                              QStringLiteral("--pca-pause"), QStringLiteral("5")};
        ElementRunFixture::SetUpTestSuite();
    }

    static std::shared_ptr<CTestPCA> pcaElement(const QStringList& rows) {
        return element<CTestPCA, CConfigPCA>(400, rows);
    }
    // The user picks a channel in the live panel's list.
    static void view(FTestGuide& w, int index) {
        auto* combo = w.livePanel(400)->findChild<QComboBox*>();
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static QString tool(const char* name) {
        return QStandardPaths::findExecutable(QString::fromLatin1(name));
    }
};

const QString kLockoutStop =
    QStringLiteral("Bolus detected in the Lockout time of Channel #2, so the test is stopped.");

} // namespace

// Channel 1: one bolus, its lockout runs out and the trigger comes back; it ends at its stop time.
// Channel 2: a bolus, then another one after the pump's pause but within the lockout: stopped and
// failed.
TEST_F(PcaRun, BolusInTheLockoutFailsItsChannel) {
    handChannels({choice(0, 1, 1), choice(0, 2, 2)});
    auto e = pcaElement({"1#10#00:20#0#0.5#0#1#00:01:30", "1#10#00:20#0#0.5#0#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    bool triggerBackOn1 = false;
    bool channel1RanOn = false;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w) && buttonEnabled(w, kTrigger); },
            [](FTestGuide& w) {
                EXPECT_EQ(w.CurrentChannel(), 1);
                click(w, kTrigger);
            })
        .when(
            "lockout 1 counting",
            [&](FTestGuide&) { return store(*e, 1) && store(*e, 1)->StartLockOutTime(); },
            [](FTestGuide& w) { w.xtbToolbar()->Item(kTrigger)->setEnabled(false); })
        .when(
            "lockout 1 over",
            [&](FTestGuide& w) { return store(*e, 1)->LockOutTimeFinished() && buttonEnabled(w, kTrigger); },
            [&](FTestGuide& w) {
                triggerBackOn1 = true;
                EXPECT_FALSE(store(*e, 1)->BolusDetectedInLockout());
                view(w, 1);
                EXPECT_EQ(w.CurrentChannel(), 2);
            })
        .when(
            "trigger 2", [](FTestGuide& w) { return buttonEnabled(w, kTrigger); },
            [](FTestGuide& w) { click(w, kTrigger); })
        // The pump's pause is over a few seconds into the lockout; the pump takes the demand.
        .when(
            "lockout 2 counting",
            [&](FTestGuide& w) {
                return store(*e, 2)->StartLockOutTime() && store(*e, 2)->LockOutTime() >= 8 &&
                       buttonEnabled(w, kTrigger);
            },
            [](FTestGuide& w) { click(w, kTrigger); })
        .when(
            "channel 2 stopped", [&](FTestGuide&) { return boxTexts().contains(kLockoutStop); },
            [&](FTestGuide& w) {
                channel1RanOn = running(w) && e->vti() && !e->vti()->Channel("1", true)->EndTest();
            })
        .waitFor("run over", idle, 240)
        .when(
            "judged", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Next); },
            [&](FTestGuide& w) {
                // The window shows the run as failed before the user moves on.
                EXPECT_EQ(w.xtbToolbar()->StatusPanel()->Result(), 2);
                orvex::test::screenshot(w, "element", "pca_after_run");
                click(w, Toolbar::Next);
            });
    perform(e, setup);

    EXPECT_TRUE(triggerBackOn1);
    EXPECT_TRUE(channel1RanOn);
    EXPECT_EQ(boxTexts().count(kLockoutStop), 1);
    for (const auto& r : boxes())
        EXPECT_EQ(r.title, QStringLiteral("Orvex Quelo-4 Plus Plug-In"));
    // Channel 1 ended at its stop time, without a message.
    EXPECT_EQ(boxTexts().size(), 1) << boxTexts().join('\n').toStdString();

    // The committed result: failed, with the failed lockout row and channel 1's bolus block.
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->result());
    EXPECT_EQ(e->result()->Status(), 2);
    const auto lock = store(*e, 2)->MeasurementData(QStringLiteral("BolusLock2"), false);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->Status(), 2);
    bool bolusBlock = false;
    for (const auto& m : store(*e, 1)->MeasurementColl())
        if (m->Key().startsWith(QStringLiteral("MEBN1"))) bolusBlock = true;
    EXPECT_TRUE(bolusBlock);

    // As saved: the same.
    auto doc = orvex::XmlDocument::create();
    const auto saved = e->Save(doc, 0);
    ASSERT_TRUE(saved);
    doc->setDocumentElement(saved);
    const QString xml = doc->xml();
    EXPECT_TRUE(xml.contains(QStringLiteral("BolusLock2")));
    EXPECT_TRUE(xml.contains(QStringLiteral("MEBN1")));

    // Each demand the window's button gave is named with its channel's second and what followed
    // it, for the note the host leaves on the result (the report and `orvex print` show it), as a
    // headless run names its demands: the second is the pump's, within the second a click that
    // is not aimed may straddle; the bolus in the lockout answered its demand.
    const QStringList demandNotes = e->result()->DemandNotes();
    ASSERT_EQ(demandNotes.size(), 3) << demandNotes.join('\n').toStdString();
    const QRegularExpression named(QStringLiteral("^bolus demand to channel (\\d): given in second (\\d+) of "
                                                  "the channel, answered by bolus (\\d), which began "
                                                  "in second (\\d+)$"));
    const QList<int> expectedChannels{1, 2, 2};
    const QList<int> expectedBoluses{1, 1, 2};
    QMap<int, QStringList> taken;
    for (int k : {1, 2})
        taken[k] = simulator()
                       .channelInfo(comPorts().at(0), k)
                       .section(QStringLiteral("demands="), 1)
                       .section(u' ', 0, 0)
                       .split(u',', Qt::SkipEmptyParts);
    QMap<int, int> nth;
    for (int i = 0; i < demandNotes.size(); ++i) {
        const auto m = named.match(demandNotes.at(i));
        ASSERT_TRUE(m.hasMatch()) << demandNotes.at(i).toStdString();
        const int channel = m.captured(1).toInt();
        EXPECT_EQ(channel, expectedChannels.at(i)) << demandNotes.at(i).toStdString();
        EXPECT_EQ(m.captured(3).toInt(), expectedBoluses.at(i)) << demandNotes.at(i).toStdString();
        const int n = nth[channel]++;
        ASSERT_LT(n, taken[channel].size()) << taken[channel].join(',').toStdString();
        EXPECT_LE(std::abs(m.captured(2).toInt() - taken[channel].at(n).toInt()), 1)
            << demandNotes.at(i).toStdString() << ", taken in at " << taken[channel].at(n).toStdString();
    }

    // On the wire: the triggers of both channels and the stops.
    const QStringList lines = wire(comPorts().at(0));
    EXPECT_EQ(lines.filter(QStringLiteral("[PCATRIG,1]")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("[PCATRIG,2]")).size(), 2);
    EXPECT_FALSE(lines.filter(QStringLiteral("[END,")).isEmpty());

    // The printed report, and its first page as a picture for review.
    const QString review = orvex::test::reviewDir("element");
    const QString pdf = review + QStringLiteral("/pca_report.pdf");
    ASSERT_TRUE(orvex::test::printReport(*e, setup, pdf, 8));
    EXPECT_GT(QFile(pdf).size(), 0);
    if (!tool("pdftoppm").isEmpty()) {
        EXPECT_EQ(
            QProcess::execute(tool("pdftoppm"), {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf,
                                                 review + QStringLiteral("/pca_report")}),
            0);
    }
}

// Two PCA channels on one analyzer at the window's own size; channel 1's analyzer reports an air
// bubble while both run. Channel 1 stops on the alarm, and the live panel, showing it, says "Test
// stopped" with its Re-test button, while channel 2 runs on and the toolbar (the trigger button
// beside the status) takes a second row for the status line. The whole window is shot: nothing
// covers or cuts the foot of the live panel, where the button is.
TEST_F(PcaRun, TheRetestOfAnAlarmStoppedChannelShowsWholeInTheWindow) {
    handChannels({choice(0, 1, 1), choice(0, 2, 2)});
    auto e = pcaElement({"1#10#00:20#0#0.5#0#0#00:00:00", "1#10#00:20#0#0.5#0#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    bool offered = false;
    int toolbarRows = 0;
    QRect button, panelShown;
    script.start()
        .when(
            "both channels deliver",
            [&](FTestGuide& w) {
                return running(w) && e->vti() && !e->vti()->Channel("1", true)->StoreData().isEmpty() &&
                       !e->vti()->Channel("2", true)->StoreData().isEmpty();
            },
            [&](FTestGuide&) { EXPECT_TRUE(simulator().injectEvent(comPorts().at(0), 1, 'b')); })
        .when(
            "channel 1 stopped on its alarm, its re-test offered",
            [&](FTestGuide& w) {
                QPushButton* retest = w.livePanel(400)->findChild<QPushButton*>("cmdRestart");
                return running(w) && retest && retest->isVisibleTo(&w) && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                QApplication::processEvents();
                offered = true;
                ILivePanel* panel = w.livePanel(400);
                QPushButton* retest = panel->findChild<QPushButton*>("cmdRestart");
                EXPECT_EQ(panel->findChild<QComboBox*>()->currentText(), "1");
                toolbarRows = w.xtbToolbar()->height() > orvex::twips::toPixelsY(orvex::XTgToolbar::kHeight) ? 2 : 1;
                // Where the button is and what of the panel shows, in the window.
                button = QRect(retest->mapTo(&w, QPoint(0, 0)), retest->size());
                panelShown = QRect(panel->mapTo(&w, QPoint(0, 0)), panel->size()) &
                             QRect(w.xcpContents()->mapTo(&w, QPoint(0, 0)), w.xcpContents()->size());
                orvex::test::screenshot(w, "element", "pca_retest_offered");
                click(w, Toolbar::Stop);
            })
        .nextWhen("run over", runOver, 120);
    perform(e, setup);

    ASSERT_TRUE(offered);
    EXPECT_EQ(toolbarRows, 2) << "the case is the toolbar with the status on its own row";
    EXPECT_TRUE(panelShown.contains(button)) << "button at " << button.y() << "+" << button.height()
                                             << ", panel shown down to " << panelShown.bottom();
}

namespace {

// How a PCA run ends: its channel at its stop time, or the user's Stop while a lockout counts
// (the lockout timer runs on past the run's end).
enum class RunEnd { StopTime, StopInALockout };

class PcaRunEnd : public PcaRun, public ::testing::WithParamInterface<RunEnd> {};

} // namespace

// Once the run has ended, the trigger button is off, as during a bolus, and stays off after the
// lockout the run left counting: a click would send nothing to the analyzer, whose last commands
// are the channel's end and the link's close. Every demand the button gave while the run went on
// went out before the end.
TEST_P(PcaRunEnd, TheTriggerIsOffOnceTheRunHasEnded) {
    const RunEnd end = GetParam();
    handChannels({choice(0, 1, 1)});
    // Channel 1 ends at its stop time (30 s of the analyzer's clock) or runs until the user's Stop.
    auto e = pcaElement(
        {end == RunEnd::StopTime ? "1#10#00:20#0#0.5#0#1#00:00:30" : "1#10#00:20#0#0.5#0#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    int clicks = 0;
    bool onWhileRunning = false;
    bool offAtTheEnd = false;
    bool offAfterTheLockout = false;
    script.start().when(
        "running", [](FTestGuide& w) { return running(w) && buttonEnabled(w, kTrigger); },
        [&](FTestGuide& w) {
            onWhileRunning = true;
            if (end == RunEnd::StopInALockout) {
                click(w, kTrigger);
                ++clicks;
            }
        });
    if (end == RunEnd::StopInALockout)
        script.when(
            "lockout counting",
            [&](FTestGuide& w) {
                return running(w) && store(*e, 1) && store(*e, 1)->StartLockOutTime() &&
                       store(*e, 1)->LockOutTime() >= 2 && buttonEnabled(w, Toolbar::Stop);
            },
            [](FTestGuide& w) { click(w, Toolbar::Stop); });
    script.when(
        "run over", runOver, [&](FTestGuide& w) { offAtTheEnd = !buttonEnabled(w, kTrigger); }, 120);
    // The lockout timer counts every lockout to its end, also past the run's.
    script.nextWhen(
        "lockout counted out",
        [&](FTestGuide& w) {
            if (w.tmrLockoutTime()->isRunning()) return false;
            offAfterTheLockout = !buttonEnabled(w, kTrigger);
            return true;
        },
        60);
    perform(e, setup);

    EXPECT_TRUE(onWhileRunning);
    EXPECT_TRUE(offAtTheEnd);
    EXPECT_TRUE(offAfterTheLockout);
    if (end == RunEnd::StopInALockout) {
        EXPECT_TRUE(store(*e, 1)->LockOutTimeFinished());
    }
    // On the wire: each demand the run gave, and nothing after the channel's end.
    const QStringList lines = wire(comPorts().at(0));
    EXPECT_EQ(lines.filter(QStringLiteral("[PCATRIG,1]")).size(), clicks) << lines.join('\n').toStdString();
    const auto ended = std::find_if(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.startsWith(QStringLiteral("[END,")); });
    ASSERT_NE(ended, lines.end()) << lines.join('\n').toStdString();
    EXPECT_TRUE(std::none_of(ended, lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("[PCATRIG"));
    })) << lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, PcaRunEnd, ::testing::Values(RunEnd::StopTime, RunEnd::StopInALockout),
                         [](const ::testing::TestParamInfo<RunEnd>& info) {
                             return std::string(info.param == RunEnd::StopTime ? "AtItsStopTime"
                                                                               : "ByStopInALockout");
                         });
