// Whole Dual Flow test steps against the simulated analyzers through the real link server: the
// two phases of each channel up to the volume stop at the primary plus the secondary volume, the
// phase measurements, and an air lock that stops one channel while the other runs on.
#include "tests/e2e/ElementRunFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/IResultData.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

class DualFlowRun : public ElementRunFixture {
protected:
    // The suite's analyzers started with pumps of the given options (the simulator's).
    static void startPumps(const QStringList& arguments) {
        simulatorArguments = arguments;
        ElementRunFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        ElementRunFixture::TearDownTestSuite();
        simulatorArguments.clear();
    }
    static std::shared_ptr<CTestDualFlow> dualElement(const QStringList& rows) {
        return element<CTestDualFlow, CConfigDualFlow>(300, rows);
    }
    struct VolumeStopRun {
        std::shared_ptr<CTestDualFlow> element;
        std::shared_ptr<orvex::TestSetup> setup;
        QString lastRecord; // the record that stopped channel 1
    };
    // One row on channel 1 of the first analyzer, run until the window is idle again; the newest
    // record is kept while it runs, so the test sees the record that stopped the channel.
    VolumeStopRun runToTheVolumeStop(const QString& row) {
        handChannels({choice(0, 1, 1)});
        VolumeStopRun run{dualElement({row}), std::make_shared<orvex::TestSetup>(), {}};
        const auto e = run.element;
        QString& last = run.lastRecord;
        script.start()
            .waitFor("running", [](FTestGuide& w) { return running(w); })
            .nextWhen(
                "stopped on its volume",
                [e, &last](FTestGuide& w) {
                    if (e->vti())
                        if (const auto channel = e->vti()->Channel("1", true))
                            last = TestElementFrame::lastRecord(channel->StoreData());
                    return idle(w);
                },
                90);
        perform(e, run.setup);
        return run;
    }
    // The secondary volume of channel 1 is its volume from the end of the primary phase to the
    // record that stopped the channel, which lies at or past the row's two volumes. The primary
    // volume is shown to two decimals; the secondary one is counted from the unrounded end of the
    // primary phase.
    static void expectSecondaryVolumeUpToTheStop(const CTestDualFlow& e, const QString& lastRecord,
                                                 double volumeLimit) {
        ASSERT_FALSE(lastRecord.isEmpty());
        const double delivered = CTestDualFlow::volumeOfRecord(lastRecord);
        EXPECT_GE(delivered, volumeLimit) << lastRecord.toStdString();
        EXPECT_NEAR(value(e, 1, "DSVOL"), delivered - value(e, 1, "DPVOL"), 0.006) << lastRecord.toStdString();
    }
};

} // namespace

namespace {

// Pumps that go over from the row's primary rate to 50 ml/h after 2 ml. Both phases are as long
// as they must be for a rate each (12 and 6 simulated minutes): the volumes the row names only
// add waiting, and the tolerances stand for the analyzer seconds a stop lands late, which do
// not depend on the volume.
class DualFlowTwoPhases : public DualFlowRun {
protected:
    static void SetUpTestSuite() {
        startPumps({"--dual-secondary-rate", "50", "--dual-primary-volume", "2"});
    }
};

} // namespace

// Row "10#50#2#4#0#00:00:00": 10 ml/h for 2 ml, then 50 ml/h for 4 ml. Channel 1 runs to its
// volume stop at 6 ml; channel 2 stops on an air lock early while channel 1 runs on.
TEST_F(DualFlowTwoPhases, PhasesToTheVolumeStopAndAnAirLock) {
    const int com3 = comPorts().at(0);
    handChannels({choice(0, 1, 1), choice(0, 2, 2)});
    const QString row = "10#50#2#4#0#00:00:00";
    auto e = dualElement({row, row});
    auto setup = std::make_shared<orvex::TestSetup>();
    bool channel1RanOn = false;
    QString lockMark;
    script.start()
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [&](FTestGuide&) { ASSERT_TRUE(simulator().injectEvent(com3, 2, 'a')); })
        .when(
            "air lock handled",
            [&](FTestGuide&) {
                return MUtils::mcolChannelInfo && MUtils::mcolChannelInfo->Contains("2") && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                lockMark = headerCaption(*e, 2);
                channel1RanOn = running(w) && e->vti() && !e->vti()->Channel("1", true)->EndTest();
            })
        .nextWhen("stopped", idle, 240);
    perform(e, setup);

    EXPECT_TRUE(channel1RanOn);
    EXPECT_TRUE(lockMark.endsWith(" (a)")) << lockMark.toStdString();
    EXPECT_TRUE(boxTexts().contains(
        "Test Termination Notice: Air lock detected (Channel #2). Please restart the test.."));
    EXPECT_TRUE(boxTexts().contains("Test stopped due to the volume at Channel #1 is exceeded"));
    EXPECT_EQ(tones().count({3000, 400}), 1);
    EXPECT_NEAR(value(*e, 1, "DPVOL"), 2, 0.3);
    EXPECT_NEAR(value(*e, 1, "DSVOL"), 4, 0.5);
    EXPECT_NEAR(value(*e, 1, "DPFR"), 10, 0.5);
    EXPECT_NEAR(value(*e, 1, "DSFR"), 50, 2.5);
    EXPECT_NEAR(value(*e, 1, "OERR"), 0, 5);
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_EQ(setup->UserAction(), 0);
}

namespace {

// Pumps that go over to 15 ml/h after 1 ml: against a row whose primary rate is 10 ml/h that is
// no rise above twice the primary rate, which the rising-edge test alone never found (every
// record stayed a primary-phase record, the secondary flow read 0).
class DualFlowSmallChange : public DualFlowRun {
protected:
    static void SetUpTestSuite() {
        startPumps({"--dual-secondary-rate", "15", "--dual-primary-volume", "1"});
    }
};

} // namespace

// Row "10#15#1#1#0#00:00:00": 10 ml/h for 1 ml, then 15 ml/h; the volume limit of 2 ml is
// reached after some ten simulated minutes in the secondary phase, and each phase reads its own
// rate and volume. The secondary volume is judged against the record that stopped the channel:
// at this test's pace a loaded machine's tenth of a second is six analyzer seconds past 2 ml.
TEST_F(DualFlowSmallChange, BothPhasesUpToTheVolumeStop) {
    const auto [e, setup, lastRecord] = runToTheVolumeStop("10#15#1#1#0#00:00:00");

    EXPECT_EQ(boxTexts(), QStringList{"Test stopped due to the volume at Channel #1 is exceeded"});
    EXPECT_EQ(lastRecord.section('|', 9, 9), "False") << lastRecord.toStdString();
    EXPECT_NEAR(value(*e, 1, "DPVOL"), 1, 0.01);
    expectSecondaryVolumeUpToTheStop(*e, lastRecord, 2.0);
    EXPECT_NEAR(value(*e, 1, "DPFR"), 10, 0.1);
    EXPECT_NEAR(value(*e, 1, "DSFR"), 15, 0.2);
    ASSERT_TRUE(store(*e, 1));
    EXPECT_TRUE(store(*e, 1)->VolumeReached());
    ASSERT_EQ(setup->committed().size(), 1u);
}

namespace {

// A pump that goes from 100 to 95 ml/h after 1 ml with 2 % noise on each second's flow: single
// seconds of the primary phase read below the midpoint of the two rates long before the change.
class DualFlowNoisyCloseRates : public DualFlowRun {
protected:
    static void SetUpTestSuite() {
        startPumps({"--dual-secondary-rate", "95", "--dual-primary-volume", "1", "--noise", "2"});
    }
};

} // namespace

// Row "100#95#1#1#0#00:00:00" through the link server: the change is found where the pump
// delivered its primary volume (it was found after 3 to 9 s: Primary Volume 0.06 to 0.22), and
// the secondary phase's figures are its own: from that point to the record that stopped the
// channel. How far past 1 ml that record lies depends on how soon the stop lands; at this
// test's pace a loaded machine's tenth of a second is several analyzer seconds, so the secondary
// volume is judged against the records, not against a stop on time.
TEST_F(DualFlowNoisyCloseRates, PhasesWhereThePumpChanged) {
    const auto [e, setup, lastRecord] = runToTheVolumeStop("100#95#1#1#0#00:00:00");

    EXPECT_EQ(boxTexts(), QStringList{"Test stopped due to the volume at Channel #1 is exceeded"});
    EXPECT_NEAR(value(*e, 1, "DPVOL"), 1, 0.005);
    expectSecondaryVolumeUpToTheStop(*e, lastRecord, 2.0);
    EXPECT_NEAR(value(*e, 1, "DPFR"), 100, 1.5);
    EXPECT_NEAR(value(*e, 1, "DSFR"), 95, 1.5);
    EXPECT_NEAR(value(*e, 1, "OERR"), (value(*e, 1, "DSFR") - 95) / 95 * 100, 0.01);
}

// The user's Stop two seconds into the primary phase (of the pumps' 12 minutes), then Next: the
// secondary phase was never read. Its rows are not judged on the zeros they started with (the
// result listed "Secondary Flow 0.00 ml/h" as failed), the channels fail for the phase they did
// not measure, so the result is no pass, and the report's table says "no reading" for that
// phase's rows, as the window's grid does, where it printed "0.00 ml/h".
TEST_F(DualFlowTwoPhases, StoppedInThePrimaryPhaseTheSecondaryHasNoReading) {
    handChannels({choice(0, 1, 1), choice(0, 2, 2)});
    const QString row = "10#50#2#4#0#00:00:00";
    auto e = dualElement({row, row});
    // The secondary flow judged against limits, which its zeros failed.
    auto setup = setupWithLimit(*e, "DSFR", "ml/h", 62.5f, 37.5f);
    ASSERT_TRUE(setup);
    const auto elapsed = [e](int testChannel) {
        const auto run = e->vti() ? e->vti()->Channel(QString::number(testChannel), true) : nullptr;
        const QString rec = run ? TestElementFrame::lastRecord(run->StoreData()) : QString();
        return rec.isEmpty() ? -1 : MUtils::TimeStringToSeconds(rec.section('|', 4, 4));
    };
    // Readings of a channel in the result, not only in the access object: a Stop taken inside a
    // collection pass judges before that pass's records are stored.
    const auto inResult = [e](int testChannel) {
        const auto s = store(*e, testChannel);
        return s && s->WaveData() && s->WaveData()->Count() > 2;
    };
    int stoppedAt = -1;
    script.start()
        .whenThenGoOn(
            "both channels measure",
            [&](FTestGuide& w) {
                return running(w) && elapsed(1) >= 2 && elapsed(2) >= 2 && inResult(1) && inResult(2) &&
                       !e->tickBusy() && !e->collecting();
            },
            [&](FTestGuide& w) {
                stoppedAt = elapsed(1);
                click(w, Toolbar::Stop);
            })
        .when(
            "stopped", runOver,
            [](FTestGuide& w) {
                QApplication::processEvents();
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex),
                                  Qt::LeftButton);
                QApplication::processEvents();
                orvex::test::screenshot(w, "element", "dualflow-stopped-in-primary-result");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    ASSERT_GE(stoppedAt, 2);
    // Stopped well inside the primary phase (12 simulated minutes).
    EXPECT_LT(elapsed(1), 600);
    const auto result = std::dynamic_pointer_cast<ResultFrame>(e->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    for (int n = 1; n <= 2; ++n) {
        const auto s = store(*e, n);
        ASSERT_TRUE(s) << n;
        EXPECT_TRUE(result->PhaseWithoutReading(*s)) << n;
        for (const auto& m : s->MeasurementColl()) {
            const QString key = m->Key();
            // The primary volume the Stop cut short is not judged either: its limit is set on the
            // volume the row sets.
            const int expected = key.startsWith("CHNAME")                             ? 2
                                 : key.startsWith("DS") || key.startsWith("DPVOL") ? 0
                                                                                    : 1;
            EXPECT_EQ(m->Status(), expected) << n << " " << key.toStdString();
        }
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath("dualflow-stopped.pdf");
    ASSERT_TRUE(orvex::test::printReport(*e, setup, pdf, 0));
    const QString text = orvex::test::pdfText(pdf).simplified();
    EXPECT_EQ(text.count("Secondary Flow 50.00 no reading"), 2) << text.toStdString();
    EXPECT_EQ(text.count("Secondary Volume 4.00 no reading"), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("(^| )0\\.00 ml/h"))) << text.toStdString();
    orvex::test::pdfPagesAsPng(pdf,
                               orvex::test::screenshotDir("element") + "/dualflow-stopped-in-primary-report");
}
