// The Dual Flow, PCA and Occlusion editor pages, each by what differs from the Flow page: their
// columns, defaults, save strings, limits, prefills, the PCA lockout box, the Dual Flow unit
// menu and the Occlusion pressure unit; the faults mended on them.
#include "EditorPageFixture.h"

#include "platform/color/OleColor.h"
#include "platform/listview/CheckList.h"
#include "platform/listview/ListRow.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/XTestGuideSettings.h"
#include "tests/support/AppEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>

namespace {

// The variable exists so that the registration runs during static initialisation, before the tests
// start. The widgets in these tests need a QApplication. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using editortest::rowsOf;
using orvex::GridControl;

// With an empty list the configuration keeps its own grid details and only the channel count is
// set, to 0. Otherwise the count follows the number of rows, so the two agree when the page opens.
template <class Config> std::shared_ptr<Config> configWith(const QStringList& rows) {
    auto cfg = std::make_shared<Config>();
    if (!rows.isEmpty()) cfg->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    cfg->setChannelSelect(static_cast<int>(rows.size()));
    return cfg;
}

// ------------------------------------------------------------------ Dual Flow

class DualFlowPage : public editortest::PageTest {
protected:
    // Each call replaces cfg as well as the page. A test that opens a second page must use the
    // returned pointer, and later reads of cfg see the new configuration.
    XConfigDualFlow* openDual(const QStringList& rows) {
        cfg = configWith<CConfigDualFlow>(rows);
        return open<XConfigDualFlow>("OrvexQuelo4.XConfigDualFlow", cfg);
    }
    // Shared with the page, so the tests read here what the page has written.
    std::shared_ptr<CConfigDualFlow> cfg;
};

TEST_F(DualFlowPage, ColumnsRowsAndCountChanges) {
    // A row's fields are primary flow, secondary flow, primary volume, secondary volume, tick and
    // time. They fill columns 2 to 7, as column 1 holds the row header.
    XConfigDualFlow* page = openDual({"10#50#5#15#1#01:30:00"});
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    ASSERT_EQ(g->columns(), 7);
    // Header items and column widths count from 0 while cells count from 1, so item 1 is the
    // heading of cell column 2.
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "Pri. Flow[ml/h]");
    EXPECT_EQ(g->horizontalHeaderItem(4)->text(), "Sec. Vol.[ml]");
    EXPECT_EQ(g->columnWidth(1), 90);
    EXPECT_EQ(g->cellIcon(1, 6), 1);
    EXPECT_EQ(g->cellText(1, 7), "01:30");
    EXPECT_FALSE(page->timeBox()->isVisible()) << "the count's selection hides the box on the page";
    // The added rows start unticked and with a zero time, although row 1 is ticked and holds
    // 01:30:00.
    chooseCount(page, 3);
    EXPECT_EQ(rowsOf(*cfg),
              (QStringList{"10#50#5#15#1#01:30:00", "10#50#5#15#0#00:00:00", "10#50#5#15#0#00:00:00"}));
    // The count and the switch hide an open number editor.
    clickCell(page, 1, 2);
    ASSERT_TRUE(page->txtEdit()->isVisible());
    page->chkAllowFewerCha()->setChecked(true);
    EXPECT_FALSE(page->txtEdit()->isVisible());
    clickCell(page, 1, 3);
    chooseCount(page, 2);
    EXPECT_FALSE(page->txtEdit()->isVisible());
}

TEST_F(DualFlowPage, LimitsTypedValuesAndPrefill) {
    XConfigDualFlow* page = openDual({"10#50#5#15#0#00:00:00"});
    ASSERT_TRUE(page);
    // Each case gives the column, the typed text, the expected message and the text left in the
    // cell. A number over the limit is replaced by the limit itself. 2000.5 and 200.9 pass without
    // a message, so a fraction above the limit is let through; 2001 and 201 are not.
    const TypedCase cases[] = {{2, "2000.5", "", "2000.5"},
                               {3, "2001", "Please enter a number between 0 to 2000", "2000"},
                               {4, "200.9", "", "200.9"},
                               {5, "201", "Please enter a number between 0 to 200", "200"}};
    expectTyped(page, cases);
    // The single values of the configuration are read straight after typing, with the cell still
    // open: they follow the typing and do not wait for the editor to close.
    clickCell(page, 1, 3);
    type(page, "12");
    EXPECT_EQ(cfg->SecondaryFlowRate(), 12);
    clickCell(page, 1, 4);
    type(page, "7");
    EXPECT_EQ(cfg->PrimaryVolume(), 7);
    // Prefill from the sums: (5 + 15) ml at (10 + 50) ml/h, (10 + 10) at (3 + 4), 400 at 2, flows 0.
    const struct {
        const char* row;
        const char* time;
    } prefills[] = {{"10#50#5#15#0#00:00:00", "00:20"},
                    {"3#4#10#10#0#00:00:00", "02:51"},
                    {"1#1#200#200#0#00:00:00", "99:59"},
                    {"0#0#5#15#0#00:00:00", "99:59"},
                    {"12.5#50#5#15#0#00:00:00", "00:19"}};
    for (const auto& p : prefills) {
        SCOPED_TRACE(p.row);
        page = openDual({p.row});
        ASSERT_TRUE(page);
        clickCell(page, 1, 6);
        EXPECT_TRUE(page->timeBox()->isVisible());
        // The first four fields must come through untouched, while the one click sets the tick and
        // stores the prefilled time with ":00" seconds added.
        EXPECT_EQ(rowsOf(*cfg)[0], QString(p.row).section('#', 0, 3) + "#1#" + p.time + ":00");
    }
    editortest::screenshot(page, "dual_flow_page_time_box");
}

TEST_F(DualFlowPage, TheBoxTimeGoesOnlyToTheCellItWasOpenedOn) {
    XConfigDualFlow* page = openDual({"10#50#5#15#0#00:00:00", "10#50#5#15#1#00:45:00"});
    ASSERT_TRUE(page);
    clickCell(page, 2, 7);
    ASSERT_TRUE(page->timeBox()->isVisible());
    // The two fields are hours and minutes here. Changing them writes to the row at once, so 00:45
    // becomes 01:30 without a confirming key.
    page->timeBox()->txtTime(0)->setText("01");
    page->timeBox()->txtTime(1)->setText("30");
    // A row header opens nothing; the box closes rather than stay over row 2 for row 1.
    requestEdit(page, 1, 1);
    EXPECT_FALSE(page->timeBox()->isVisible());
    clickCell(page, 1, 2);
    EXPECT_TRUE(page->txtEdit()->isVisible());
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"10#50#5#15#0#00:00:00", "10#50#5#15#1#01:30:00"}));
    // Opened on row 2 again and left for a number cell of row 1: row 2 keeps its time.
    clickCell(page, 2, 7);
    // Only the hours change; the minutes are still the 30 stored above, hence 02:30. The time must
    // stay with row 2 although the next click selects row 1, whose time has to remain 00:00.
    page->timeBox()->txtTime(0)->setText("02");
    clickCell(page, 1, 3);
    EXPECT_EQ(page->vbalGridDetails()->cellText(2, 7), "02:30");
    EXPECT_EQ(page->vbalGridDetails()->cellText(1, 7), "00:00");
    EXPECT_FALSE(page->timeBox()->isVisible());
}

TEST_F(DualFlowPage, EnterWalksTheFourNumberCellsAndThenTicks) {
    XConfigDualFlow* page = openDual({"10#50#5#15#0#00:00:00"});
    ASSERT_TRUE(page);
    // Enter moves from column 2 through column 5. From there it does what a click on the tick cell
    // does: it ticks column 6, fills in the time (20 ml at 60 ml/h is 20 minutes) and opens the
    // box on column 7.
    clickCell(page, 1, 2);
    for (int col = 3; col <= 5; ++col) {
        enter(page);
        EXPECT_EQ(page->editCol(), col);
        EXPECT_TRUE(page->txtEdit()->isVisible());
    }
    enter(page);
    EXPECT_EQ(page->vbalGridDetails()->cellIcon(1, 6), 1);
    EXPECT_EQ(page->editCol(), 7);
    EXPECT_TRUE(page->timeBox()->isVisible());
    EXPECT_EQ(rowsOf(*cfg)[0], "10#50#5#15#1#00:20:00");
}

TEST_F(DualFlowPage, UnitMenuMovesItsMarkOnlyAndLockingLocksTheCount) {
    XConfigDualFlow* page = openDual({"10#50#5#15#0#00:00:00"});
    ASSERT_TRUE(page);
    const int unit = cfg->PressureUnit();
    // No entry is marked at first, although the configuration already holds a unit: the menu does
    // not show it.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(page->mnuPressureUnit(i)->isChecked());
    page->mnuPressureUnit(1)->trigger();
    // The second trigger on the same entry shows that the mark is set and not toggled, so choosing
    // an entry twice leaves it marked.
    page->mnuPressureUnit(1)->trigger();
    EXPECT_FALSE(page->mnuPressureUnit(0)->isChecked());
    EXPECT_TRUE(page->mnuPressureUnit(1)->isChecked());
    EXPECT_FALSE(page->mnuPressureUnit(2)->isChecked());
    // The choice stays in the menu: the configuration keeps its unit and the host receives no
    // event.
    EXPECT_EQ(cfg->PressureUnit(), unit);
    EXPECT_TRUE(events.isEmpty());
    page->SetLocked(true);
    EXPECT_TRUE(page->channelListLocked());
    EXPECT_FALSE(page->cmbChannel()->isEnabled());
    page->SetLocked(false);
    EXPECT_FALSE(page->channelListLocked());
    EXPECT_TRUE(page->cmbChannel()->isEnabled());
}

TEST_F(DualFlowPage, LayoutOfTheCombinedCaption) {
    XConfigDualFlow* page = openDual({"10#50#5#15#0#00:00:00"});
    ASSERT_TRUE(page);
    // The layout figures are twips, 15 to a pixel, so the sizes are divided by 15 for Qt and
    // geometryOf turns the results back into twips.
    page->resize(13515 / 15, 5460 / 15);
    page->UserControl_Resize();
    using orvex::twips::geometryOf;
    GridControl* g = page->vbalGridDetails();
    // The right-hand frame takes 2655 and the gap 120, which leaves 10740 for the left side. The
    // grid keeps 120 free on both sides, so it is 10500 wide, and 4020 high from 1320 down, which
    // leaves 120 below it.
    const int L = 13515 - 2655 - 120;
    EXPECT_EQ(geometryOf(g), QRect(120, 1320, L - 240, 5460 - 1440));
    const int o = g->columnOffset();
    // The left edge of column 6: the grid's own left of 120, the 440 pixels of the first five
    // columns and the grid's column offset, the last two turned into twips. The caption starts 10
    // further right and spans the 190 pixels of columns 6 and 7.
    const int x = 120 + 15 * 440 + 15 * o; // columns 1 to 5
    EXPECT_EQ(geometryOf(page->xtCombine()),
              QRect(x + 10, 1335, 15 * 190 + o - 30, 15 * g->headerHeight() - 30));
}

// ------------------------------------------------------------------ PCA

class PcaPage : public editortest::PageTest {
protected:
    // PCA has its own opener because its pre-trigger time is set on the configuration too, before
    // the page reads it.
    XConfigPCA* openPca(const QStringList& rows, int preTrigger = 30) {
        cfg = std::make_shared<CConfigPCA>();
        cfg->setPreTriggTime(preTrigger);
        if (!rows.isEmpty()) cfg->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        cfg->setChannelSelect(static_cast<int>(rows.size()));
        return open<XConfigPCA>("OrvexQuelo4.XConfigPCA", cfg);
    }
    std::shared_ptr<CConfigPCA> cfg;
};

TEST_F(PcaPage, ColumnsDefaultsAndTheThreeEntryList) {
    XConfigPCA* page = openPca({"1#10#01:00#10#5#30#0#00:00:00"});
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    ASSERT_EQ(g->columns(), 9);
    EXPECT_EQ(g->horizontalHeaderItem(3)->text(), "Lockout time[mm:ss]");
    EXPECT_EQ(g->horizontalHeaderItem(6)->text(), "PCA pre trigg time[sec]");
    EXPECT_EQ(page->xtgTestGuideConfig()->lstSettings()->rowCount(), 3);
    // The list's rows count from 1, hence the loop's bounds. The autostart entry must be missing
    // from this page, and the trumpet curve frame does not exist at all, so fraTCSettings is null
    // and must be tested before use.
    auto* list = page->xtgTestGuideConfig()->lstSettings();
    for (int i = 1; i <= list->rowCount(); ++i)
        EXPECT_NE(list->rowAt(i)->text(), "Enable Autostart");
    EXPECT_EQ(page->fraTCSettings(), nullptr);
    chooseCount(page, 2);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"1#10#01:00#10#5#30#0#00:00:00", "1#10#01:00#10#5#30#0#00:00:00"}));
    // A flag that reads neither 0 nor 1 shows unticked and grey; a time shows its seconds where
    // they are not 0, as the run uses them.
    page = openPca({"1#10#01:00#10#5#30#3#02:05:09"});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->vbalGridDetails()->cellIcon(1, 8), 0);
    EXPECT_EQ(page->vbalGridDetails()->cellText(1, 9), "02:05:09");
    EXPECT_EQ(page->vbalGridDetails()->cellTextColor(1, 9), orvex::ole::SysGrayText);
}

TEST_F(PcaPage, AutoAdvanceIsStoredAndNotified) {
    XConfigPCA* page = openPca({"1#10#01:00#10#5#30#0#00:00:00"});
    ASSERT_TRUE(page);
    auto* list = page->xtgTestGuideConfig()->lstSettings();
    const QRect r = list->visualItemRect(list->row("AutoAdvance"));
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    // The click goes to the viewport, where an item view receives its mouse events. It is aimed at
    // the middle of the check box, 3 pixels in plus half the indicator's width, because a click on
    // the text need not change the tick.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 3 + indicator / 2, r.center().y()));
    EXPECT_TRUE(cfg->AutoAdvance());
    EXPECT_EQ(events, QStringList{"Change"});
    page->SetLocked(true);
    EXPECT_FALSE(list->isEnabled());
    page->SetLocked(false);
    EXPECT_TRUE(list->isEnabled());
}

TEST_F(PcaPage, LimitsWithTheirMessagesAndReplacements) {
    XConfigPCA* page = openPca({"1#10#01:00#10#5#30#0#00:00:00"});
    ASSERT_TRUE(page);
    // The limits take in both ends: a basal rate of 0 is accepted. As on the Dual Flow page, a
    // fraction above the limit passes, so 50.9 stays while 75 becomes 50.
    const TypedCase cases[] = {{2, "50.9", "", "50.9"},
                               {2, "75", "Please enter a number between 0 to 50", "50"},
                               {3, "0", "", "0"},
                               {3, "2001", "Please enter a number between 0 to 2000", "2000"},
                               {5, "100", "Please enter a number between 0 to 50", "50"},
                               {6, "5000", "", "5000"},
                               {6, "10001", "Please enter a number between 0 to 10000", "10000"},
                               {7, "301", "Please enter a number between 0 to 300", "300"}};
    expectTyped(page, cases);
    // After a rejected number the row and the single value can differ. The row receives the
    // replacement in each column, here 50 for the dose, while LoadingDose still holds the typed
    // 75. Code that needs the accepted numbers has to read the row.
    EXPECT_EQ(cfg->LoadingDose(), 75) << "a rejected dose keeps its typed value";
    EXPECT_EQ(cfg->PreTriggTime(), 300) << "a rejected pre-trigger time becomes 300";
    EXPECT_EQ(cfg->BolusVloume(), 1000) << "the configuration clamps its single value";
    EXPECT_EQ(rowsOf(*cfg)[0], "50#2000#01:00#50#10000#300#0#00:00:00");
}

TEST_F(PcaPage, LockoutCellUsesTheTimeBoxWithoutTickOrPrefill) {
    XConfigPCA* page = openPca({"1#10#01:00#10#5#30#0#00:00:00"});
    ASSERT_TRUE(page);
    // The lockout time is minutes and seconds, so the box's two fields hold 01 and 00 of "01:00"
    // and not hours and minutes as in the last column.
    clickCell(page, 1, 4);
    XTimeBoxTimeReached* box = page->timeBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->txtTime(0)->text(), "01");
    EXPECT_EQ(box->txtTime(1)->text(), "00");
    // Placed at 5 x the grid's left plus the cell's left, but inside the cell of a column
    // narrowed to fit the page.
    const QRect cell = page->vbalGridDetails()->cellBoundary(1, 4);
    // The box is 1080 wide. It wants to stand 480 right of the cell's left edge, is moved back so
    // that it ends at the cell's right edge, and does not go further left than the cell begins. In
    // a cell 1800 wide it gets the full 480; in one 1300 wide it gets 1300 - 1080 = 220.
    EXPECT_EQ(orvex::twips::geometryOf(box).x(),
              std::max(120 + cell.x(), std::min(5 * 120 + cell.x(), 120 + cell.x() + cell.width() - 1080)));
    EXPECT_LE(orvex::twips::geometryOf(box).right(), 120 + cell.x() + cell.width());
    box->txtTime(0)->setText("02");
    // The lockout field keeps its two parts, with no seconds added behind them, and the tick and
    // the time at the row's end stay as they were.
    EXPECT_EQ(rowsOf(*cfg)[0], "1#10#02:00#10#5#30#0#00:00:00");
    editortest::screenshot(page, "pca_page_lockout_box");
    // Column 1 hides it.
    clickCell(page, 1, 1);
    EXPECT_FALSE(box->isVisible());
    // Enter in the basal rate opens the box on the lockout cell.
    clickCell(page, 1, 3);
    // Enter passes on from the number editor to the box, so the keyboard path reaches the lockout
    // cell even though it has another kind of editor.
    enter(page);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(page->requestCol(), 4);
}

TEST_F(PcaPage, PrefillFromTotalVolumeAndBasalRate) {
    // The time is the total divided by the basal rate, with the part of a minute dropped: 5 at 7
    // is 42.9 minutes, so 00:42. The rate counts as a whole number: 2.5 is used as 2, which gives
    // 05:00 and not 04:00, and 0.5 becomes 0, which gives the cap of 99:59. The last case, 500
    // hours, meets the same cap.
    const struct {
        const char* basal;
        const char* total;
        const char* time;
    } cases[] = {{"10", "10", "01:00"},  {"3", "10", "03:20"},   {"7", "5", "00:42"},
                 {"2.5", "10", "05:00"}, {"0.5", "10", "99:59"}, {"1", "500", "99:59"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.basal);
        // The row is put into the configuration directly, so a total of 500 gets past the limit of
        // 50 that typing into that column would meet.
        XConfigPCA* page = openPca({QString("1#%1#01:00#%2#5#30#0#00:00:00").arg(c.basal, c.total)});
        ASSERT_TRUE(page);
        clickCell(page, 1, 8);
        EXPECT_EQ(page->vbalGridDetails()->cellText(1, 9), c.time);
        EXPECT_TRUE(rowsOf(*cfg)[0].endsWith(QString("#1#") + c.time + ":00"));
    }
}

TEST_F(PcaPage, LayoutWithoutTheTrumpetCurveFrame) {
    XConfigPCA* page = openPca({"1#10#01:00#10#5#30#0#00:00:00"});
    ASSERT_TRUE(page);
    page->resize(12660 / 15, 5340 / 15);
    page->UserControl_Resize();
    using orvex::twips::geometryOf;
    // What is left for the grid's side, 9885. The right-hand frame starts 120 further on, at
    // 10005, and with its 2655 ends exactly at the page's edge, 12660.
    const int x = 12660 - 2655 - 120;
    EXPECT_EQ(geometryOf(page->fraTGSettings()), QRect(x + 120, 0, 2655, 5340));
    EXPECT_EQ(geometryOf(page->xtgTestGuideConfig()), QRect(120, 360, 2655 - 180, 5340 - 480));
    GridControl* g = page->vbalGridDetails();
    const int o = g->columnOffset();
    // The grid is narrower than the design's columns: they narrow to fit it, and the caption
    // stands over the last two as they are.
    int left = 0;
    // The sum is taken from the live widths of the first seven columns, since the caption must
    // follow the narrowed columns and not the design's 775 pixels.
    for (int c = 0; c < 7; ++c)
        left += g->columnWidth(c);
    EXPECT_LT(left, 80 + 110 + 120 + 120 + 110 + 105 + 130) << "the columns narrowed";
    EXPECT_FALSE(g->horizontalScrollBar()->isVisible()) << "the columns fit the grid";
    const int X = 120 + 15 * left + 15 * o;
    // The caption's full width: half the column offset, the last two columns in twips and 100
    // more. std::nearbyint rounds a half to the even number in the default rounding mode, which
    // matters when the offset is odd.
    const int full = static_cast<int>(std::nearbyint(o / 2.0 + 15 * (g->columnWidth(7) + g->columnWidth(8)) + 100));
    const int gw = x - 240;
    // A caption that would reach past the grid's right edge loses the excess and 30 more. The grid
    // is 9645 wide here; a caption ending at 9745 would be 100 over and come out 130 narrower than
    // full.
    const int wc = gw > X - 120 + full ? full : full - 30 - ((X - 120 + full) - gw);
    // Cutting can leave no width at all when the columns are very narrow; then the caption has to
    // be hidden instead of getting a zero or negative size.
    if (wc > 0) {
        EXPECT_EQ(geometryOf(page->xtCombine()), QRect(X + 10, 1335, wc, 15 * g->headerHeight() - 30));
    } else {
        EXPECT_FALSE(page->xtCombine()->isVisible());
    }
    // At 2000 pixels the columns have room again, which shows that the narrowing above is undone
    // and not kept as the new width.
    page->resize(30000 / 15, 5340 / 15);
    page->UserControl_Resize();
    EXPECT_EQ(g->columnWidth(1), 110) << "with room the design's widths hold";
    EXPECT_EQ(geometryOf(page->xtCombine()).width(), static_cast<int>(std::nearbyint(o / 2.0 + 15 * 190 + 100)))
        << "a caption that fits keeps its full width";
}

// ------------------------------------------------------------------ Occlusion

class OcclusionPage : public editortest::PageTest {
protected:
    XConfigOcclusion* openOcclusion(const QStringList& rows, int unit = 1) {
        cfg = configWith<CConfigOcclusion>(rows);
        // The unit is set before the page opens, because the page picks its selection in the unit
        // list from the configuration at that point.
        cfg->setPressureUnit(unit);
        return open<XConfigOcclusion>("OrvexQuelo4.XConfigOcclusion", cfg);
    }
    std::shared_ptr<CConfigOcclusion> cfg;
};

TEST_F(OcclusionPage, RowsAndCountChanges) {
    // The first row carries more fields than this page has columns. Only its first is shown, and
    // once the count changes the rows are written back with that one field.
    XConfigOcclusion* page = openOcclusion({"100#0#00:10:00", "50"});
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    ASSERT_EQ(g->columns(), 2);
    EXPECT_EQ(g->cellText(1, 2), "100");
    EXPECT_FALSE(page->timeBox()->isVisible());
    EXPECT_EQ(page->xtgTestGuideConfig()->lstSettings()->rowCount(), 3);
    // The added rows hold 100 and not the 50 of the row above them.
    chooseCount(page, 4);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"100", "50", "100", "100"}));
    EXPECT_EQ(g->cellText(4, 1), "Channel # 4");
    // A smaller count drops rows from the end and leaves the first two as they were.
    chooseCount(page, 2);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"100", "50"}));
}

TEST_F(OcclusionPage, TypingSendsChangeAndTheLimitLiftsForCaptions) {
    XConfigOcclusion* page = openOcclusion({"100"});
    ASSERT_TRUE(page);
    EXPECT_TRUE(events.isEmpty());
    clickCell(page, 1, 2);
    type(page, "250");
    // One event for each typed character: the host is told while typing goes on, not when the cell
    // is left.
    EXPECT_EQ(events, (QStringList{"Change", "Change", "Change"}));
    EXPECT_EQ(cfg->FlowRate(), 250);
    // This page has a single number column, so Enter has no next cell to go to.
    enter(page);
    EXPECT_TRUE(page->txtTestSettings(0)->isVisible()) << "Enter leaves the editor on its cell";
    EXPECT_EQ(page->requestCol(), 2);
    // Without selecting the old text first, the new digits would be added to the 250 already
    // there.
    page->txtTestSettings(0)->selectAll();
    type(page, "12.5");
    // FlowRate is a whole number and takes 12, while the row keeps the typed 12.5.
    EXPECT_EQ(cfg->FlowRate(), 12);
    clickCell(page, 1, 1);
    EXPECT_EQ(rowsOf(*cfg), QStringList{"12.5"});
    EXPECT_FALSE(page->txtTestSettings(0)->isVisible());
    clickCell(page, 1, 2);
    type(page, "2001");
    clickCell(page, 1, 1);
    // Leaving the cell checks the limit once: one message appears and the row gets 2000. Putting
    // 2000 back into the editor does not count as typing, so FlowRate keeps the 2001 that was
    // typed last.
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, "Please enter a number between 0 to 2000");
    EXPECT_EQ(rowsOf(*cfg), QStringList{"2000"});
    EXPECT_EQ(cfg->FlowRate(), 2001) << "the reopening fills the box quietly";
    clickCell(page, 1, 2);
    ASSERT_TRUE(page->txtTestSettings(0)->isVisible());
    editortest::screenshot(page, "occlusion_page_number_editor");
}

TEST_F(OcclusionPage, PressureUnitIsSelectedQuietlyAndSentOncePerChoice) {
    XConfigOcclusion* page = openOcclusion({"100"}, 2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cmbPressureUnit()->currentText(), "kPa");
    EXPECT_TRUE(events.isEmpty());
    // The list counts from 0 and the stored unit from 1, so index 2 stores unit 3. In the same way
    // unit 2 above showed the second entry, kPa.
    page->cmbPressureUnit()->setCurrentIndex(2);
    EXPECT_EQ(cfg->PressureUnit(), 3);
    EXPECT_EQ(events, QStringList{"UnitChanged"});
    // A locked page offers no unit; unlocked, it does again.
    page->SetLocked(true);
    EXPECT_FALSE(page->cmbPressureUnit()->isEnabled());
    page->SetLocked(false);
    EXPECT_TRUE(page->cmbPressureUnit()->isEnabled());
    // Without a callback the choice is still stored.
    page->SetCallBack(nullptr);
    page->cmbPressureUnit()->setCurrentIndex(0);
    EXPECT_EQ(cfg->PressureUnit(), 1);
    EXPECT_EQ(events.size(), 1);
    // Outside 1 to 3: no selection, nothing written.
    page = openOcclusion({"100"}, 7);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cmbPressureUnit()->currentIndex(), -1);
    EXPECT_EQ(cfg->PressureUnit(), 7);
}

TEST_F(OcclusionPage, LayoutHasNoCombinedCaption) {
    XConfigOcclusion* page = openOcclusion({"100"});
    ASSERT_TRUE(page);
    page->resize(11685 / 15, 5310 / 15);
    page->UserControl_Resize();
    using orvex::twips::geometryOf;
    // 11685 less the frame's 2655 and the gap of 120 leaves 8910; the grid takes 8670 of it.
    const int x = 11685 - 2655 - 120;
    EXPECT_EQ(geometryOf(page->fraTestSettings()), QRect(0, 0, x, 5310));
    EXPECT_EQ(geometryOf(page->vbalGridDetails()), QRect(120, 1320, x - 240, 5310 - 1440));
    EXPECT_EQ(geometryOf(page->fraTGSettings()), QRect(x + 120, 0, 2655, 5310));
    EXPECT_EQ(geometryOf(page->xtCombine()), QRect(2520, 2160, 975, 255)) << "never moved";
}

} // namespace
