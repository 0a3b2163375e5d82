// The result grids on whole test steps of the test elements against the simulated analyzers: the
// element's Perform with the test guide window, which places the real grids of its test type.
// A Flow step and a PCA step with triggers: the rows change in place (the same row objects with
// new texts), bolus groups appear inside their channel's block, and a row that fails a limit,
// or a bolus in the lockout time that stops its channel, turns red and bold while the other
// channel runs on. Screenshots of each grid during its run go to build/screenshots/views/.
#include "tests/e2e/ElementRunFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandard.h"
#include "host/Limit.h"
#include "host/Standards.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/listview/ListView.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/XTempResultsFrame.h"
#include "plugin/views/XResultFlow.h"
#include "plugin/views/XResultPCA.h"
#include "tests/support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

constexpr uint32_t kRed = 255;

void screenshot(QWidget& widget, const QString& name) {
    orvex::test::screenshot(widget, "views", name);
}

XResultGrid* gridOf(FTestGuide& w, long testId) {
    return qobject_cast<XResultGrid*>(w.resultView(testId));
}

QStringList rowKeys(const XResultGrid& grid) {
    QStringList keys;
    for (int i = 1; i <= grid.lvwResult()->rowCount(); ++i)
        keys << grid.lvwResult()->rowAt(i)->key();
    return keys;
}

// The grid's rows as they are now: each key's row object and value text.
struct RowsSeen {
    QStringList keys;
    QHash<QString, orvex::ListRow*> rows;
    QHash<QString, QString> values;

    static RowsSeen of(const XResultGrid& grid) {
        RowsSeen s;
        s.keys = rowKeys(grid);
        for (const QString& key : s.keys) {
            orvex::ListRow* row = grid.lvwResult()->row(key);
            s.rows.insert(key, row);
            s.values.insert(key, row->cellCount() > 0 ? row->cell("val").text() : QString());
        }
        return s;
    }
};

// Every row seen before is still there as the same object.
void expectSameRowObjects(const XResultGrid& grid, const RowsSeen& before) {
    for (const QString& key : before.keys)
        EXPECT_EQ(grid.lvwResult()->findRow(key), before.rows.value(key)) << key.toStdString();
}

bool failedLook(const orvex::ListRow* row) {
    return row && row->foreColor() == kRed && row->bold();
}

// Shows the result page of the window's contents pane, where the grid is.
void showGrid(FTestGuide& w) {
    QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex), Qt::LeftButton);
    QApplication::processEvents();
}

// The test channel on view in the live panel, chosen in its list as a user does.
void viewChannel(FTestGuide& w, long testId, int testChannel) {
    auto* panel = qobject_cast<XTempResultsFrame*>(w.livePanel(testId));
    ASSERT_TRUE(panel);
    QComboBox* list = panel->lblChnnelSelected();
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->itemText(i).trimmed();
        qsizetype digits = 0;
        while (digits < text.size() && text.at(digits).isDigit())
            ++digits;
        if (text.left(digits).toInt() == testChannel) {
            list->setCurrentIndex(i);
            emit list->activated(i);
            ASSERT_EQ(w.CurrentChannel(), testChannel) << list->itemText(i).toStdString();
            return;
        }
    }
    ADD_FAILURE() << "no channel " << testChannel << " in the live panel's list";
}

} // namespace

class GridElementRun : public ElementRunFixture {};

// Two channels; the standard allows at most 6 ml. Channel 1 (1200 ml/h) passes 6 ml and stops at
// its volume of 8 ml: its volume row turns red there and stays red; channel 2 (120 ml/h) runs on
// below the limit, its rows in place with new values.
TEST_F(GridElementRun, FlowRowsChangeInPlaceAndTheFailedRowTurnsRed) {
    handChannels({choice(0, 1, 1), choice(1, 1, 2)});
    auto e = element<CTestFlow, CConfigFlow>(100, {"1200#8#0#00:00:00", "120#1000#0#00:00:00"});
    ASSERT_TRUE(e);
    const auto setup = setupWithLimit(*e, "VOL", "ml", 6, 0);
    ASSERT_TRUE(setup);

    RowsSeen early;
    QString vol1, vol2, avg2;
    bool redBeforeLimit = true;
    bool sawRedWhileRunning = false;
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [](FTestGuide& w) {
                // The user shows the standard's limits in the grid, then starts.
                QComboBox* standards = w.xtbToolbar()->standardSelector();
                ASSERT_EQ(standards->count(), 1);
                standards->setCurrentIndex(0);
                emit standards->activated(0);
                click(w, Toolbar::Start);
            })
        .when(
            "first records",
            [&](FTestGuide& w) {
                return running(w) && store(*e, 2) && store(*e, 2)->WaveData() &&
                       store(*e, 2)->WaveData()->Count() > 2 && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 100);
                ASSERT_TRUE(qobject_cast<XResultFlow*>(grid)) << "the window shows the real flow grid";
                EXPECT_EQ(grid->objectName(), "xrvFlowResult");
                showGrid(w);
                early = RowsSeen::of(*grid);
                const auto s1 = store(*e, 1);
                const auto s2 = store(*e, 2);
                vol1 = "VOL1" + s1->Name();
                vol2 = "VOL2" + s2->Name();
                avg2 = "MAVGFR2" + s2->Name();
                // Header, five rows, spacer, header, five rows.
                ASSERT_EQ(early.keys.size(), 13) << early.keys.join(",").toStdString();
                EXPECT_EQ(early.keys.indexOf(s1->ChannelKey()), 0);
                EXPECT_TRUE(early.keys.contains(vol1));
                EXPECT_TRUE(early.keys.contains(vol2));
                redBeforeLimit = failedLook(early.rows.value(vol1));
                // The volume limits of the chosen standard stand beside the volume rows.
                EXPECT_EQ(early.rows.value(vol1)->cell("hi").text(), "6.00 ml");
                EXPECT_EQ(early.rows.value(vol2)->cell("lo").text(), "0.00 ml");
                screenshot(*grid, "flow_grid_element_running");
            })
        .when(
            "channel 1 stopped at its volume",
            [&](FTestGuide& w) { return hasBox(volumeText(1)) && running(w) && !e->tickBusy(); },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 100);
                ASSERT_TRUE(grid);
                // The same rows, the same row objects, new texts.
                EXPECT_EQ(rowKeys(*grid), early.keys);
                expectSameRowObjects(*grid, early);
                const RowsSeen now = RowsSeen::of(*grid);
                EXPECT_NE(now.values.value(vol1), early.values.value(vol1));
                EXPECT_NE(now.values.value(vol2), early.values.value(vol2));
                EXPECT_TRUE(now.values.value(vol1).endsWith(" ml")) << now.values.value(vol1).toStdString();
                // Over the limit: red and bold; the rows within it keep their look.
                sawRedWhileRunning = failedLook(now.rows.value(vol1));
                EXPECT_FALSE(failedLook(now.rows.value(vol2)));
                EXPECT_FALSE(failedLook(now.rows.value(avg2)));
                screenshot(*grid, "flow_grid_element_failed_row");
                screenshot(w, "flow_window_element_failed_row");
                click(w, Toolbar::Stop);
            },
            120)
        .when("stopped", runOver, [&](FTestGuide& w) {
            XResultGrid* grid = gridOf(w, 100);
            ASSERT_TRUE(grid);
            EXPECT_TRUE(failedLook(grid->lvwResult()->findRow(vol1)));
            EXPECT_FALSE(failedLook(grid->lvwResult()->findRow(vol2)));
            click(w, Toolbar::Next);
        });
    perform(e, setup);

    EXPECT_FALSE(redBeforeLimit);
    EXPECT_TRUE(sawRedWhileRunning);
    EXPECT_EQ(boxTexts(), QStringList{volumeText(1)});
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 2);
}

// Two channels with a lockout of ten minutes. A trigger on each channel gives a bolus group inside
// its channel's block; a second trigger on channel 1 within its lockout gives a bolus there, which
// stops the channel and fails it: the row that says so is red and bold, channel 2 runs on.
TEST_F(GridElementRun, PcaBolusGroupsInPlaceAndTheLockoutBolusTurnsRed) {
    handChannels({choice(0, 1, 1), choice(1, 1, 2)});
    const QString row = "1#10#10:00#100#5#0#0#00:00:00";
    auto e = element<CTestPCA, CConfigPCA>(400, {row, row});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    // Judged against an empty selection: only the bolus in the lockout fails.
    setup->setSelectedStandards(std::make_shared<orvex::Standards>());

    auto group = [&](int c) {
        const auto s = store(*e, c);
        return s ? "MEBN" + QString::number(c) + s->Name() + "1" : QString();
    };
    auto groupShown = [&](FTestGuide& w, int c) {
        XResultGrid* grid = gridOf(w, 400);
        return grid && !group(c).isEmpty() && grid->lvwResult()->findRow(group(c));
    };
    // The group's rows lie inside the channel's block: below its header, above the next spacer.
    auto expectInsideBlock = [&](const XResultGrid& grid, int c) {
        const QStringList keys = rowKeys(grid);
        const int at = static_cast<int>(keys.indexOf(group(c)));
        ASSERT_GE(at, 0) << group(c).toStdString();
        EXPECT_GT(at, keys.indexOf(store(*e, c)->ChannelKey())) << c;
        if (c == 1) {
            const int spacer = static_cast<int>(keys.indexOf("EMPTY" + store(*e, 2)->ChannelKey().mid(6)));
            EXPECT_LT(at, spacer) << keys.join(",").toStdString();
        }
    };
    const QString lockoutText = "Bolus detected in the Lockout time of Channel #1, so the test is stopped.";

    RowsSeen early, afterFirst;
    QString total1, total2;
    script.start()
        .when(
            "first records",
            [&](FTestGuide& w) {
                return running(w) && store(*e, 2) && store(*e, 2)->WaveData() &&
                       store(*e, 2)->WaveData()->Count() > 2 && !e->tickBusy() &&
                       buttonEnabled(w, FTestGuide::kPcaTriggerButton);
            },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 400);
                ASSERT_TRUE(qobject_cast<XResultPCA*>(grid)) << "the window shows the real PCA grid";
                EXPECT_EQ(grid->objectName(), "xrvPCAResult");
                showGrid(w);
                early = RowsSeen::of(*grid);
                total1 = "MEBTV1" + store(*e, 1)->Name();
                total2 = "MEBTV2" + store(*e, 2)->Name();
                EXPECT_TRUE(early.keys.contains(total1)) << early.keys.join(",").toStdString();
                EXPECT_TRUE(early.keys.contains(total2));
                EXPECT_FALSE(early.keys.contains(group(1)));
                // The channel on view is the first.
                EXPECT_EQ(w.CurrentChannel(), 1);
                click(w, FTestGuide::kPcaTriggerButton);
            })
        .when(
            "bolus group of channel 1",
            [&](FTestGuide& w) {
                return groupShown(w, 1) && store(*e, 1)->StartLockOutTime() && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 400);
                ASSERT_TRUE(grid);
                expectSameRowObjects(*grid, early);
                expectInsideBlock(*grid, 1);
                afterFirst = RowsSeen::of(*grid);
                EXPECT_NE(afterFirst.values.value(total1), early.values.value(total1));
                EXPECT_NE(afterFirst.values.value(total2), early.values.value(total2));
                for (const QString& key : afterFirst.keys)
                    EXPECT_FALSE(failedLook(afterFirst.rows.value(key))) << key.toStdString();
                viewChannel(w, 400, 2);
            },
            120)
        .when(
            "trigger for channel 2",
            [](FTestGuide& w) { return buttonEnabled(w, FTestGuide::kPcaTriggerButton); },
            [](FTestGuide& w) { click(w, FTestGuide::kPcaTriggerButton); })
        .when(
            "bolus group of channel 2", [&](FTestGuide& w) { return groupShown(w, 2) && !e->tickBusy(); },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 400);
                ASSERT_TRUE(grid);
                expectSameRowObjects(*grid, afterFirst);
                expectInsideBlock(*grid, 1);
                expectInsideBlock(*grid, 2);
                screenshot(*grid, "pca_grid_element_bolus_groups");
                // Channel 1 counts its lockout still; the user triggers it again.
                EXPECT_TRUE(store(*e, 1)->StartLockOutTime());
                EXPECT_FALSE(store(*e, 1)->LockOutTimeFinished());
                viewChannel(w, 400, 1);
            },
            120)
        .when(
            "trigger in the lockout",
            [](FTestGuide& w) { return buttonEnabled(w, FTestGuide::kPcaTriggerButton); },
            [](FTestGuide& w) { click(w, FTestGuide::kPcaTriggerButton); })
        .when(
            "channel 1 stopped and failed",
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 400);
                return hasBox(lockoutText) && grid && grid->lvwResult()->findRow("BolusLock1") &&
                       running(w) && !e->tickBusy();
            },
            [&](FTestGuide& w) {
                XResultGrid* grid = gridOf(w, 400);
                ASSERT_TRUE(grid);
                expectSameRowObjects(*grid, afterFirst);
                EXPECT_TRUE(failedLook(grid->lvwResult()->findRow("BolusLock1")));
                // The failure is channel 1's: it sits in its block; channel 2's rows keep their look.
                const QStringList keys = rowKeys(*grid);
                EXPECT_LT(keys.indexOf("BolusLock1"),
                          keys.indexOf("EMPTY" + store(*e, 2)->ChannelKey().mid(6)));
                EXPECT_FALSE(failedLook(grid->lvwResult()->findRow(total2)));
                screenshot(*grid, "pca_grid_element_lockout_failed");
                screenshot(w, "pca_window_element_lockout_failed");
                click(w, Toolbar::Stop);
            },
            120)
        .nextWhen("stopped", runOver);
    perform(e, setup);

    EXPECT_EQ(boxTexts().count(lockoutText), 1) << boxTexts().join(" | ").toStdString();
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 2);
}
