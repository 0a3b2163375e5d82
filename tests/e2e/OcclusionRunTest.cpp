// Whole Occlusion test steps against the simulated analyzers through the real link server: the
// over-pressure stop of one channel and of the last one, the re-test, invalid records that raise
// nothing, a poll that arrives while the over-pressure message is open, and Reset during a run.
#include "tests/e2e/ElementRunFixture.h"

#include "common/Wait.h"
#include "graph/data/CDynamicArray.h"
#include "host/IResultData.h"
#include "host/Report.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QDir>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

class OcclusionRun : public ElementRunFixture {
protected:
    static std::shared_ptr<CTestOcclusion> occlusionElement(const QStringList& rows) {
        return element<CTestOcclusion, CConfigOcclusion>(200, rows);
    }
};

QString overPressureText(int channel) {
    return QString("Test Termination Notice: Over pressure detected (Channel #%1). Please restart the test.")
        .arg(channel);
}

} // namespace

// Channel 2 (400 ml/h) reaches the simulator's over-pressure limit long before channel 1 (50 ml/h):
// it stops alone, is tested again, stops again, and channel 1's over pressure ends the run. The
// first over-pressure message stays open while several polls arrive.
TEST_F(OcclusionRun, OverPressureStopsRetestAndTheLastChannelEndsTheRun) {
    const int com3 = comPorts().at(0);
    handChannels({choice(0, 1, 1), choice(0, 2, 2)});
    auto e = occlusionElement({"50", "400"});
    auto setup = std::make_shared<orvex::TestSetup>();
    bool firstBox = true;
    answerBox = [&](const orvex::msgbox::Request& r) {
        // The first over-pressure message is read slowly: the result timer goes on meanwhile.
        if (firstBox && r.text.startsWith("Test Termination Notice")) {
            firstBox = false;
            orvex::waitFor(4000);
            // A Qt timer does not fire again inside its own slot, so the ticks a nested event
            // loop could still deliver (another element's, a relayed one) are raised by hand.
            if (auto* w = dynamic_cast<FTestGuide*>(MUtils::GlobalTGObj())) {
                emit w->ResultTimerTick();
                orvex::waitFor(400);
                emit w->ResultTimerTick();
            }
        }
        return r.defaultAnswer();
    };
    QStringList wireAtFirstStop;
    QString mark, information;
    bool alertSeen = false;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide&) { ASSERT_TRUE(simulator().injectEvent(com3, 1, 'Y')); })
        .when(
            "over pressure 2",
            [&](FTestGuide& w) {
                alertSeen = alertSeen || w.xtAlert()->isVisible();
                return MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("2") && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                wireAtFirstStop = wire(com3);
                mark = headerCaption(*e, 2);
                information = store(*e, 2)->ChannelInformation();
                EXPECT_TRUE(running(w));
                EXPECT_FALSE(e->vti()->Channel("1", true)->EndTest());
                emit w.RetestTheChannel(MUtils::mcolChannelInfo->Item("2"), "2");
                EXPECT_FALSE(headerCaption(*e, 2).contains(" (O)"));
            })
        .nextWhen("run over", idle, 120);
    perform(e, setup);

    ASSERT_TRUE(lastAnswers);
    EXPECT_EQ(lastAnswers->primeRequests(), 0);
    EXPECT_FALSE(alertSeen);
    EXPECT_EQ(count(wireAtFirstStop, "[END,2]"), 1) << wireAtFirstStop.join(" ").toStdString();
    EXPECT_EQ(count(wireAtFirstStop, "[END,1]"), 0);
    EXPECT_TRUE(mark.endsWith(" (O)")) << mark.toStdString();
    EXPECT_EQ(information, QString("%1|2").arg(com3));
    // One message and one tone per real stop: the polls during the open message added nothing.
    EXPECT_EQ(boxTexts().count(overPressureText(2)), 2) << boxTexts().join(" | ").toStdString();
    EXPECT_EQ(boxTexts().count(overPressureText(1)), 1);
    EXPECT_EQ(tones(), (QList<std::pair<int, int>>{{3000, 400}, {3000, 400}, {3000, 400}}));
    // The re-test started channel 2 again as an occlusion channel.
    const QStringList all = wire(com3);
    EXPECT_EQ(count(all, "[C2O]"), 2) << all.join(" ").toStdString();
    EXPECT_EQ(count(all, "[C1O]"), 1);
    EXPECT_NEAR(value(*e, 1, "PKPR"), 600, 60);
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_EQ(setup->UserAction(), 0);
}

// Reset during a run ends it: the window is idle and can start again, and the values the user
// agreed to reset are gone.
TEST_F(OcclusionRun, ResetDuringARunLeavesTheWindowStartable) {
    handChannels({choice(1, 3, 1)});
    auto e = occlusionElement({"20"});
    auto setup = std::make_shared<orvex::TestSetup>();
    answerBox = [](const orvex::msgbox::Request& r) {
        return r.text.contains("reset previous values") ? orvex::msgbox::Yes : r.defaultAnswer();
    };
    bool idleAfterReset = false, startable = false;
    int storesAfterReset = -1;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide& w) {
                w.ResetResults();
                idleAfterReset = !running(w) && !w.stopTestFlag() && !e->vti();
                startable = buttonEnabled(w, Toolbar::Start);
                storesAfterReset = e->result()->ChnMeasurementCount();
                click(w, Toolbar::Start);
            })
        .when(
            "running again", [](FTestGuide& w) { return running(w); },
            [](FTestGuide& w) { click(w, Toolbar::Stop); })
        .nextWhen("stopped", idle);
    perform(e, setup);

    EXPECT_TRUE(idleAfterReset);
    EXPECT_TRUE(startable);
    EXPECT_EQ(storesAfterReset, 0);
    EXPECT_EQ(selectionsMade, 2);
    EXPECT_EQ(count(wire(comPorts().at(1)), "[C3O]"), 2);
}

// The record that reports the over pressure carries the pressure that passed the limit (the
// simulator's 600 mmHg, reached at 30 s by 20 mmHg a second at 100 ml/h): it is the channel's
// peak, the time of its peak and the last point of its pressure graph, in the result and in the
// printed report (build/review/element/occlusion-report.pdf and its first page as PNG).
TEST_F(OcclusionRun, TheOverPressureRecordIsThePeakAndTheLastGraphPoint) {
    handChannels({choice(0, 4, 1)});
    auto e = occlusionElement({"100"});
    auto setup = std::make_shared<orvex::TestSetup>();
    script.start().nextWhen("over pressure", idle, 120);
    perform(e, setup);

    EXPECT_EQ(boxTexts(), QStringList{overPressureText(1)});
    const auto s = store(*e, 1);
    ASSERT_TRUE(s && s->WaveData());
    EXPECT_EQ(value(*e, 1, "PKPR"), 600);
    QString peakTime;
    for (const auto& m : s->MeasurementColl())
        if (m->Key() == "TIMPEAK1" + s->Name()) peakTime = m->StoredValue().toString();
    EXPECT_EQ(peakTime, "00:00:30");
    const auto& wave = s->WaveData();
    ASSERT_EQ(wave->Count(), 31);
    EXPECT_FLOAT_EQ(wave->SampleArray()[30], 600);
    EXPECT_FLOAT_EQ(wave->SampleArray()[29], 580);

    const QString dir = orvex::test::reviewDir("element");
    const QString pdf = dir + "/occlusion-report.pdf";
    EXPECT_TRUE(orvex::test::printReport(*e, setup, pdf, 10));
    const QString text = orvex::test::pdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "the printed report holds no text";
    EXPECT_TRUE(text.contains("600.00")) << text.toStdString();
    EXPECT_FALSE(text.contains("580.00")) << text.toStdString();
    orvex::test::pdfPagesAsPng(pdf, dir + "/occlusion-report");
}
