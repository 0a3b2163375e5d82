// The result grids and the Flow result's detailed page against the simulated analyzers through
// the real link server: runs driven through the instrument access object, each collection pass
// fed into the result and its grid as the test elements and the test guide window do; then the
// report choices made on the page decide which curves the printed report holds.
#include "tests/e2e/ResultRunFixture.h"
#include "tests/e2e/ResultTickDriver.h"

#include "graph/data/CDynamicArray.h"
#include "host/IDialog.h"
#include "host/IXmlElement.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "host/XmlDocument.h"
#include "platform/listview/CheckList.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XDetailedResultFlow.h"
#include "plugin/views/XResultFlow.h"
#include "plugin/views/XResultPCA.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using orvex::test::configFor;
using orvex::test::HeadlessRun;
using orvex::test::ResultTickDriver;

namespace {

// The run's start on the grid as the window and the test element make it.
void startOnGrid(ResultTickDriver& driver, XResultGrid& grid,
                 const std::shared_ptr<orvex::IResultData>& result) {
    grid.ClearValues();
    driver.start();
    grid.ClearItems();
    grid.ClearValues();
    grid.ShowTestResult(result);
}

QStringList rowKeys(const XResultGrid& grid) {
    QStringList keys;
    for (int i = 1; i <= grid.lvwResult()->rowCount(); ++i)
        keys << grid.lvwResult()->rowAt(i)->key();
    return keys;
}

QString xmlOf(const std::shared_ptr<orvex::IResultData>& result) {
    auto doc = orvex::XmlDocument::create();
    auto element = result->Save(doc);
    EXPECT_TRUE(element);
    doc->setDocumentElement(element);
    EXPECT_EQ(doc->documentElement()->TagName(), "ResultItem");
    return doc->xml();
}

std::shared_ptr<CResultFlow> loadFlow(const QString& xml, const QStringList& rows) {
    auto fresh = std::make_shared<CResultFlow>();
    fresh->Initialize(0, configFor<CConfigFlow>(rows));
    auto parsed = orvex::XmlDocument::parse(xml);
    fresh->Load(parsed->documentElement(), nullptr);
    return fresh;
}

// The printed result's text (which fails the test without pdftotext).
QString printed(const std::shared_ptr<orvex::IResultData>& result,
                const std::shared_ptr<orvex::ITestSetup>& setup, const QString& name) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + ".pdf");
    EXPECT_TRUE(orvex::test::printReport(*result, setup, pdf, 8));
    QFile::copy(pdf, orvex::test::screenshotDir("views") + "/" + name + ".pdf");
    return orvex::test::pdfText(pdf);
}

// The user's tick on an entry: the space bar, as the list takes it from the keyboard.
void userToggle(XDetailedResultPage& page, const QString& key) {
    auto* list = page.lvwMenu();
    list->setFocus();
    list->setSelectedRow(list->row(key));
    QTest::keyClick(list, Qt::Key_Space);
}

// One analyzer, 200 simulated seconds per real second.
class ViewsRun : public orvex::test::ResultRunFixture {
protected:
    static void SetUpTestSuite() { startAnalyzers(1, 200); }
};

} // namespace

TEST_F(ViewsRun, FlowGridThenPageChoicesDecideThePrintedCurves) {
    const QStringList rows{HeadlessRun::defaultRow(100, 120), HeadlessRun::defaultRow(100, 300)};
    HeadlessRun run(comPorts(), runOptions(100, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    auto config = configFor<CConfigFlow>(rows);
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    result->InitializeWaveData();

    XResultFlow grid;
    orvex::test::GuideStandIn guide(&grid);
    MUtils::setGlobalTGObj(&guide);
    ResultTickDriver driver(run, result, config);
    startOnGrid(driver, grid, result);
    const QStringList keys = rowKeys(grid);
    ASSERT_EQ(keys.size(), 13) << keys.join(",").toStdString();
    EXPECT_TRUE(keys[6].startsWith("EMPTY2"));
    const auto store1 = result->ChannelStoreData(1);
    // The volume grows with every pass.
    const QString volume1 = "VOL1" + store1->Name();
    orvex::ListRow* volumeRow = grid.lvwResult()->row(volume1);

    QStringList seen;
    for (int t = 0; t < 240; ++t) {
        driver.ticks(1);
        grid.ShowTestResult(result);
        // Rows change in place: the same rows, the same row objects.
        ASSERT_EQ(rowKeys(grid), keys) << t;
        ASSERT_EQ(grid.lvwResult()->row(volume1), volumeRow);
        const QString value = volumeRow->cell("val").text();
        if (seen.isEmpty() || seen.back() != value) seen << value;
        if (t == 120 && !orvex::test::screenshotDir("views").isEmpty()) {
            grid.resize(700, 260);
            orvex::test::screenshot(grid, "views", "flow_grid_run");
        }
    }
    driver.finish();
    EXPECT_GT(seen.size(), 2) << seen.join(" | ").toStdString();
    EXPECT_TRUE(seen.back().endsWith(" ml")) << seen.back().toStdString();

    // Saved, reloaded and opened through the result's dialog.
    const auto loaded = loadFlow(xmlOf(result), rows);
    ASSERT_EQ(loaded->ChnMeasurementCount(), 2);
    auto setup = std::make_shared<orvex::TestSetup>();
    MUtils::StoreMtiData(setup, run.vti()->MTIData());
    const QString before = printed(loaded, setup, "e2e-views-flow-all");

    auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(loaded->CreateDialog());
    ASSERT_TRUE(dialog);
    auto* page = dynamic_cast<XDetailedResultFlow*>(dialog->page());
    ASSERT_TRUE(page);
    page->show();
    const QStringList entries{"flc1", "flv1", "trc1", "flc2", "flv2", "trc2"};
    for (const QString& key : entries)
        EXPECT_TRUE(page->lvwMenu()->row(key)->checked()) << key.toStdString();
    userToggle(*page, "flv1");
    userToggle(*page, "trc2");
    EXPECT_FALSE(loaded->ChannelStoreData(1)->AVGWaveData()->FlowCurveOnReport());
    EXPECT_FALSE(loaded->ChannelStoreData(2)->WaveData()->TrumpetCurveOnReport());
    dialog->Unload();

    // Saved with the choices, reloaded, printed.
    const auto chosen = loadFlow(xmlOf(loaded), rows);
    const QString after = printed(chosen, setup, "e2e-views-flow-chosen");
    // A blank report is a fault of the report, not a reason to pass over the test.
    ASSERT_FALSE(before.isEmpty()) << "the printed report holds no text";
    ASSERT_FALSE(after.isEmpty()) << "the printed report holds no text";
    const QString name1 = loaded->ChannelStoreData(1)->Name();
    const QString name2 = loaded->ChannelStoreData(2)->Name();
    auto has = [](const QString& text, const QString& title) {
        return QString(text).replace('\n', ' ').contains(title);
    };
    const QString titles[] = {name1 + " Average flow vs Time", name1 + " instant flow vs time",
                              name1 + " Trumpet Curve",        name2 + " Average flow vs Time",
                              name2 + " instant flow vs time", name2 + " Trumpet Curve"};
    for (const QString& title : titles)
        EXPECT_TRUE(has(before, title)) << title.toStdString() << "\n" << before.toStdString();
    // Exactly the two unticked graphs are missing.
    for (const QString& title : titles) {
        const bool dropped = title == name1 + " Average flow vs Time" || title == name2 + " Trumpet Curve";
        EXPECT_EQ(has(after, title), !dropped) << title.toStdString() << "\n" << after.toStdString();
    }
}

TEST_F(ViewsRun, PcaBolusGroupsAppearInsideTheirChannels) {
    const QStringList rows{"1#10#00:30#50#5#0#0#00:00:00", "1#20#00:30#50#5#0#0#00:00:00"};
    HeadlessRun run(comPorts(), runOptions(400, rows));
    ASSERT_TRUE(run.start()) << run.errorText().toStdString();
    auto config = configFor<CConfigPCA>(rows);
    auto result = std::make_shared<CResultPCA>();
    result->Initialize(0, config);

    XResultPCA grid;
    orvex::test::GuideStandIn guide(&grid);
    MUtils::setGlobalTGObj(&guide);
    ResultTickDriver driver(run, result, config);
    startOnGrid(driver, grid, result);
    const int firstRows = grid.lvwResult()->rowCount();

    auto tickAndShow = [&](int count) {
        for (int t = 0; t < count; ++t) {
            driver.ticks(1);
            grid.ShowTestResult(result);
        }
    };
    tickAndShow(30);
    EXPECT_EQ(grid.lvwResult()->rowCount(), firstRows);
    // The trigger answers False whatever happens; the bolus shows in the records.
    driver.trigger(1);
    tickAndShow(90);
    if (!orvex::test::screenshotDir("views").isEmpty()) {
        grid.resize(700, 420);
        orvex::test::screenshot(grid, "views", "pca_grid_run");
    }
    driver.trigger(2);
    tickAndShow(90);
    driver.finish();
    grid.ShowTestResult(result);

    // The grid shows the result's rows in the result's order, each channel's bolus group inside
    // its block: below its header, above the next channel's spacer.
    QStringList expected;
    for (int c = 1; c <= 2; ++c) {
        const auto store = result->ChannelStoreData(c);
        if (c == 2) expected << "EMPTY" + store->ChannelKey().mid(6);
        for (const auto& m : store->MeasurementColl())
            expected << m->Key();
    }
    EXPECT_EQ(rowKeys(grid), expected);
    for (int c = 1; c <= 2; ++c) {
        const auto store = result->ChannelStoreData(c);
        const QString group = "MEBN" + QString::number(c) + store->Name() + "1";
        const int at = rowKeys(grid).indexOf(group);
        ASSERT_GE(at, 0) << group.toStdString();
        const int header = rowKeys(grid).indexOf(store->ChannelKey());
        const int nextSpacer =
            c == 1 ? rowKeys(grid).indexOf("EMPTY" + result->ChannelStoreData(2)->ChannelKey().mid(6))
                   : rowKeys(grid).size();
        EXPECT_GT(at, header) << c;
        EXPECT_LT(at, nextSpacer) << c;
    }
    EXPECT_GT(grid.lvwResult()->rowCount(), firstRows);
}
