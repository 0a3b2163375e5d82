// The host program against the simulated analyzers, from `orvex new` to the report: each test
// makes a document with the program, runs it headless with handed-in answers through the real
// link server, and looks at what the program wrote (the document, opened again through the
// plug-in, the report's text, the screenshots).
#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurve.h"
#include "host/IMeasurement.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ProgressLog.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "orvex/MainWindow.h"
#include "orvex/PlugInLoader.h"
#include "orvex/TestDocument.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/PdfFit.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/WidgetAppEnvironment.h"
#include "vti/HandedInAnswers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using orvex::test::HeadlessRun;
using orvex::test::pdfPagesAsPng;
using orvex::test::pdfText;

namespace {

using orvex::test::fileBytes;
using Finished = orvex::test::ProgramRun;
using Orvex = orvex::test::ScaledHostProgram;

QString channelList(const QList<int>& ports, int count) {
    return HeadlessRun::channelArgument(ports, count);
}

class OrvexHost : public orvex::test::HostRunFixture<> {
protected:
    static void SetUpTestSuite() {
        HostRunFixture::SetUpTestSuite();
        // Short PCA boluses (0.5 mL, six seconds at the bolus rate), so a second one falls into the
        // lockout time. The Dual Flow pumps go over to 50 mL/h after 5 mL, as the Dual Flow case's
        // row says.
        const QString notStarted =
            tryStartAnalyzers(2, kScale,
                              {"--noise", "1", "--pca-bolus-volume", "0.5", "--dual-primary-volume", "5",
                               "--dual-secondary-rate", "50"});
        ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
        const Finished tests = orvex({"tests"});
        if (tests.status != 0) notLoaded = "the program cannot load the plug-in: " + tests.err;
    }
    void SetUp() override { ASSERT_TRUE(notLoaded.isEmpty()) << notLoaded.toStdString(); }

    // The plug-in, loaded into this process.
    static std::shared_ptr<orvex::IPlugIn> plugIn() { return orvex::test::loadedPlugIn(); }

    // The report printed again from the stored document (`orvex print`) is the run's own: every
    // word at its place on its page. A later print read the loaded rows indented twice over.
    void expectReprintIsTheRunsReport(const QString& document, const QString& runsReport) {
        const QString again = dir.filePath(QFileInfo(runsReport).completeBaseName() + "-printed-again.pdf");
        const Finished printed = orvex({"print", document, "-o", again});
        ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        EXPECT_TRUE(printed.out.contains("Report: " + again)) << printed.out.toStdString();
        const QStringList run = orvex::test::pdfWordBoxes(runsReport);
        const QStringList later = orvex::test::pdfWordBoxes(again);
        ASSERT_FALSE(run.isEmpty()) << runsReport.toStdString();
        qsizetype at = 0;
        while (at < run.size() && at < later.size() && run.at(at) == later.at(at)) ++at;
        EXPECT_EQ(at, std::max(run.size(), later.size()))
            << "from word " << at << " on, the run's report reads\n"
            << run.mid(at, 6).join('\n').toStdString() << "\nand the one printed again\n"
            << later.mid(at, 6).join('\n').toStdString();
    }

    static inline QString notLoaded;
};

// The report's result tables read on every page: each result row under the column heading and
// its channel's caption, wherever a page breaks a table (the captions are the result's own).
void expectRowsUnderTheirHeading(const QString& pdf, orvex::IResultData& result) {
    QStringList measurements, channels;
    for (long i = 1; i <= result.MeasurementCount(); ++i) {
        const auto m = result.Measurement(orvex::Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        (m->Key().startsWith("CHNAME") ? channels : measurements) << m->Description().trimmed();
    }
    ASSERT_FALSE(measurements.isEmpty());
    ASSERT_FALSE(channels.isEmpty());
    const QStringList problems =
        orvex::test::rowsWithoutTheirHeading(pdf, measurements, channels, "Default limits");
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// The lab user's click on Run in the host window, then inside the modal test guide window Start
// once it is up and Next once the run has ended; `atTheEnd` sees the test guide window before
// Next. False when the run did not get that far.
bool runThroughTheWindow(orvex::app::MainWindow& window, const std::function<void(QWidget&)>& atTheEnd) {
    bool started = false, ended = false;
    QTimer guide;
    guide.setInterval(100);
    QObject::connect(&guide, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* bar = top->isVisible() ? top->findChild<orvex::XTgToolbar*>() : nullptr;
            if (!bar) continue;
            if (!started && bar->Item(orvex::XTgToolbar::Start)->isEnabled()) {
                started = true;
                QTest::mouseClick(bar->Item(orvex::XTgToolbar::Start), Qt::LeftButton);
            } else if (started && !ended && bar->RunState() == 2) {
                ended = true;
                atTheEnd(*top);
                QTest::mouseClick(bar->Item(orvex::XTgToolbar::Next), Qt::LeftButton);
            }
        }
    });
    guide.start();
    auto* bar = window.findChild<QToolBar*>("hostToolbar");
    QAction* run = window.findChild<QAction*>("run");
    if (!bar || !run) return false;
    QTest::mouseClick(bar->widgetForAction(run), Qt::LeftButton);
    guide.stop();
    return started && ended;
}

} // namespace

TEST_F(OrvexHost, FlowOnTwoAnalyzersStoppedByTheVolume) {
    const QList<int> ports = analyzers->comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("flow.xml");
    // 600 mL/h until 1 mL: six simulated minutes.
    const Finished made =
        orvex({"new", "--type", "100", "--channels", "8", "--row", "600#1#0#00:00:00", "-o", doc});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();

    const QString out = dir.filePath("out");
    const Finished run =
        orvex(runArguments(doc, channelList(ports, 8)) + QStringList{"--out", out, "--screenshots"});
    ASSERT_EQ(run.status, orvex::test::statusOfAnEndedRun(run.out))
        << run.out.toStdString() << run.err.toStdString();
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(run.out.contains(QStringLiteral("channel %1  ").arg(n, 2))) << n << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression("Element 1 \\(.*\\): (Passed|Failed)")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Report: " + out + "/flow.pdf"));
    EXPECT_TRUE(QFile::exists(out + "/screenshots/flow-1-guide.png"));
    EXPECT_TRUE(QFile::exists(out + "/screenshots/flow-1-result.png"));

    const auto reopened = open(out + "/flow.xml");
    ASSERT_EQ(reopened->elements().size(), 1u);
    auto result = std::dynamic_pointer_cast<CResultFlow>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_NE(result->Status(), 0);
    for (int n = 1; n <= 8; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        const auto average = store->MeasurementData("MAVGFR" + QString::number(n) + store->Name(), false);
        const auto volume = store->MeasurementData("VOL" + QString::number(n) + store->Name(), false);
        ASSERT_TRUE(average && volume) << n;
        // 1 % noise on the rate. The run stops once the volume is reached; how far past it a
        // channel got depends on the clock's speed, but its volume is its rate times its time.
        const double rate = average->StoredValue().toDouble();
        const double ml = volume->StoredValue().toDouble();
        EXPECT_NEAR(rate, 600, 12) << n;
        EXPECT_GE(ml, 0.98) << n;
        ASSERT_TRUE(store->WaveData()) << n;
        const int seconds = store->WaveData()->Count();
        EXPECT_NEAR(ml, rate * seconds / 3600.0, 0.03 * ml + rate * 2 / 3600.0)
            << n << " " << seconds << " s";
    }

    orvex::test::expectPdfFits(out + "/flow.pdf", "flow-report");
    expectRowsUnderTheirHeading(out + "/flow.pdf", *result);
    // Both analyzers ran channels of the run: the head names each by its COM port.
    const QString firstPage = orvex::test::pdfPageTexts(out + "/flow.pdf").value(0);
    for (int port : ports)
        EXPECT_TRUE(firstPage.contains(QStringLiteral("Analyzer COM%1: serial ").arg(port)))
            << port << firstPage.toStdString();
    const QString text = pdfText(out + "/flow.pdf");
    ASSERT_FALSE(text.isEmpty()) << "the printed report holds no text";
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("Channel #%1 SN").arg(n))) << n << text.toStdString();
    EXPECT_GE(text.count("Trumpet Curve"), 8) << text.toStdString();

    expectReprintIsTheRunsReport(out + "/flow.xml", out + "/flow.pdf");

    // Opened and saved again by the program: the same bytes, the same judgement.
    const Finished saved = orvex({"save", out + "/flow.xml", "-o", dir.filePath("again.xml")});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(fileBytes(out + "/flow.xml"), fileBytes(dir.filePath("again.xml")));
}

// Four channels at 4 ml/h against a clamped line: the pressure takes some 12 minutes to the
// analyzer's limit, time for several progress rounds after channel 2's alarm. Channel 2's pump
// reports its over pressure early: that channel alone stops with the alarm mark, the others run
// on to their own.
TEST_F(OrvexHost, OcclusionWithOverPressureOnOneChannel) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("occlusion.xml");
    ASSERT_EQ(orvex({"new", "--type", "200", "--channels", "4", "--row", "4", "-o", doc}).status, 0);
    // With the result timer's tick count in each progress round, as the benchmark asks for it.
    QProcessEnvironment env = Orvex::environment();
    env.insert("ORVEX_PRINT_RESULT_TICKS", "1");
    orvex::test::HostProgram run(runArguments(doc, channelList(ports, 4)), env);
    ASSERT_TRUE(run.waitForOutput("mmHg  running\n", 120000));
    // Test channel 2 is the first analyzer's key 2 (channels are handed out analyzer by analyzer).
    ASSERT_TRUE(analyzers->simulator().injectEvent(ports[0], 2, 'o'));
    const Finished f = run.finish();
    ASSERT_EQ(f.status, orvex::test::statusOfAnEndedRun(f.out)) << f.out.toStdString() << f.err.toStdString();
    // The occlusion test's normal end: a note of the run, not a message box's text.
    EXPECT_TRUE(f.out.contains("Note: channel 2 stopped: over pressure detected\n")) << f.out.toStdString();
    EXPECT_FALSE(f.out.contains("Termination Notice")) << f.out.toStdString();
    // A progress round in which channel 2 had stopped and the others still ran.
    const QRegularExpression round("channel  1  [^\\n]*running\\n  channel  2  [^\\n]*stopped\\n"
                                   "  channel  3  [^\\n]*running\\n  channel  4  [^\\n]*running\\n");
    EXPECT_TRUE(f.out.contains(round)) << f.out.toStdString();
    // Each round tells how often the window's result timer has ticked: a count that grows.
    QList<qint64> ticks;
    for (const auto& m : QRegularExpression("\n  result ticks (\\d+)\n").globalMatch(f.out))
        ticks << m.captured(1).toLongLong();
    ASSERT_GE(ticks.size(), 2) << f.out.toStdString();
    EXPECT_GT(ticks.last(), ticks.first()) << f.out.toStdString();
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end())) << f.out.toStdString();
    EXPECT_TRUE(f.out.contains(QRegularExpression("Element 1 \\(.*\\): (Passed|Failed)")))
        << f.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("occlusion.pdf")));
    orvex::test::expectPdfFits(dir.filePath("occlusion.pdf"), "occlusion-report");
    expectReprintIsTheRunsReport(doc, dir.filePath("occlusion.pdf"));

    const auto reopened = open(doc);
    ASSERT_EQ(reopened->elements().size(), 1u);
    const auto result = reopened->elements().front()->Result();
    ASSERT_TRUE(result);
    // The channel headers as the document holds them: their captions carry the alarm marks.
    auto caption = [&](int n) {
        const QString head = "CHNAME" + QString::number(n);
        for (long i = 1; i <= result->MeasurementCount(); ++i) {
            const auto m = result->Measurement(orvex::Variant(static_cast<int32_t>(i)));
            if (m && m->Key().startsWith(head + "Channel #")) return m->Description();
        }
        return QString();
    };
    EXPECT_TRUE(caption(2).endsWith(" (O)")) << caption(2).toStdString();
    // The others ran on to the pump's own over pressure.
    for (int n : {1, 3, 4})
        EXPECT_TRUE(caption(n).endsWith(" (O)")) << n << ": " << caption(n).toStdString();
    // Marked or not, every channel opens again under its own number, with its pressure curve.
    const auto frame = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(result);
    ASSERT_TRUE(frame);
    for (int n = 1; n <= 4; ++n) {
        const auto store = frame->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        EXPECT_EQ(store->OrgChnNumber(), n);
        ASSERT_TRUE(store->WaveData()) << n;
        EXPECT_GT(store->WaveData()->Count(), 1) << n;
    }
}

// Dual Flow at 20 ml/h until the pump's primary volume (5 ml, the simulator's), then its
// secondary rate of 50 ml/h for 2 ml. The change is found as a rise above twice the primary rate,
// so the secondary rate has to be more than that. Both phase rates are measured and stored; the
// stored waveform is judged against the secondary rate from the change on, so its set rate, its
// overall error and its trumpet curve say what the result table says. The report is kept for
// review in build/review/e2e (PDF and its pages as PNG).
TEST_F(OrvexHost, DualFlowMeasuresBothPhaseRates) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("dual.xml");
    ASSERT_EQ(
        orvex({"new", "--type", "300", "--channels", "2", "--row", "20#50#5#2#0#00:00:00", "-o", doc}).status,
        0);
    const Finished run = orvex(runArguments(doc, channelList(ports, 2)));
    ASSERT_EQ(run.status, orvex::test::statusOfAnEndedRun(run.out))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QRegularExpression("Element 1 \\(.*\\): (Passed|Failed)")))
        << run.out.toStdString();

    const auto reopened = open(doc);
    ASSERT_EQ(reopened->elements().size(), 1u);
    auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    for (int n = 1; n <= 2; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        auto value = [&](const QString& code) {
            const auto m = store->MeasurementData(code + QString::number(n) + store->Name(), false);
            return m ? OrvexQuelo4::MUtils::PercentTextToDouble(m->StoredValue().toString()) : -1.0;
        };
        EXPECT_NEAR(value("DPFR"), 20, 1) << n;
        EXPECT_NEAR(value("DSFR"), 50, 2.5) << n;
        EXPECT_NEAR(value("DPVOL"), 5, 0.3) << n;
        const auto wave = store->WaveData();
        ASSERT_TRUE(wave) << n;
        EXPECT_FLOAT_EQ(wave->SetRate(), 50) << n;
        EXPECT_NEAR(wave->OverallPctError(), value("OERR"), 0.05) << n;
        // The change comes after 15 minutes at 20 ml/h (a little later where the pump's noise
        // delays it); the trumpet windows the secondary phase fills stay near its rate (1 % noise
        // per second), nowhere near the +150 % that the primary rate would give.
        const int32_t change = 930;
        ASSERT_GT(wave->Count(), change) << n;
        const auto curve = wave->TrumpetCurve();
        ASSERT_TRUE(curve) << n;
        int fitting = 0;
        for (int i = 1; i <= curve->WindowCount(); ++i) {
            const CObservationWindow* w = curve->Window(i);
            if (!w || w->Count() < 1 || w->Count() > wave->Count() - change) continue;
            ++fitting;
            EXPECT_NEAR(w->Min(), 0, 15) << n << " window " << w->Length();
            EXPECT_NEAR(w->Max(), 0, 15) << n << " window " << w->Length();
        }
        EXPECT_GT(fitting, 0) << n;
    }
    const QString review = qEnvironmentVariable("ORVEX_BUILD_DIR") + "/review/e2e";
    QDir().mkpath(review);
    QFile::remove(review + "/dual.pdf");
    QFile::copy(dir.filePath("dual.pdf"), review + "/dual.pdf");
    pdfPagesAsPng(review + "/dual.pdf", review + "/dual");
    orvex::test::expectPdfFits(dir.filePath("dual.pdf"), "dualflow-report");
    expectRowsUnderTheirHeading(dir.filePath("dual.pdf"), *result);
    expectReprintIsTheRunsReport(doc, dir.filePath("dual.pdf"));
    const QString text = pdfText(dir.filePath("dual.pdf"));
    ASSERT_FALSE(text.isEmpty()) << "the printed report holds no text";
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("Channel #%1 SN").arg(n))) << n << text.toStdString();
}

// A Dual Flow run broken off (Ctrl-C) two seconds into its primary phase: the secondary phase was
// never read, and nothing of it is judged on the zeros it started with. Before, the output and the
// report's first page said "failed: Channel #1 SN #..., Secondary Flow 0.00 ml/h (limits 37.50 to
// 62.50 ml/h, Default limits)" for each channel; the report printed again from the stored
// document said the same. The run is aborted, and the break-off is why the phase was not reached:
// the output, the reports and the document say nothing failed of it (they listed "phase not
// reached: no reading: ..." under "Aborted", from the caption the stop had failed).
TEST_F(OrvexHost, ADualFlowRunStoppedInItsPrimaryPhaseIsNotJudgedOnTheOther) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("dual-stopped.xml");
    ASSERT_EQ(
        orvex({"new", "--type", "300", "--channels", "2", "--row", "20#50#5#2#0#00:00:00", "-o", doc}).status,
        0);
    Orvex run(runArguments(doc, channelList(ports, 2)));
    ASSERT_TRUE(run.waitForOutput(
        QRegularExpression("channel  2  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n"), 120000))
        << run.output().toStdString();
    QThread::msleep(2000);
    run.signal(SIGINT);
    const Finished f = run.finish();
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_EQ(f.status, 130) << shown;
    EXPECT_TRUE(f.out.contains("Element 1 (Dual Flow test): Aborted") || f.out.contains(": Aborted"))
        << shown;
    // The phase it never reached is never judged on its zeros, nor failed for the break-off.
    EXPECT_FALSE(f.out.contains("Secondary")) << shown;
    EXPECT_FALSE(f.out.contains("failed: ")) << shown;
    EXPECT_TRUE(f.out.contains(": Aborted (interrupted by SIGINT at ")) << shown;
    EXPECT_TRUE(f.out.contains("\n  no measurement failed its limits\n")) << shown;

    const QString printed = dir.filePath("dual-stopped-printed.pdf");
    const Finished print = orvex({"print", doc, "-o", printed});
    ASSERT_EQ(print.status, 0) << print.err.toStdString();
    for (const QString& pdf : {dir.filePath("dual-stopped.pdf"), printed}) {
        const QString firstPage = orvex::test::pdfPageTexts(pdf).value(0).simplified();
        ASSERT_FALSE(firstPage.isEmpty()) << pdf.toStdString();
        EXPECT_FALSE(firstPage.contains("failed: ")) << pdf.toStdString() << "\n" << firstPage.toStdString();
        EXPECT_FALSE(firstPage.contains("Secondary Flow 0.00")) << firstPage.toStdString();
        EXPECT_FALSE(firstPage.contains("phase not reached")) << firstPage.toStdString();
        EXPECT_TRUE(firstPage.contains("Aborted")) << firstPage.toStdString();
    }
    // The stored rows of the phase it never reached are not judged; the primary ones are.
    const auto reopened = open(doc);
    auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    for (int n = 1; n <= 2; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        EXPECT_TRUE(result->PhaseWithoutReading(*store)) << n;
        for (const auto& [code, status] : {std::pair{"DSFR", 0}, {"DSVOL", 0}, {"CHNAME", 0}, {"DPFR", 1}}) {
            const auto m = store->MeasurementData(code + QString::number(n) + store->Name(), false);
            ASSERT_TRUE(m) << code;
            EXPECT_EQ(m->Status(), status) << n << " " << code;
        }
    }
}

// A Dual Flow run broken off (Ctrl-C) after its channel 1 ended by its time (30 s) in its primary
// phase, while channel 2 still ran in its own: aborted, channel 1 failed for the phase it ended
// without and named so ("phase not reached" under "Aborted"), channel 2, which the break-off
// stopped, failed for nothing, whichever way the break-off reached the result. Before, both
// channels were listed and failed (the stop judged the run as if it had ended), or neither (the
// result was handed over as its checks had left it).
TEST_F(OrvexHost, ABrokenOffDualFlowRunFailsOnlyThePhaseAChannelEndedWithout) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("dual-ended-then-broken-off.xml");
    ASSERT_EQ(orvex({"new", "--type", "300", "--row", "20#50#5#2#1#00:00:30", "--row", "20#50#5#2#0#00:00:00",
                     "-o", doc})
                  .status,
              0);
    Orvex run(runArguments(doc, channelList(ports, 2)));
    ASSERT_TRUE(run.waitForOutput(QRegularExpression("Note: channel 1 stopped: time reached\n"), 120000))
        << run.output().toStdString();
    ASSERT_TRUE(run.waitForOutput(
        QRegularExpression("channel  2  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n"), 120000))
        << run.output().toStdString();
    run.signal(SIGINT);
    const Finished f = run.finish();
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_EQ(f.status, 130) << shown;
    const QRegularExpression lines(
        ": Aborted \\(interrupted by SIGINT at [^\\n]*\\)\\n  phase not reached: no reading: Channel #1 SN #\\d+, "
        "Secondary Flow, Secondary Volume\\n  no measurement failed its limits\\n");
    EXPECT_TRUE(f.out.contains(lines)) << shown;
    EXPECT_FALSE(f.out.contains(QRegularExpression("Channel #2 SN #\\d+, Secondary"))) << shown;

    const QString printed = dir.filePath("dual-ended-then-broken-off-printed.pdf");
    const Finished print = orvex({"print", doc, "-o", printed});
    ASSERT_EQ(print.status, 0) << print.err.toStdString();
    for (const QString& pdf : {doc.chopped(4) + ".pdf", printed}) {
        const QString firstPage = orvex::test::pdfPageTexts(pdf).value(0).simplified();
        EXPECT_TRUE(firstPage.contains(QRegularExpression(
            "Aborted phase not reached: no reading: Channel #1 SN #\\d+, Secondary Flow, Secondary Volume no "
            "measurement failed its limits")))
            << pdf.toStdString() << "\n" << firstPage.toStdString();
        EXPECT_FALSE(firstPage.contains(QRegularExpression("Channel #2 SN #\\d+, Secondary")))
            << firstPage.toStdString();
    }
    orvex::test::expectPdfFits(doc.chopped(4) + ".pdf", "dual-ended-then-broken-off");
    const auto reopened = open(doc);
    auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 3);
    for (int n = 1; n <= 2; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        EXPECT_TRUE(result->PhaseWithoutReading(*store)) << n;
        const auto caption = store->MeasurementData("CHNAME" + QString::number(n) + store->Name(), false);
        ASSERT_TRUE(caption) << n;
        EXPECT_EQ(caption->Status(), n == 1 ? 2 : 0) << n;
    }
}

// A Dual Flow run whose channel ends by its time (STOP 1, 30 s) long before its pump goes over to
// the secondary rate (after 5 mL): the test fails whatever the limits, and says why, also with no
// standard in the document (before, the output and the report's head said "Failed" and only "no
// measurement failed its limits") or with none on the secondary rows: in the output, the report
// of the run and one printed later from the stored document.
TEST_F(OrvexHost, ADualFlowRunThatNeverReachedItsSecondaryPhaseFailsAndSaysWhy) {
    const QList<int> ports = analyzers->comPorts();
    const struct Case {
        const char* name;
        const char* removed; // from the document's limits
    } cases[] = {
        {"default limits", nullptr},
        {"no limits on the secondary rows", R"x(\s*<Limit Key="DS(?:FR|VOL)"[^>]*/>)x"},
        {"no standard", R"x(\s*<Standard .*</Standard>)x"},
    };
    const QString why(
        "\n  phase not reached: no reading: Channel #1 SN #\\d+, Secondary Flow, Secondary Volume\n  no measurement "
        "failed its limits, the test failed for no reading\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = dir.filePath(QStringLiteral("dual-30s-%1.xml").arg(&c - cases));
        ASSERT_EQ(orvex({"new", "--type", "300", "--row", "20#50#5#2#1#00:00:30", "-o", doc}).status, 0);
        if (c.removed) {
            QString xml = QString::fromUtf8(fileBytes(doc));
            const QRegularExpression removed(QString::fromLatin1(c.removed),
                                             QRegularExpression::DotMatchesEverythingOption);
            ASSERT_TRUE(xml.contains(removed)) << xml.toStdString();
            xml.remove(removed);
            ASSERT_TRUE(orvex::test::writeFileBytes(doc, xml.toUtf8()));
        }
        const Finished f = orvex(runArguments(doc, channelList(ports, 1)));
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 1) << shown;
        EXPECT_TRUE(f.out.contains(QRegularExpression(": Failed" + why))) << shown;
        EXPECT_FALSE(f.out.contains("failed: ")) << shown;

        const QString printed = dir.filePath(QStringLiteral("dual-30s-%1-printed.pdf").arg(&c - cases));
        const Finished print = orvex({"print", doc, "-o", printed});
        ASSERT_EQ(print.status, 0) << print.err.toStdString();
        const QRegularExpression onPage(
            "Failed phase not reached: no reading: Channel #1 SN #\\d+, Secondary Flow, Secondary Volume no "
            "measurement failed its limits, the test failed for no reading");
        for (const QString& pdf : {doc.chopped(4) + ".pdf", printed}) {
            const QString firstPage = orvex::test::pdfPageTexts(pdf).value(0).simplified();
            EXPECT_TRUE(firstPage.contains(onPage)) << pdf.toStdString() << "\n" << firstPage.toStdString();
        }
        orvex::test::expectPdfFits(doc.chopped(4) + ".pdf", QStringLiteral("dual-30s-%1").arg(&c - cases));
        // The document keeps the caption failed for the phase, whose rows are not judged.
        const auto reopened = open(doc);
        auto result =
            std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Status(), 2);
        const auto store = result->ReturnChannelDataFMKey("CHNAME1");
        ASSERT_TRUE(store);
        for (const auto& [code, status] : {std::pair{"CHNAME", 2}, {"DSFR", 0}, {"DSVOL", 0}, {"DPFR", 1}}) {
            const auto m = store->MeasurementData(code + QStringLiteral("1") + store->Name(), false);
            ASSERT_TRUE(m) << code;
            EXPECT_EQ(m->Status(), status) << code;
        }
    }
}

TEST_F(OrvexHost, PcaWithABolusInTheLockoutTimeStopsAndFailsBolusLock) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("pca.xml");
    // Ten minutes of lockout after a bolus (10 mL/h basal, until 10 mL).
    ASSERT_EQ(orvex({"new", "--type", "400", "--row", "1#10#10:00#10#5#0#0#00:00:00", "-o", doc}).status, 0);
    // The window's demand at ten clock seconds gives the first bolus. Once the analyzer has given
    // it and its pause is over, a second demand reaches the pump within the lockout: placed in the
    // analyzer's own time, whenever the loaded machine lets the first one through.
    Orvex running({"run", doc, "--ports", QString::number(ports[0]), "--channels",
                   QStringLiteral("%1:1=1").arg(ports[0]), "--trigger", "10"});
    ASSERT_TRUE(simulator().waitForChannel(ports[0], 1, "pca=basal boluses=1", 300000))
        << simulator().channelInfo(ports[0], 1).toStdString() << running.output().toStdString();
    // The run must have seen the first bolus end before the second begins (a pause of three
    // analyzer seconds is a few hundredths of a real second here, well inside one result tick of
    // a loaded machine): the demand waits for two more of its progress lines, some four analyzer
    // minutes, still well inside the ten minutes of lockout.
    const QRegularExpression progress("channel  1  \\d\\d:\\d\\d:\\d\\d");
    const int seen = static_cast<int>(running.output().count(progress));
    ASSERT_TRUE(running.waitForOutput(
        QRegularExpression(QStringLiteral("(?s)(?:.*?channel  1  \\d\\d:\\d\\d:\\d\\d){%1}").arg(seen + 2)),
        300000))
        << running.output().toStdString();
    ASSERT_TRUE(simulator().demand(ports[0], 1));
    const Finished run = running.finish();
    // A test that ran to its end and failed: a status of its own.
    ASSERT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        "Message: Bolus detected in the Lockout time of Channel #1, so the test is stopped."))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Element 1 (PCA test): Failed"));

    const auto reopened = open(doc);
    ASSERT_EQ(reopened->elements().size(), 1u);
    const auto result = reopened->elements().front()->Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    bool lockJudged = false;
    for (long i = 1; i <= result->MeasurementCount(); ++i) {
        const auto m = result->Measurement(orvex::Variant(static_cast<int32_t>(i)));
        if (m && m->Key().startsWith("BolusLock")) {
            lockJudged = true;
            EXPECT_EQ(m->Status(), 2);
        }
    }
    EXPECT_TRUE(lockJudged);
    orvex::test::expectPdfFits(dir.filePath("pca.pdf"), "pca-report");
    EXPECT_TRUE(pdfText(dir.filePath("pca.pdf")).contains("Bolus detected in Lockout"));
    expectReprintIsTheRunsReport(doc, dir.filePath("pca.pdf"));

    const Finished saved = orvex({"save", doc, "-o", dir.filePath("again.xml")});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(fileBytes(doc), fileBytes(dir.filePath("again.xml")));
}

// A Flow run whose channel 1 an air bubble stops in its first minute while channel 2 runs to its
// volume. The analyzer ends that channel's test and asks for it to be run again; a headless run
// tests nothing again. That is no pass (it was "Passed", exit status 0): the output, the exit
// status, the stored result, the report's head and the document printed again all say which
// channel, which alarm, when and how far it got. The measured values and the mark are kept.
// The stored document is kept for review in build/screenshots/e2e/alarm-stopped-flow.xml.
TEST_F(OrvexHost, AChannelAnAlarmStoppedAndNotTestedAgainIsNoPass) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("bubble.xml");
    // 120 mL/h until 20 mL: ten simulated minutes, ten real seconds.
    ASSERT_EQ(orvex({"new", "--type", "100", "--channels", "2", "--row", "120#20#0#00:00:00", "-o", doc}).status,
              0);
    Orvex running(runArguments(doc, channelList(ports, 2)));
    ASSERT_TRUE(running.waitForOutput(QRegularExpression("channel  1  \\d\\d:\\d\\d:\\d\\d"), 120000))
        << running.output().toStdString();
    // Test channel 1 is the first analyzer's key 1.
    ASSERT_TRUE(analyzers->simulator().injectEvent(ports[0], 1, 'b'));
    const Finished run = running.finish();
    QFile::copy(doc, orvex::test::screenshotDir("e2e") + "/alarm-stopped-flow.xml");
    EXPECT_TRUE(run.out.contains("Test Termination Notice: Air bubble detected (Channel #1)")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Element 1 (Flow test): Failed\n")) << run.out.toStdString();
    EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    const QRegularExpression said(
        "stopped by an air bubble: Channel #1 SN #00011 at (\\d\\d:\\d\\d:\\d\\d) \\((\\d+\\.\\d\\d) of 20\\.00 ml\\), "
        "not tested again");
    const QRegularExpressionMatch line = said.match(run.out);
    ASSERT_TRUE(line.hasMatch()) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("  no measurement failed its limits, the test failed for a channel an alarm stopped\n"))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains("stopped by an air bubble: Channel #2")) << run.out.toStdString();

    // The stored result: failed on channel 1's caption, which keeps its mark, its values as
    // measured (the volume the line names), channel 2 run to its volume.
    const auto reopened = open(doc);
    ASSERT_EQ(reopened->elements().size(), 1u);
    const auto frame = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Status(), 2);
    const auto one = frame->ReturnChannelDataFMKey("CHNAME1");
    const auto two = frame->ReturnChannelDataFMKey("CHNAME2");
    ASSERT_TRUE(one && two);
    const auto caption = one->MeasurementData("CHNAME1" + one->Name(), false);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->DescriptionText(), "Channel #1 SN #00011 (b)");
    EXPECT_EQ(caption->Status(), 2);
    const auto volume = one->MeasurementData("VOL1" + one->Name(), false);
    ASSERT_TRUE(volume);
    EXPECT_EQ(orvex::rt::format(volume->StoredValue().toDouble(), "# ##0.00"), line.captured(2));
    EXPECT_LT(volume->StoredValue().toDouble(), 20);
    EXPECT_EQ(OrvexQuelo4::MUtils::SecondsToTimeString(one->WaveData()->Count() - 1), line.captured(1));
    const auto other = two->MeasurementData("CHNAME2" + two->Name(), false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->DescriptionText().contains("(b)"));
    EXPECT_GE(two->MeasurementData("VOL2" + two->Name(), false)->StoredValue().toDouble(), 19.9);

    // The report's head, and the document printed again.
    for (const QString& pdf : {dir.filePath("bubble.pdf"), dir.filePath("bubble-printed.pdf")}) {
        if (pdf.endsWith("printed.pdf")) {
            const Finished printed = orvex({"print", doc, "-o", pdf});
            ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        }
        const QString head = orvex::test::pdfPageTexts(pdf).value(0).simplified();
        EXPECT_TRUE(head.contains("Element 1 (Flow test): Failed")) << pdf.toStdString() << "\n" << head.toStdString();
        EXPECT_TRUE(head.contains(line.captured(0))) << pdf.toStdString() << "\n" << head.toStdString();
    }
    orvex::test::expectPdfFits(dir.filePath("bubble.pdf"), "alarm-stopped-report");
}

// The issue's window run: PCA on two channels, an air bubble on channel 1, the user lets the other
// channel run to its volume without a re-test. The window's verdict when the run ends is Failed,
// its status line says why; after Next the document lists the element as failed, and the
// window's report says it in its head. Screenshot in build/screenshots/e2e/alarm-stopped-guide.png.
TEST_F(OrvexHost, AWindowRunWithAChannelAnAlarmStoppedIsNoPass) {
    const QList<int> ports = analyzers->comPorts();
    HandedInAnswers::Settings settings;
    settings.scanPorts.assign(ports.begin(), ports.end());
    settings.channels = HeadlessRun::channelsInOrder(ports, 2);
    IChannelAnswers::setDefaultFactory([settings] { return std::make_shared<HandedInAnswers>(settings); });
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;

    orvex::app::TestDocument doc(plugIn());
    QString error;
    // 10 mL/h until 1 mL: six simulated minutes, six real seconds.
    ASSERT_TRUE(doc.addTest(400, 2, "0#10#00:30#1#1#0#0#00:00:00", error)) << error.toStdString();
    orvex::app::MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.selectElement(0);
    // The bubble once channel 1 runs.
    bool injected = false;
    QTimer bubble;
    bubble.setInterval(50);
    QObject::connect(&bubble, &QTimer::timeout, [&] {
        if (injected) return;
        const QString info = simulator().channelInfo(ports[0], 1);
        if (!info.contains("state=running") || orvex::test::SimulatorFixture::recordsSent(info) < 5) return;
        injected = analyzers->simulator().injectEvent(ports[0], 1, 'b');
    });
    bubble.start();
    long verdict = -1;
    QString status;
    EXPECT_TRUE(runThroughTheWindow(window, [&](QWidget& guide) {
        const auto* bar = guide.findChild<orvex::XTgToolbar*>();
        verdict = bar->StatusPanel()->Result();
        status = bar->StatusPanel()->Text();
        orvex::test::screenshot(guide, "e2e", "alarm-stopped-guide");
    }));
    bubble.stop();
    IChannelAnswers::setDefaultFactory({});
    ASSERT_TRUE(injected);

    const QRegularExpression said("stopped by an air bubble: Channel #1 SN #00011 at \\d\\d:\\d\\d:\\d\\d "
                                  "\\(\\d+\\.\\d\\d of 1\\.00 ml\\), not tested again");
    EXPECT_EQ(verdict, 2) << status.toStdString();
    EXPECT_TRUE(said.match(status).hasMatch()) << status.toStdString();
    EXPECT_EQ(doc.elements().front()->Result()->Status(), 2);
    EXPECT_TRUE(window.elementList()->item(0)->text().contains("[Failed]"))
        << window.elementList()->item(0)->text().toStdString();
    ASSERT_TRUE(window.printReport(dir.filePath("window.pdf")));
    const QString head = orvex::test::pdfPageTexts(dir.filePath("window.pdf")).value(0).simplified();
    EXPECT_TRUE(head.contains("Element 1 (PCA test): Failed")) << head.toStdString();
    EXPECT_TRUE(said.match(head).hasMatch()) << head.toStdString();
}

TEST_F(OrvexHost, AVanishedAnalyzerBreaksTheRunOffAndTheDataTakenIsKept) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("lost.xml");
    // A PCA run of 10 mL at 10 mL/h: far longer than the test waits.
    ASSERT_EQ(orvex({"new", "--type", "400", "--channels", "2", "-o", doc}).status, 0);
    // Both channels on the analyzer that goes: nothing new arrives from then on.
    Orvex run({"run", doc, "--ports", QString::number(ports[1]), "--channels",
               QStringLiteral("%1:1=1,%1:2=2").arg(ports[1])});
    // A progress line: the channels run.
    ASSERT_TRUE(run.waitForOutput("ml/h  running\n", 120000));
    ASSERT_TRUE(analyzers->simulator().vanish(ports[1]));
    const Finished f = run.finish();
    EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    EXPECT_TRUE(f.err.contains("broke off")) << f.err.toStdString();
    EXPECT_TRUE(fileBytes(doc).contains("ResultItem"));
    EXPECT_TRUE(QFile::exists(dir.filePath("lost.pdf")));
    EXPECT_FALSE(analyzers->simulator().reappear(ports[1]).isEmpty());
}

// A lost channel is said to be lost, once, with why and when; its values are kept as failed
// in the document (the channel did not run its test), but only a value outside its limits is
// listed as failed, in the output as on the report's first page. Channel 1 runs on the analyzer
// that stays, channels 2 and 3 on the one that goes.
TEST_F(OrvexHost, ALostChannelIsNamedOnceAndItsValuesWithinTheirLimitsAreNotListedAsFailed) {
    const QList<int> ports = analyzers->comPorts();
    const QString doc = dir.filePath("lostflow.xml");
    // 120 mL/h until 30 mL (15 s at the test's scale): the other analyzer's loss is found well
    // before channel 1 runs on to its volume, which ends the run; limits 90 to 150 mL/h.
    ASSERT_EQ(orvex({"new", "--type", "100", "--channels", "3", "--row", "120#30#0#00:00:00", "-o", doc}).status,
              0);
    Orvex run({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]), "--channels",
               QStringLiteral("%1:1=1,%2:1=2,%2:2=3").arg(ports[0]).arg(ports[1]), "--out", dir.filePath("lost")});
    ASSERT_TRUE(run.waitForOutput("ml/h  running\n", 120000));
    ASSERT_TRUE(analyzers->simulator().vanish(ports[1]));
    const Finished f = run.finish();
    EXPECT_FALSE(analyzers->simulator().reappear(ports[1]).isEmpty());
    ASSERT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    // For review: what the run printed.
    if (QFile o(QDir(orvex::test::reviewDir("lost")).filePath("lost-channels-output.txt")); o.open(QIODevice::WriteOnly))
        o.write(f.out.toUtf8() + f.err.toUtf8());
    QFile::remove(QDir(orvex::test::reviewDir("lost")).filePath("lost-channels-report.pdf"));
    QFile::copy(dir.filePath("lost/lostflow.pdf"), QDir(orvex::test::reviewDir("lost")).filePath("lost-channels-report.pdf"));

    const QStringList lines = f.out.split('\n');
    QStringList lost, failed;
    for (const QString& line : lines) {
        if (line.startsWith("  lost: ")) lost << line.mid(8);
        if (line.startsWith("  failed: ")) failed << line.mid(10);
    }
    ASSERT_EQ(lost.size(), 2) << f.out.toStdString();
    for (int i = 0; i < 2; ++i) {
        // "Channel #2 SN #... (COM4: ..., at 00:00:40 into the run)"
        EXPECT_TRUE(lost.at(i).startsWith(QStringLiteral("Channel #%1 ").arg(i + 2))) << lost.at(i).toStdString();
        EXPECT_TRUE(lost.at(i).contains(QStringLiteral("(COM%1").arg(ports[1]))) << lost.at(i).toStdString();
        EXPECT_TRUE(lost.at(i).contains(QRegularExpression(" at \\d\\d:\\d\\d:\\d\\d into the run\\)$")))
            << lost.at(i).toStdString();
        EXPECT_FALSE(lost.at(i).contains("(lost)")) << lost.at(i).toStdString();
    }
    // Whatever is listed as failed failed its limits; with none, the run says so.
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains(" (limits ") || line.contains(" limit ")) << line.toStdString();
    if (failed.isEmpty()) {
        EXPECT_TRUE(f.out.contains("  no measurement failed its limits\n")) << f.out.toStdString();
    }
    // The first page of the report says the same.
    const QString firstPage =
        orvex::test::pdfPageTexts(dir.filePath("lost/lostflow.pdf")).value(0).simplified();
    for (const QString& line : lost + failed)
        EXPECT_TRUE(firstPage.contains(line.simplified())) << line.toStdString() << "\n" << firstPage.toStdString();
    EXPECT_EQ(firstPage.count("failed: "), failed.size()) << firstPage.toStdString();
    // The run was at a time scale: the head says so beside its wall-clock start and end.
    EXPECT_TRUE(firstPage.contains(
        QStringLiteral("(time scale %1: the analyzers' clock ran %1 times as fast").arg(kScale)))
        << firstPage.toStdString();
    // The PDF's Title names the document and its run.
    QProcess info;
    info.start("pdfinfo", {dir.filePath("lost/lostflow.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(
                        "Title: +lostflow\\.xml, run \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\n")));
    orvex::test::expectPdfFits(dir.filePath("lost/lostflow.pdf"), "lost-channels-report");
    // Printed again later, it says the same of the lost channels, why and when included.
    expectReprintIsTheRunsReport(dir.filePath("lost/lostflow.xml"), dir.filePath("lost/lostflow.pdf"));
    // Each loss is named once in what the run says went wrong, after the channels it took: the
    // access object's own message of the last loss is the same loss again.
    EXPECT_EQ(f.err.count(QStringLiteral("Channels 2 and 3 lost, COM%1: ").arg(ports[1])), 1) << f.err.toStdString();
    EXPECT_EQ(f.err.count(QStringLiteral("COM%1: ").arg(ports[1])), 1) << f.err.toStdString();

    // The document keeps the lost channels' values as failed.
    orvex::app::TestDocument reopened(plugIn());
    QString error;
    ASSERT_TRUE(reopened.load(dir.filePath("lost/lostflow.xml"), error)) << error.toStdString();
    const auto result = reopened.elements().front()->Result();
    ASSERT_TRUE(result);
    bool inLost = false;
    int keptFailed = 0;
    for (long i = 1; i <= result->MeasurementCount(); ++i) {
        const auto m = result->Measurement(orvex::Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        if (m->Key().startsWith("CHNAME")) inLost = m->Description().contains("(lost)");
        else if (inLost && m->Status() == 2) ++keptFailed;
    }
    EXPECT_GT(keptFailed, 0);
    // The note of how the run ended reads as sentences: a capital after each full stop, no
    // doubled punctuation where the access object's message ends in a full stop.
    const QString comment = result->Comment();
    EXPECT_TRUE(comment.contains("The result is aborted. Channel 1 ")) << comment.toStdString();
    // It says which channels were broken off, when and why, and how the one that ran on ended:
    // not the whole run "broken off" beside a channel that "had ended" long after. The run sees
    // the two channels go at one second, or on a loaded machine at two, each then with its own.
    const QString at = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, \\d\\d:\\d\\d:\\d\\d into the run");
    EXPECT_TRUE(comment.contains(QRegularExpression(
        QStringLiteral("^Headless run: (channels 2 and 3 broken off at %1|channel 2 broken off at %1, channel 3 at %1) "
                       "\\(COM%2: [^)]+\\)\\. The result is aborted\\.")
            .arg(at)
            .arg(ports[1]))))
        << comment.toStdString();
    // The analyzer's loss once, in that lead; the lost channels' own parts say what they measured.
    EXPECT_EQ(comment.count(QStringLiteral("COM%1: ").arg(ports[1])), 1) << comment.toStdString();
    EXPECT_FALSE(comment.contains("had ended")) << comment.toStdString();
    EXPECT_FALSE(comment.contains(QRegularExpression("\\.[,.]"))) << comment.toStdString();
    EXPECT_FALSE(comment.contains(QRegularExpression("\\. [a-z]"))) << comment.toStdString();
}

TEST_F(OrvexHost, NoAnalyzerOnThePortsMeansTheRunCannotStart) {
    const QString doc = dir.filePath("none.xml");
    ASSERT_EQ(orvex({"new", "--type", "400", "-o", doc}).status, 0);
    const Finished f = orvex({"run", doc, "--ports", "40", "--channels", "40:1=1"});
    EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
    EXPECT_TRUE(f.err.contains("could not start")) << f.err.toStdString();
    EXPECT_TRUE(QFile::exists(doc));
}

// A port another program has open (a terminal program reading it takes the analyzer's answers):
// a run that finds no analyzer answering there is refused with the port in use by that program,
// named, never with no analyzer answering; without such a program the message says one may hold
// the port. The analyzer is silent here, so that no answer reaches the link server whoever reads.
TEST_F(OrvexHost, APortAnotherProgramHasOpenIsInUseByIt) {
    const QList<int> ports = analyzers->comPorts();
    const QString device = analyzers->simulator().devicePath(ports[0]);
    ASSERT_FALSE(device.isEmpty());
    const QString doc = dir.filePath("held.xml");
    ASSERT_EQ(orvex({"new", "--type", "100", "--row", "600#0.2#0#00:00:00", "-o", doc}).status, 0);
    const QStringList run{"run", doc, "--ports", QString::number(ports[0]), "--channels",
                          QStringLiteral("%1:1=1").arg(ports[0])};
    ASSERT_TRUE(analyzers->simulator().setSilent(ports[0], true));
    const auto speak = qScopeGuard([&] { analyzers->simulator().setSilent(ports[0], false); });
    {
        QProcess holder;
        holder.setStandardInputFile(device);
        holder.start("sleep", {"120"});
        ASSERT_TRUE(holder.waitForStarted(10000));
        const qint64 pid = holder.processId();
        const Finished f = orvex(run);
        holder.kill();
        holder.waitForFinished(10000);
        EXPECT_EQ(f.status, 3) << f.out.toStdString() << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(QStringLiteral("could not start: COM%1 is in use by another program: sleep (process "
                                                  "%2) had %3 open when its analyzer was asked, and a program that "
                                                  "reads the port takes the analyzer's answers; close it, then run "
                                                  "again")
                                       .arg(ports[0])
                                       .arg(pid)
                                       .arg(device)))
            << f.err.toStdString();
        EXPECT_FALSE(f.err.contains("no analyzer answered")) << f.err.toStdString();
    }
    const Finished alone = orvex(run);
    EXPECT_EQ(alone.status, 3) << alone.out.toStdString() << alone.err.toStdString();
    EXPECT_TRUE(alone.err.contains(
        QStringLiteral("could not start: No analyzer was found on COM%1 (%2: no analyzer answered on it, or "
                       "another program that has it open took the answers)")
            .arg(ports[0])
            .arg(device)))
        << alone.err.toStdString();
}

// The lab user's way through the host window, clicked with QTest: the element chosen in the
// list, Run, Start in the test guide window, the end of the run, Next, the detailed result page
// and the report.
TEST_F(OrvexHost, AFlowRunThroughTheHostWindow) {
    const QList<int> ports = analyzers->comPorts();
    HandedInAnswers::Settings settings;
    settings.scanPorts.assign(ports.begin(), ports.end());
    settings.channels = HeadlessRun::channelsInOrder(ports, 4);
    IChannelAnswers::setDefaultFactory([settings] { return std::make_shared<HandedInAnswers>(settings); });
    // The run's messages ("stopped due to the volume") are answered as their default button.
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;

    orvex::app::TestDocument doc(plugIn());
    QString error;
    ASSERT_TRUE(doc.addTest(100, 4, "600#1#0#00:00:00", error)) << error.toStdString();
    orvex::app::MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListWidget* list = window.elementList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(window.selectedIndex(), 0);
    QTest::qWait(0);
    orvex::test::screenshot(window, "e2e", "host-window");

    EXPECT_TRUE(runThroughTheWindow(
        window, [](QWidget& guide) { orvex::test::screenshot(guide, "e2e", "test-guide"); }));
    IChannelAnswers::setDefaultFactory({});

    ASSERT_EQ(window.currentPage(), orvex::app::MainWindow::Page::Result);
    EXPECT_NE(doc.elements().front()->Result()->Status(), 0);
    EXPECT_TRUE(window.elementList()->item(0)->text().contains(QRegularExpression("\\[(Passed|Failed)\\]")));
    orvex::test::screenshot(*window.pageArea(), "e2e", "result-page");
    orvex::test::screenshot(window, "e2e", "host-window-result");
    ASSERT_TRUE(window.printReport(dir.filePath("window.pdf")));
    const QString text = pdfText(dir.filePath("window.pdf"));
    ASSERT_FALSE(text.isEmpty()) << "the printed report holds no text";
    EXPECT_GE(text.count("Trumpet Curve"), 4) << text.toStdString();
    // The window's run names its analyzer by its COM port, as a headless run does, and only the
    // analyzer its channels ran on, though both were identified.
    const QString head = orvex::test::pdfPageTexts(dir.filePath("window.pdf")).value(0);
    EXPECT_TRUE(head.contains(QStringLiteral("Analyzer COM%1: serial 10001").arg(ports.at(0))))
        << head.toStdString();
    EXPECT_FALSE(head.contains("Analyzer Quelo-4 Plus")) << head.toStdString();
    EXPECT_FALSE(head.contains(QStringLiteral("Analyzer COM%1").arg(ports.at(1)))) << head.toStdString();
}

// A run through the window on the second of the two analyzers the search found: the test guide
// window's caption, the printed report (also of the document opened again) and the stored record
// call it by one number, its place in the search, and the document keeps that analyzer alone.
TEST_F(OrvexHost, AnAnalyzerHasOneNumberInTheCaptionTheReportAndTheDocument) {
    const QList<int> ports = analyzers->comPorts();
    HandedInAnswers::Settings settings;
    settings.scanPorts.assign(ports.begin(), ports.end());
    settings.channels = {{ports.at(1), 1, 1}};
    IChannelAnswers::setDefaultFactory([settings] { return std::make_shared<HandedInAnswers>(settings); });
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;

    orvex::app::TestDocument doc(plugIn());
    QString error;
    ASSERT_TRUE(doc.addTest(100, 1, "600#1#0#00:00:00", error)) << error.toStdString();
    orvex::app::MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.selectElement(0);
    QString caption;
    EXPECT_TRUE(runThroughTheWindow(window, [&](QWidget& guide) { caption = guide.windowTitle(); }));
    IChannelAnswers::setDefaultFactory({});
    EXPECT_TRUE(caption.contains("[Quelo-4 Plus #2 (")) << caption.toStdString();

    const QString path = dir.filePath("second.xml");
    ASSERT_TRUE(window.saveDocument(path));
    const QString xml = QString::fromUtf8(fileBytes(path));
    EXPECT_EQ(xml.count("<Analyzer "), 1) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Name=\"Quelo-4 Plus #2\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("SerialNumber=\"10002\"")) << xml.toStdString();
    for (const QString& pdf : {dir.filePath("second.pdf"), dir.filePath("reopened.pdf")}) {
        if (pdf.endsWith("reopened.pdf")) {
            ASSERT_TRUE(window.openDocument(path));
        }
        ASSERT_TRUE(window.printReport(pdf));
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains("Quelo4 Plus #2")) << pdf.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("Quelo4 Plus #1")) << pdf.toStdString() << "\n" << text.toStdString();
    }
}
