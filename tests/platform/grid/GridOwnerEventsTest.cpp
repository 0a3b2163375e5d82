// What an editor page needs of the grid besides the channel dialogs' use: header alignment per
// column, the cell indent that lays a tick against the next column, the key, focus and scroll
// events, and the call that brings the grid to a cell while the page moves an edit request on.
#include "platform/automation/RuntimeError.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"

#include <QEventLoop>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace orvex;

namespace {

// A page with a grid of five columns (80, 110, 110, 80, 110 pixels, as the Flow page's) and a
// text box beside it, shown offscreen.
class GridOnPage : public ::testing::Test {
protected:
    void SetUp() override {
        twips::setPerPixelForTest(15);
        page = std::make_unique<QWidget>();
        page->resize(640, 300);
        grid = new GridControl(page.get());
        grid->setGeometry(0, 0, 520, 200);
        const int widths[] = {80, 110, 110, 80, 110};
        for (int c = 1; c <= 5; ++c)
            grid->addColumn(QString::number(c - 1), QString("H%1").arg(c), GridControl::HeaderCentre,
                            widths[c - 1]);
        for (int r = 1; r <= 20; ++r)
            for (int c = 1; c <= 5; ++c)
                grid->setCellDetails(r, c, {.text = c == 4 ? QString() : QString("%1/%2").arg(r).arg(c)});
        edit = new QLineEdit(page.get());
        edit->setGeometry(530, 10, 100, 24);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    void TearDown() override {
        page.reset();
        twips::setPerPixelForTest(0);
    }

    void click(int row, int col) {
        grid->scrollTo(grid->model()->index(row - 1, col - 1));
        const QPoint at = grid->visualRect(grid->model()->index(row - 1, col - 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QWidget> page;
    GridControl* grid = nullptr;
    QLineEdit* edit = nullptr;
};

// Every event of the grid in the order it came, as "request 2,4", "cancel", "key 13", ...
struct EventLog {
    explicit EventLog(GridControl* grid) {
        QObject::connect(grid, &GridControl::requestEdit, [this](int r, int c, int, bool& cancel) {
            seen.push_back("request " + std::to_string(r) + "," + std::to_string(c));
            if (onRequest) onRequest(r, c, cancel);
        });
        QObject::connect(grid, &GridControl::cancelEdit, [this] { seen.push_back("cancel"); });
        QObject::connect(grid, &GridControl::keyPress,
                         [this](int key) { seen.push_back("key " + std::to_string(key)); });
        QObject::connect(grid, &GridControl::lostFocus, [this] { seen.push_back("lost focus"); });
        QObject::connect(grid, &GridControl::scrollChange,
                         [this](int bar) { seen.push_back("scroll " + std::to_string(bar)); });
    }
    std::vector<std::string> seen;
    std::function<void(int, int, bool&)> onRequest;
};

using Strings = std::vector<std::string>;

// Runs a handler when the watched widget loses the keyboard focus.
class FocusOutHook : public QObject {
public:
    FocusOutHook(QWidget* watched, std::function<void()> handler) : m_handler(std::move(handler)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

TEST_F(GridOnPage, HeaderAlignmentCodesArePerColumn) {
    struct Case {
        int code;
        Qt::Alignment drawn;
    };
    const Case cases[] = {
        {GridControl::HeaderLeft, Qt::AlignLeft | Qt::AlignVCenter},
        {GridControl::HeaderRight, Qt::AlignRight | Qt::AlignVCenter},
        {GridControl::HeaderCentre, Qt::AlignHCenter | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        grid->addColumn("x", "header", c.code, 50);
        const int col = grid->columns();
        EXPECT_EQ(grid->headerAlign(col), c.code);
        EXPECT_EQ(Qt::Alignment(grid->horizontalHeaderItem(col - 1)->textAlignment()), c.drawn) << c.code;
    }
    // The grid's default: the header's own alignment, no code of the caller's.
    grid->addColumn("y", "header", GridControl::HeaderAlignDefault, 50);
    EXPECT_EQ(grid->headerAlign(grid->columns()), GridControl::HeaderAlignDefault);
    EXPECT_FALSE(grid->horizontalHeaderItem(grid->columns() - 1)->data(Qt::TextAlignmentRole).isValid());
    // A later change of one column leaves the others.
    grid->setHeaderAlign(2, GridControl::HeaderLeft);
    EXPECT_EQ(grid->headerAlign(2), GridControl::HeaderLeft);
    EXPECT_EQ(grid->headerAlign(3), GridControl::HeaderCentre);
    EXPECT_THROW(grid->setHeaderAlign(0, 0), RuntimeError);
    EXPECT_THROW((void)grid->headerAlign(grid->columns() + 1), RuntimeError);
}

TEST_F(GridOnPage, TheCellIndentMovesTheTickRightButKeepsItInsideItsCell) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    grid->setImageList({QIcon(red)});
    grid->setCellIcon(1, 4, 0);
    grid->setCellIcon(2, 4, 0);
    grid->setCellIndent(2, 4, 65); // the Flow page's check cells: the tick goes against column 5
    grid->setCellIndent(3, 5, 10);
    EXPECT_EQ(grid->cellIndent(1, 4), 0);
    EXPECT_EQ(grid->cellIndent(2, 4), 65);
    EXPECT_EQ(grid->cellIndent(3, 5), 10);
    // Writing the indent of the row after the last appends it, as every cell write does.
    grid->setCellIndent(21, 5, 10);
    EXPECT_EQ(grid->rows(), 21);

    const QImage shot = grid->viewport()->grab().toImage();
    auto redColumns = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 3));
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, cell.center().y()) == QColor(Qt::red)) {
                if (first < 0) first = x;
                last = x;
            }
        return std::tuple{cell, first, last};
    };
    const auto [plainCell, plainFirst, plainLast] = redColumns(1);
    ASSERT_GE(plainFirst, 0);
    EXPECT_LT(plainFirst, plainCell.left() + 10);

    const auto [cell, first, last] = redColumns(2);
    ASSERT_GE(first, 0);
    EXPECT_EQ(last - first, plainLast - plainFirst) << "the tick is drawn whole";
    EXPECT_GT(first, cell.left() + 50);
    EXPECT_LE(last, cell.right());
}

TEST_F(GridOnPage, TypedCharactersAreReportedBeforeTheGridActsOnThem) {
    EventLog log(grid);
    grid->setCurrentCell(1, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_X);
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Backspace);
    QTest::keyClick(grid, Qt::Key_Down); // no character
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(log.seen, (Strings{"key 120", "key 13", "key 8", "key 32", "request 3,2"}));
}

TEST_F(GridOnPage, FocusLossIsReportedForAnotherControlNotForAnotherWindow) {
    EventLog log(grid);
    grid->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(grid->hasFocus());

    // A message box or another window takes the keyboard: nothing in the page changed.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(log.seen.empty());
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(grid->hasFocus());

    edit->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(log.seen, (Strings{"lost focus"}));
}

TEST_F(GridOnPage, ScrollingEndsTheEditFirstAndReportsTheBar) {
    EventLog log(grid);
    click(1, 2);
    ASSERT_EQ(grid->editRow(), 1);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 3);
    EXPECT_EQ(log.seen, (Strings{"request 1,2", "cancel", "scroll 1"}));
    EXPECT_EQ(grid->editRow(), 0);

    // Scrolled sideways, the offset value still puts every column where its header is drawn.
    grid->resize(300, 200);
    log.seen.clear();
    ASSERT_GT(grid->horizontalScrollBar()->maximum(), 0);
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    EXPECT_EQ(log.seen, (Strings{"scroll 0"}));
    const QHeaderView* header = grid->horizontalHeader();
    ASSERT_GT(header->offset(), 0);
    int before = 0;
    for (int c = 1; c <= 5; ++c) {
        const int drawnAt =
            header->viewport()->mapTo(grid, QPoint(header->sectionViewportPosition(c - 1), 0)).x();
        EXPECT_EQ(grid->columnOffset() + before, drawnAt) << "column " << c;
        before += grid->columnWidth(c - 1);
    }
}

TEST_F(GridOnPage, AnOwnerMovesItsRequestOnToAnotherCell) {
    EventLog log(grid);
    // The Flow page's tick: a request of the check cell goes on to the time cell of the row.
    log.onRequest = [&](int row, int col, bool&) {
        if (col == 4) grid->goToCell(row, 5);
    };
    click(2, 4);
    EXPECT_EQ(log.seen, (Strings{"request 2,4"}));
    EXPECT_EQ(grid->editRow(), 2);
    EXPECT_EQ(grid->editCol(), 5);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 4);

    // The edit is the time cell's now: another cell ends it.
    click(3, 2);
    EXPECT_EQ(log.seen, (Strings{"request 2,4", "cancel", "request 3,2"}));

    // A refused request opens nothing, wherever the owner moved it.
    log.seen.clear();
    log.onRequest = [&](int row, int, bool& cancel) {
        grid->goToCell(row, 5);
        cancel = true;
    };
    click(4, 4);
    EXPECT_EQ(log.seen, (Strings{"cancel", "request 4,4"}));
    EXPECT_EQ(grid->editRow(), 0);
}

TEST_F(GridOnPage, BroughtToACellOutsideARequestTheGridShowsItAndEndsAnotherEdit) {
    EventLog log(grid);
    click(1, 2);
    log.seen.clear();

    // The cell of the open edit (a rejected entry reopened there): nothing ends.
    grid->goToCell(1, 2);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(grid->editRow(), 1);

    // A cell far down: it becomes current and visible, the open edit ends, no request follows.
    grid->goToCell(18, 3);
    EXPECT_EQ(grid->currentRow(), 17);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(17, 2))));
    ASSERT_FALSE(log.seen.empty());
    EXPECT_EQ(log.seen.front(), "cancel");
    for (const std::string& e : log.seen)
        EXPECT_EQ(e.rfind("request", 0), std::string::npos) << e;
    EXPECT_EQ(grid->editRow(), 0);

    EXPECT_THROW(grid->goToCell(22, 1), RuntimeError);
    EXPECT_THROW(grid->goToCell(1, 6), RuntimeError);
}

TEST_F(GridOnPage, AnEditorsFocusLossRunsBeforeTheClickedCellIsRequested) {
    // The page's number editor validates when it loses the focus and may show a message box (a
    // nested message loop) before the click that took the focus reaches the grid.
    EventLog log(grid);
    FocusOutHook hook(edit, [&] {
        log.seen.push_back("editor left");
        QEventLoop messageBox;
        QTimer::singleShot(0, &messageBox, &QEventLoop::quit);
        messageBox.exec();
        log.seen.push_back("message closed");
    });
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    log.seen.clear();
    click(3, 2);
    EXPECT_EQ(log.seen, (Strings{"editor left", "message closed", "request 3,2"}));
    EXPECT_EQ(grid->editRow(), 3);
    EXPECT_EQ(grid->editCol(), 2);
}
