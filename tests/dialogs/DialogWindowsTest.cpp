/*
 * Drives the channel selection, priming and stop windows with simulated clicks and keys, and
 * checks what they show and what they report back through signals, callbacks and return values.
 * The windows get made-up analyzer lists and run data, so the callbacks of the fixtures play the
 * part of the instruments. Where a call blocks until its window or message box closes, the test
 * queues a zero timer beforehand, and the user's action then runs inside that nested event loop.
 * Grid cells are named by row and column from 1, while setCurrentCell counts from 0.
 */
#include "DialogsFixture.h"
#include "host/HostTranslator.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"
#include "vti/dialogs/FStopTestChannels.h"
#include "vti/dialogs/SelectionState.h"
#include "vti/dialogs/XPrGBar.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace ole = orvex::ole;
namespace twips = orvex::twips;
using orvex::GridControl;

namespace {

// Saves what the window shows, for review, under the build tree. Where the "Channels" band lies
// over the grid's header, the header row above it shows as one section: no divider of the
// channel columns' sections, nor any other fragment of them, between the grid's top and the band.
void screenshot(QWidget* window, const QString& name) {
    orvex::test::screenshot(*window, "", name);
    const auto* band = window->findChild<QWidget*>(QStringLiteral("picChannel"));
    const auto* grid = window->findChild<GridControl*>();
    // Windows without a band, or with a hidden one, are only saved and not checked.
    if (!band || !grid || !band->isVisible()) return;
    const QImage shot = window->grab().toImage();
    const QWidget* header = grid->horizontalHeader();
    // The picture is of the whole window, so the header's top is mapped to window coordinates. The
    // band's geometry is used as it stands, which holds only while the band is a direct child of
    // the window.
    const int headerTop = header->mapTo(window, QPoint(0, 0)).y();
    const QRect over = band->geometry();
    // Ensures that the loop below has at least one row to look at; a failure here leaves only this
    // function, not the calling test.
    ASSERT_GT(over.top(), headerTop) << name.toStdString();
    for (int y = headerTop; y < over.top(); ++y) {
        // Each row is compared with its own leftmost pixel, so a header shaded from top to bottom
        // passes while a vertical divider fails.
        const QRgb first = shot.pixel(over.left(), y);
        for (int x = over.left(); x <= over.right(); ++x)
            if (shot.pixel(x, y) != first) {
                ADD_FAILURE() << name.toStdString() << ": the header shows above the band at (" << x << ", "
                              << y << ")";
                // One failure is enough; without the return each differing pixel would add
                // another.
                return;
            }
    }
}

// Runs `then` inside the next modal loop: answers the message box shown there and records its
// text, title and icon.
struct MessageBoxAnswer {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int shown = 0;
    // Call this before the click that opens the box: that click does not return until the box is
    // closed, and the timer fires in the box's own event loop. It fires once only. If no message
    // box is the active modal window at that moment, shown stays 0 and nothing is answered. The
    // object must outlive the timer, which uses its fields.
    void arm() {
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                ++shown;
                box->accept();
            }
        });
    }
};

// Row and column count from 1 as in cellText, the model from 0, hence the subtraction. The click
// goes to the viewport because that is the widget which receives a scroll area's mouse events, and
// visualRect is in its coordinates.
void clickCell(GridControl* grid, int row, int col) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row - 1, col - 1)).center());
}

// Two analyzers with four channels each, so the status string has eight characters and the poll
// list eight entries. Counted from 0, F at 2 and the bar at 4 make the third channel of the first
// analyzer and the first of the second busy; the poll value 0 at 3 makes the first analyzer's
// fourth channel not functional. Serial numbers run from SN #10001 to SN #10004 and from SN #20001
// to SN #20004.
ChannelLists twoAnalyzers() {
    ChannelLists l;
    l.TempPorts = "3,4,";
    l.StatusOfChannels = "  F |   ";
    l.PollChannels = "1,1,1,0,1,1,1,1,";
    l.Quelo4SerNo = "SN #4711,SN #4712,";
    l.StoreFWVersion = "FW:V1.05,FW:V1.05,";
    for (int a = 1; a <= 2; ++a)
        for (int k = 1; k <= 4; ++k)
            l.SerNumOfChannels += QString("SN #%1,").arg(a * 10000 + k);
    return l;
}

// The selection state outlives a window, so it is reset before the new one is built. The wait for
// exposure is there because the tests ask for visibility and keyboard focus, which a window has
// only once it is on the screen.
class SelectWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SelectionState::resetForTest();
        window = std::make_unique<FSelectChannel>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<FSelectChannel> window;
};

} // namespace

TEST_F(SelectWindow, IsLaidOutInTwipsWithTranslatedCaptions) {
    EXPECT_EQ(window->windowTitle(), "Quelo-4 Plus - Channel select");
    EXPECT_EQ(twips::geometryOf(window->grid()), QRect(0, 0, 10095, 5055));
    // The three buttons are 1575 twips wide with gaps of 225: 2160 + 1575 + 225 = 3960, and 3960 +
    // 1575 + 225 = 5760.
    EXPECT_EQ(twips::geometryOf(window->okButton()), QRect(2160, 5880, 1575, 375));
    EXPECT_EQ(twips::geometryOf(window->cancelButton()), QRect(3960, 5880, 1575, 375));
    EXPECT_EQ(twips::geometryOf(window->refreshButton()), QRect(5760, 5880, 1575, 375));
    EXPECT_EQ(window->okButton()->text(), "&OK");
    EXPECT_TRUE(window->okButton()->isDefault());
    EXPECT_FALSE(window->channelList()->isVisible());
    EXPECT_TRUE(window->channelBand()->isVisible());
    EXPECT_EQ(window->channelBand()->findChild<QLabel*>()->text(), "Channels");
}

TEST_F(SelectWindow, PickingANumberInTheListMovesItFromTheCellThatHadIt) {
    window->showChannels(twoAnalyzers(), 4);
    // Each analyzer takes three rows, so the channels of the two stand in rows 1 and 4, in columns
    // 2 to 5; column 1 is the instrument.
    ASSERT_EQ(window->grid()->rows(), 6);
    EXPECT_TRUE(window->okButton()->isEnabled());
    EXPECT_FALSE(window->statusPanel()->isVisible());
    // The four channel numbers and "Not used".
    ASSERT_EQ(window->channelList()->count(), 5);
    screenshot(window.get(), "select-channels");

    // Ch #1, Ch #2, Channel Busy, Not functional | Channel Busy, Ch #4, Not used, Not used
    // (the not functional channel used number 3 up).
    EXPECT_EQ(window->grid()->cellText(4, 3), "Ch #4");
    clickCell(window->grid(), 1, 2);
    QComboBox* list = window->channelList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentText(), "Ch #1");
    const QRect cell = window->grid()->cellBoundary(1, 2);
    EXPECT_EQ(twips::fromPixels(list->geometry()).topLeft(), cell.topLeft());
    // cellBoundary answers in twips, while the list's own width is in pixels.
    EXPECT_EQ(list->width(), twips::toPixelsX(cell.width()));

    // Keyboard: the list has the focus; the arrow picks the next entry, which leaves the cell
    // that had it.
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(list->isVisible());
    // Cell 1,3 held Ch #2 before. A number may stand in one cell only, so that cell falls back to
    // "Not used" in grey, and Ch #1 becomes free.
    EXPECT_EQ(window->grid()->cellText(1, 2), "Ch #2");
    EXPECT_EQ(window->grid()->cellTextColor(1, 2), ole::Blue);
    EXPECT_EQ(window->grid()->cellText(1, 3), "Not used");
    EXPECT_EQ(window->grid()->cellTextColor(1, 3), ole::SysGrayText);

    // The mouse: a pick from the open list.
    clickCell(window->grid(), 4, 4);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentText(), "Not used");
    list->activated(1); // what choosing "Ch #1" in the open list raises
    // Ch #1 has been free since the first cell moved on to Ch #2, so no other cell loses it here.
    EXPECT_EQ(window->grid()->cellText(4, 4), "Ch #1");
    EXPECT_FALSE(list->isVisible());
}

TEST_F(SelectWindow, BusyAndNotFunctionalCellsOpenNoList) {
    window->showChannels(twoAnalyzers(), 4);
    // In turn: a busy channel, one that is not functional, the busy channel of the second
    // analyzer, the instrument column, and a row that holds no channels.
    for (auto [row, col] : {std::pair{1, 4}, {1, 5}, {4, 2}, {1, 1}, {2, 2}}) {
        clickCell(window->grid(), row, col);
        EXPECT_FALSE(window->channelList()->isVisible()) << row << "," << col;
        // The highlight keeps the clicked cell's own colour.
        EXPECT_EQ(window->grid()->highlightForeColor(), window->grid()->cellTextColor(row, col));
    }
}

TEST_F(SelectWindow, EscCancelsOnceFromAnywhereInTheWindow) {
    window->showChannels(twoAnalyzers(), 4);
    int cancels = 0;
    QObject::connect(window.get(), &FSelectChannel::cancelRequested, [&] { ++cancels; });
    clickCell(window->grid(), 1, 2); // an edit is open: Esc still cancels the window
    // The key goes to the open list, which has the focus, and must still reach the window.
    QTest::keyClick(window->channelList(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(window->closingState(), 2);
    EXPECT_FALSE(window->isVisible());
    // The window is already hidden, so this close must not raise the signal a second time.
    window->close();
    EXPECT_EQ(cancels, 1);
}

TEST_F(SelectWindow, ClosingTheWindowOtherwiseCountsAsCancel) {
    int cancels = 0;
    QObject::connect(window.get(), &FSelectChannel::cancelRequested, [&] { ++cancels; });
    // No button was pressed and no channels were loaded: the close alone raises the signal.
    window->close();
    EXPECT_EQ(cancels, 1);
}

TEST_F(SelectWindow, ClosingCountsAsCancelEachTimeTheWindowIsShown) {
    // The access object shows the same window again after a refused selection; a close of that
    // second display must end the asking as the first one would.
    int cancels = 0;
    QObject::connect(window.get(), &FSelectChannel::cancelRequested, [&] { ++cancels; });
    for (int shown = 1; shown <= 2; ++shown) {
        // Queued before SelectChannel, which returns only once the window is closed. Whatever
        // keeps one closing from being counted twice has to start afresh at each display, or the
        // second pass would still count 1.
        QTimer::singleShot(0, window.get(), [&] { window->close(); });
        window->SelectChannel(false);
        EXPECT_EQ(cancels, shown);
    }
}

TEST_F(SelectWindow, EnterConfirms) {
    window->showChannels(twoAnalyzers(), 4);
    int oks = 0;
    QObject::connect(window.get(), &FSelectChannel::okRequested, [&] { ++oks; });
    window->grid()->setFocus();
    // The grid has the focus, so Return must get past it to be taken as OK.
    QTest::keyClick(window->grid(), Qt::Key_Return);
    EXPECT_EQ(oks, 1);
}

TEST_F(SelectWindow, RefreshShowsTheSearchBarWhileItScans) {
    // Each flag starts as the opposite of what is expected, so the test also fails if the signal
    // never comes.
    bool barShown = false, okDuringScan = true, refreshDuringScan = true;
    QRect barAt;
    // The handler is called directly from within the click, so it sees the window as it is during
    // the scan.
    QObject::connect(window.get(), &FSelectChannel::rescanRequested, [&] {
        XPrGBar* bar = window->searchBar();
        barShown = bar && bar->isVisible() && bar->parentWidget() == window.get() && bar->animateMe();
        if (bar) barAt = bar->geometry();
        okDuringScan = window->okButton()->isEnabled();
        refreshDuringScan = window->refreshButton()->isEnabled();
        screenshot(window.get(), "select-channels-searching");
        // Stands for the end of a scan that found analyzers; this is why OK is enabled again after
        // the click.
        window->showChannels(twoAnalyzers(), 2);
    });
    QTest::mouseClick(window->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(okDuringScan);
    EXPECT_FALSE(refreshDuringScan);
    EXPECT_EQ(barAt.center().x(), window->width() / 2);
    // The bar's top, not its centre, is placed 500 twips above the middle of the window.
    EXPECT_EQ(barAt.top(), window->height() / 2 - twips::toPixelsY(500));
    EXPECT_EQ(window->searchBar(), nullptr);
    EXPECT_TRUE(window->refreshButton()->isEnabled());
    EXPECT_TRUE(window->okButton()->isEnabled());
    // No bar is left among the children, so it was removed and not merely hidden.
    EXPECT_EQ(window->findChildren<XPrGBar*>().size(), 0);
}

TEST_F(SelectWindow, NoAnalyzerShowsTheNoticeAndTurnsOkOff) {
    window->showChannels(ChannelLists{}, 4);
    EXPECT_FALSE(window->okButton()->isEnabled());
    ASSERT_TRUE(window->statusPanel()->isVisible());
    auto* label = window->statusPanel()->findChild<QLabel*>();
    EXPECT_EQ(label->text(), "No instruments found");
    EXPECT_EQ(label->font().pointSize(), 16);
    const QRect g = window->grid()->geometry();
    // Halving odd widths may shift the centre by a pixel, hence the tolerance.
    EXPECT_NEAR(window->statusPanel()->geometry().center().x(), g.center().x(), 1);
    // Only across is the panel centred; downwards its top edge lies at half the grid's height.
    EXPECT_EQ(window->statusPanel()->y(), g.top() + g.height() / 2);
    EXPECT_EQ(window->grid()->rows(), 0);
    screenshot(window.get(), "select-channels-none");
}

namespace {

// Two channels on port 3 are in the run, both marked busy in the status string and neither primed
// yet. The window is built but not initialized, so that each test can hand it its own callbacks.
class PrimeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        lists = twoAnalyzers();
        lists.StatusOfChannels = "||      ";
        lists.StorePorts = "3,";
        runs = {{1, "1", 3, 1, "Ch #1", false, false}, {1, "2", 3, 2, "Ch #2", false, false}};
        window = std::make_unique<FPrime>();
    }

    // Builds the callbacks through which the window follows the run. They share the fixture's
    // runs: allPrimed changes them and channels returns them, so a channel primed by a poll can be
    // drawn as primed in the same tick. With two channels the first poll answers false and the
    // second true. The callbacks hold the fixture and not a copy of its data, so a test may change
    // runs between ticks.
    FPrime::Run run(int testId, bool autoStart) {
        FPrime::Run r;
        r.allPrimed = [this] {
            ++polls;
            // Each poll primes one more channel.
            for (auto& c : runs)
                if (!c.PrimeStatus) {
                    c.PrimeStatus = true;
                    break;
                }
            // Asked after the change above, so the poll that primes the last channel already
            // answers true.
            return std::all_of(runs.begin(), runs.end(), [](const auto& c) { return c.PrimeStatus; });
        };
        r.channels = [this] { return runs; };
        r.autoStart = [autoStart] { return autoStart; };
        r.cancelled = [this] { ++cancels; };
        r.testId = testId;
        return r;
    }

    ChannelLists lists;
    std::vector<RunGrid::RunView> runs;
    std::unique_ptr<FPrime> window;
    int polls = 0;
    int cancels = 0;
};

} // namespace

TEST_F(PrimeWindow, TicksCheckChannelsAsTheyPrimeThenOfferStart) {
    window->Initialize(lists, runs, 2, run(100, true));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->windowTitle(), "Prime");
    EXPECT_FALSE(window->startButton()->isVisible());
    EXPECT_FALSE(window->autostartButton()->isVisible());
    EXPECT_EQ(window->grid()->cellIcon(1, 2), RunGrid::RunningIcon);
    EXPECT_EQ(window->grid()->cellIcon(1, 3), RunGrid::RunningIcon);
    screenshot(window.get(), "prime-priming");

    // The tick is called by hand, so the test need not wait for the timer. It primes the first
    // channel only: one check mark, the other still running, and no Start yet.
    window->tmrPrime_Timer();
    EXPECT_EQ(window->grid()->cellIcon(1, 2), RunGrid::CheckIcon);
    EXPECT_EQ(window->grid()->cellIcon(1, 3), RunGrid::RunningIcon);
    EXPECT_FALSE(window->startButton()->isVisible());
    EXPECT_TRUE(window->helpLabel()->isVisible());

    // The second poll answers true, and the window changes from showing progress to offering the
    // buttons.
    window->tmrPrime_Timer();
    EXPECT_EQ(window->grid()->cellIcon(1, 3), RunGrid::CheckIcon);
    EXPECT_TRUE(window->startButton()->isVisible());
    EXPECT_TRUE(window->autostartButton()->isVisible());
    EXPECT_FALSE(window->helpLabel()->isVisible());
    EXPECT_FALSE(window->statusLabel(0)->isVisible());
    EXPECT_FALSE(window->statusLabel(1)->isVisible());
    EXPECT_TRUE(window->primeCompleteLabel()->isVisible());
    // Once everything is primed there is nothing left to poll.
    EXPECT_FALSE(window->primeTimer()->isActive());
    // One line of five pieces, 10 twips apart, the first where it was designed.
    EXPECT_EQ(twips::geometryOf(window->pleaseLabel(0)).left(), 2760);
    for (int i = 1; i <= 4; ++i) {
        const QRect before = twips::geometryOf(window->pleaseLabel(i - 1));
        EXPECT_TRUE(window->pleaseLabel(i)->isVisible()) << i;
        EXPECT_EQ(twips::geometryOf(window->pleaseLabel(i)).left(), before.left() + before.width() + 10) << i;
    }
    EXPECT_EQ(window->pleaseLabel(1)->text(), "Autostart");
    EXPECT_EQ(window->pleaseLabel(2)->text(), " or ");
    screenshot(window.get(), "prime-primed");
}

TEST_F(PrimeWindow, APcaRunOffersOnlyStartInTheLineAndAutostartFollowsTheFlag) {
    // Unlike the test above, this one passes 400 as the test id and false for auto start.
    window->Initialize(lists, runs, 2, run(400, false));
    window->show();
    window->tmrPrime_Timer();
    window->tmrPrime_Timer();
    EXPECT_TRUE(window->startButton()->isVisible());
    EXPECT_FALSE(window->autostartButton()->isVisible());
    EXPECT_FALSE(window->pleaseLabel(1)->isVisible());
    EXPECT_FALSE(window->pleaseLabel(2)->isVisible());
    const QRect comp = twips::geometryOf(window->primeCompleteLabel());
    const QRect p0 = twips::geometryOf(window->pleaseLabel(0));
    // The first piece starts half its own width left of the "prime complete" label, plus 10 twips:
    // with the label at 3000 and a piece 800 wide that would be 3000 - 400 + 10 = 2610.
    EXPECT_EQ(p0.left(), comp.left() - p0.width() / 2 + 10);
    const QRect p3 = twips::geometryOf(window->pleaseLabel(3));
    // Pieces 1 and 2 are hidden, so piece 3 closes up to piece 0.
    EXPECT_EQ(p3.left(), p0.left() + p0.width() + 10);
    EXPECT_EQ(twips::geometryOf(window->pleaseLabel(4)).left(), p3.left() + p3.width() + 10);
}

TEST_F(PrimeWindow, ModalPrimingEndsWithStartOrAutostart) {
    for (auto [button, answer] :
         {std::pair{0, FPrime::PrimeAnswer::Start}, {1, FPrime::PrimeAnswer::AutoStart}}) {
        SCOPED_TRACE(button);
        // The pass before left both channels primed; without this the first poll would already
        // answer true and polls would be 1.
        for (auto& c : runs)
            c.PrimeStatus = false;
        window = std::make_unique<FPrime>();
        FPrime::Run r = run(300, true);
        auto channels = r.channels;
        // Once a tick has offered the buttons, the user presses one.
        r.channels = [&, channels, button = button] {
            // The window asks for the channels before it shows the buttons, so the press is put
            // off until the tick is over. The earlier tick asks too, and the visibility check
            // keeps that one from pressing a button that is not offered yet. button is captured as
            // a copy of its own because C++17 does not let a structured binding be captured by
            // name.
            QTimer::singleShot(0, [&, button] {
                QPushButton* b = button == 0 ? window->startButton() : window->autostartButton();
                if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
            });
            return channels();
        };
        window->Initialize(lists, runs, 2, r);
        // Blocks until a button is pressed, so the ticks come from the window's own timer here.
        EXPECT_EQ(window->showModal(false), answer);
        EXPECT_TRUE(window->PrimeIsReady());
        EXPECT_FALSE(window->isVisible());
        // One poll for each channel, and none after the last was primed.
        EXPECT_EQ(polls, 2);
        polls = 0;
    }
}

TEST_F(PrimeWindow, CancelAndEscCloseWithoutStarting) {
    window->Initialize(lists, runs, 2, run(100, true));
    window->show();
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(window->answer(), FPrime::PrimeAnswer::Cancel);
    EXPECT_FALSE(window->PrimeIsReady());
    EXPECT_EQ(cancels, 1);

    window = std::make_unique<FPrime>();
    window->Initialize(lists, runs, 2, run(100, true));
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Esc has an answer of its own, so the caller can tell it from the Cancel button.
    EXPECT_EQ(window->answer(), FPrime::PrimeAnswer::Closed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(cancels, 1); // Esc sets no cancel mark
}

TEST_F(PrimeWindow, ACancelDuringThePollLeavesTheWindowClosed) {
    FPrime::Run r = run(100, true);
    r.allPrimed = [this] {
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton); // the poll pumps messages
        // "All primed" would normally bring up the Start button. The tick must notice after the
        // poll that the window was closed meanwhile, and neither show it again nor replace the
        // Cancel answer.
        return true;
    };
    window->Initialize(lists, runs, 2, r);
    window->show();
    window->tmrPrime_Timer();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->startButton()->isVisible());
    EXPECT_EQ(window->answer(), FPrime::PrimeAnswer::Cancel);
}

TEST_F(PrimeWindow, DisabledCancelDuringARestart) {
    window->Initialize(lists, runs, 2, run(100, false));
    window->EnableCancel(false);
    EXPECT_FALSE(window->cancelButton()->isEnabled());
}

namespace {

// Three running channels on two analyzers: the bars at 0, 2 and 4 in the status string are the
// first and third channel of analyzer 1 and the first of analyzer 2. In the grid they are cells
// 1,2 and 1,4 and 4,2. Their test channel numbers, the fourth value of each run, are 1, 3 and 2,
// and it is these numbers that the callback collects in stopped.
class StopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        lists = twoAnalyzers();
        lists.StatusOfChannels = "| | |   ";
        lists.StorePorts = "3,4,";
        runs = {{1, "1", 3, 1, "Ch #1", false, false},
                {1, "3", 3, 3, "Ch #3", false, false},
                {2, "1", 4, 2, "Ch #2", false, false}};
        window = std::make_unique<FStopTestChannels>();
        window->Initialize(lists, runs, [this](int n) { stopped.push_back(n); });
    }
    ChannelLists lists;
    std::vector<RunGrid::RunView> runs;
    std::vector<int> stopped;
    // Declared last, so it is destroyed first, while the vector its callback writes to still
    // exists.
    std::unique_ptr<FStopTestChannels> window;
};

} // namespace

TEST_F(StopWindow, StopsOnlyTheCheckedChannels) {
    // Queued before StopChannel, which returns only once the window has closed.
    QTimer::singleShot(0, [this] {
        screenshot(window.get(), "stop-test-channels");
        clickCell(window->grid(), 1, 2);
        clickCell(window->grid(), 4, 2);
        clickCell(window->grid(), 1, 4);
        clickCell(window->grid(), 1, 4); // twice: unchecked again
        QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    });
    window->StopChannel(false);
    // Channel 3 was checked and unchecked again, so it keeps running.
    EXPECT_EQ(stopped, (std::vector<int>{1, 2}));
    EXPECT_FALSE(window->CancelClicked());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Quelo4 Plus - Stop test");
}

TEST_F(StopWindow, StopWithoutACheckedChannelSaysSoAndStaysOpen) {
    MessageBoxAnswer box;
    window->show();
    box.arm();
    QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.text, "Please select any channel to stop the test.");
    EXPECT_EQ(box.title, "Orvex Quelo-4 Plus Plug-In");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(window->isVisible());
    // The callback must not have run for a stop that was refused.
    EXPECT_TRUE(stopped.empty());
}

TEST_F(StopWindow, TheMessageAndTheChannelNumbersAreTranslated) {
    orvex::HostTranslator::setTable("Quelo4", "xx",
                                    {{"29546", "Bitte einen Kanal zum Beenden auswaehlen."},
                                     {"20952", "Orvex Quelo-4 Plus Erweiterung"},
                                     {"21006", "Kan #"}});
    orvex::HostTranslator::setLanguage("xx");
    // The run carries its channel name in the host's language, so it has to match the translated
    // prefix set above.
    runs[0].OrgChName = "Kan #1";
    // The fixture's window was built before the language changed, so a new one is needed to pick
    // up the texts.
    window = std::make_unique<FStopTestChannels>();
    window->Initialize(lists, runs, [this](int n) { stopped.push_back(n); });
    window->show();
    MessageBoxAnswer box;
    box.arm();
    QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    EXPECT_EQ(box.text, "Bitte einen Kanal zum Beenden auswaehlen.");
    EXPECT_EQ(box.title, "Orvex Quelo-4 Plus Erweiterung");
    clickCell(window->grid(), 1, 2);
    QTest::mouseClick(window->stopButton(), Qt::LeftButton);
    // The number handed to the callback is 1 even though the channel's name no longer starts with
    // "Ch #".
    EXPECT_EQ(stopped, std::vector<int>{1});
    // The translator is shared by the whole process, so later tests would see these texts. The
    // checks above are EXPECTs, which do not leave the test when they fail, so this clean-up is
    // still reached.
    orvex::HostTranslator::setLanguage("en");
    orvex::HostTranslator::clearTables();
}

TEST_F(StopWindow, CancelAndEscMarkNothing) {
    window->show();
    // A channel is checked first, so that an empty result shows that cancelling drops the mark.
    clickCell(window->grid(), 1, 2);
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(window->CancelClicked());
    EXPECT_TRUE(stopped.empty());

    window = std::make_unique<FStopTestChannels>();
    window->Initialize(lists, runs, [this](int n) { stopped.push_back(n); });
    window->show();
    clickCell(window->grid(), 1, 2);
    QTest::keyClick(window->grid(), Qt::Key_Escape);
    EXPECT_TRUE(window->CancelClicked());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(stopped.empty());
}

TEST_F(StopWindow, SpaceTogglesTheBoxAndEnterStops) {
    window->show();
    window->grid()->setFocus();
    // Counted from 0, so this is the cell that is 1,3 in the next check. Space leaves it without
    // an icon, which reads as -1.
    window->grid()->setCurrentCell(0, 2);
    QTest::keyClick(window->grid(), Qt::Key_Space);
    EXPECT_EQ(window->grid()->cellIcon(1, 3), -1); // not in the run: no box
    window->grid()->setCurrentCell(0, 3);
    QTest::keyClick(window->grid(), Qt::Key_Space);
    EXPECT_EQ(window->grid()->cellIcon(1, 4), RunGrid::CheckedIcon);
    QTest::keyClick(window->grid(), Qt::Key_Return);
    // Cell 1,4 belongs to test channel 3. Return acts as the Stop button here, so the window does
    // not count as cancelled.
    EXPECT_EQ(stopped, std::vector<int>{3});
    EXPECT_FALSE(window->CancelClicked());
}

// A channel whose analyzer was lost measures nothing more: the window shows it as lost, without a
// box, and whatever stop the window gives winds it down with the others. Cases: lost when the
// window opens or while it waits; the user's Stop, or the window going by itself once nothing but
// the lost channel runs.
struct LostChannelCase {
    const char* name;
    bool lostAtOpen;
    bool userStops; // else the other channels end by their own rules while the window waits
};

// Takes the runs and the callback from StopWindow; the window built there is replaced in the test,
// since the loss may have to be known when it opens.
class StopWindowWithALostChannel : public StopWindow, public ::testing::WithParamInterface<LostChannelCase> {};

TEST_P(StopWindowWithALostChannel, ShowsItAsLostAndWindsItDownWithTheStop) {
    const LostChannelCase c = GetParam();
    runs[2].Lost = true; // test channel 2, on the second analyzer
    // runs holds the state with the channel lost, atOpen what the window is told first. The two
    // differ only in the cases where the loss comes while the window waits.
    std::vector<RunGrid::RunView> atOpen = runs;
    atOpen[2].Lost = c.lostAtOpen;
    window = std::make_unique<FStopTestChannels>();
    window->Initialize(lists, atOpen, [this](int n) { stopped.push_back(n); });
    window->show();
    if (!c.lostAtOpen) {
        // Opened with channel 2 still measuring; then its analyzer falls silent.
        EXPECT_EQ(window->grid()->cellIcon(4, 2), RunGrid::UncheckedIcon);
        window->followRuns(runs);
    }
    EXPECT_EQ(window->grid()->cellText(4, 2), "Ch #2 (lost)");
    EXPECT_EQ(window->grid()->cellIcon(4, 2), -1);
    // A cell without a box cannot be marked, so the toggle reports false; the lost channel is
    // never the user's choice.
    EXPECT_FALSE(RunGrid::toggleStopMark(*window->grid(), 4, 2));
    EXPECT_EQ(window->grid()->cellIcon(1, 2), RunGrid::UncheckedIcon);
    screenshot(window.get(), QStringLiteral("stop-test-channels-lost-") + c.name);
    if (c.userStops) {
        clickCell(window->grid(), 1, 2);
        QTest::mouseClick(window->stopButton(), Qt::LeftButton);
        // The user checked channel 1 only. The lost channel 2 is stopped along with it, while
        // channel 3 was not checked and runs on.
        EXPECT_EQ(stopped, (std::vector<int>{1, 2}));
    } else {
        // Channels 1 and 3 have ended by themselves, which leaves only the lost one. The window
        // then reports 2 and closes without a click, and this does not count as a cancel either.
        std::vector<RunGrid::RunView> ended = runs;
        ended[0].TestStopStatus = true;
        ended[1].TestStopStatus = true;
        window->followRuns(ended);
        EXPECT_EQ(stopped, std::vector<int>{2});
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->CancelClicked());
}

// The four combinations of when the loss is seen and who ends the window.
INSTANTIATE_TEST_SUITE_P(LostChannel, StopWindowWithALostChannel,
                         ::testing::Values(LostChannelCase{"at-open-user-stops", true, true},
                                           LostChannelCase{"at-open-others-end", true, false},
                                           LostChannelCase{"meanwhile-user-stops", false, true},
                                           LostChannelCase{"meanwhile-others-end", false, false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so the dashes, which the screenshot names keep, are
                             // replaced.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
