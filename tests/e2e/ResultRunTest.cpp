// Results against the simulated analyzers through the real link server, driven as the test
// elements drive them: Flow on two analyzers and Occlusion with an over pressure, each saved,
// reloaded into a new result and printed.
#include "tests/e2e/ResultRunFixture.h"
#include "tests/e2e/ResultTickDriver.h"

#include "graph/data/CDynamicArray.h"
#include "host/MtiList.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "host/XmlDocument.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::test::configFor;
using orvex::test::HeadlessRun;
using orvex::test::ResultTickDriver;

namespace {

// Saves the result, loads the element into a new result of the same class and configuration,
// and checks that saving that gives the same text.
template <class Result, class Config>
std::shared_ptr<Result> reloaded(const std::shared_ptr<Result>& result, const QStringList& rows,
                                 const std::function<void(Result&, std::shared_ptr<Config>)>& init) {
    auto doc = orvex::XmlDocument::create();
    auto element = result->Save(doc);
    EXPECT_TRUE(element);
    doc->setDocumentElement(element);
    const QString text = doc->xml();
    auto fresh = std::make_shared<Result>();
    init(*fresh, configFor<Config>(rows));
    auto parsed = orvex::XmlDocument::parse(text);
    fresh->Load(parsed->documentElement(), nullptr);
    auto again = orvex::XmlDocument::create();
    again->setDocumentElement(fresh->Save(again));
    EXPECT_EQ(again->xml(), text);
    return fresh;
}

// Prints the result with curves and gives the PDF's text; the pages are kept as pictures.
QString printed(const std::shared_ptr<orvex::IResultData>& result,
                const std::shared_ptr<orvex::ITestSetup>& setup, const QString& name) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + ".pdf");
    EXPECT_TRUE(orvex::test::printReport(*result, setup, pdf, 8));
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) return {};
    QProcess text;
    text.start(pdftotext, {"-raw", pdf, "-"});
    text.waitForFinished(60000);
    if (const QString ppm = QStandardPaths::findExecutable("pdftoppm"); !ppm.isEmpty()) {
        QProcess png;
        png.start(ppm, {"-png", "-r", "60", pdf, orvex::test::screenshotDir("result") + "/" + name});
        png.waitForFinished(120000);
    }
    return QString::fromUtf8(text.readAllStandardOutput());
}

class ResultRun : public orvex::test::ResultRunFixture {
protected:
    static void SetUpTestSuite() { startAnalyzers(2); }
    void SetUp() override {
        ResultRunFixture::SetUp();
        MUtils::setGlobalTGObj(&guide);
    }

    orvex::test::GuideStandIn guide;
};

} // namespace

TEST_F(ResultRun, FlowOnTwoAnalyzers) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    QStringList rows;
    for (int n = 1; n <= 8; ++n)
        rows << HeadlessRun::defaultRow(100, 50 * n + 50);
    HeadlessRun run(ports, runOptions(100, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();

    auto config = configFor<CConfigFlow>(rows);
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->InitializeWaveData();
    ResultTickDriver driver(run, result, config);
    driver.start();
    ASSERT_EQ(result->ChnMeasurementCount(), 8);
    EXPECT_GT(driver.ticks(20), 0);
    // An air bubble on test channel 6 (the second analyzer's second channel).
    ASSERT_TRUE(simulator().injectEvent(ports[1], 2, 'b'));
    // The run goes on until the bubble is marked and every channel's curve holds more than a
    // hundred points, however many ticks a loaded machine needs for them.
    const auto wavesLong = [&] {
        for (int n = 1; n <= 8; ++n) {
            const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
            if (!store || store->WaveData()->Count() <= 100) return false;
        }
        return true;
    };
    EXPECT_TRUE(driver.ticksUntil([&] { return !guide.updates.filter(" (b)").isEmpty() && wavesLong(); }));
    driver.finish();

    const QString bubbleKey = "CHNAME6" + run.vti()->Channel("6", true)->Name();
    const QStringList marked = guide.updates.filter(" (b)");
    ASSERT_FALSE(marked.isEmpty());
    for (const QString& update : marked)
        EXPECT_TRUE(update.startsWith(bubbleKey + "=")) << update.toStdString();
    for (int n = 1; n <= 8; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store) << n;
        const auto average = store->MeasurementData("MAVGFR" + QString::number(n) + store->Name(), false);
        const double rate = 50 * n + 50;
        EXPECT_NEAR(average->StoredValue().toDouble(), rate, rate * 0.02) << n;
        EXPECT_GT(store->WaveData()->Count(), 100) << n;
    }

    auto setup = std::make_shared<orvex::TestSetup>();
    MUtils::StoreMtiData(setup, run.vti()->MTIData());
    auto loaded = reloaded<CResultFlow, CConfigFlow>(
        result, rows, [](CResultFlow& r, std::shared_ptr<CConfigFlow> c) { r.Initialize(0, c); });
    ASSERT_EQ(loaded->ChnMeasurementCount(), 8);
    const QString text = printed(loaded, setup, "e2e-flow");
    if (!text.isEmpty()) {
        // Each analyzer is named once above its channels; a table that goes on over a page break
        // repeats its caption there, marked "(continued)".
        QString once = text;
        once.remove(QRegularExpression("Quelo4 Plus #\\d+\nChannel #\\d+ SN #\\d+\n\\(continued\\)\n"));
        EXPECT_EQ(once.count("Quelo4 Plus #1"), 1) << text.toStdString();
        EXPECT_EQ(once.count("Quelo4 Plus #2"), 1) << text.toStdString();
    }
}

TEST_F(ResultRun, OcclusionWithOverPressureOnOneChannel) {
    const QList<int> ports = comPorts();
    const QStringList rows(4, HeadlessRun::defaultRow(200, 10));
    HeadlessRun run(ports, runOptions(200, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();

    auto config = configFor<CConfigOcclusion>(rows);
    auto result = std::make_shared<CResultOcclusion>();
    result->Initialize(config);
    result->InitializeWaveData();
    ResultTickDriver driver(run, result, config);
    driver.start();
    driver.ticks(10);
    ASSERT_TRUE(simulator().injectEvent(ports[0], 3, 'o'));
    // The run goes on until channel 3's over pressure is marked and every channel has a peak,
    // however many ticks a loaded machine needs for them.
    const auto storeOf = [&](int n) { return result->ReturnChannelDataFMKey("CHNAME" + QString::number(n)); };
    EXPECT_TRUE(driver.ticksUntil([&] {
        for (int n = 1; n <= 4; ++n) {
            const auto store = storeOf(n);
            if (!store) return false;
            const auto peak = store->MeasurementData("PKPR" + QString::number(n) + store->Name(), false);
            if (!peak || peak->StoredValue().toDouble() <= 0) return false;
        }
        const auto header = storeOf(3)->MeasurementData(storeOf(3)->ChannelKey(), false);
        return header && header->DescriptionText().endsWith(" (O)");
    }));
    driver.finish();

    for (int n = 1; n <= 4; ++n) {
        const auto store = result->ReturnChannelDataFMKey("CHNAME" + QString::number(n));
        ASSERT_TRUE(store);
        const auto header = store->MeasurementData(store->ChannelKey(), false);
        EXPECT_EQ(header->DescriptionText().endsWith(" (O)"), n == 3)
            << header->DescriptionText().toStdString();
        const auto peak = store->MeasurementData("PKPR" + QString::number(n) + store->Name(), false);
        EXPECT_GT(peak->StoredValue().toDouble(), 0) << n;
        EXPECT_EQ(peak->Unit(), "mmHg");
    }
    auto setup = std::make_shared<orvex::TestSetup>();
    MUtils::StoreMtiData(setup, run.vti()->MTIData());
    auto loaded = reloaded<CResultOcclusion, CConfigOcclusion>(
        result, rows, [](CResultOcclusion& r, std::shared_ptr<CConfigOcclusion> c) { r.Initialize(c); });
    const QString text = printed(loaded, setup, "e2e-occlusion");
    if (!text.isEmpty()) {
        EXPECT_EQ(text.count("Quelo4 Plus #1"), 1) << text.toStdString();
    }
}

namespace {

// Long phases at a faster clock: one analyzer, 200 simulated seconds per real second. Its Dual
// Flow pumps go over to 50 ml/h after 2 ml: each phase long enough for its rate, no longer.
class LongResultRun : public ResultRun {
protected:
    static void SetUpTestSuite() {
        startAnalyzers(1, 200, {"--dual-primary-volume", "2", "--dual-secondary-rate", "50"});
    }
};

double valueOf(const std::shared_ptr<CChannelStore>& store, const QString& code) {
    const auto m =
        store->MeasurementData(code + QString::number(store->OrgChnNumber()) + store->Name(), false);
    return m ? m->StoredValue().toDouble() : -1;
}

} // namespace

TEST_F(LongResultRun, DualFlowPhases) {
    const QStringList rows{"10#50#2#4#0#00:00:00"};
    HeadlessRun run(comPorts(), runOptions(300, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    auto config = configFor<CConfigDualFlow>(rows);
    auto result = std::make_shared<CResultDualFlow>();
    result->Initialize(0, config);
    ResultTickDriver driver(run, result, config);
    driver.start();
    // 2 ml at 10 ml/h, then 4 ml at 50 ml/h; the test element stops the channel when its
    // volume is reached.
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store);
    for (int t = 0; t < 4000 && !(valueOf(store, "DSVOL") >= 4); ++t)
        driver.ticks(1);
    driver.finish();
    EXPECT_NEAR(valueOf(store, "DPVOL"), 2, 0.1);
    // The driver stops once it sees 4 ml; at this clock scale the secondary phase delivers
    // nearly 3 ml per real second, so a loaded machine's late tick overshoots by a fraction of that.
    EXPECT_GE(valueOf(store, "DSVOL"), 3.9);
    EXPECT_LE(valueOf(store, "DSVOL"), 5.5);
    EXPECT_NEAR(valueOf(store, "DPFR"), 10, 0.2);
    EXPECT_NEAR(valueOf(store, "DSFR"), 50, 1);
    EXPECT_NEAR(valueOf(store, "OERR"), 0, 2);
    const auto dsfr = store->MeasurementData("DSFR1" + store->Name(), false);
    EXPECT_TRUE(dsfr->StoredValue().toString().contains('.'));
    EXPECT_EQ(dsfr->StoredValue().toString().section('.', 1).size(), 3)
        << dsfr->StoredValue().toString().toStdString();

    auto setup = std::make_shared<orvex::TestSetup>();
    MUtils::StoreMtiData(setup, run.vti()->MTIData());
    auto loaded = reloaded<CResultDualFlow, CConfigDualFlow>(
        result, rows, [](CResultDualFlow& r, std::shared_ptr<CConfigDualFlow> c) { r.Initialize(0, c); });
    const QString text = printed(loaded, setup, "e2e-dualflow");
    if (!text.isEmpty()) {
        EXPECT_TRUE(text.contains("Secondary Flow")) << text.toStdString();
    }
}

TEST_F(LongResultRun, PcaWithThreeBoluses) {
    const QStringList rows{"1#10#00:30#50#5#0#0#00:00:00"};
    HeadlessRun run(comPorts(), runOptions(400, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    auto config = configFor<CConfigPCA>(rows);
    auto result = std::make_shared<CResultPCA>();
    result->Initialize(0, config);
    ResultTickDriver driver(run, result, config);
    driver.start();
    const auto channel = run.vti()->Channel("1", true);
    ASSERT_TRUE(channel);
    const int com = channel->ConnectedPort();
    const int key = channel->Key().toInt();
    for (int bolus = 1; bolus <= 3; ++bolus) {
        driver.ticks(30);
        driver.trigger(1);
        driver.ticks(90);
        // The bolus runs its course on the analyzer in the simulator's time, and its records
        // reach the run however late a loaded machine passes them on: the run goes on until it
        // holds the records up to the basal flow after the bolus's pause, as many as the analyzer
        // had sent when it was back on basal flow, and two more.
        const QString backOnBasal = QString("pca=basal boluses=%1").arg(bolus);
        QString info;
        ASSERT_TRUE(driver.ticksUntil([&] {
            return (info = simulator().channelInfo(com, key)).contains(backOnBasal);
        })) << info.toStdString();
        const int64_t sent = orvex::test::SimulatorFixture::recordsSent(info);
        ASSERT_TRUE(driver.ticksUntil([&] { return channel->history().highest() >= sent + 2; }))
            << channel->history().highest() << " of " << sent;
    }
    driver.finish();
    const auto store = result->ChannelStoreData(1);
    ASSERT_TRUE(store);
    QStringList blocks;
    for (const auto& m : store->MeasurementColl())
        if (m->Key().startsWith("MEBN1" + store->Name()) && m->Key() != "MEBN1" + store->Name())
            blocks << m->Key();
    EXPECT_EQ(blocks, QStringList({"MEBN1" + store->Name() + "1", "MEBN1" + store->Name() + "2",
                                   "MEBN1" + store->Name() + "3"}));
    // The simulator's boluses: 5 ml at 300 ml/h, a minute each.
    for (int b = 1; b <= 3; ++b) {
        const QString n = QString::number(b);
        EXPECT_NEAR(store->MeasurementData("MEB-V1" + store->Name() + n, false)->StoredValue().toDouble(), 5,
                    0.3)
            << b;
        EXPECT_NEAR(store->MeasurementData("MEB-D1" + store->Name() + n, false)->StoredValue().toDouble(), 60,
                    6)
            << b;
    }
    EXPECT_NEAR(valueOf(store, "MEBV"), 5, 0.3);
    EXPECT_NEAR(valueOf(store, "MEBAVFR"), 300, 30);
    // The basal rate is the volume outside the boluses over the time outside them: the pump's
    // 10 ml/h, a little less for its pause of 3 s without flow after each bolus.
    double bolusVolume = 0;
    double bolusSeconds = 0;
    for (int b = 1; b <= 3; ++b) {
        const QString n = QString::number(b);
        bolusVolume += store->MeasurementData("MEB-V1" + store->Name() + n, false)->StoredValue().toDouble();
        bolusSeconds += store->MeasurementData("MEB-D1" + store->Name() + n, false)->StoredValue().toDouble();
    }
    const double elapsed = store->WaveData()->Count() - 1;
    EXPECT_NEAR(valueOf(store, "MEBFR"),
                (valueOf(store, "MEBTV") - bolusVolume) / (elapsed - bolusSeconds) * 3600, 0.2);
    EXPECT_GT(valueOf(store, "MEBFR"), 9);
    EXPECT_LT(valueOf(store, "MEBFR"), 10.5);

    auto setup = std::make_shared<orvex::TestSetup>();
    MUtils::StoreMtiData(setup, run.vti()->MTIData());
    auto loaded = reloaded<CResultPCA, CConfigPCA>(
        result, rows, [](CResultPCA& r, std::shared_ptr<CConfigPCA> c) { r.Initialize(0, c); });
    const QString text = printed(loaded, setup, "e2e-pca");
    if (!text.isEmpty()) {
        EXPECT_TRUE(text.contains("Bolus # 3") || text.contains("Bolus #  3")) << text.toStdString();
    }
}
