// A Flow test step in the test guide window with a channel that never measured, against the
// simulated analyzers through the real link server, driven as the lab meets it: two auto-start
// channels on two analyzers, channel 1's pump started by hand, channel 2's never (or its analyzer
// unplugged while its pump waited); channel 1 runs to its volume, the user presses Stop and then
// Next. At no moment does the window say the result passed: from the stop on it says what the
// result handed to the host says, Failed; the status no longer says a test is in progress once it
// is over, and while only the lost channel is left it tells the user that nothing measures and to
// press Stop. The live panel and the four-pane view's grid show no zeros as readings of the
// channel without reading. A channel lost while another measures is named on the status line at
// once; a run where no channel has a record yet shows "no reading" from its first pass.
// Screenshots in build/screenshots/element/.
#include "tests/e2e/ElementRunFixture.h"

#include "host/IResultData.h"
#include "host/ResultStatus.h"
#include "host/TgStatusPanel.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "plugin/live/XTempResultsFlow.h"
#include "platform/grid/GridControl.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
namespace rs = orvex::resultstatus;

namespace {

// What the window's status panel said, each time it changed: its judgement and its text.
struct Said {
    long result;
    QString text;
};

// The simulator's auto-start pumps wait an hour of its clock: a pump starts only by hand.
class WaitingPumps : public ElementRunFixture {
protected:
    // Analyzers of each test's own: a case unplugs one.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    // How many analyzers the case has, and its channel choice.
    virtual int analyzers() const { return 2; }
    virtual std::vector<Choice> channels() const {
        // Test channel 1 on the first analyzer, 2 on the second.
        return {choice(0, 1, 1), choice(1, 1, 2)};
    }
    void SetUp() override {
        bool ok = false;
        double scale = qEnvironmentVariable("ORVEX_TIME_SCALE").toDouble(&ok);
        if (!ok || scale <= 0) scale = 20;
        const QString notStarted = tryStartAnalyzers(analyzers(), scale, {"--autostart-delay", "3600"});
        ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
        ElementRunFixture::SetUp();
        // Priming answered with Autostart.
        IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            const QList<int> ports = comPorts();
            s.scanPorts.assign(ports.begin(), ports.end());
            s.channels = channels();
            s.primeAnswer = IChannelAnswers::PrimeAnswer::AutoStart;
            lastAnswers = std::make_shared<HandedInAnswers>(s);
            return lastAnswers;
        });
    }
    void TearDown() override {
        ElementRunFixture::TearDown();
        stopAnalyzers();
    }

    static std::shared_ptr<CChannelRun> run(const TestElementFrame& e, int testChannel) {
        return e.vti() ? e.vti()->Channel(QString::number(testChannel), true) : nullptr;
    }

    // The four-pane view opened from the toolbar: channel 2's column of its grid (in the pane
    // that shows it, listing channels 1, 2 and 1 again) after one tick of the grid; the view is
    // left again by its exit button. `firstColumn`: channel 1's column of that pane.
    static QStringList fourPaneColumnOfChannel2(FTestGuide& w, const QString& shot,
                                                QStringList* firstColumn = nullptr) {
        QStringList column;
        emit w.xtbToolbar()->ButtonClick(w.xtbToolbar()->Item(FTestGuide::kFourChannelButton), false);
        auto* view = qobject_cast<XFullscreenView*>(w.xfvFullscreen());
        if (!view || !view->isVisible()) return column;
        for (int pane = 0; pane < XFullscreenView::kPanes; ++pane) {
            XDetailedAllResults* grid = view->xDetailedAllResults(pane);
            if (!grid || !grid->isVisible()) continue;
            grid->Timer1_Timer();
            QApplication::processEvents();
            if (grid->CmbCh(1)->currentText() != "2") continue;
            for (int r = 1; r <= grid->vbalGrid0()->rows(); ++r) {
                column << grid->vbalGrid0()->cellText(r, 3);
                if (firstColumn) *firstColumn << grid->vbalGrid0()->cellText(r, 2);
            }
        }
        orvex::test::screenshot(w, "element", shot);
        QTest::mouseClick(view->CmdExit1(), Qt::LeftButton);
        return column;
    }
    // The panel's values (pressure, instant and average flow) as they read.
    static QStringList values(const XTempResultsFlow& p) {
        return {p.lblPressure()->text(), p.lblMeanFlow()->text(), p.lblAvgFlow()->text()};
    }
    // The window's status text, each time it changed.
    static void keepStatusTexts(FTestGuide& w, QStringList& texts) {
        orvex::TgStatusPanel* panel = w.xtbToolbar()->StatusPanel();
        QObject::connect(panel, &orvex::TgStatusPanel::contentChanged, panel, [&texts, panel] {
            if (texts.isEmpty() || texts.back() != panel->Text()) texts << panel->Text();
        });
    }
};

class NoReadingWindow : public WaitingPumps, public ::testing::WithParamInterface<bool> {};

} // namespace

// false: channel 2's pump is never started; true: its analyzer is unplugged while it waits.
TEST_P(NoReadingWindow, TheWindowNeverSaysPassedAndSaysWhatTheUserIsToDo) {
    const bool lost = GetParam();
    const QString name =
        lost ? QStringLiteral("no-reading-lost") : QStringLiteral("no-reading-never-started");
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    // 120 ml/h until 1 ml: half a simulated minute once the pump runs; limits 90 to 150 ml/h.
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#1#0#00:00:00", "120#1#0#00:00:00"});
    ASSERT_TRUE(e);
    std::dynamic_pointer_cast<CConfigFlow>(e->Configuration())->setAutoStart(true);
    const auto setup = setupWithLimit(*e, "MAVGFR", "ml/h", 150, 90);
    ASSERT_TRUE(setup);

    QList<Said> said;
    QStringList panelBeforeStop;
    QStringList gridBeforeStop; // channel 2's column in the four-pane view's grid
    QStringList gridAfterStop;
    QString statusBeforeStop;
    Said atTheEnd{-1, {}};
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [&](FTestGuide& w) {
                orvex::TgStatusPanel* panel = w.xtbToolbar()->StatusPanel();
                QObject::connect(panel, &orvex::TgStatusPanel::contentChanged, panel, [&said, panel] {
                    said.push_back({panel->Result(), panel->Text()});
                });
                click(w, Toolbar::Start);
            })
        .when(
            "both pumps wait",
            [&](FTestGuide& w) {
                const auto one = run(*e, 1);
                const auto two = run(*e, 2);
                return running(w) && one && two && one->WaitingForPump() && two->WaitingForPump();
            },
            [&](FTestGuide&) {
                if (lost) {
                    EXPECT_TRUE(simulator().vanish(com4));
                }
                EXPECT_TRUE(simulator().flowNow(com3, 1));
            })
        .waitFor("channel 1 at its volume",
                 [&](FTestGuide& w) { return running(w) && hasBox(volumeText(1)) && !e->tickBusy(); });
    if (lost)
        // Channel 2 is found lost; with channel 1 ended nothing measures any more.
        script.waitFor("the lost channel found", [&](FTestGuide& w) {
            const auto two = run(*e, 2);
            return running(w) && two && two->CommStatus() != 0 &&
                   w.xtbToolbar()->StatusPanel()->Text().contains("press Stop");
        });
    else
        script.waitFor("channel 2 still waiting", [&](FTestGuide& w) {
            const auto two = run(*e, 2);
            return running(w) && two && two->WaitingForPump() && !e->tickBusy();
        });
    script
        .when(
            "stop", [&](FTestGuide& w) { return running(w) && !e->tickBusy() && !e->collecting(); },
            [&](FTestGuide& w) {
                if (XTempResultsFlow* panel = showOnPanel(w, 2)) panelBeforeStop = values(*panel);
                statusBeforeStop = w.xtbToolbar()->StatusPanel()->Text();
                orvex::test::screenshot(w, "element", name + "-before-stop");
                gridBeforeStop = fourPaneColumnOfChannel2(w, name + "-four-panes");
                click(w, Toolbar::Stop);
            })
        .when(
            "run over", runOver,
            [&](FTestGuide& w) {
                QApplication::processEvents();
                const orvex::TgStatusPanel* panel = w.xtbToolbar()->StatusPanel();
                atTheEnd = {panel->Result(), panel->Text()};
                orvex::test::screenshot(w, "element", name + "-end");
                gridAfterStop = fourPaneColumnOfChannel2(w, name + "-four-panes-end");
                // The result page: channel 2's caption failed, its values "no reading".
                w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex)->click();
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", name + "-end-result");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    // What the result handed to the host says.
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), rs::kFailed);
    // The window said so from the stop on, and never said passed before.
    EXPECT_EQ(atTheEnd.result, rs::kFailed) << atTheEnd.text.toStdString();
    for (const Said& s : said)
        EXPECT_NE(s.result, rs::kPassed) << s.text.toStdString();
    // The run is over: no status says it goes on.
    EXPECT_FALSE(atTheEnd.text.contains("in progress")) << atTheEnd.text.toStdString();
    // While only the channel without reading was left, the status said what to do.
    const QString expected =
        lost ? QStringLiteral("No channel is measuring any more (channel 2 lost): press Stop "
                              "to end the test")
             : QStringLiteral("Channel 2 waits for its pump to start");
    EXPECT_EQ(statusBeforeStop, expected);
    // The live panel showed no zeros as readings of channel 2.
    ASSERT_EQ(panelBeforeStop.size(), 3);
    for (const QString& v : panelBeforeStop)
        EXPECT_EQ(v, "no reading") << panelBeforeStop.join(" | ").toStdString();
    // Nor did the four-pane view's grid.
    EXPECT_EQ(gridBeforeStop, QStringList(8, "no reading")) << gridBeforeStop.join(" | ").toStdString();
    EXPECT_EQ(gridAfterStop, QStringList(8, "no reading")) << gridAfterStop.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoReadingWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("LostBeforeItsFirstReading")
                                               : std::string("PumpNeverStarted");
                         });

// Channel 2's analyzer unplugged while its pump waited, then channel 1's pump started by hand:
// channel 1 measures on for minutes. From the pass that finds channel 2 lost, the status line
// names it, while channel 1 still measures, and not only once nothing measures any more.
TEST_F(WaitingPumps, ALostChannelIsNamedWhileAnotherMeasures) {
    const int com3 = comPorts().at(0);
    const int com4 = comPorts().at(1);
    // Channel 1: 120 ml/h until 100 ml, far beyond the test's end (the user stops it).
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#100#0#00:00:00", "120#1#0#00:00:00"});
    ASSERT_TRUE(e);
    std::dynamic_pointer_cast<CConfigFlow>(e->Configuration())->setAutoStart(true);
    const auto setup = setupWithLimit(*e, "MAVGFR", "ml/h", 150, 90);
    ASSERT_TRUE(setup);

    QStringList said;
    QString whileChannel1Measures;
    QString redLineOfChannel1 = "(not read)";
    bool channel1Measured = false;
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [&](FTestGuide& w) {
                keepStatusTexts(w, said);
                click(w, Toolbar::Start);
            })
        .when(
            "both pumps wait",
            [&](FTestGuide& w) {
                const auto one = run(*e, 1);
                const auto two = run(*e, 2);
                return running(w) && one && two && one->WaitingForPump() && two->WaitingForPump();
            },
            [&](FTestGuide&) {
                EXPECT_TRUE(simulator().vanish(com4));
                EXPECT_TRUE(simulator().flowNow(com3, 1));
            })
        .when(
            "channel 2 found lost while channel 1 measures",
            [&](FTestGuide& w) {
                const auto one = run(*e, 1);
                const auto two = run(*e, 2);
                return running(w) && one && two && two->CommStatus() != 0 && !one->WaitingForPump() &&
                       !one->EndTest() && !e->tickBusy() && !e->collecting();
            },
            [&](FTestGuide& w) {
                whileChannel1Measures = w.xtbToolbar()->StatusPanel()->Text();
                // The live panel shows channel 1, whose wait ended with its first record.
                if (auto* panel = qobject_cast<XTempResultsFlow*>(w.livePanel(100)))
                    redLineOfChannel1 = panel->lblTestStoppedStatus()->text();
                orvex::test::screenshot(w, "element", "lost-while-another-measures");
            })
        .when(
            "stop", [&](FTestGuide& w) { return running(w) && !e->tickBusy() && !e->collecting(); },
            [&](FTestGuide& w) {
                const auto one = run(*e, 1);
                channel1Measured = one && !one->EndTest() && !one->StoreData().isEmpty();
                click(w, Toolbar::Stop);
            })
        .nextWhen("run over", runOver, 120);
    perform(e, setup);

    EXPECT_TRUE(channel1Measured) << "channel 1 was to measure still when the user stopped";
    EXPECT_EQ(whileChannel1Measures, "Channel 2 lost. Test in progress, press stop to discontinue");
    EXPECT_EQ(redLineOfChannel1, "");
    // Once named, the loss stays on the status line until the stop clears it.
    qsizetype named = 0;
    while (named < said.size() && !said.at(named).startsWith("Channel 2 lost.")) ++named;
    ASSERT_LT(named, said.size()) << said.join(" | ").toStdString();
    for (qsizetype i = named; i < said.size() && !said.at(i).isEmpty(); ++i)
        EXPECT_TRUE(said.at(i).startsWith("Channel 2 lost.")) << said.join(" | ").toStdString();
}

// One analyzer, both auto-start pumps never started: no channel of the run ever has a record.
class NothingRecorded : public WaitingPumps {
protected:
    int analyzers() const override { return 1; }
    std::vector<Choice> channels() const override { return {choice(0, 1, 1), choice(0, 2, 2)}; }
};

// From the first pass on, the live panel says that the channel on view waits for its pump and has
// no reading, and the four-pane view's grid lists its rows with "no reading" for both channels,
// before Stop and after it: as once one channel has records, not the units alone and a grid of
// column heads without rows.
TEST_F(NothingRecorded, TheWindowSaysNoReadingFromTheStart) {
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#1#0#00:00:00", "120#1#0#00:00:00"});
    ASSERT_TRUE(e);
    std::dynamic_pointer_cast<CConfigFlow>(e->Configuration())->setAutoStart(true);
    const auto setup = setupWithLimit(*e, "MAVGFR", "ml/h", 150, 90);
    ASSERT_TRUE(setup);

    QStringList said;
    QStringList panelWhileWaiting, panelAfterStop;
    QString redLineWhileWaiting, redLineAfterStop;
    QStringList grid1, grid2, grid1AfterStop, grid2AfterStop;
    const auto panelOf = [](FTestGuide& w) { return qobject_cast<XTempResultsFlow*>(w.livePanel(100)); };
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [&](FTestGuide& w) {
                keepStatusTexts(w, said);
                click(w, Toolbar::Start);
            })
        .when(
            "both pumps wait, and the status says so",
            [&](FTestGuide& w) {
                return running(w) && !e->tickBusy() && !e->collecting() &&
                       w.xtbToolbar()->StatusPanel()->Text() == "Channels 1 and 2 wait for their pumps to start";
            },
            [&](FTestGuide& w) {
                QApplication::processEvents();
                XTempResultsFlow* panel = panelOf(w);
                ASSERT_TRUE(panel);
                EXPECT_EQ(panel->lblChnnelSelected()->currentText(), "1");
                panelWhileWaiting = values(*panel);
                redLineWhileWaiting = panel->lblTestStoppedStatus()->text();
                orvex::test::screenshot(w, "element", "nothing-recorded-waiting");
                grid2 = fourPaneColumnOfChannel2(w, "nothing-recorded-four-panes", &grid1);
                click(w, Toolbar::Stop);
            })
        .when(
            "run over", runOver,
            [&](FTestGuide& w) {
                QApplication::processEvents();
                XTempResultsFlow* panel = panelOf(w);
                ASSERT_TRUE(panel);
                panelAfterStop = values(*panel);
                redLineAfterStop = panel->lblTestStoppedStatus()->text();
                orvex::test::screenshot(w, "element", "nothing-recorded-end");
                grid2AfterStop = fourPaneColumnOfChannel2(w, "nothing-recorded-four-panes-end", &grid1AfterStop);
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    const QStringList noReading(3, "no reading");
    EXPECT_EQ(panelWhileWaiting, noReading);
    EXPECT_EQ(redLineWhileWaiting, "Waits for its pump");
    EXPECT_EQ(panelAfterStop, noReading);
    EXPECT_EQ(redLineAfterStop, "Test stopped");
    const QStringList column(8, "no reading");
    EXPECT_EQ(grid1, column);
    EXPECT_EQ(grid2, column);
    EXPECT_EQ(grid1AfterStop, column);
    EXPECT_EQ(grid2AfterStop, column);
}
