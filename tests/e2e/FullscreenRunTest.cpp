// The four-pane view on a three-channel Flow run against the analyzer simulator through the real
// link server: the test guide window opens it with its toolbar button while a result fed by the
// run's access object ticks, the grid pane follows the channels, the exit button and a new
// opening bring the panes back, and the run's stop ends the grids' refresh. Screenshots go to
// build/screenshots/live/.
#include "tests/e2e/ResultRunFixture.h"
#include "tests/e2e/ResultTickDriver.h"

#include "common/FPeriodicTimer.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraphChannel.h"
#include "host/BaseTestElement.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/FullscreenViewFactory.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "plugin/result/CResultFlow.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::test::configFor;
using orvex::test::HeadlessRun;
using orvex::test::ResultTickDriver;

namespace {

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "live", name);
}

class FullscreenRun : public orvex::test::ResultRunFixture {
protected:
    static void SetUpTestSuite() { startAnalyzers(1); }
    void SetUp() override {
        ResultRunFixture::SetUp();
        installFullscreenView();
    }
};

} // namespace

TEST_F(FullscreenRun, ButtonOpensTheViewOnAThreeChannelFlowRun) {
    QStringList rows;
    for (int rate : {100, 200, 300})
        rows << HeadlessRun::defaultRow(100, rate);
    HeadlessRun run(comPorts(), runOptions(100, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();

    auto config = configFor<CConfigFlow>(rows);
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    ResultTickDriver driver(run, result, config);

    auto element = std::make_shared<orvex::BaseTestElement>();
    element->Initialize("Quelo4", 100, 1);
    element->SetConfiguration(config);
    element->SetResult(result);

    FTestGuide window;
    MUtils::setGlobalTGObj(&window);
    window.Initialize(element, nullptr);
    window.show();
    auto* view = qobject_cast<XFullscreenView*>(window.xfvFullscreen());
    ASSERT_TRUE(view) << "the window carries the four-pane view";

    // The element's start: the result's set of the run, the window's channels, the result timer.
    driver.start();
    ASSERT_TRUE(config->TGCollection());
    ASSERT_EQ(config->TGCollection()->Count(), 3);
    window.setTestChannels(config->TGCollection());
    window.StartTimer(1000);
    EXPECT_EQ(driver.ticksWithData(3), 3);

    orvex::TgButton* fourPanes = window.xtbToolbar()->Item(FTestGuide::kFourChannelButton);
    ASSERT_TRUE(fourPanes);
    emit window.xtbToolbar()->ButtonClick(fourPanes, false);
    ASSERT_EQ(window.displayMode(), 1);
    ASSERT_TRUE(view->isVisible());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(view->xGraphChannel(i)->isVisible());
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(i + 1));
        ASSERT_TRUE(store);
        EXPECT_EQ(view->xGraphChannel(i)->Buffer(), store->WaveData());
    }
    XDetailedAllResults* grid = view->xDetailedAllResults(3);
    ASSERT_TRUE(grid->isVisible());
    EXPECT_TRUE(grid->Timer1()->isRunning());

    // The grid follows the run: its elapsed times advance from tick to tick.
    driver.ticksWithData(3);
    const orvex::GridControl* table = grid->vbalGrid0();
    ASSERT_EQ(table->rows(), 8);
    const int32_t first = MUtils::TimeStringToSeconds(table->cellText(8, 2));
    EXPECT_GT(first, 0) << table->cellText(8, 2).toStdString();
    driver.ticksWithData(4);
    const int32_t later = MUtils::TimeStringToSeconds(table->cellText(8, 2));
    EXPECT_GE(later - first, 2) << table->cellText(8, 4).toStdString();
    // Channel 2 runs at 200 ml/h.
    EXPECT_NEAR(table->cellText(3, 3).toDouble(), 200, 30) << table->cellText(3, 3).toStdString();
    EXPECT_GT(view->xGraphChannel(0)->Buffer()->Count(), 5);
    screenshot(window, "e2e_fullscreen_flow_three_channels");

    // The exit button keeps the panes; a new opening brings them back.
    view->cmbGraphType(1)->setCurrentIndex(1);
    emit view->cmbGraphType(1)->activated(1);
    view->cmbChannels(0)->setCurrentIndex(2);
    emit view->cmbChannels(0)->activated(2);
    QTest::mouseClick(view->CmdExit1(), Qt::LeftButton);
    EXPECT_EQ(window.displayMode(), 2);
    EXPECT_FALSE(view->isVisible());
    driver.ticks(1);
    emit window.xtbToolbar()->ButtonClick(fourPanes, false);
    ASSERT_EQ(window.displayMode(), 1);
    EXPECT_EQ(view->cmbChannels(0)->currentIndex(), 2);
    EXPECT_EQ(view->cmbGraphType(1)->currentIndex(), 1);
    EXPECT_EQ(view->xGraphChannel(1)->Buffer(), result->ReturnChannelDataFMKey("CHNAME2")->AVGWaveData());
    EXPECT_EQ(view->xGraphChannel(0)->Buffer(), result->ReturnChannelDataFMKey("CHNAME3")->WaveData());
    EXPECT_TRUE(grid->isVisible());
    screenshot(window, "e2e_fullscreen_restored");

    // The run's stop stops the window's result timer and with it every grid's refresh.
    driver.finish();
    window.StopTimer();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(view->xDetailedAllResults(i)->Timer1()->isRunning()) << i;
    const QString shown = table->cellText(8, 2);
    driver.ticks(2);
    EXPECT_EQ(table->cellText(8, 2), shown) << "the grid keeps what it showed";
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(window.displayMode(), 2);
    window.hide();
}
