// The Flow editor page on an offscreen page: filling from the configuration, the channel count,
// the number editor with its limits, the tick and the stop-time prefill, the time box, the host
// notifications, locking and the layout; the faults mended (an unlisted channel count, the
// "Channels" cap, editors left open by a request that opens none).
#include "EditorPageFixture.h"

#include "graph/ui/XTrumpetCurveSettings.h"
#include "host/TestGuideSettings.h"
#include "platform/color/OleColor.h"
#include "platform/listview/CheckList.h"
#include "platform/listview/ListRow.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/XTestGuideSettings.h"
#include "tests/support/AppEnvironment.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>

namespace {

// The pointer exists so that the registration runs during static initialization, before the test
// program's main starts the tests. GoogleTest takes ownership of the environment and deletes it
// itself, so nothing here may delete it.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using editortest::rowsOf;
using orvex::GridControl;

// Each test opens a page on a configuration, drives it with cell clicks, typing, Enter or direct
// edit requests, and then compares two views of the same data: the grid's cells and the rows saved
// back into the configuration. A row is one text, flow#volume#tick#hh:mm:ss, so "10#5#1#01:30:00"
// is flow 10, volume 5, ticked, stop at 01:30. Clicking column 1, the row caption, opens no editor
// but does save, which is why many tests end an edit with it.
class FlowPage : public editortest::PageTest {
protected:
    // Builds a fresh configuration on every call, so a loop can open one page per case. A negative
    // count means as many channels as rows; a count given explicitly may disagree with the rows on
    // purpose. An empty list leaves the configuration's own rows alone, but the count is still
    // set, to 0 unless one is passed.
    XConfigFlow* openFlow(const QStringList& rows, int channels = -1, bool withCallBack = true) {
        cfg = std::make_shared<CConfigFlow>();
        if (!rows.isEmpty()) cfg->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        cfg->setChannelSelect(channels < 0 ? static_cast<int>(rows.size()) : channels);
        return open<XConfigFlow>("OrvexQuelo4.XConfigFlow", cfg, withCallBack);
    }
    // The configuration behind the page opened last through openFlow. The page writes its saves
    // into this same object, so tests read results from here without asking the page.
    std::shared_ptr<CConfigFlow> cfg;
};

// The three rows cover a clear flag, a set flag and a flag of 7, which is shown as unticked and
// grey just like 0.
TEST_F(FlowPage, FillsRowsFromTheConfigurationAndSavesThemBack) {
    // The third row's stop time has seconds: its cell shows them, and a save keeps them.
    XConfigFlow* page = openFlow({"500#20#0#00:00:00", "10#5#1#01:30:00", "20#2#7#00:05:30"});
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    ASSERT_EQ(g->columns(), 5);
    // Header items count from 0 while the cell functions count from 1: header item 1 belongs to
    // the flow column that cellText(row, 2) reads.
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "Flow rate[ml/h]");
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Total volume[ml]");
    EXPECT_EQ(g->horizontalHeaderItem(3)->text(), "Stop test when ");
    EXPECT_EQ(g->horizontalHeaderItem(4)->text(), "time reached[hh:mm]");
    EXPECT_EQ(g->headerAlign(2), GridControl::HeaderCentre);
    // The caption is the header texts of columns 4 and 5 joined; the trailing space in "Stop test
    // when " separates the two halves.
    EXPECT_EQ(page->xtCombine()->label()->text(), "Stop test when time reached[hh:mm]");
    ASSERT_EQ(g->rows(), 3);
    const struct {
        int row;
        QString flow, time;
        int icon;
        bool grey;
    } expected[] = {
        {1, "500", "00:00", 0, true}, {2, "10", "01:30", 1, false}, {3, "20", "00:05:30", 0, true}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(g->cellText(e.row, 1), "Channel # " + QString::number(e.row));
        EXPECT_EQ(g->cellText(e.row, 2), e.flow);
        EXPECT_EQ(g->cellIcon(e.row, 4), e.icon);
        EXPECT_EQ(g->cellText(e.row, 5), e.time);
        EXPECT_EQ(g->cellTextColor(e.row, 5) == orvex::ole::SysGrayText, e.grey);
        EXPECT_EQ(g->cellIndent(e.row, 4), 65);
        EXPECT_EQ(g->cellIndent(e.row, 5), 10);
    }
    EXPECT_EQ(page->cmbChannel()->currentText(), "3");
    // The list offers 12 entries although the configuration has three rows: its length does not
    // come from the rows.
    EXPECT_EQ(page->cmbChannel()->count(), 12);
    EXPECT_TRUE(page->chkAllowFewerCha()->isEnabled());
    EXPECT_TRUE(page->skipGridReload());
    // A click in the grid saves: a flag that is neither 0 nor 1 goes back as 0.
    editortest::PageTest::clickCell(page, 1, 1);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"500#20#0#00:00:00", "10#5#1#01:30:00", "20#2#0#00:05:30"}));
}

TEST_F(FlowPage, ShortRowsMissingRowsAndNoRows) {
    // A row short of fields leaves cells empty; the next save fills them with 0 and 00:00. A row
    // past the collection's end gets its caption only.
    XConfigFlow* page = openFlow({"250", "7#8"}, 3);
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    EXPECT_EQ(g->cellText(1, 3), "");
    EXPECT_EQ(g->cellIcon(1, 4), 0);
    EXPECT_EQ(g->cellText(3, 1), "Channel # 3");
    clickCell(page, 1, 1);
    // The third row comes back as zeros, not as the default 500#20: a row missing from a
    // collection that exists is saved from its empty cells. The defaults appear further down,
    // where there is no collection at all.
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"250#0#0#00:00:00", "7#8#0#00:00:00", "0#0#0#00:00:00"}));
    // No rows at all: the count's selection builds default rows and a new collection.
    cfg = std::make_shared<CConfigFlow>();
    // A null collection with a count of 2 differs from a collection that is too short: here
    // opening the page alone writes two default rows, with no click needed to save them.
    cfg->setGridDetails(nullptr);
    cfg->setChannelSelect(2);
    page = open<XConfigFlow>("OrvexQuelo4.XConfigFlow", cfg);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->skipGridReload());
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"500#20#0#00:00:00", "500#20#0#00:00:00"}));
}

TEST_F(FlowPage, ScrollingClosesTheEditorsAndFocusesTheCount) {
    // Set before the page opens, so that the count of 40 has an entry in the list; with 12 entries
    // it would have none, and no selection would be made.
    setChannels(40);
    QStringList rows;
    for (int r = 0; r < 40; ++r)
        rows << "500#20#0#00:00:00";
    XConfigFlow* page = openFlow(rows);
    ASSERT_TRUE(page);
    clickCell(page, 1, 2);
    ASSERT_TRUE(page->txtEdit()->isVisible());
    // A scroll bar clamps to its range and signals just on a change of value. Forty rows give it a
    // range to move in; with a few rows the value would stay 0 and nothing would be tested.
    page->vbalGridDetails()->verticalScrollBar()->setValue(5);
    EXPECT_FALSE(page->txtEdit()->isVisible());
    EXPECT_FALSE(page->timeBox()->isVisible());
    EXPECT_TRUE(page->cmbChannel()->hasFocus());
}

// The count goes 1, 3, 2, 1, 2. Growing must keep row 1 with its own settings, and shrinking must
// take rows from the end.
TEST_F(FlowPage, ChannelCountAppendsDefaultRowsAndDropsRowsFromTheEnd) {
    XConfigFlow* page = openFlow({"7#8#1#02:00:00"});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->chkAllowFewerCha()->isEnabled()) << "one channel";
    chooseCount(page, 3);
    EXPECT_EQ(cfg->ChannelSelect(), 3);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"7#8#1#02:00:00", "500#20#0#00:00:00", "500#20#0#00:00:00"}));
    EXPECT_EQ(page->vbalGridDetails()->cellText(3, 1), "Channel # 3");
    EXPECT_TRUE(page->chkAllowFewerCha()->isEnabled());
    chooseCount(page, 2);
    EXPECT_EQ(rowsOf(*cfg).size(), 2);
    // The tick gives row 2 settings that differ from the defaults: flag 1 and a prefilled time.
    // Without it, a row restored from some kept copy would look the same as a new default row, and
    // the check after the last two count changes would prove nothing.
    requestEdit(page, 2, 4); // tick row 2
    chooseCount(page, 1);
    chooseCount(page, 2);
    EXPECT_EQ(rowsOf(*cfg), (QStringList{"7#8#1#02:00:00", "500#20#0#00:00:00"}))
        << "dropped settings do not come back";
    // No notification for grid or count edits.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(FlowPage, ChannelListFollowsTheRegistryWithinItsBounds) {
    // 12 is the floor, which also serves for 0 and for text that is no number; 20 lies between the
    // bounds and is taken as it is. The largest 32-bit integer must stop at MaxChannels, or the
    // page would try to add some two billion entries.
    const struct {
        orvex::Variant value;
        int entries;
    } cases[] = {{orvex::Variant(20), 20},
                 {orvex::Variant(5), 12},
                 {orvex::Variant(0), 12},
                 {orvex::Variant(QStringLiteral("many")), 12},
                 {orvex::Variant(2147483647), XConfigPage::MaxChannels}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        setChannels(c.value);
        XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->cmbChannel()->count(), c.entries);
        // Reading the last entry's text as well as the count shows that the numbering ends at the
        // list's own length.
        EXPECT_EQ(page->cmbChannel()->itemText(c.entries - 1), QString::number(c.entries));
    }
}

TEST_F(FlowPage, CountTheListDoesNotOfferKeepsItsRows) {
    // A configuration from a machine with 20 channels, opened where the list offers 12.
    QStringList rows;
    // Every row gets its own number as flow rate, so a lost, repeated or shifted row shows up in
    // the comparison.
    for (int r = 1; r <= 20; ++r)
        rows << QString::number(r) + "#20#0#00:00:00";
    XConfigFlow* page = openFlow(rows);
    ASSERT_TRUE(page);
    // Index -1 means no entry is selected. The number of rows must therefore not be taken from the
    // list's selection, or the next save would write no rows.
    EXPECT_EQ(page->cmbChannel()->currentIndex(), -1);
    EXPECT_EQ(page->vbalGridDetails()->rows(), 20);
    // Any click saves; the rows shown are saved, never none.
    clickCell(page, 1, 2);
    type(page, "9");
    clickCell(page, 1, 1);
    QStringList expected = rows;
    expected[0] = "9#20#0#00:00:00";
    EXPECT_EQ(rowsOf(*cfg), expected);
    // The count survives the save too, although the list shows no selection that could supply it.
    EXPECT_EQ(cfg->ChannelSelect(), 20);
}

TEST_F(FlowPage, NumberEditorTakesDigitsAndFollowsTheEditedCell) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    // In "12,5" the digit after the comma is lost as well, giving 12 and not 125, while the
    // leading characters of "a-b7" are skipped and the 7 is kept. The whole-number flow rate
    // rounds halves to the even neighbour: 1.5 becomes 2, but 12.5 becomes 12.
    const struct {
        const char* typed;
        const char* cell;
        int flowRate;
    } cases[] = {{"12,5", "12", 12}, {"1.5.3", "1.5", 2}, {"a-b7", "7", 7}, {"12.5", "12.5", 12}};
    // One page serves all cases, so each starts from the text the case before left. The entry
    // replaces that text because opening the editor selects it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        clickCell(page, 1, 2);
        ASSERT_TRUE(page->txtEdit()->isVisible());
        EXPECT_EQ(page->txtEdit()->selectedText(), page->txtEdit()->text()) << "old text selected";
        type(page, c.typed);
        EXPECT_EQ(page->vbalGridDetails()->cellText(1, 2), c.cell);
        EXPECT_EQ(cfg->FlowRate(), c.flowRate);
        clickCell(page, 1, 1);
    }
    EXPECT_EQ(rowsOf(*cfg), QStringList{"12.5#20#0#00:00:00"});
    clickCell(page, 1, 3);
    type(page, "300");
    EXPECT_EQ(cfg->TotalVolume(), 300);
    // The volume edit must leave the flow rate at 12, the value of the last flow entry: the column
    // being edited decides which property is written.
    EXPECT_EQ(cfg->FlowRate(), 12);
}

TEST_F(FlowPage, EntriesOutOfRangeAreReplacedWithAMessage) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    // The upper limit is 2000 for flow and 10000 for volume, and an entry above it is replaced
    // with that limit. 2000.5 is accepted and keeps its fraction, whereas 2001 is turned down.
    const struct {
        int col;
        const char* typed;
        const char* message; // empty: accepted
        const char* cell;
    } cases[] = {{2, "2000", "", "2000"},
                 {2, "2000.5", "", "2000.5"},
                 {2, "2001", "Please enter a number between 0 to 2000", "2000"},
                 {3, "10000", "", "10000"},
                 {3, "10001", "Please enter a number between 0 to 10000", "10000"}};
    // The cases share one page, so their order matters: the 10000 case is the one that walks on to
    // the tick, and it finds the row still unticked. Requesting the tick cell of a ticked row
    // would remove the tick and not reach column 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared for each case, so that the number of message boxes checked below belongs to this
        // entry alone.
        boxes.clear();
        clickCell(page, 1, c.col);
        type(page, c.typed);
        enter(page);
        EXPECT_EQ(page->vbalGridDetails()->cellText(1, c.col), c.cell);
        if (*c.message) {
            ASSERT_EQ(boxes.requests().size(), 1);
            EXPECT_EQ(boxes.requests()[0].text, c.message);
            EXPECT_EQ(boxes.requests()[0].title, "Orvex Quelo-4 Plus Plug-In");
            EXPECT_EQ(boxes.requests()[0].style, 48);
            // The Enter that led to the rejection does not move on: the editor is back on the
            // cell with the replacement selected.
            EXPECT_EQ(page->editCol(), c.col);
            EXPECT_TRUE(page->txtEdit()->isVisible());
            EXPECT_EQ(page->txtEdit()->text(), c.cell);
            EXPECT_EQ(page->txtEdit()->selectedText(), c.cell);
        } else {
            EXPECT_TRUE(boxes.requests().isEmpty());
            // Enter moves on; from the volume it goes on to the tick, which opens the time cell.
            EXPECT_EQ(page->editCol(), c.col == 2 ? 3 : 5);
        }
        clickCell(page, 1, 1);
    }
}

// Here the entry is turned down because the focus leaves the editor, not because of Enter. The
// click that caused it still reaches its target, row 2, column 3, and the hold on Enter then
// applies there for one key press.
TEST_F(FlowPage, RejectionByAFocusLossHoldsBackTheNextEnterOnce) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00", "500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    clickCell(page, 1, 2);
    type(page, "2001");
    // Left by a click on another cell: one message, and the replacement stays.
    clickCell(page, 2, 3);
    EXPECT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(page->vbalGridDetails()->cellText(1, 2), "2000");
    EXPECT_EQ(rowsOf(*cfg)[0], "2000#20#0#00:00:00");
    EXPECT_EQ(page->editRow(), 2);
    EXPECT_EQ(page->editCol(), 3);
    enter(page);
    EXPECT_EQ(page->editCol(), 3) << "the first Enter after the rejection stays";
    enter(page);
    EXPECT_EQ(page->editCol(), 5) << "the next one goes on to the tick, which opens the time box";
    // Still the one message: neither Enter checks the replaced value again or repeats the box.
    EXPECT_EQ(boxes.requests().size(), 1);
}

TEST_F(FlowPage, TickPrefillsTheStopTimeFromVolumeAndFlow) {
    // The time is volume divided by flow, in hours, with the minutes cut off: 250 / 7 is 35.714
    // hours, or 35 hours and 42.86 minutes, giving 35:42. Anything beyond 99:59 is held there, as
    // with 10000 / 1, and a flow of 0 gives 99:59 too. A flow of 12.5 counts as 12, so 20 / 12 is
    // 01:40, where 20 / 12.5 would be 01:36.
    const struct {
        const char* row;
        const char* time;
    } cases[] = {{"500#20#0#00:00:00", "00:02"}, {"3#100#0#00:00:00", "33:20"},
                 {"7#250#0#00:00:00", "35:42"},  {"1#10000#0#00:00:00", "99:59"},
                 {"0#20#0#00:00:00", "99:59"},   {"12.5#20#0#00:00:00", "01:40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        XConfigFlow* page = openFlow({c.row});
        ASSERT_TRUE(page);
        clickCell(page, 1, 4);
        GridControl* g = page->vbalGridDetails();
        EXPECT_EQ(g->cellIcon(1, 4), 1);
        EXPECT_EQ(g->cellText(1, 5), c.time);
        EXPECT_EQ(g->cellTextColor(1, 5), orvex::ole::Black);
        EXPECT_EQ(page->requestCol(), 5) << "the request moved on to the time cell";
        EXPECT_TRUE(page->timeBox()->isVisible());
        // The box's value carries more than hours and minutes, so its first five characters are
        // compared.
        EXPECT_EQ(page->timeBox()->Value(0).left(5), c.time);
        // The first two fields, flow and volume, must return unchanged, 12.5 included: the
        // rounding affects the calculation, not the cell. The save adds the seconds to the time
        // shown.
        EXPECT_EQ(rowsOf(*cfg)[0], QString(c.row).section('#', 0, 1) + "#1#" + c.time + ":00");
    }
}

TEST_F(FlowPage, UntickCancelsAndRowHeaderClosesTheEditors) {
    XConfigFlow* page = openFlow({"500#20#1#01:00:00"});
    ASSERT_TRUE(page);
    GridControl* g = page->vbalGridDetails();
    // Requesting the time cell of a ticked row opens the box on its time, without a prefill.
    clickCell(page, 1, 5);
    EXPECT_TRUE(page->timeBox()->isVisible());
    // A prefill would have replaced this with 00:02, from 20 / 500 hours, so 01:00 shows that the
    // stored time was kept.
    EXPECT_EQ(g->cellText(1, 5), "01:00");
    // Removing the tick: cancelled, grey, the text kept, no editor left open.
    clickCell(page, 1, 2);
    // The number editor has to be open first; otherwise the later check that removing the tick
    // closes it would pass without testing anything.
    ASSERT_TRUE(page->txtEdit()->isVisible());
    // Starts as false, so a true afterwards can come from nothing but the request itself.
    bool cancel = false;
    requestEdit(page, 1, 4, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(g->cellIcon(1, 4), 0);
    EXPECT_EQ(g->cellTextColor(1, 5), orvex::ole::SysGrayText);
    EXPECT_FALSE(page->timeBox()->isVisible());
    EXPECT_FALSE(page->txtEdit()->isVisible()) << "typing must not land in the check cell";
    EXPECT_EQ(rowsOf(*cfg)[0], "500#20#0#01:00:00");
    // A row header opens nothing and closes what is open.
    clickCell(page, 1, 5);
    ASSERT_TRUE(page->timeBox()->isVisible());
    clickCell(page, 1, 1);
    EXPECT_FALSE(page->timeBox()->isVisible());
    EXPECT_FALSE(page->txtEdit()->isVisible());
    EXPECT_EQ(g->cellText(1, 1), "Channel # 1");
}

TEST_F(FlowPage, TimeBoxWritesItsTimeIntoTheTimeCell) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    clickCell(page, 1, 5); // ticks and prefills 00:02
    XTimeBoxTimeReached* box = page->timeBox();
    ASSERT_TRUE(box->isVisible());
    // Part 0 is the hours and part 1 the minutes. Neither Enter nor a loss of focus follows: each
    // change is written straight to the cell and to the configuration.
    box->txtTime(0)->setText("01");
    box->txtTime(1)->setText("30");
    EXPECT_EQ(page->vbalGridDetails()->cellText(1, 5), "01:30");
    EXPECT_EQ(rowsOf(*cfg)[0], "500#20#1#01:30:00");
    editortest::screenshot(page, "flow_page_time_box");
    clickCell(page, 1, 2);
    editortest::screenshot(page, "flow_page_number_editor");
}

// One click starts the walk and Enter does the rest: flow, volume, then through the tick to the
// time box. The walk does not stop at the tick column, and the number editor must be gone once the
// time box is open.
TEST_F(FlowPage, EnterWalksTheRowAndTheVolumeCellTicks) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    clickCell(page, 1, 2);
    type(page, "12.5");
    enter(page);
    EXPECT_EQ(page->editCol(), 3);
    EXPECT_EQ(page->txtEdit()->text(), "20");
    enter(page);
    EXPECT_EQ(page->vbalGridDetails()->cellIcon(1, 4), 1);
    EXPECT_TRUE(page->timeBox()->isVisible());
    EXPECT_FALSE(page->txtEdit()->isVisible());
    EXPECT_EQ(rowsOf(*cfg)[0], "12.5#20#1#01:40:00") << "the prefill takes the flow as 12";
}

TEST_F(FlowPage, ChangeComesOnlyFromTheSettingsPanelsAfterInitialize) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    EXPECT_TRUE(events.isEmpty()) << "Initialize sends nothing";
    auto* list = page->xtgTestGuideConfig()->lstSettings();
    ASSERT_EQ(list->rowCount(), 4);
    orvex::ListRow* advance = list->row("AutoAdvance");
    ASSERT_TRUE(advance);
    const QRect r = list->visualItemRect(advance);
    // The width comes from the list's own style, so that the click lands on the check box and not
    // on the text beside it, whichever style is active.
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 3 + indicator / 2, r.center().y()));
    EXPECT_TRUE(cfg->AutoAdvance());
    EXPECT_EQ(events, QStringList{"Change"});
    // Signals are public member functions in Qt, so the test can raise the panel's signal
    // directly, without operating its controls.
    emit page->xtcTCSettings()->Change();
    EXPECT_EQ(events, (QStringList{"Change", "Change"}));
    // The grid, the count and the switch send nothing.
    clickCell(page, 1, 2);
    type(page, "5");
    // With one channel the switch is disabled to the user, but setChecked works on a disabled
    // check box as well.
    page->chkAllowFewerCha()->setChecked(true);
    EXPECT_EQ(cfg->AllowFewerch(), 1);
    EXPECT_EQ(events.size(), 2);
}

// The panel raises its signal as usual; the page has nowhere to pass it and must simply drop it.
TEST_F(FlowPage, NothingIsSentWithoutACallBack) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"}, -1, false);
    ASSERT_TRUE(page);
    emit page->xtcTCSettings()->Change(); // must not fail
    EXPECT_EQ(page->CallBack(), nullptr);
}

TEST_F(FlowPage, InitializeTakesTheRunFlagsAndRefusesOtherObjects) {
    // Opened without openFlow, which would set a channel count; here the configuration's own
    // defaults have to produce the row.
    auto flowCfg = std::make_shared<CConfigFlow>();
    flowCfg->setAutoAdvance(true);
    flowCfg->setAutoStart(true);
    auto* page = open<XConfigFlow>("OrvexQuelo4.XConfigFlow", flowCfg);
    ASSERT_TRUE(page);
    // This flag is shared state outside the page, so opening a page changes it for other code as
    // well.
    EXPECT_TRUE(OrvexQuelo4::MDeclares::mfRunAutoAdvance);
    EXPECT_TRUE(page->xtgTestGuideConfig()->lstSettings()->row("AutoStart")->checked());
    EXPECT_EQ(rowsOf(*flowCfg), QStringList{"500#20#0#00:00:00"}) << "the default row";
    // A configuration of another type is refused before anything is filled: the page opens, but
    // locked, with no columns and an empty channel list. A null configuration leaves the page
    // locked in the same way.
    auto* other = open<XConfigFlow>("OrvexQuelo4.XConfigFlow", std::make_shared<CConfigPCA>());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->Locked());
    EXPECT_EQ(other->vbalGridDetails()->columns(), 0);
    EXPECT_EQ(other->cmbChannel()->count(), 0);
    auto* none = open<XConfigFlow>("OrvexQuelo4.XConfigFlow", nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Locked());
}

// A page initialised a second time (the host hands it the configuration again) shows one set of
// columns, and its rows and saving keep their width.
TEST_F(FlowPage, InitializedTwiceKeepsOneSetOfColumns) {
    struct Case {
        const char* progId;
        // A function rather than an object, so that each case builds its configuration when it
        // runs.
        std::function<std::shared_ptr<OrvexQuelo4::ConfigFrame>()> make;
    };
    const Case cases[] = {
        {"OrvexQuelo4.XConfigFlow", [] { return std::make_shared<CConfigFlow>(); }},
        {"OrvexQuelo4.XConfigDualFlow", [] { return std::make_shared<CConfigDualFlow>(); }},
        {"OrvexQuelo4.XConfigPCA", [] { return std::make_shared<CConfigPCA>(); }},
        {"OrvexQuelo4.XConfigOcclusion", [] { return std::make_shared<CConfigOcclusion>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        const auto config = c.make();
        // Opened through the base type, which lets one loop check all four pages.
        auto* page = open<XConfigPage>(c.progId, config);
        ASSERT_TRUE(page);
        GridControl* g = page->vbalGridDetails();
        const int columns = g->columns();
        QStringList headers, keys;
        for (int col = 1; col <= columns; ++col) {
            headers << g->horizontalHeaderItem(col - 1)->text();
            keys << g->columnKey(col);
        }
        // Taken after the first opening, because opening can itself write default rows. Rows read
        // earlier could differ from the saved ones for that reason alone.
        const QStringList rows = rowsOf(*config);
        page->Initialize(config);
        // Stops the test on a mismatch, since the loop below indexes lists that hold exactly this
        // many headers and keys.
        ASSERT_EQ(g->columns(), columns);
        for (int col = 1; col <= columns; ++col) {
            EXPECT_EQ(g->horizontalHeaderItem(col - 1)->text(), headers[col - 1]) << col;
            EXPECT_EQ(g->columnKey(col), keys[col - 1]) << col;
        }
        EXPECT_EQ(g->rows(), static_cast<int>(rows.size()));
        // The click saves, which reads the rows back out of the grid's columns; a doubled set of
        // columns could change the fields even where the headers look right.
        editortest::PageTest::clickCell(page, 1, 1);
        EXPECT_EQ(rowsOf(*config), rows);
    }
}

TEST_F(FlowPage, LockingActsOnlyOnAChange) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->chkAllowFewerCha()->isEnabled());
    page->SetLocked(true);
    EXPECT_FALSE(page->cmbChannel()->isEnabled());
    EXPECT_FALSE(page->vbalGridDetails()->editable());
    EXPECT_TRUE(page->txtEdit()->isReadOnly());
    EXPECT_TRUE(page->xtcTCSettings()->Locked());
    // Locking twice must not need unlocking twice: the single SetLocked(false) below makes the
    // page editable again.
    page->SetLocked(true);
    EXPECT_TRUE(page->Locked());
    page->SetLocked(false);
    EXPECT_TRUE(page->chkAllowFewerCha()->isEnabled()) << "unlocking enables it even at one channel";
    EXPECT_TRUE(page->vbalGridDetails()->editable());
}

TEST_F(FlowPage, LayoutInTwips) {
    XConfigFlow* page = openFlow({"500#20#0#00:00:00"});
    ASSERT_TRUE(page);
    // At 15 twips to the pixel this is 893 x 367 pixels. Both sizes divide evenly, so no rounding
    // disturbs the exact comparisons.
    page->resize(13395 / 15, 5505 / 15); // 13395 x 5505 twips
    // Called directly so that the layout is up to date at once, without waiting for a resize
    // event.
    page->UserControl_Resize();
    using orvex::twips::geometryOf;
    const int W = 13395, H = 5505;
    // The left frame takes what the right-hand column, 2655 wide with a gap of 120, leaves over:
    // 13395 - 2655 - 120 = 10620.
    const int L = W - 2655 - 120;
    EXPECT_EQ(geometryOf(page->fraTestSettings()), QRect(0, 0, L, H));
    EXPECT_EQ(geometryOf(page->vbalGridDetails()), QRect(120, 1320, L - 240, H - 120 - 1320));
    // The integer division gives 2692, used for both right-hand frames. The lower one starts at
    // 2692 + 120 = 2812 and ends at 5504, one twip above the bottom edge.
    const int hh = (H - 120) / 2; // 2692.5 rounds to even
    EXPECT_EQ(geometryOf(page->fraTCSettings()), QRect(L + 120, 0, 2655, 2692));
    EXPECT_EQ(geometryOf(page->xtcTCSettings()), QRect(120, 360, 2655 - 180, 2692 - 120 - 360));
    EXPECT_EQ(geometryOf(page->fraTGSettings()), QRect(L + 120, 2692 + 120, 2655, hh));
    EXPECT_EQ(geometryOf(page->xtgTestGuideConfig()), QRect(120, 360, 2655 - 180, hh - 480));
    // The combined caption over columns 4 and 5: X = 120 + 15 * (80 + 110 + 110 + O).
    GridControl* g = page->vbalGridDetails();
    const int o = g->columnOffset();
    // 300 is the width in pixels of columns 1 to 3 (80 + 110 + 110), and the 190 below is that of
    // columns 4 and 5 together; 15 turns both into twips.
    const int x = 120 + 15 * 300 + 15 * o;
    const int wc = 15 * 190 + o - 30;
    EXPECT_EQ(geometryOf(page->xtCombine()), QRect(x + 10, 1335, wc, 15 * g->headerHeight() - 30));
    EXPECT_TRUE(page->xtCombine()->isVisible());
    // A narrow page narrows the columns, down to what their headers need on two lines; the
    // caption follows them over columns 4 and 5, or goes where they leave it no room.
    page->resize(6000 / 15, 5505 / 15);
    page->UserControl_Resize();
    EXPECT_LT(g->columnWidth(1), 110) << "the columns narrowed";
    // Column widths count from 0, so 0 to 2 are the three columns left of the caption, and 3 and 4
    // are the two it covers.
    const int left = g->columnWidth(0) + g->columnWidth(1) + g->columnWidth(2);
    const int narrowX = 120 + 15 * left + 15 * o;
    const int gw = geometryOf(g).width();
    int narrowWc = 15 * (g->columnWidth(3) + g->columnWidth(4)) + o;
    // narrowX - 120 is the caption's left edge measured from the grid's. If the caption would end
    // past the grid's right edge, the excess comes off its width too: ending 100 twips too far, it
    // loses 130 instead of 30.
    narrowWc = gw > narrowX - 120 + narrowWc ? narrowWc - 30 : narrowWc - 30 - ((narrowX - 120 + narrowWc) - gw);
    // Either outcome is valid, because the columns stop shrinking at what their header texts need.
    // With no width left, the caption must be hidden rather than given a zero or negative size.
    if (narrowWc > 0) {
        EXPECT_EQ(geometryOf(page->xtCombine()), QRect(narrowX + 10, 1335, narrowWc, 15 * g->headerHeight() - 30));
    } else {
        EXPECT_FALSE(page->xtCombine()->isVisible());
    }
}

// Takes the route through the configuration, which creates its own dialog, instead of the
// fixture's open. This shows that the dialog holds a working Flow page and passes its
// notifications on.
TEST_F(FlowPage, ConfigurationOpensTheRealPageInItsDialog) {
    auto flowCfg = std::make_shared<CConfigFlow>();
    std::shared_ptr<orvex::IDialog> dialog = flowCfg->CreateDialog();
    auto wrapper = std::dynamic_pointer_cast<FDialogWrapper>(dialog);
    ASSERT_TRUE(wrapper);
    auto* page = dynamic_cast<XConfigFlow*>(wrapper->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->vbalGridDetails()->rows(), 1);
    auto cb = std::make_shared<orvex::CallBack>();
    QStringList raised;
    QObject::connect(wrapper.get(), &FDialogWrapper::ControlEvent,
                     [&](const QString& name, const QVariantList&) { raised << name; });
    wrapper->SetCallBack(cb);
    // The signal travels from the settings panel through the page to the wrapper, which reports it
    // as a ControlEvent carrying the name "Change". The call-back is set beforehand, since a page
    // without one sends nothing.
    emit page->xtcTCSettings()->Change();
    EXPECT_EQ(raised, QStringList{"Change"});
}

} // namespace
