#include "platform/grid/GridControl.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridHeader.h"
#include "platform/grid/Twips.h"
#include "tests/support/TextFit.h"

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvex;

namespace {

// A grid of five columns in a dialog, shown offscreen, as the channel dialogs place it.
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        twips::setPerPixelForTest(15);
        dialog = new QDialog;
        dialog->resize(700, 400);
        grid = new GridControl(dialog);
        grid->setGeometry(0, 0, 673, 337);
        grid->addColumn("INST", "Instrument", 0, 175);
        for (int c = 1; c <= 4; ++c)
            grid->addColumn(QString("Ch#%1").arg(c), "Channels", 2, 120);
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 5; ++c)
                grid->setCellDetails(r, c, {.text = QString("%1/%2").arg(r).arg(c)});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    void TearDown() override {
        delete dialog;
        twips::setPerPixelForTest(0);
    }

    QPoint centreOf(int row, int col) const {
        return grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
    }
    void click(int row, int col) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centreOf(row, col));
    }

    QDialog* dialog = nullptr;
    GridControl* grid = nullptr;
};

using Grid = GridFixture;

} // namespace

TEST_F(Grid, WritingTheRowAfterTheLastAppendsItAndFartherRowsAreRefused) {
    EXPECT_EQ(grid->rows(), 6);
    grid->setCellDetails(7, 3, {.text = "new"});
    EXPECT_EQ(grid->rows(), 7);
    EXPECT_EQ(grid->cellText(7, 3), "new");
    EXPECT_EQ(grid->cellText(7, 1), "");
    EXPECT_THROW(grid->setCellDetails(9, 1, {.text = "gap"}), RuntimeError);
    EXPECT_THROW(grid->setCellDetails(1, 6, {.text = "no column"}), RuntimeError);
    EXPECT_THROW((void)grid->cellText(0, 1), RuntimeError);
    EXPECT_EQ(grid->rows(), 7);
}

TEST_F(Grid, RowCountOneThenRemovingRowOneEmptiesTheGrid) {
    grid->setRows(1);
    grid->removeGridRow(1);
    EXPECT_EQ(grid->rows(), 0);
    EXPECT_EQ(grid->columns(), 5);
    grid->setCellDetails(1, 1, {.text = "first again"});
    EXPECT_EQ(grid->rows(), 1);
}

TEST_F(Grid, CellDetailsAreReadBackAndOmittedOnesTakeDefaults) {
    QFont bold;
    bold.setBold(true);
    grid->setImageList({QIcon(QPixmap(16, 16)), QIcon(QPixmap(16, 16))});
    grid->setCellDetails(2, 3,
                         {.text = "Ch #1",
                          .align = 1,
                          .icon = 1,
                          .color = ole::Blue,
                          .font = bold,
                          .indent = 30,
                          .itemData = 1234567890123});
    EXPECT_EQ(grid->cellText(2, 3), "Ch #1");
    EXPECT_EQ(grid->cellAlign(2, 3), 1);
    EXPECT_EQ(grid->cellIcon(2, 3), 1);
    EXPECT_EQ(grid->cellTextColor(2, 3), ole::Blue);
    EXPECT_TRUE(grid->cellFont(2, 3).bold());
    EXPECT_EQ(grid->cellIndent(2, 3), 30);
    EXPECT_EQ(grid->cellItemData(2, 3), 1234567890123);
    EXPECT_FALSE(grid->item(1, 2)->icon().isNull());

    // A second call without the optional parts resets them.
    grid->setCellDetails(2, 3, {.text = "plain"});
    EXPECT_EQ(grid->cellIcon(2, 3), -1);
    EXPECT_EQ(grid->cellTextColor(2, 3), grid->foreColor());
    EXPECT_FALSE(grid->cellFont(2, 3).bold());
    EXPECT_EQ(grid->cellItemData(2, 3), 0);
    EXPECT_TRUE(grid->item(1, 2)->icon().isNull());

    grid->setCellIcon(2, 3, 5); // beyond the image list: no picture, but the index is kept
    EXPECT_EQ(grid->cellIcon(2, 3), 5);
    EXPECT_TRUE(grid->item(1, 2)->icon().isNull());
    grid->setCellTextColor(2, 3, ole::SysGrayText);
    EXPECT_EQ(grid->cellTextColor(2, 3), ole::SysGrayText);
    EXPECT_EQ(grid->item(1, 2)->foreground().color(), ole::toColor(ole::SysGrayText));
}

TEST_F(Grid, CellBoundaryIsInTwipsRelativeToTheGrid) {
    const int offset = grid->columnOffset();
    const int top = grid->frameWidth() + grid->headerHeight();
    EXPECT_GT(grid->headerHeight(), 0);
    const QRect b = grid->cellBoundary(4, 3);
    EXPECT_EQ(b.left(), (offset + 175 + 120) * 15);
    EXPECT_EQ(b.top(), (top + 3 * grid->rowHeight(0)) * 15);
    EXPECT_EQ(b.width(), 120 * 15);
    EXPECT_EQ(b.height(), grid->rowHeight(0) * 15);
    // The boundary is where the cell is drawn.
    const QRect drawn = grid->visualRect(grid->model()->index(3, 2)).translated(grid->viewport()->pos());
    EXPECT_EQ(twips::toPixels(b).topLeft(), drawn.topLeft());
}

TEST_F(Grid, ClicksAndKeysRequestEditsThatTheOwnerMayRefuse) {
    struct Seen {
        int row, col;
    };
    std::vector<Seen> requests;
    int cancels = 0;
    bool refuse = false;
    QObject::connect(grid, &GridControl::requestEdit, [&](int r, int c, int, bool& cancel) {
        requests.push_back({r, c});
        cancel = refuse;
    });
    QObject::connect(grid, &GridControl::cancelEdit, [&] { ++cancels; });

    click(1, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].row, 1);
    EXPECT_EQ(requests[0].col, 2);
    EXPECT_EQ(grid->editRow(), 1);
    EXPECT_EQ(cancels, 0);

    // Another cell: the open edit ends first.
    click(4, 5);
    EXPECT_EQ(cancels, 1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].row, 4);
    EXPECT_EQ(requests[1].col, 5);

    // Esc in the grid ends the edit and stays in the grid.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(grid->editRow(), 0);
    EXPECT_TRUE(dialog->isVisible());

    // F2 and the space bar request an edit of the current cell.
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].row, 4);
    grid->endEdit();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(requests.size(), 4u);
    grid->endEdit();

    // A refused edit leaves no edit open, so every click is a new request and no cancel follows.
    refuse = true;
    const int cancelsBefore = cancels;
    click(2, 2);
    click(2, 2);
    EXPECT_EQ(requests.size(), 6u);
    EXPECT_EQ(cancels, cancelsBefore);
    EXPECT_EQ(grid->editRow(), 0);
}

TEST_F(Grid, EscWithoutAnOpenEditReachesTheWindow) {
    grid->setFocus();
    QSignalSpy rejected(dialog, &QDialog::rejected);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(Grid, NotEditableRaisesNoRequest) {
    int requests = 0;
    QObject::connect(grid, &GridControl::requestEdit, [&](int, int, int, bool&) { ++requests; });
    grid->setEditable(false);
    click(1, 1);
    EXPECT_EQ(requests, 0);
}

TEST_F(Grid, HighlightColoursGoToThePalette) {
    grid->setHighlightBackColor(ole::SysWindowBackground);
    grid->setNoFocusHighlightBackColor(ole::SysWindowBackground);
    grid->setHighlightForeColor(ole::Blue);
    EXPECT_EQ(grid->highlightForeColor(), ole::Blue);
    EXPECT_EQ(grid->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(0, 0, 255));
    EXPECT_EQ(grid->palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(0, 0, 255));
    EXPECT_EQ(grid->palette().color(QPalette::Active, QPalette::Highlight),
              ole::toColor(ole::SysWindowBackground));
    grid->setBackColor(ole::LightYellow);
    EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(255, 255, 192));
}

// The editor pages set the grid's font through a style sheet before they set its selection
// colours; showing the page polishes the grid again, which must not bring back the selection
// colours it had when the sheet was set (white on light grey: a selected row header nobody can
// read).
TEST(GridColours, SelectionColoursSetAfterAStyleSheetLastWhenTheGridIsShown) {
    QWidget window;
    window.resize(400, 200);
    auto* frame = new QGroupBox(QStringLiteral("Flow test settings"), &window);
    frame->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; color: palette(highlight); }"));
    frame->setGeometry(0, 0, 400, 200);
    auto* grid = new GridControl(frame);
    grid->setStyleSheet(QStringLiteral("font-size: 8pt; color: palette(window-text);"));
    grid->addColumn("0", QString(), 0, 120);
    grid->setCellDetails(1, 1, {.text = QStringLiteral("Channel # 1"), .align = 1});
    grid->setHighlightBackColor(ole::SysWindowBackground);
    grid->setNoFocusHighlightBackColor(ole::White);
    grid->setHighlightForeColor(ole::SysWindowText);
    grid->setGeometry(10, 20, 380, 170);
    grid->setCurrentCell(0, 0);
    // The keyboard is elsewhere, as on the page after the channel count was chosen: the grid
    // shows its selection in the colours of a grid without the focus.
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(0, 0, 1, 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    elsewhere->setFocus();
    QApplication::processEvents();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(grid->palette().color(group, QPalette::HighlightedText), ole::toColor(ole::SysWindowText));
        EXPECT_NE(grid->palette().color(group, QPalette::Highlight), ole::toColor(ole::SysButtonFace));
    }
    const QStringList problems = orvex::test::textFitProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST_F(Grid, ARefusedColumnResizeKeepsTheWidth) {
    auto* header = grid->horizontalHeader();
    std::vector<int> asked;
    bool refuse = true;
    QObject::connect(grid, &GridControl::columnWidthStartChange, [&](int col, bool& cancel) {
        asked.push_back(col);
        cancel = refuse;
    });
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0);
    const QPoint from(edge, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(header->viewport(), from + QPoint(40, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(40, 0));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 1);
    EXPECT_EQ(grid->columnWidth(0), 175);

    // A press in the middle of a header is no resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 60, header->height() / 2));
    EXPECT_EQ(asked.size(), 1u);
}

// With spans on, the four "Channels" columns share one header section: drawn across them with
// no divider between them, each column still its own section. Off (the default), and for a
// caption of its own, each section stands alone; a hidden column leaves the span whole.
TEST_F(Grid, HeaderSpansJoinAdjacentColumnsOfOneCaption) {
    auto* header = static_cast<GridHeader*>(grid->horizontalHeader());
    EXPECT_EQ(header->spanOf(2), std::make_pair(2, 2));
    grid->setHeaderSpans(true);
    EXPECT_EQ(header->spanOf(0), std::make_pair(0, 0));
    for (int section = 1; section <= 4; ++section)
        EXPECT_EQ(header->spanOf(section), std::make_pair(1, 4)) << section;
    grid->setColumnHidden(2, true);
    EXPECT_EQ(header->spanOf(3), std::make_pair(1, 4));
    grid->setColumnHidden(2, false);
    // No divider inside the span: one row of the header, from the second column's left to the
    // fourth's right, is one colour.
    QApplication::processEvents();
    const QImage shot = header->grab().toImage();
    const int left = header->sectionViewportPosition(1) + 2;
    const int right = header->sectionViewportPosition(4) + header->sectionSize(4) - 3;
    // A row above the caption.
    const int y = 2;
    for (int x = left; x <= right; ++x)
        ASSERT_EQ(shot.pixel(x, y), shot.pixel(left, y)) << x;
    // The first column's own divider stays.
    bool divider = false;
    for (int x = header->sectionViewportPosition(1) - 2; x <= header->sectionViewportPosition(1) + 1; ++x)
        divider = divider || shot.pixel(x, y) != shot.pixel(left, y);
    EXPECT_TRUE(divider);
}

TEST_F(Grid, ColumnsAreFoundByKey) {
    EXPECT_EQ(grid->columnIndex("INST"), 1);
    EXPECT_EQ(grid->columnIndex("Ch#4"), 5);
    EXPECT_EQ(grid->columnIndex("nothing"), 0);
    EXPECT_EQ(grid->columnKey(2), "Ch#1");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Channels");
}
