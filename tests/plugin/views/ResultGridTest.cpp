// The four result grids on results built in memory, offscreen: rows, cells, colours, limits,
// the PCA grid's insertions and removals, and the factory that gives them to the window.
#include "ViewsFixture.h"

#include "graph/data/CDynamicArray.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/listview/ListView.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/ResultViewFactory.h"
#include "plugin/views/XResultDualFlow.h"
#include "plugin/views/XResultFlow.h"
#include "plugin/views/XResultOcclusion.h"
#include "plugin/views/XResultPCA.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TextFit.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace viewstest;
using OrvexQuelo4::XResultFlow;
using OrvexQuelo4::XResultGrid;
using OrvexQuelo4::XResultOcclusion;
using OrvexQuelo4::XResultPCA;

namespace {

QStringList rowKeys(const XResultGrid& grid) {
    QStringList keys;
    for (int i = 1; i <= grid.lvwResult()->rowCount(); ++i)
        keys << grid.lvwResult()->rowAt(i)->key();
    return keys;
}

QString cellText(const XResultGrid& grid, const QString& key, const QString& cell) {
    return grid.lvwResult()->row(key)->cell(cell).text();
}

class ResultGrid : public ::testing::Test {
protected:
    void SetUp() override { orvex::twips::setPerPixelForTest(15); }
    void TearDown() override { orvex::twips::setPerPixelForTest(0); }

    // Two channels of a flow-type result: header, two measurements each.
    std::shared_ptr<ListResult> twoChannels() {
        auto result = std::make_shared<ListResult>();
        result->rows = {measurement("CHNAME1Pump A", "Pump A"),
                        measurement("MAVGFR1Pump A", "Average flow", "ml/h", 99.5f, "# ##0.00"),
                        measurement("VOL1Pump A", "Volume", "ml", {}, "# ##0.00"),
                        measurement("CHNAME2", "Channel 2"),
                        measurement("MAVGFR2", "Average flow", "ml/h", 250.0f, "# ##0.00")};
        return result;
    }
};

} // namespace

TEST_F(ResultGrid, ColumnsAsDesigned) {
    struct Case {
        XResultGrid* grid;
        QStringList keys;
        QStringList captions;
        QList<int> widths;
    };
    XResultFlow flow;
    OrvexQuelo4::XResultDualFlow dual;
    XResultOcclusion occl;
    XResultPCA pca;
    const QStringList flowKeys{"", "pre", "val", "hi", "lo"};
    const QStringList flowCaptions{"Measurement", "Preset value", "Value", "High limit", "Low limit"};
    const QList<int> flowWidths{2295, 1440, 1440, 1440, 1440};
    const Case cases[] = {
        {&flow, flowKeys, flowCaptions, flowWidths},
        {&dual, flowKeys, flowCaptions, flowWidths},
        {&pca, flowKeys, flowCaptions, flowWidths},
        {&occl,
         {"", "cur", "uni", "hi", "lo"},
         {"Measurement", "Value", "Unit", "High limit", "Low limit"},
         {2175, 960, 1020, 1020, 1020}},
    };
    for (const Case& c : cases) {
        auto* list = c.grid->lvwResult();
        ASSERT_EQ(list->columns(), 5);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(list->columnKey(i), c.keys[i - 1]);
            EXPECT_EQ(list->model()->headerData(i - 1, Qt::Horizontal).toString(), c.captions[i - 1]);
            EXPECT_EQ(list->columnWidthTwips(i), c.widths[i - 1]);
        }
        EXPECT_EQ(orvex::twips::geometryOf(c.grid).size(), QSize(9060, 3315));
        // The list fills the control whatever its size.
        c.grid->show();
        orvex::twips::place(c.grid, QRect(0, 0, 6000, 2000));
        EXPECT_EQ(orvex::twips::geometryOf(list), QRect(0, 0, 6000, 2000));
    }
}

// A channel without reading (lost before its first record, or waiting for its pump to the end)
// shows "no reading" in its value cells, as the report says it, not the zeros it started with as
// the values of a perfect pump; a channel with readings shows its values, also once the other is
// marked lost, and a channel's first reading shows its values at the next look.
TEST_F(ResultGrid, AChannelWithoutReadingSaysSoInsteadOfShowingZeros) {
    auto config = std::make_shared<CConfigFlow>();
    config->setChannelSelect(2);
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({"120#1#0#00:00:00", "120#1#0#00:00:00"}));
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto first = result->ReturnChannelDataFMKey("CHNAME1");
    const auto second = result->ReturnChannelDataFMKey("CHNAME2");
    ASSERT_TRUE(first && second);
    for (int t = 1; t <= 5; ++t)
        first->WaveData()->Add(120.0f, t);
    const struct {
        const char* name;
        bool secondLost;
        bool secondReads;
    } cases[] = {{"waiting", false, false}, {"lost with no reading", true, false}, {"then read", true, true}};
    XResultFlow grid;
    grid.Initialize(elementWithStandard(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secondLost) result->MarkChannelLost(second);
        if (c.secondReads)
            for (int t = 1; t <= 3; ++t)
                second->WaveData()->Add(118.0f, t);
        grid.ShowTestResult(result);
        for (const char* key : {"MAVGFR", "MIFR", "OERR"}) {
            EXPECT_NE(cellText(grid, QString::fromLatin1(key) + "1", "val"), "no reading") << key;
            EXPECT_EQ(cellText(grid, QString::fromLatin1(key) + "2", "val") == "no reading", !c.secondReads)
                << key;
        }
        if (c.secondLost && !c.secondReads) orvex::test::screenshot(grid, "views", "flow_grid_lost_without_reading");
    }
}

// An occlusion channel whose link lost seconds: its peak and the time of it may have come in
// them, and its grid says so in their place with the text the report prints, not the stored
// pressure and the second after the span; a channel that lost none shows its own. A peak the
// judgement failed whatever the lost seconds held shows its value, in red.
TEST_F(ResultGrid, AnOcclusionPeakNotJudgedSaysWhyAsTheReportDoes) {
    auto config = std::make_shared<CConfigOcclusion>();
    config->setChannelSelect(2);
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({"100", "100"}));
    auto result = std::make_shared<CResultOcclusion>();
    result->Initialize(config);
    const auto first = result->ReturnChannelDataFMKey("CHNAME1");
    const auto second = result->ReturnChannelDataFMKey("CHNAME2");
    ASSERT_TRUE(first && second);
    for (int t = 1; t <= 19; ++t) {
        first->WaveData()->Add(2.0f * t, t);
        second->WaveData()->Add(2.0f * t, t);
    }
    first->WaveData()->MarkUnmeasured(20, 80);
    for (int t = 81; t <= 90; ++t)
        first->WaveData()->Add(600.0f, t);
    first->MeasurementData("PKPR1", false)->setValue(600.0);
    first->MeasurementData("TIMPEAK1", false)->setValue(QStringLiteral("00:01:21"));
    second->MeasurementData("PKPR2", false)->setValue(38.0);
    second->MeasurementData("TIMPEAK2", false)->setValue(QStringLiteral("00:00:19"));
    const QString why = "not judged: records from 00:00:20 to 00:01:20 were lost at the link";

    XResultOcclusion grid;
    grid.Initialize(elementWithStandard(200));
    grid.ShowTestResult(result);
    for (const char* key : {"PKPR1", "TIMPEAK1"}) {
        const auto m = first->MeasurementData(QString::fromLatin1(key), false);
        // The text the report prints in the value's place.
        EXPECT_EQ(result->TextInsteadOfValue(*first, *m), why) << key;
        EXPECT_EQ(cellText(grid, key, "cur"), why) << key;
        EXPECT_EQ(cellText(grid, key, "uni"), " ") << key;
    }
    EXPECT_EQ(cellText(grid, "PKPR2", "cur"), "38.00");
    EXPECT_EQ(cellText(grid, "TIMPEAK2", "cur"), "00:00:19");
    EXPECT_EQ(cellText(grid, "TIMPEAK2", "uni"), "hh:mm:ss");
    grid.resize(700, 420);
    orvex::test::screenshot(grid, "views", "occlusion_grid_peak_not_judged");

    // Failed whatever the lost seconds held: the peak shows, its time still does not.
    first->MeasurementData("PKPR1", false)->setStatus(orvex::resultstatus::kFailed);
    grid.ShowTestResult(result);
    EXPECT_EQ(cellText(grid, "PKPR1", "cur"), "600.00");
    EXPECT_EQ(grid.lvwResult()->row("PKPR1")->foreColor(), orvex::ole::Red);
    EXPECT_EQ(cellText(grid, "TIMPEAK1", "cur"), why);
}

TEST_F(ResultGrid, TwoFlowChannelsFillTheListOnce) {
    auto config = std::make_shared<CConfigFlow>();
    config->setChannelSelect(2);
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf({"500#20#0#00:00:00", "250#10#0#00:00:00"}));
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);

    XResultFlow grid;
    grid.Initialize(elementWithStandard(100));
    grid.ShowTestResult(result);
    const QStringList keys = rowKeys(grid);
    EXPECT_EQ(keys, QStringList({"CHNAME1", "MAVGFR1", "MIFR1", "MAFR1", "VOL1", "OERR1", "EMPTY2", "CHNAME2",
                                 "MAVGFR2", "MIFR2", "MAFR2", "VOL2", "OERR2"}));
    EXPECT_EQ(grid.headerRowCount(), 2);
    // The preset in the measurement's format, a blank and its unit; none without a preset.
    EXPECT_EQ(cellText(grid, "MAVGFR1", "pre"), "500.00 ml/h");
    EXPECT_EQ(cellText(grid, "CHNAME1", "pre"), " ");
    for (const char* cell : {"pre", "val", "hi", "lo"})
        EXPECT_EQ(cellText(grid, "EMPTY2", cell), " ");
    EXPECT_EQ(grid.lvwResult()->row("EMPTY2")->text(), "");
    EXPECT_FALSE(grid.lvwResult()->row("EMPTY2")->tag().has_value());

    {
        grid.SelectStandard("IEC", "IEC 60601-2-24", true);
        grid.resize(700, 260);
        orvex::test::screenshot(grid, "views", "flow_grid_running");
        OrvexQuelo4::XResultDualFlow dual;
        dual.ShowTestResult(result);
        dual.resize(700, 260);
        orvex::test::screenshot(dual, "views", "dualflow_grid_running");
    }

    // Presets are written once: a later preset change does not reach the cell.
    result->ChannelStoreData(1)->MeasurementData("MAVGFR1", false)->setPresetValue(800);
    grid.ShowTestResult(result);
    EXPECT_EQ(rowKeys(grid), keys);
    EXPECT_EQ(cellText(grid, "MAVGFR1", "pre"), "500.00 ml/h");

    // After ClearItems the first header has no spacer before it.
    grid.ClearItems();
    EXPECT_EQ(grid.headerRowCount(), 0);
    grid.ShowTestResult(result);
    EXPECT_EQ(rowKeys(grid), keys);
}

TEST_F(ResultGrid, ValueCellsAndFailedRows) {
    XResultFlow grid;
    auto result = twoChannels();
    auto average = std::static_pointer_cast<RecordingMeasurement>(result->rows[1]);
    grid.ShowTestResult(result);
    EXPECT_EQ(cellText(grid, "MAVGFR1Pump A", "val"), "99.50 ml/h");
    // No value: a blank, without unit.
    EXPECT_EQ(cellText(grid, "VOL1Pump A", "val"), " ");
    EXPECT_EQ(grid.lvwResult()->row("CHNAME1Pump A")->text(), "Pump A");

    struct Step {
        int status;
        uint32_t colour;
        bool bold;
    };
    const Step steps[] = {{2, orvex::ole::Red, true}, {1, orvex::ole::SysWindowText, false},
                          {2, orvex::ole::Red, true}, {3, orvex::ole::SysWindowText, false},
                          {2, orvex::ole::Red, true}, {0, orvex::ole::SysWindowText, false}};
    for (const Step& s : steps) {
        average->setStatus(s.status);
        average->setValue(101.25f);
        grid.ShowTestResult(result);
        auto* row = grid.lvwResult()->row("MAVGFR1Pump A");
        EXPECT_EQ(row->foreColor(), s.colour) << s.status;
        EXPECT_EQ(row->bold(), s.bold) << s.status;
        for (int n = 1; n <= row->cellCount(); ++n) {
            EXPECT_EQ(row->cellAt(n).foreColor(), s.colour);
            EXPECT_EQ(row->cellAt(n).bold(), s.bold);
        }
        EXPECT_EQ(row->cell("val").text(), "101.25 ml/h");
        // The other rows stay as they were.
        EXPECT_EQ(grid.lvwResult()->row("VOL1Pump A")->foreColor(), orvex::ole::SysWindowText);
    }
    {
        average->setStatus(2);
        grid.ShowTestResult(result);
        grid.resize(700, 220);
        orvex::test::screenshot(grid, "views", "flow_grid_failed_row");
    }

    // ClearValues blanks the values and makes every row normal; texts and presets stay.
    grid.UpdateItem("CHNAME1Pump A", "Pump A (b)");
    grid.ClearValues();
    for (const QString& key : rowKeys(grid)) {
        EXPECT_EQ(cellText(grid, key, "val"), " ");
        EXPECT_EQ(grid.lvwResult()->row(key)->foreColor(), orvex::ole::SysWindowText);
        EXPECT_FALSE(grid.lvwResult()->row(key)->bold());
    }
    EXPECT_EQ(grid.lvwResult()->row("CHNAME1Pump A")->text(), "Pump A (b)");
    EXPECT_EQ(grid.lvwResult()->row("CHNAME1Pump A")->cell("val").text(), " ");
    // An unknown key changes nothing.
    grid.UpdateItem("CHNAME9", "nobody");
    EXPECT_EQ(grid.lvwResult()->rowCount(), 6);
}

// A tick writes a value cell only when what it shows is made of something new: the value, its
// type, its format or its unit; a cell blanked meanwhile, or a row made again, gets its value
// again although the measurement did not change.
TEST_F(ResultGrid, AValueCellIsWrittenAgainWhenWhatItShowsChanged) {
    auto result = std::make_shared<ListResult>();
    auto volume = measurement("VOL1", "Volume", "ml", 1.5f, "# ##0.00");
    auto occlusion = std::make_shared<ListResult>();
    auto pressure = measurement("PRES1", "Pressure", "mmHg", 120.0f, "# ##0.0");
    result->rows = {measurement("CHNAME1", "Channel 1"), volume};
    occlusion->rows = {measurement("CHNAME1", "Channel 1"), pressure};
    XResultPCA grid;
    XResultOcclusion occlusionGrid;
    grid.ShowTestResult(result);
    occlusionGrid.ShowTestResult(occlusion);
    ASSERT_EQ(cellText(grid, "VOL1", "val"), "1.50 ml");
    ASSERT_EQ(cellText(occlusionGrid, "PRES1", "cur"), "120.0");

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* flow;      // the PCA grid's value cell afterwards
        const char* occlusion; // the occlusion grid's value cell afterwards
    };
    const Step steps[] = {
        {"nothing", [] {}, "1.50 ml", "120.0"},
        {"the value",
         [&] {
             volume->setValue(2.25f);
             pressure->setValue(121.5f);
         },
         "2.25 ml", "121.5"},
        {"the format",
         [&] {
             volume->setValueFormat("# ##0.0");
             pressure->setValueFormat("# ##0.00");
         },
         "2.3 ml", "121.50"},
        {"the unit", [&] { volume->setUnit("mL"); }, "2.3 mL", "121.50"},
        {"the type of an equal value",
         [&] {
             volume->setValue(QString("2.25"));
             pressure->setValue(121.5);
         },
         "2.3 mL", "121.50"},
        {"no value", [&] { volume->setValue({}); }, " ", "121.50"},
        {"a value again", [&] { volume->setValue(3.0f); }, "3.0 mL", "121.50"},
        {"cells blanked",
         [&] {
             grid.ClearValues();
             occlusionGrid.ClearValues();
         },
         "3.0 mL", "121.50"},
        {"the row made again",
         [&] {
             grid.RemoveItems("VOL1");
             grid.UpdateItem("CHNAME1", "Channel 1");
         },
         "3.0 mL", "121.50"},
        {"the rows made again",
         [&] {
             grid.ClearItems();
             occlusionGrid.ClearItems();
         },
         "3.0 mL", "121.50"},
    };
    for (const Step& s : steps) {
        s.change();
        grid.ShowTestResult(result);
        occlusionGrid.ShowTestResult(occlusion);
        EXPECT_EQ(cellText(grid, "VOL1", "val"), s.flow) << s.what;
        EXPECT_EQ(cellText(occlusionGrid, "PRES1", "cur"), s.occlusion) << s.what;
    }
}

TEST_F(ResultGrid, LimitCellsComeFromTheSelectedStandard) {
    struct Case {
        const char* name;
        std::function<XResultGrid*()> make;
        bool calc;
        int flags;
    };
    const Case cases[] = {
        {"flow", [] { return new XResultFlow; }, true, 7},
        {"flow", [] { return new XResultFlow; }, false, 6},
        {"dual flow", [] { return new OrvexQuelo4::XResultDualFlow; }, true, 7},
        {"pca", [] { return new XResultPCA; }, false, 6},
        {"occlusion", [] { return new XResultOcclusion; }, true, 3},
        {"occlusion", [] { return new XResultOcclusion; }, false, 2},
    };
    for (const Case& c : cases) {
        std::unique_ptr<XResultGrid> grid(c.make());
        auto result = twoChannels();
        auto average = std::static_pointer_cast<RecordingMeasurement>(result->rows[1]);
        average->noLow = true;
        grid->Initialize(elementWithStandard(100));
        grid->ShowTestResult(result);

        // A standard of other names changes no cell.
        grid->SelectStandard("ISO", "ISO 1", c.calc);
        EXPECT_TRUE(average->asked.empty()) << c.name;
        EXPECT_EQ(cellText(*grid, "MAVGFR1Pump A", "hi"), " ");

        grid->SelectStandard("IEC", "IEC 60601-2-24", c.calc);
        EXPECT_EQ(average->asked, std::vector<int>({c.flags, c.flags})) << c.name;
        const QString expected = QString("hi:%1").arg(c.flags);
        EXPECT_EQ(cellText(*grid, "MAVGFR1Pump A", "hi"), expected) << c.name;
        EXPECT_EQ(cellText(*grid, "MAVGFR1Pump A", "lo"), " ");
        EXPECT_EQ(grid->lvwResult()->row("MAVGFR1Pump A")->cell("lo").toolTip(), "IEC 60601-2-24");
        // Header rows are asked as well; spacer rows keep their blanks and get no tooltip.
        EXPECT_EQ(cellText(*grid, "CHNAME2", "hi"), expected);
        EXPECT_EQ(cellText(*grid, "EMPTY2", "hi"), " ");
        EXPECT_EQ(grid->lvwResult()->row("EMPTY2")->cell("hi").toolTip(), "");

        // A row added after the choice shows blanks until the next one.
        result->rows.push_back(measurement("VOL2", "Volume", "ml", 1.0f, "# ##0.00"));
        grid->ShowTestResult(result);
        EXPECT_EQ(cellText(*grid, "VOL2", "hi"), " ") << c.name;
    }

    // Without limit data no standard is ever found.
    XResultFlow grid;
    auto result = twoChannels();
    grid.Initialize(elementWithStandard(100, false));
    EXPECT_FALSE(grid.hasStandards());
    grid.ShowTestResult(result);
    grid.SelectStandard("IEC", "IEC 60601-2-24", true);
    EXPECT_TRUE(std::static_pointer_cast<RecordingMeasurement>(result->rows[1])->asked.empty());

    // Initialised again without a test element, the grid has no standards: the earlier test's
    // limits fill no cell.
    XResultFlow again;
    auto later = twoChannels();
    again.Initialize(elementWithStandard(100));
    EXPECT_TRUE(again.hasStandards());
    again.Initialize(nullptr);
    EXPECT_FALSE(again.hasStandards());
    again.ShowTestResult(later);
    again.SelectStandard("IEC", "IEC 60601-2-24", true);
    EXPECT_TRUE(std::static_pointer_cast<RecordingMeasurement>(later->rows[1])->asked.empty());
    EXPECT_EQ(cellText(again, "MAVGFR1Pump A", "hi"), " ");
}

TEST_F(ResultGrid, OcclusionRowsValueAndUnit) {
    auto result = std::make_shared<ListResult>();
    auto peak1 = measurement("PKPR1", "Peak pressure", "mmHg", 512.345f, "# ##0.00");
    result->rows = {measurement("CHNAME1", "Channel 1"),
                    peak1,
                    measurement("TIMPEAK1", "Time of peak", "hh:mm:ss", "00:01:05", "HH:MM:SS"),
                    measurement("CHNAME2", "Channel 2"),
                    measurement("PKPR2", "Peak pressure", "kPa", {}, "# ##0.00"),
                    measurement("TIMPEAK2", "Time of peak", "", "00:00:07", "HH:MM:SS")};
    XResultOcclusion grid;
    grid.Initialize(elementWithStandard(200));
    grid.ShowTestResult(result);
    const QStringList keys{"CHNAME1", "PKPR1", "TIMPEAK1", "EMPTY2", "CHNAME2", "PKPR2", "TIMPEAK2"};
    EXPECT_EQ(rowKeys(grid), keys);
    EXPECT_EQ(cellText(grid, "PKPR1", "cur"), "512.35");
    EXPECT_EQ(cellText(grid, "PKPR1", "uni"), "mmHg");
    EXPECT_EQ(cellText(grid, "TIMPEAK1", "cur"), "00:01:05");
    EXPECT_EQ(cellText(grid, "PKPR2", "cur"), " ");
    EXPECT_EQ(cellText(grid, "TIMPEAK2", "uni"), " ");
    EXPECT_EQ(cellText(grid, "CHNAME1", "uni"), " ");
    EXPECT_EQ(grid.headerRowCount(), 2);

    // Again: no new row, the spacer where it was, values and colours refreshed.
    peak1->setValue(600.0f);
    peak1->setStatus(2);
    grid.ShowTestResult(result);
    EXPECT_EQ(rowKeys(grid), keys);
    EXPECT_EQ(cellText(grid, "PKPR1", "cur"), "600.00");
    EXPECT_EQ(grid.lvwResult()->row("PKPR1")->foreColor(), orvex::ole::Red);
    EXPECT_EQ(grid.headerRowCount(), 2);
    {
        grid.resize(560, 200);
        orvex::test::screenshot(grid, "views", "occlusion_grid_running");
    }

    grid.ClearValues();
    for (const QString& key : keys)
        EXPECT_EQ(cellText(grid, key, "cur"), " ");
    EXPECT_EQ(cellText(grid, "PKPR1", "uni"), "mmHg");
    EXPECT_EQ(cellText(grid, "TIMPEAK1", "uni"), "hh:mm:ss");
    EXPECT_EQ(grid.lvwResult()->row("PKPR1")->foreColor(), orvex::ole::SysWindowText);

    // None restarts the count and changes no row.
    grid.ShowTestResult(nullptr);
    EXPECT_EQ(grid.headerRowCount(), 0);
    EXPECT_EQ(rowKeys(grid), keys);

    // A second header keyed "CHNAME" alone gets a spacer keyed "EMPTY".
    grid.ClearItems();
    auto bare = std::make_shared<ListResult>();
    bare->rows = {measurement("CHNAME1", "Channel 1"), measurement("CHNAME", "No number")};
    grid.ShowTestResult(bare);
    EXPECT_EQ(rowKeys(grid), QStringList({"CHNAME1", "EMPTY", "CHNAME"}));
}

TEST_F(ResultGrid, PcaRowsArriveAtTheirPlace) {
    auto result = std::make_shared<ListResult>();
    auto m = [](const QString& key) { return measurement(key, key, "ml", 1.0f, "# ##0.00"); };
    auto h1 = m("CHNAME1"), a1 = m("A1"), b1 = m("B1"), h2 = m("CHNAME2"), a2 = m("A2");
    result->rows = {h1, a1, b1, h2, a2};
    XResultPCA grid;
    grid.ShowTestResult(result);
    EXPECT_EQ(rowKeys(grid), QStringList({"CHNAME1", "A1", "B1", "EMPTY2", "CHNAME2", "A2"}));

    struct Case {
        const char* what;
        std::vector<std::shared_ptr<orvex::IMeasurement>> rows;
        QStringList expected;
    };
    auto c1 = m("C1"), d1 = m("D1"), x2 = m("X2"), first = m("FIRST");
    auto g1 = m("MEBN1-2"), g2 = m("MEB-D1-2"), g3 = m("MEB-AVFR1-2"), g4 = m("MEB-V1-2");
    const Case cases[] = {
        {"after the channel's last row",
         {h1, a1, b1, c1, h2, a2},
         {"CHNAME1", "A1", "B1", "C1", "EMPTY2", "CHNAME2", "A2"}},
        {"between two rows",
         {h1, a1, d1, b1, c1, h2, a2},
         {"CHNAME1", "A1", "D1", "B1", "C1", "EMPTY2", "CHNAME2", "A2"}},
        {"a group after B1",
         {h1, a1, d1, b1, g1, g2, g3, g4, c1, h2, a2},
         {"CHNAME1", "A1", "D1", "B1", "MEBN1-2", "MEB-D1-2", "MEB-AVFR1-2", "MEB-V1-2", "C1", "EMPTY2",
          "CHNAME2", "A2"}},
        {"after the last row",
         {h1, a1, d1, b1, g1, g2, g3, g4, c1, h2, a2, x2},
         {"CHNAME1", "A1", "D1", "B1", "MEBN1-2", "MEB-D1-2", "MEB-AVFR1-2", "MEB-V1-2", "C1", "EMPTY2",
          "CHNAME2", "A2", "X2"}},
        {"before every row",
         {first, h1, a1, d1, b1, g1, g2, g3, g4, c1, h2, a2, x2},
         {"CHNAME1", "A1", "D1", "B1", "MEBN1-2", "MEB-D1-2", "MEB-AVFR1-2", "MEB-V1-2", "C1", "EMPTY2",
          "CHNAME2", "A2", "X2", "FIRST"}},
    };
    for (const Case& c : cases) {
        result->rows = c.rows;
        a2->setValue(7.0f);
        grid.ShowTestResult(result);
        EXPECT_EQ(rowKeys(grid), c.expected) << c.what;
        EXPECT_EQ(cellText(grid, "A2", "val"), "7.00 ml") << c.what;
        a2->setValue(1.0f);
    }
    {
        grid.resize(700, 300);
        orvex::test::screenshot(grid, "views", "pca_grid_running");
    }

    // Removal by the whole key: the bolus's other rows and longer keys stay.
    grid.RemoveItems("MEBN1-2");
    grid.RemoveItems("MEB-D1");
    grid.RemoveItems("nothing");
    EXPECT_EQ(rowKeys(grid), QStringList({"CHNAME1", "A1", "D1", "B1", "MEB-D1-2", "MEB-AVFR1-2", "MEB-V1-2",
                                          "C1", "EMPTY2", "CHNAME2", "A2", "X2", "FIRST"}));
    const QStringList before = rowKeys(grid);
    grid.ShowTestResult(nullptr);
    EXPECT_EQ(rowKeys(grid), before);

    // After ClearItems everything is appended again in the result's order.
    grid.ClearItems();
    result->rows = {h1, a1, b1, h2, a2};
    grid.ShowTestResult(result);
    EXPECT_EQ(rowKeys(grid), QStringList({"CHNAME1", "A1", "B1", "EMPTY2", "CHNAME2", "A2"}));
}

namespace {

// A PCA result laid out by the test: per channel its header, two totals and a group of four rows
// per bolus, as the result keeps them.
class LaidOutPcaResult : public CResultPCA {
public:
    explicit LaidOutPcaResult(int channels) {
        for (int c = 1; c <= channels; ++c) {
            auto store = std::make_shared<CChannelStore>();
            const QString suffix = QString::number(c) + "P";
            store->setChannelKey("CHNAME" + suffix);
            store->setName("P");
            m_stores.push_back(store);
            add(c, "CHNAME" + suffix, 0);
            add(c, "MEBTV" + suffix, 10.0f * c);
            add(c, "MEBV" + suffix, 1.0f);
            addGroup(c, 1);
        }
    }
    std::shared_ptr<CMeasurement> add(int channel, const QString& key, const orvex::Variant& value,
                                      const QString& after = {}) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(key, key, "ml", CMeasurement::VtNumber);
        m->setValueFormat("# ##0.00");
        m->setValue(value);
        auto& rows = m_stores[size_t(channel)]->MeasurementColl();
        rows.Add(m, key, 0, after.isEmpty() ? 0 : rows.IndexOf(after));
        return m;
    }
    // The bolus's four rows, at the channel's end or after the row keyed `after`.
    void addGroup(int channel, int bolus, const QString& after = {}) {
        const QString tail = QString::number(channel) + "P" + QString::number(bolus);
        QString at = after;
        for (const char* code : {"MEBN", "MEB-D", "MEB-AVFR", "MEB-V"}) {
            add(channel, code + tail, 0.5f * bolus, at);
            if (!at.isEmpty()) at = code + tail;
        }
    }
    std::shared_ptr<CMeasurement> row(int channel, const QString& key) const {
        return m_stores[size_t(channel)]->MeasurementData(key, false);
    }
    void remove(int channel, const QString& key) { m_stores[size_t(channel)]->MeasurementColl().Remove(key); }
};

// What a grid shows, row by row: key, text, value cell and colour.
QStringList shown(const XResultGrid& grid) {
    QStringList rows;
    for (int i = 1; i <= grid.lvwResult()->rowCount(); ++i) {
        orvex::ListRow* row = grid.lvwResult()->rowAt(i);
        rows << QString("%1 | %2 | %3 | %4")
                    .arg(row->key(), row->text(),
                         row->key().startsWith("EMPTY") ? QString() : row->cell("val").text())
                    .arg(row->foreColor());
    }
    return rows;
}

} // namespace

// A grid shows a result's later ticks from what changed in it since the tick before: every
// change of an old row, a new row where it belongs, a row that went and came back, and what a
// blanking took away, exactly as a grid that reads the whole result afresh shows it.
TEST_F(ResultGrid, AGridFollowingAPcaResultShowsWhatAFreshGridShows) {
    auto result = std::make_shared<LaidOutPcaResult>(2);
    XResultPCA grid;
    grid.ShowTestResult(result);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"nothing", [] {}},
        {"an old row's value", [&] { result->row(1, "MEB-V1P1")->setValue(7.25f); }},
        {"an old row failed", [&] { result->row(1, "MEBTV1P")->setStatus(orvex::resultstatus::kFailed); }},
        {"the failed row passed",
         [&] { result->row(1, "MEBTV1P")->setStatus(orvex::resultstatus::kPassed); }},
        {"a total's format", [&] { result->row(2, "MEBV2P")->setValueFormat("# ##0.0"); }},
        {"a group at the first channel's end", [&] { result->addGroup(1, 2); }},
        {"a group at the result's end", [&] { result->addGroup(2, 2); }},
        {"a group between two groups", [&] { result->addGroup(1, 3, "MEB-V1P1"); }},
        {"two groups and a changed total in one tick",
         [&] {
             result->addGroup(1, 4);
             result->addGroup(2, 3);
             result->row(2, "MEBTV2P")->setValue(99.0f);
         }},
        {"a row that went",
         [&] {
             result->remove(1, "MEB-V1P4");
             grid.RemoveItems("MEB-V1P4");
         }},
        {"a value after the row went", [&] { result->row(2, "MEBV2P")->setValue(3.5f); }},
        {"a row removed from the grid alone", [&] { grid.RemoveItems("MEBN2P3"); }},
        {"values blanked", [&] { grid.ClearValues(); }},
        {"rows cleared", [&] { grid.ClearItems(); }},
        {"a value after the rows came back", [&] { result->row(1, "MEBN1P2")->setValue(4.0f); }},
    };
    for (const Step& s : steps) {
        s.change();
        grid.ShowTestResult(result);
        XResultPCA fresh;
        fresh.ShowTestResult(result);
        EXPECT_EQ(shown(grid), shown(fresh)) << s.what;
    }
    EXPECT_EQ(cellText(grid, "MEB-V1P1", "val"), "7.25 ml");
    EXPECT_EQ(cellText(grid, "MEBTV2P", "val"), "99.00 ml");
    EXPECT_EQ(cellText(grid, "MEBN1P2", "val"), "4.00 ml");
    EXPECT_EQ(rowKeys(grid).indexOf("MEBN1P3"), rowKeys(grid).indexOf("MEB-V1P1") + 1);

    // Another result in the same grid is read whole; the first one's changes stay out of it.
    auto other = std::make_shared<LaidOutPcaResult>(1);
    grid.ShowTestResult(other);
    result->row(1, "MEBTV1P")->setValue(55.0f);
    grid.ShowTestResult(other);
    EXPECT_EQ(cellText(grid, "MEBTV1P", "val"), "10.00 ml");
}

// A failure reason is read, not hovered: in the PCA grid at its designed size the reason row of
// a bolus in the lockout time shows its whole text (the row grows), failed red and bold.
TEST_F(ResultGrid, PcaFailureReasonShowsWhole) {
    auto result = std::make_shared<ListResult>();
    auto lock = measurement("BolusLock1", "Bolus detected in Lockout time", "", {}, "# ##0.00");
    lock->setStatus(2);
    result->rows = {measurement("CHNAME1", "Channel 1"),
                    measurement("MEBTV1", "Total volume", "ml", 2.5f, "# ##0.00"), lock};
    XResultPCA grid;
    grid.ShowTestResult(result);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    orvex::test::screenshot(grid, "views", "pca_grid_failure_reason");
    ASSERT_TRUE(grid.lvwResult()->findRow("BolusLock1"));
    for (const QString& cut : orvex::test::cellsNotShownWhole(grid.lvwResult()))
        EXPECT_FALSE(cut.contains("Bolus")) << cut.toStdString();
}

TEST_F(ResultGrid, MouseDownIsPassedOn) {
    XResultFlow grid;
    grid.ShowTestResult(twoChannels());
    grid.resize(600, 200);
    grid.show();
    QSignalSpy spy(&grid, &OrvexQuelo4::IResultView::MouseDown);
    QTest::mousePress(grid.lvwResult()->viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(20, 10));
    QTest::mouseRelease(grid.lvwResult()->viewport(), Qt::RightButton, Qt::ShiftModifier, QPoint(20, 10));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
}

TEST_F(ResultGrid, TheWindowGetsTheGridsAndKeepsTheOtherViews) {
    OrvexQuelo4::installResultViews();
    const auto factory = OrvexQuelo4::guideViewFactory();
    QWidget parent;
    EXPECT_TRUE(qobject_cast<XResultFlow*>(factory->createResultView(100, &parent)));
    EXPECT_TRUE(qobject_cast<XResultOcclusion*>(factory->createResultView(200, &parent)));
    EXPECT_TRUE(qobject_cast<OrvexQuelo4::XResultDualFlow*>(factory->createResultView(300, &parent)));
    EXPECT_TRUE(qobject_cast<XResultPCA*>(factory->createResultView(400, &parent)));
    EXPECT_EQ(factory->createResultView(300, &parent)->objectName(), "xrvDualFlowResult");
    EXPECT_EQ(factory->createResultView(400, &parent)->objectName(), "xrvPCAResult");
    // The live panels of the factory underneath are still made.
    OrvexQuelo4::ILivePanel* panel = factory->createLivePanel(100, &parent);
    ASSERT_TRUE(panel);
    EXPECT_STREQ(panel->metaObject()->className(), "OrvexQuelo4::XTempResultsFlow");
    // Installing again does not wrap twice.
    OrvexQuelo4::installResultViews();
    EXPECT_EQ(OrvexQuelo4::guideViewFactory(), factory);
}
