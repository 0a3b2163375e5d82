#include "platform/listview/ListView.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/ElidingDelegate.h"
#include "platform/grid/Twips.h"
#include "tests/platform/RuntimeErrorOf.h"

#include <QBrush>
#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace orvex;

namespace {

QStringList keysInOrder(const ListView& list) {
    QStringList keys;
    for (int i = 1; i <= list.rowCount(); ++i)
        keys << list.rowAt(i)->key();
    return keys;
}

// A report view with the result grid's five columns, shown offscreen.
class ReportView : public ::testing::Test {
protected:
    void SetUp() override {
        twips::setPerPixelForTest(15);
        list.resize(600, 300);
        list.addColumn("", "Measurement", 2295);
        for (const char* key : {"pre", "val", "hi", "lo"})
            list.addColumn(key, key, 1440, Qt::AlignRight);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    void TearDown() override { twips::setPerPixelForTest(0); }

    ListRow* addMeasurement(const QString& key, int position = 0) {
        ListRow* row = list.addRow(key, key + " text", position);
        for (const char* cell : {"pre", "val", "hi", "lo"})
            row->addCell(cell, " ");
        return row;
    }

    ListView list;
};

TEST_F(ReportView, ColumnsKeepTheirKeysAndTwipsWidths) {
    EXPECT_EQ(list.columns(), 5);
    EXPECT_EQ(list.columnKey(3), "val");
    EXPECT_EQ(list.columnWidthTwips(1), 2295);
    EXPECT_EQ(list.columnWidthTwips(5), 1440);
    list.setColumnWidthTwips(1, 3000);
    EXPECT_EQ(list.columnWidth(0), 200);
}

TEST_F(ReportView, RowsGoInAtTheirOneBasedPositionAndAreFoundByKey) {
    addMeasurement("H1");
    addMeasurement("A1");
    addMeasurement("H2");
    addMeasurement("B1", 3); // before H2
    addMeasurement("T0", 1); // first
    addMeasurement("Z9", 6); // count + 1: the end
    EXPECT_EQ(keysInOrder(list), (QStringList{"T0", "H1", "A1", "B1", "H2", "Z9"}));
    EXPECT_EQ(list.row("B1")->index(), 4);
    EXPECT_EQ(list.row("B1")->text(), "B1 text");
    EXPECT_EQ(list.findRow("nothing"), nullptr);
}

TEST_F(ReportView, RemovingARowMovesTheRowsBelowUpAndKeepsTheirKeys) {
    for (const char* key : {"H1", "A1", "EMPTY1", "H2", "A2"})
        addMeasurement(key);
    list.removeRow("EMPTY1");
    EXPECT_EQ(keysInOrder(list), (QStringList{"H1", "A1", "H2", "A2"}));
    EXPECT_EQ(list.row("H2")->index(), 3);
    EXPECT_EQ(list.row("A2")->cell("val").text(), " ");
    // The whole key is compared: a key that only begins another one removes nothing.
    EXPECT_EQ(runtimeErrorOf([&] { list.removeRow("A"); }), err::ListElementNotFound);
    EXPECT_EQ(list.rowCount(), 4);
    // A removed key can be used again.
    addMeasurement("EMPTY1", 3);
    EXPECT_EQ(keysInOrder(list), (QStringList{"H1", "A1", "EMPTY1", "H2", "A2"}));
    list.clearRows();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.findRow("H1"), nullptr);
}

TEST_F(ReportView, KeysAndPositionsTheListRefusesFailWithTheOriginalErrors) {
    ListRow* row = addMeasurement("H1");
    struct Case {
        const char* what;
        std::function<void()> call;
        long error;
    };
    const Case cases[] = {
        {"missing row", [&] { list.row("X"); }, err::ListElementNotFound},
        {"missing row removed", [&] { list.removeRow("X"); }, err::ListElementNotFound},
        {"taken row key", [&] { list.addRow("H1", "again"); }, err::ListKeyNotUnique},
        {"position past the end", [&] { list.addRow("N", "", 3); }, err::ListIndexOutOfBounds},
        {"negative position", [&] { list.addRow("N", "", -1); }, err::ListIndexOutOfBounds},
        {"row 0", [&] { list.rowAt(0); }, err::ListIndexOutOfBounds},
        {"missing cell", [&] { row->cell("unit"); }, err::ListElementNotFound},
        {"taken cell key", [&] { row->addCell("val", "x"); }, err::ListKeyNotUnique},
        {"cell past the last", [&] { row->cellAt(5); }, err::ListIndexOutOfBounds},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtimeErrorOf(c.call), c.error) << c.what;
    // A refused row leaves the list as it was.
    EXPECT_EQ(keysInOrder(list), QStringList{"H1"});
    EXPECT_EQ(list.row("H1")->text(), "H1 text");
}

TEST_F(ReportView, CellsCarryTextColourBoldAndTooltip) {
    ListRow* row = addMeasurement("MAVGFR");
    // New rows and their cells start in the list's colour, not bold.
    EXPECT_EQ(row->foreColor(), ole::SysWindowText);
    EXPECT_EQ(row->cell("hi").foreColor(), ole::SysWindowText);
    EXPECT_FALSE(row->bold());

    row->setForeColor(ole::Red);
    row->setBold(true);
    ListCell hi = row->cell("hi");
    hi.setText("110.00");
    hi.setForeColor(ole::Red);
    hi.setBold(true);
    hi.setToolTip("IEC 60601-2-24");

    EXPECT_EQ(row->foreColor(), ole::Red);
    EXPECT_TRUE(row->bold());
    EXPECT_EQ(hi.key(), "hi");
    EXPECT_EQ(row->cell("hi").text(), "110.00");
    EXPECT_EQ(row->cell("hi").toolTip(), "IEC 60601-2-24");
    EXPECT_TRUE(row->cell("hi").bold());
    EXPECT_FALSE(row->cell("lo").bold());
    // What the screen shows: the cell's brush, font, tooltip and alignment in its column.
    const auto shown = [&](int column, int role) { return list.model()->index(0, column).data(role); };
    EXPECT_EQ(shown(3, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_TRUE(shown(3, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(shown(4, Qt::ForegroundRole).value<QBrush>().color(), ole::toColor(ole::SysWindowText));
    EXPECT_FALSE(shown(4, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(shown(3, Qt::ToolTipRole).toString(), "IEC 60601-2-24");
    EXPECT_EQ(shown(3, Qt::DisplayRole).toString(), "110.00");
    // Value columns are right-aligned as their columns are.
    EXPECT_TRUE(shown(2, Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
}

TEST_F(ReportView, ARowMadeWithItsCellsIsTheRowMadeCellByCell) {
    list.setForeColor(ole::Blue);
    ListRow* byCell = addMeasurement("H1");
    ListRow* whole = list.addRow("H2", "H2 text", 1, {{"pre", " "}, {"val", " "}, {"hi", " "}, {"lo", " "}});
    EXPECT_EQ(keysInOrder(list), (QStringList{"H2", "H1"}));
    ASSERT_EQ(whole->cellCount(), byCell->cellCount());
    // Rows 1 and 2 of the view.
    const auto shown = [&](int position, int column, int role) {
        return list.model()->index(position - 1, column).data(role);
    };
    for (int column = 0; column <= byCell->cellCount(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(shown(1, column, Qt::DisplayRole).toString(),
                  shown(2, column, Qt::DisplayRole).toString().replace("H1", "H2"));
        for (int role : {Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::FontRole})
            EXPECT_EQ(shown(1, column, role), shown(2, column, role)) << role;
        EXPECT_EQ(shown(1, column, Qt::ForegroundRole).value<QBrush>().color(), ole::toColor(ole::Blue));
    }
    EXPECT_EQ(whole->foreColor(), byCell->foreColor());
    EXPECT_EQ(whole->cellAt(4).foreColor(), ole::Blue);
    EXPECT_EQ(whole->cell("hi").key(), "hi");
    // A cell key twice is refused, and so is the row: the list stays as it was.
    EXPECT_EQ(runtimeErrorOf([&] {
                  list.addRow("H3", "", 0, {{"val", " "}, {"val", " "}});
              }),
              err::ListKeyNotUnique);
    EXPECT_EQ(list.rowCount(), 2);
}

TEST_F(ReportView, ARowKnowsItsPositionAsRowsGoInAndOutAboveIt) {
    // Positions as a growing result changes them: rows inserted and removed above rows whose
    // positions were read before.
    for (const char* key : {"H1", "A1", "H2", "A2", "H3", "A3"})
        addMeasurement(key);
    EXPECT_EQ(list.row("A3")->index(), 6);
    struct Step {
        std::function<void()> change;
        QStringList keys;
    };
    const Step steps[] = {
        {[&] { addMeasurement("B1", 3); }, {"H1", "A1", "B1", "H2", "A2", "H3", "A3"}},
        {[&] {
             list.addRow("C1", "", 4, {{"val", " "}});
         },
         {"H1", "A1", "B1", "C1", "H2", "A2", "H3", "A3"}},
        {[&] { list.removeRow("A1"); }, {"H1", "B1", "C1", "H2", "A2", "H3", "A3"}},
        {[&] { list.removeRowAt(1); }, {"B1", "C1", "H2", "A2", "H3", "A3"}},
        {[&] { addMeasurement("Z9"); }, {"B1", "C1", "H2", "A2", "H3", "A3", "Z9"}},
    };
    for (const Step& step : steps) {
        step.change();
        ASSERT_EQ(keysInOrder(list), step.keys);
        for (int position = step.keys.size(); position >= 1; --position)
            EXPECT_EQ(list.row(step.keys.at(position - 1))->index(), position)
                << step.keys.at(position - 1).toStdString();
    }
}

TEST_F(ReportView, TheTagHoldsTheCallersObjectAndAnEmptyTagReadsAsZero) {
    ListRow* row = addMeasurement("flc1");
    EXPECT_FALSE(row->tag().has_value());
    EXPECT_EQ(row->tagAs<long>(), 0);
    auto object = std::make_shared<QString>("measurement");
    row->setTag(object);
    EXPECT_EQ(row->tagAs<std::shared_ptr<QString>>(), object);
    EXPECT_EQ(row->tagAs<long>(-1), -1); // another type is not converted
    row->setTag(3L);
    EXPECT_EQ(row->tagAs<long>(), 3);
}

TEST_F(ReportView, AMouseDownReportsButtonShiftAndPlaceInTwips) {
    addMeasurement("H1");
    QSignalSpy down(&list, &ListView::mouseDown);
    const QPoint at = list.visualItemRect(list.rowAt(1)).center();
    QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::ShiftModifier, at);
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down.at(0).at(0).toInt(), 2);
    EXPECT_EQ(down.at(0).at(1).toInt(), 1);
    EXPECT_EQ(down.at(0).at(2).toInt(), at.x() * 15);
    EXPECT_EQ(down.at(0).at(3).toInt(), at.y() * 15);
}

TEST_F(ReportView, ASortedListOrdersByTheSortColumnAsTextAndKeepsNewRowsInOrder) {
    for (const char* order : {"2", "10", "1"})
        list.addRow(QString("k%1").arg(order), order);
    list.setSelectedRow(list.row("k2"));
    list.setSortKey(1);
    list.setSorted(true);
    EXPECT_EQ(keysInOrder(list), (QStringList{"k1", "k10", "k2"}));
    EXPECT_EQ(list.selectedRow(), list.row("k2"));
    list.addRow("k15", "15");
    EXPECT_EQ(keysInOrder(list), (QStringList{"k1", "k10", "k15", "k2"}));
    // Swapping two order texts and sorting again moves the rows, as the preset list does.
    list.row("k1")->setText("10");
    list.row("k10")->setText("1");
    list.setSorted(true);
    EXPECT_EQ(keysInOrder(list), (QStringList{"k10", "k1", "k15", "k2"}));
}

// The list's delegate, counting the cells it is asked to measure.
class CountingDelegate : public ElidingDelegate {
public:
    using ElidingDelegate::ElidingDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return ElidingDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

// A list that wraps its texts (the result grids) sizes each row to its tallest cell. A result
// tick changes the value cells of many rows: a change measures the changed cell, and the whole
// row (every cell a text layout) only when that cell's height changed; a colour or a tooltip
// measures nothing. The rows keep the heights their texts need throughout.
TEST_F(ReportView, AWrappingListMeasuresARowOnlyWhenACellsHeightChanged) {
    auto* delegate = new CountingDelegate(&list);
    ElidingDelegate::install(&list, delegate);
    list.setWrapsText(true);
    ListRow* row = addMeasurement("VOL");
    ListRow* other = addMeasurement("MAVGFR");
    const auto heightOf = [&](ListRow* r) { return list.visualItemRect(r).height(); };
    const int oneLine = heightOf(row);
    ASSERT_GT(oneLine, 0);
    const QString wrapped = "a text far too long for its column, which it takes several lines to show";

    struct Step {
        const char* what;
        std::function<void()> change;
        int mostMeasured; // cells measured at most (the row has five); -1: the row is measured
        bool tall;        // the row is taller than one line afterwards
    };
    const Step steps[] = {
        {"a new value", [&] { row->cell("val").setText("0.07 ml"); }, 2, false},
        {"the next value", [&] { row->cell("val").setText("0.10 ml"); }, 1, false},
        {"the same value", [&] { row->cell("val").setText("0.10 ml"); }, 0, false},
        {"a colour", [&] { row->cell("val").setForeColor(ole::Red); }, 0, false},
        {"a row colour", [&] { row->setForeColor(ole::Red); }, 0, false},
        {"a tooltip", [&] { row->cell("hi").setToolTip("a standard"); }, 0, false},
        {"a value that wraps", [&] { row->cell("val").setText(wrapped); }, -1, true},
        {"a short value again", [&] { row->cell("val").setText("0.13 ml"); }, -1, false},
        {"a long text in another cell", [&] { row->cell("lo").setText(wrapped); }, -1, true},
        {"a value beside it", [&] { row->cell("val").setText("0.17 ml"); }, 2, true},
        {"the long text goes", [&] { row->cell("lo").setText(" "); }, -1, false},
        {"the row's own text wraps", [&] { row->setText(wrapped); }, -1, true},
        {"and no longer", [&] { row->setText("Volume"); }, -1, false},
    };
    for (const Step& s : steps) {
        delegate->measured = 0;
        s.change();
        if (s.mostMeasured >= 0) {
            EXPECT_LE(delegate->measured, s.mostMeasured) << s.what;
        }
        if (s.tall)
            EXPECT_GT(heightOf(row), oneLine) << s.what;
        else
            EXPECT_EQ(heightOf(row), oneLine) << s.what;
        EXPECT_EQ(heightOf(other), oneLine) << s.what;
    }
    // A bold text may need another line: the row follows.
    row->cell("val").setText("0.20 ml");
    row->setBold(true);
    row->cell("val").setBold(true);
    EXPECT_EQ(heightOf(row), oneLine);

    // A hidden list (a page behind another) measures nothing as its texts change, and shows
    // every row at its height when it is shown.
    list.hide();
    delegate->measured = 0;
    row->cell("val").setText(wrapped);
    other->cell("pre").setText(wrapped);
    row->cell("val").setText("0.23 ml");
    EXPECT_EQ(delegate->measured, 0);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(heightOf(row), oneLine);
    EXPECT_GT(heightOf(other), oneLine);
}

// A long wrapping list (a long run's result grid) changes cells far below the screen at every
// tick, after rows went in and the rows were laid out again: such a change measures no row
// between the screen and the changed one, and the changed row shows at its height when it is
// scrolled to.
TEST_F(ReportView, AChangeBelowTheScreenMeasuresNoRowAboveIt) {
    auto* delegate = new CountingDelegate(&list);
    ElidingDelegate::install(&list, delegate);
    list.setWrapsText(true);
    for (int i = 1; i <= 2000; ++i)
        addMeasurement("M" + QString::number(i));
    QCoreApplication::processEvents(); // laid out and painted
    ListRow* far = list.rowAt(1900);
    const int oneLine = list.visualItemRect(list.rowAt(1)).height();
    const QString wrapped = "a text far too long for its column, which it takes several lines to show";

    struct Step {
        const char* what;
        std::function<void()> change;
        bool tall;
    };
    const Step steps[] = {
        {"a new value", [&] { far->cell("val").setText("0.07 ml"); }, false},
        {"a colour", [&] { far->setForeColor(ole::Red); }, false},
        {"a value that wraps", [&] { far->cell("val").setText(wrapped); }, true},
        {"a short value again", [&] { far->cell("val").setText("0.13 ml"); }, false},
    };
    for (const Step& s : steps) {
        list.scrollToTop();
        QCoreApplication::processEvents();
        delegate->measured = 0;
        s.change();
        // The cells of the changed row and of the rows on the screen at most, not the 1,900 rows
        // down to it.
        EXPECT_LT(delegate->measured, 100) << s.what;
        list.scrollToItem(far);
        QCoreApplication::processEvents();
        if (s.tall)
            EXPECT_GT(list.visualItemRect(far).height(), oneLine) << s.what;
        else
            EXPECT_EQ(list.visualItemRect(far).height(), oneLine) << s.what;
    }
    // Rows going in above it, laid out again: the same.
    addMeasurement("NEW", 10);
    QCoreApplication::processEvents();
    list.scrollToTop();
    QCoreApplication::processEvents();
    delegate->measured = 0;
    far->cell("hi").setText("2.00 ml");
    EXPECT_LT(delegate->measured, 100);
    EXPECT_EQ(far->cell("hi").text(), "2.00 ml");
}

TEST_F(ReportView, KeysReachTheCallerWithTheOriginalKeyCodes) {
    addMeasurement("H1");
    QSignalSpy keys(&list, &ListView::keyDown);
    QTest::keyClick(&list, Qt::Key_Insert);
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::keyClick(&list, Qt::Key_F1);
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys.at(0).at(0).toInt(), 45);
    EXPECT_EQ(keys.at(1).at(0).toInt(), 46);
    EXPECT_EQ(keys.at(2).at(0).toInt(), 112);
}

} // namespace
