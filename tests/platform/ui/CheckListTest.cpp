#include "platform/listview/CheckList.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvex;

namespace {

// The detailed result page's menu: graph entries with ticks, clicked to show a graph.
class CheckListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(200, 200);
        for (const char* key : {"flc1", "flv1", "trc1", "cmt"}) {
            ListRow* row = list.addRow(key, QString("Ch 1 %1").arg(key));
            row->setChecked(true);
            row->setTag(1L);
        }
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QPoint textOf(const QString& key) { return list.visualItemRect(list.row(key)).center(); }
    // The check box sits at the row's left edge.
    QPoint checkBoxOf(const QString& key) {
        const QRect r = list.visualItemRect(list.row(key));
        const int indicator = list.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &list);
        return QPoint(r.left() + 3 + indicator / 2, r.center().y());
    }

    CheckList list;
};

TEST_F(CheckListFixture, OneColumnAsWideAsTheListAndNoHeader) {
    EXPECT_TRUE(list.isHeaderHidden());
    EXPECT_EQ(list.columns(), 1);
    EXPECT_EQ(list.columnWidth(0), list.viewport()->width());
    EXPECT_TRUE(list.row("flc1")->checked());
    // And the view shows the tick.
    EXPECT_EQ(list.model()->index(list.row("flc1")->index() - 1, 0).data(Qt::CheckStateRole).toInt(),
              Qt::Checked);
}

TEST_F(CheckListFixture, TheUsersTickRaisesTheCheckEventOnceAndNoClick) {
    QSignalSpy check(&list, &ListView::itemCheck);
    QSignalSpy click(&list, &ListView::itemClick);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, checkBoxOf("flv1"));
    ASSERT_EQ(check.count(), 1);
    auto* ticked = check.at(0).at(0).value<ListRow*>();
    EXPECT_EQ(ticked, list.row("flv1"));
    // The tick has changed when the event comes.
    EXPECT_FALSE(ticked->checked());
    EXPECT_EQ(click.count(), 0);

    // The space bar ticks the current entry back.
    list.setSelectedRow(list.row("flv1"));
    QTest::keyClick(list.viewport(), Qt::Key_Space);
    ASSERT_EQ(check.count(), 2);
    EXPECT_TRUE(list.row("flv1")->checked());
}

TEST_F(CheckListFixture, CodeThatTicksRenamesOrTagsAnEntryRaisesNothing) {
    QSignalSpy check(&list, &ListView::itemCheck);
    QSignalSpy click(&list, &ListView::itemClick);
    ListRow* row = list.row("trc1");
    row->setChecked(false);
    row->setChecked(true);
    row->setChecked(true);
    row->setTag(2L);
    row->setText("renamed");
    row->setForeColor(255);
    list.setSelectedRow(row);
    list.addRow("flc2", "new")->setChecked(true);
    list.removeRow("flc2");
    EXPECT_EQ(check.count(), 0);
    EXPECT_EQ(click.count(), 0);
    EXPECT_TRUE(row->checked());
    EXPECT_EQ(row->tagAs<long>(), 2);
}

TEST_F(CheckListFixture, ClickingAnEntrySelectsItAndRaisesTheClickEvent) {
    QSignalSpy check(&list, &ListView::itemCheck);
    QSignalSpy click(&list, &ListView::itemClick);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf("trc1"));
    ASSERT_EQ(click.count(), 1);
    EXPECT_EQ(click.at(0).at(0).value<ListRow*>(), list.row("trc1"));
    EXPECT_EQ(list.selectedRow(), list.row("trc1"));
    EXPECT_TRUE(list.row("trc1")->checked()); // a click on the text leaves the tick alone
    EXPECT_EQ(check.count(), 0);

    // Moving with the keyboard is a click on the entry moved to.
    QTest::keyClick(list.viewport(), Qt::Key_Down);
    ASSERT_EQ(click.count(), 2);
    EXPECT_EQ(click.at(1).at(0).value<ListRow*>(), list.row("cmt"));
    EXPECT_EQ(list.selectedRow(), list.row("cmt"));

    // Tab leaves the list for the next control, and left and right move to no other entry.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Right})
        QTest::keyClick(list.viewport(), key);
    EXPECT_EQ(click.count(), 2);
    EXPECT_EQ(list.selectedRow(), list.row("cmt"));
    // Home and End go to the first and the last entry.
    QTest::keyClick(list.viewport(), Qt::Key_Home);
    EXPECT_EQ(list.selectedRow(), list.row("flc1"));
    QTest::keyClick(list.viewport(), Qt::Key_End);
    EXPECT_EQ(list.selectedRow(), list.row("cmt"));
    EXPECT_EQ(click.count(), 4);
}

// A page hides its list while it sets the ticks (the test guide's settings): the list that had
// the focus gives it up and keeps its entry.
TEST(CheckListFocus, AListHiddenWithTheFocusKeepsItsEntry) {
    QWidget page;
    auto* list = new CheckList(&page);
    for (const char* key : {"Skip", "NA", "AutoStart"})
        list->addRow(key, key);
    page.resize(200, 120);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    list->setSelectedRow(list->row("Skip"));
    list->hide();
    list->show();
    EXPECT_EQ(list->selectedRow(), list->row("Skip"));
}

} // namespace
