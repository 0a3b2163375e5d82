// The four-pane view on a whole three-channel Flow test step against the simulated analyzers: the
// element's Perform with the test guide window, its toolbar button 1001 pressed while the run
// goes on, the grid pane following the analyzers, the exit button and a new opening bringing the
// panes back, and the run's stop ending the grids' refresh. Screenshots go to
// build/screenshots/live/.
#include "tests/e2e/ElementRunFixture.h"

#include "common/FPeriodicTimer.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraphChannel.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "platform/plot/PlotControl.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "live", name);
}

XFullscreenView* viewOf(FTestGuide& w) {
    return qobject_cast<XFullscreenView*>(w.xfvFullscreen());
}

// The elapsed seconds the grid pane shows for the test channel in its column (row 8 of the flow
// grid), -1 before the grid has that row.
int gridElapsed(FTestGuide& w, int pane, int column) {
    const XFullscreenView* view = viewOf(w);
    if (!view) return -1;
    const orvex::GridControl* table = view->xDetailedAllResults(pane)->vbalGrid0();
    if (table->rows() < 8) return -1;
    return MUtils::TimeStringToSeconds(table->cellText(8, column));
}

bool gridTimerRuns(FTestGuide& w, int pane) {
    const XFullscreenView* view = viewOf(w);
    return view && view->xDetailedAllResults(pane)->Timer1()->isRunning();
}

} // namespace

class FullscreenElementRun : public ElementRunFixture {};

TEST_F(FullscreenElementRun, ButtonOpensTheViewDuringAThreeChannelFlowRun) {
    handChannels({choice(0, 1, 1), choice(0, 2, 2), choice(1, 1, 3)});
    // Volumes no run reaches: the user ends it.
    const QStringList rows{"600#1000#0#00:00:00", "900#1000#0#00:00:00", "1200#1000#0#00:00:00"};
    auto e = element<CTestFlow, CConfigFlow>(100, rows);
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();

    bool disabledBeforeStart = false;
    bool opened = false;
    int firstElapsed[3] = {-1, -1, -1};
    bool timersRanBeforeStop = false;
    QString shownAtStop;
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [&](FTestGuide& w) {
                // The view has nothing to show before the run.
                disabledBeforeStart = !buttonEnabled(w, FTestGuide::kFourChannelButton);
                click(w, Toolbar::Start);
            })
        .when(
            "running with records",
            [&](FTestGuide& w) {
                return running(w) && buttonEnabled(w, FTestGuide::kFourChannelButton) && store(*e, 3) &&
                       store(*e, 3)->WaveData() && store(*e, 3)->WaveData()->Count() > 2 && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                click(w, FTestGuide::kFourChannelButton);
                XFullscreenView* view = viewOf(w);
                ASSERT_TRUE(view) << "the window carries the four-pane view";
                opened = w.displayMode() == 1 && view->isVisible();
                // Three channels: a graph of each, the grid in the fourth pane.
                for (int i = 0; i < 3; ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_TRUE(view->xGraphChannel(i)->isVisible());
                    EXPECT_EQ(view->xGraphChannel(i)->Buffer(), store(*e, i + 1)->WaveData());
                }
                EXPECT_TRUE(view->xDetailedAllResults(3)->isVisible());
                EXPECT_TRUE(gridTimerRuns(w, 3));
            })
        .when(
            "grid filled",
            [&](FTestGuide& w) {
                for (int c = 0; c < 3; ++c)
                    if (gridElapsed(w, 3, c + 2) <= 0) return false;
                return true;
            },
            [&](FTestGuide& w) {
                for (int c = 0; c < 3; ++c)
                    firstElapsed[c] = gridElapsed(w, 3, c + 2);
            })
        .when(
            "elapsed times advance",
            [&](FTestGuide& w) {
                // Forty simulated seconds more in every column.
                for (int c = 0; c < 3; ++c)
                    if (gridElapsed(w, 3, c + 2) < firstElapsed[c] + 40) return false;
                return !e->tickBusy();
            },
            [&](FTestGuide& w) {
                XFullscreenView* view = viewOf(w);
                ASSERT_TRUE(view);
                const orvex::GridControl* table = view->xDetailedAllResults(3)->vbalGrid0();
                // The average flow of each channel near its rate.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(table->cellText(3, c + 2).toDouble(), 600 + 300 * c, 120)
                        << table->cellText(3, c + 2).toStdString();
                EXPECT_GT(view->xGraphChannel(0)->Buffer()->Count(), 5);
                screenshot(w, "e2e_fullscreen_element_flow_three_channels");

                // Other choices in two panes, then the exit button.
                view->cmbGraphType(1)->setCurrentIndex(1);
                emit view->cmbGraphType(1)->activated(1);
                view->cmbChannels(0)->setCurrentIndex(2);
                emit view->cmbChannels(0)->activated(2);
                QTest::mouseClick(view->CmdExit1(), Qt::LeftButton);
                EXPECT_EQ(w.displayMode(), 2);
                EXPECT_FALSE(view->isVisible());
            })
        .when(
            "reopened", [](FTestGuide& w) { return buttonEnabled(w, FTestGuide::kFourChannelButton); },
            [&](FTestGuide& w) {
                click(w, FTestGuide::kFourChannelButton);
                XFullscreenView* view = viewOf(w);
                ASSERT_TRUE(view);
                ASSERT_EQ(w.displayMode(), 1);
                EXPECT_EQ(view->cmbChannels(0)->currentIndex(), 2);
                EXPECT_EQ(view->cmbGraphType(1)->currentIndex(), 1);
                EXPECT_EQ(view->xGraphChannel(0)->Buffer(), store(*e, 3)->WaveData());
                EXPECT_EQ(view->xGraphChannel(1)->Buffer(), store(*e, 2)->AVGWaveData());
                EXPECT_EQ(view->xGraphChannel(2)->Buffer(), store(*e, 3)->WaveData());
                EXPECT_TRUE(view->xDetailedAllResults(3)->isVisible());
                screenshot(w, "e2e_fullscreen_element_restored");
                // Esc leaves the view; the toolbar is the user's again.
                QTest::keyClick(view, Qt::Key_Escape);
                EXPECT_EQ(w.displayMode(), 2);
                timersRanBeforeStop = gridTimerRuns(w, 3);
                click(w, Toolbar::Stop);
            })
        .when("stopped", runOver, [&](FTestGuide& w) {
            // The stop ended every grid's refresh: what the grid shows stays.
            for (int i = 0; i < 4; ++i)
                EXPECT_FALSE(gridTimerRuns(w, i)) << i;
            XFullscreenView* view = viewOf(w);
            ASSERT_TRUE(view);
            shownAtStop = view->xDetailedAllResults(3)->vbalGrid0()->cellText(8, 2);
            click(w, Toolbar::Next);
        });
    perform(e, setup);

    EXPECT_TRUE(disabledBeforeStart);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(timersRanBeforeStop);
    EXPECT_FALSE(shownAtStop.isEmpty());
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(" | ").toStdString();
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_FALSE(MUtils::GlobalTGObj());
}

// The run ends by itself while the view is open: every channel reaches its volume, the element's
// stop stops the window's result timer and with it the refresh of every grid of the view, which
// keeps what it showed.
TEST_F(FullscreenElementRun, TheRunsOwnStopEndsTheGridsRefreshWithTheViewOpen) {
    handChannels({choice(0, 1, 1), choice(1, 1, 2)});
    auto e = element<CTestFlow, CConfigFlow>(100, {"1800#30#0#00:00:00", "1500#30#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();

    bool timersRanWhileOpen = false;
    bool stoppedWithTheViewOpen = false;
    script.start()
        .when(
            "running",
            [](FTestGuide& w) { return running(w) && buttonEnabled(w, FTestGuide::kFourChannelButton); },
            [&](FTestGuide& w) {
                click(w, FTestGuide::kFourChannelButton);
                EXPECT_EQ(w.displayMode(), 1);
                // Two channels: the grid in the third pane.
                XFullscreenView* view = viewOf(w);
                ASSERT_TRUE(view);
                EXPECT_TRUE(view->xDetailedAllResults(2)->isVisible());
                timersRanWhileOpen = gridTimerRuns(w, 2);
            })
        .when(
            "both volumes reached", runOver,
            [&](FTestGuide& w) {
                XFullscreenView* view = viewOf(w);
                ASSERT_TRUE(view);
                stoppedWithTheViewOpen = w.displayMode() == 1 && view->isVisible();
                for (int i = 0; i < 4; ++i)
                    EXPECT_FALSE(gridTimerRuns(w, i)) << i;
                // The grid shows where the channels stopped.
                EXPECT_GE(gridElapsed(w, 2, 2), 50);
                EXPECT_GE(gridElapsed(w, 2, 3), 50);
                // Every pane that names a channel draws it to the last second measured: channel 2
                // in its second pane too, and a channel that held its rate up to the end.
                for (int pane : {0, 1, 3}) {
                    SCOPED_TRACE(pane);
                    XGraphChannel* graph = view->xGraphChannel(pane);
                    ASSERT_TRUE(graph->Buffer());
                    const int32_t last = graph->Buffer()->Count() - 1;
                    EXPECT_GE(last, 50);
                    const orvex::PlotChannel& trace = graph->Plot()->Channel(0);
                    ASSERT_GT(trace.Count(), 0);
                    EXPECT_EQ(trace.X(trace.Count() - 1), last);
                    const orvex::PlotAxis& time = graph->Plot()->XAxis(0);
                    EXPECT_EQ(time.Min() + time.Span(), last + 1) << "the time axis reaches the run's end";
                }
                screenshot(w, "e2e_fullscreen_element_after_the_stop");
                QTest::keyClick(view, Qt::Key_Escape);
                EXPECT_EQ(w.displayMode(), 2);
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    EXPECT_TRUE(timersRanWhileOpen);
    EXPECT_TRUE(stoppedWithTheViewOpen);
    EXPECT_EQ(boxTexts().size(), 2) << boxTexts().join(" | ").toStdString();
    ASSERT_EQ(setup->committed().size(), 1u);
}
