// The live panels on runs against the analyzer simulator through the real link server: the
// access object of a headless run feeds the panels as a test element's result tick does, and the
// test plays the element's part where a channel stops on an alarm and is tested again.
// Screenshots go to build/screenshots/live/.
#include "platform/grid/Twips.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/live/XTempResultsPCA.h"
#include "tests/plugin/AnalyzersSuite.h"
#include "tests/plugin/LivePanelSupport.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::test::HeadlessRun;

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using livetest::saveShot;
using livetest::texts;

double leadingValue(const QString& text) {
    return text.section(u' ', 0, -2).remove(u' ').toDouble();
}

class LivePanelsOnSimulator : public plugintest::AnalyzersSuite<1> {
protected:
    void SetUp() override {
        orvex::twips::setPerPixelForTest(15);
        MUtils::resetRunStateForTest();
    }
    void TearDown() override {
        MUtils::resetRunStateForTest();
        orvex::twips::setPerPixelForTest(0);
    }

    static HeadlessRun::Options options(int testId, const QList<int>& rates) {
        HeadlessRun::Options o;
        o.testId = testId;
        const QList<int> ports = analyzers->comPorts();
        o.channels = HeadlessRun::channelsInOrder(ports, int(rates.size()));
        for (int rate : rates)
            o.rows << HeadlessRun::defaultRow(testId, rate);
        return o;
    }

    // The window's opening and the element's start, as they reach the panel.
    static void openAndStart(XTempResultsFrame& panel, const QStringList& rows, int channels) {
        panel.TimeRemaining("0");
        panel.TimeRemainingChk(0);
        panel.Initialize("mmHg");
        panel.ChannelSelected(texts(rows));
        panel.InitTimeIndicators(texts(rows));
        panel.ChannelSelected(texts(rows));
        panel.ComboVisited = false;
        panel.ClearValues();
        panel.ClearValues();
        QStringList entries;
        for (int n = 1; n <= channels; ++n)
            entries << QString("Channel %1%%2").arg(n).arg(n);
        panel.ChannelSelected(texts(entries));
    }

    // One result tick: a collection pass, then the panel's refresh when data came in.
    static void tick(HeadlessRun& run, XTempResultsFrame& panel, int passes = 1) {
        for (int i = 0; i < passes; ++i)
            if (run.takePasses(1) > 0) panel.DisplayResults(std::make_shared<CQuelo4Result>());
    }
};

} // namespace

TEST_F(LivePanelsOnSimulator, FlowPanelFollowsTheRunAndItsRetest) {
    auto o = options(100, {100, 200});
    HeadlessRun run(analyzers->comPorts(), o);
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    MUtils::setGlobalVTIObj(run.vti());

    XTempResultsFlow panel;
    openAndStart(panel, o.rows, 2);
    tick(run, panel, 4);
    const int32_t first = MUtils::TimeStringToSeconds(panel.lblTimeElapsed()->text());
    tick(run, panel, 6);
    const int32_t later = MUtils::TimeStringToSeconds(panel.lblTimeElapsed()->text());
    EXPECT_GE(later - first, 3) << panel.lblTimeElapsed()->text().toStdString();
    // The instant flow of channel 1 stays near its set rate of 100 ml/h.
    EXPECT_TRUE(panel.lblMeanFlow()->text().endsWith(" ml/h"));
    EXPECT_NEAR(leadingValue(panel.lblMeanFlow()->text()), 100, 15)
        << panel.lblMeanFlow()->text().toStdString();
    EXPECT_TRUE(panel.lblPressure()->text().endsWith(" mmHg"));
    EXPECT_EQ(panel.lblTestStoppedStatus()->text(), "");
    saveShot(panel, "e2e_flow_running");

    // An air bubble on channel 2: the element stops that channel alone and offers a re-test.
    const auto channel2 = run.vti()->Channel("2", true);
    ASSERT_TRUE(channel2);
    ASSERT_TRUE(
        analyzers->simulator().injectEvent(analyzers->comPorts().at(0), channel2->Key().toInt(), 'b'));
    for (int i = 0; i < 20 && !channel2->BubbleDetected(); ++i)
        tick(run, panel);
    ASSERT_TRUE(channel2->BubbleDetected());
    run.vti()->StopErrorChannel(2);
    MUtils::mcolChannelInfo = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolChannelInfo->Add(
        QString("%1|%2|%3").arg(channel2->ConnectedPort()).arg(channel2->Key()).arg(channel2->OrgChnNumber()),
        "2");
    panel.SelectedComboCtl();
    QComboBox* combo = panel.lblChnnelSelected();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), "2");
    EXPECT_EQ(panel.lblTestStoppedStatus()->text(), "Test stopped");
    ASSERT_FALSE(panel.cmdRestart()->isHidden());
    const int32_t stoppedAt = MUtils::TimeStringToSeconds(panel.lblTimeElapsed()->text());
    saveShot(panel, "e2e_flow_stopped_retest");

    // The click: the element restarts the channel named by the entry and refreshes the panel.
    QSignalSpy retest(&panel, &ILivePanel::RetestTheChannel);
    QObject::connect(&panel, &ILivePanel::RetestTheChannel, &panel,
                     [&](const QString& sData, const QString& sKey) {
                         MUtils::mcolChannelInfo->Remove(sKey);
                         run.vti()->StartChannel(sData.section(u'|', 2, 2).toInt(), 100);
                         panel.SelectedComboCtl();
                     });
    QTest::mouseClick(panel.cmdRestart(), Qt::LeftButton);
    ASSERT_EQ(retest.count(), 1);
    EXPECT_EQ(retest.at(0).at(1).toString(), "2");
    EXPECT_TRUE(panel.cmdRestart()->isHidden());
    tick(run, panel, 4);
    panel.SelectedComboCtl();
    EXPECT_EQ(panel.lblTestStoppedStatus()->text(), "");
    // The channel runs again from the start.
    EXPECT_LT(MUtils::TimeStringToSeconds(panel.lblTimeElapsed()->text()), stoppedAt)
        << panel.lblTimeElapsed()->text().toStdString();
    run.stop();
}

TEST_F(LivePanelsOnSimulator, PcaPanelCountsATriggeredBolus) {
    auto o = options(400, {10});
    HeadlessRun run(analyzers->comPorts(), o);
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    MUtils::setGlobalVTIObj(run.vti());

    XTempResultsPCA panel;
    openAndStart(panel, o.rows, 1);
    EXPECT_EQ(panel.lblLoadingDose()->text(), "1 mL");
    EXPECT_EQ(panel.lblBolusVolume()->text(), "5 mL");
    tick(run, panel, 3);
    EXPECT_EQ(panel.lblBolusCount()->text(), "0");
    const auto channel = run.vti()->Channel("1", true);
    ASSERT_TRUE(channel);
    run.vti()->StartPCATrigger(1);
    // The bolus runs its course on the analyzer (5 mL at 300 mL/h, then its lockout) in the
    // simulator's time, and its records reach the run however late a loaded machine passes them
    // on: the panel is judged once the run holds the records up to the basal flow after the
    // lockout, as many as the analyzer had sent when it was back on basal flow, and two more.
    // The real-time bound only ends a run whose analyzer never gets there.
    auto& sim = analyzers->simulator();
    const int com = channel->ConnectedPort();
    const int key = channel->Key().toInt();
    const QString backOnBasal = "pca=basal boluses=1";
    const QDeadlineTimer deadline(180000);
    QString info;
    while (!(info = sim.channelInfo(com, key)).contains(backOnBasal) && !deadline.hasExpired())
        tick(run, panel);
    ASSERT_TRUE(info.contains(backOnBasal)) << info.toStdString();
    const int64_t sent = info.section("records=", 1).section(u' ', 0, 0).toLongLong();
    while (channel->history().highest() < sent + 2 && !deadline.hasExpired())
        tick(run, panel);
    ASSERT_GE(channel->history().highest(), sent + 2) << info.toStdString();
    EXPECT_EQ(panel.lblBolusCount()->text(), "1");
    saveShot(panel, "e2e_pca_bolus");
    run.stop();
}
