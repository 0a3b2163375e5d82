// The channel dialogs as the access object shows them during a run against the analyzer
// simulator, through the real link server on a private session-bus name: the selection window
// and its scan, the priming window and the stop window, driven with QTest clicks while the
// access object's own calls wait for them.
#include "ModalDriver.h"
#include "common/Clock.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "platform/registry/ComPortMap.h"
#include "tests/support/PrivateLinkServer.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CTestParams.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/AnalyzerCommands.h"
#include "vti/dialogs/ChannelDialogs.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"
#include "vti/dialogs/FStopTestChannels.h"
#include "vti/dialogs/RunGrid.h"
#include "vti/dialogs/SelectionState.h"
#include "vti/dialogs/XPrGBar.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace ole = orvex::ole;
using orvex::GridControl;

namespace {

// The simulator, the link server and this process's own clock are all given this one factor, so
// that their timed waits stay in step. TearDownTestSuite puts the clock of this process back to 1.
constexpr double kScale = 20;

void screenshot(QWidget* window, const QString& name) {
    orvex::test::screenshot(*window, "", name);
}

// Row and column count from 1 as in the grid's own calls, while the model index counts from 0:
// cell (4, 2) is index (3, 1). visualRect answers in viewport coordinates, so the click has to go
// to the viewport and not to the grid widget.
void clickCell(GridControl* grid, int row, int col) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row - 1, col - 1)).center());
}

// Holds just for the topmost modal window. While a message box lies over a dialog this is false
// for the dialog, which is what lets a "window again" step wait until the box is gone. A null
// pointer gives false.
bool isModal(QWidget* w) {
    return w && QApplication::activeModalWidget() == w;
}

// Gives a channel cell of the selection window the list entry `text` the way a user does from
// the keyboard: a click opens the list over the cell, an arrow key picks the neighbouring entry
// (which ends the edit), as often as it takes.
void pickEntry(FSelectChannel* window, int row, int col, const QString& text) {
    // The ASSERT macros below leave only this function when they fail; the calling step carries on
    // with its next click.
    QComboBox* list = window->channelList();
    const int target = list->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    // The cell text is read again on every turn, since one key press moves one entry and ends the
    // edit. A cell that already shows the text gets no click at all. The bound of count() turns
    // ends the loop if the text never arrives, and the last check then reports it.
    for (int i = 0; i < list->count() && window->grid()->cellText(row, col) != text; ++i) {
        clickCell(window->grid(), row, col);
        ASSERT_TRUE(list->isVisible()) << row << "," << col;
        // If the list opens at index 3 and the target is at 1, it takes two turns, each with its
        // own click and one Up. The cell holds the entries in between for a moment, so they can be
        // taken away from other cells on the way.
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(window->grid()->cellText(row, col), text);
}

// Column 1 belongs to the analyzer itself and columns 2 to 5 to its keys 1 to 4, so entry 0 of the
// result is key 1.
QStringList statusRow(GridControl* grid, int analyzer) {
    QStringList texts;
    for (int c = 2; c <= 5; ++c)
        texts << grid->cellText(ChannelGrid::blockRow(analyzer), c);
    return texts;
}

// What a message box said.
struct SeenMessage {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Read while the box is still open, before its OK is pressed. It stays false if no box came up
    // or if the owner was already hidden.
    bool ownerStillShown = false;
};

// One simulator and one link server serve all tests of a suite. SetUp resets the state of this
// process and the simulator's records but does not stop channels, so a test that leaves channels
// running or armed has to end them itself, or the next test finds them busy. A derived fixture
// gets another lab by declaring its own SetUpTestSuite.
class DialogsOnSimulator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Channels prime and auto-started channels see flow only when a test says so, so that
        // the priming window can be watched channel by channel.
        startLab(2, {"--prime-time", "3600", "--autostart-delay", "3600"});
    }
    // The simulator with its analyzers on COM3 onwards, and the link server.
    static void startLab(int analyzers, const QStringList& simulatorOptions) {
        orvex::Clock::setScaleForTest(kScale);
        orvex::test::SimulatorFixture::Options o;
        o.analyzers = analyzers;
        o.firstCom = 3;
        o.scale = kScale;
        o.extraArguments = simulatorOptions;
        sim = new orvex::test::SimulatorFixture(o);
        // A failed start leaves startLab here, with sim set and link still null. TearDownTestSuite
        // copes with that, as deleting a null pointer does nothing.
        ASSERT_TRUE(sim->start()) << sim->errorText().toStdString();
        // The scan asks every COM port whose device exists: serial devices of this machine must
        // not be asked, so their ports point where no device is.
        const QString nowhere = QFileInfo(sim->registryPath()).absolutePath() + "/no-device";
        // COM numbers start at 1 and the device names at 0, so COM5 is /dev/ttyS4. Ports of the
        // simulator keep the path they have, and a port without a device file needs no
        // redirection.
        for (int com = 1; com <= 256; ++com)
            if (!sim->comPorts().contains(com) && QFileInfo::exists(QString("/dev/ttyS%1").arg(com - 1)))
                orvex::ComPortMap::setDevicePath(com, nowhere);
        // Created only after the ports are redirected, so the server never runs while a real
        // serial device of this machine can still be reached through a COM number.
        link = new PrivateLinkServer(kScale);
    }
    // Reverse order of startLab: the server goes before the simulator whose ports it uses. The
    // pointers are static and shared with the derived fixtures, so they are cleared for the next
    // suite.
    static void TearDownTestSuite() {
        delete link;
        link = nullptr;
        delete sim;
        sim = nullptr;
        orvex::Clock::setScaleForTest(1);
    }
    // Also called by hand from the middle of a test that makes two passes. Turning silence off
    // undoes what an earlier test set, and clearing the records makes received() show only
    // commands sent from here on.
    void SetUp() override {
        vti::VtiGlobals::resetForTest();
        SelectionState::resetForTest();
        for (int com : sim->comPorts()) {
            sim->setSilent(com, false);
            sim->clearReceived(com);
        }
    }

    // The row count sets two things that have to agree: how many test channel numbers the
    // selection window can hand out, and how many rows the member `grid` holds for a later
    // StartTest. Each call replaces `grid`, so a test with two access objects keeps only the rows
    // of the last one.
    std::shared_ptr<CQuelo4VTI> access(int rows, bool allowFewer = false) {
        auto vti = std::make_shared<CQuelo4VTI>();
        // The driver's steps wait for real windows, so the access object must ask its questions
        // through the dialogs from the start.
        EXPECT_TRUE(std::dynamic_pointer_cast<ChannelDialogs>(vti->answers()));
        vti->AllowFewerChannel(allowFewer ? 1 : 0);
        vti->TotalChannelsSelCustomSet(rows);
        grid = std::make_shared<vti::GridDetails>();
        for (int i = 0; i < rows; ++i)
            grid->Add(QStringLiteral("100#20#0#00:00:00"));
        return vti;
    }

    // The window can be up before the scan has filled its grid, so modality alone is not enough:
    // steps that read or click cells need the rows. It is also false while a message box lies over
    // the window.
    static bool selectionShown() {
        auto* w = ModalDriver::shown<FSelectChannel>();
        return isModal(w) && w->grid()->rows() > 0;
    }

    // Answers the next message box with OK and records it; `owner` is the window that must stay.
    static void expectMessage(ModalDriver& driver, SeenMessage& seen, std::function<QWidget*()> owner) {
        // Only queues a step, so it has to be called in the order in which the box is expected.
        // `seen` is written later, during the blocking call, and must outlive it. The owner is
        // passed as a function because its window usually does not exist yet when the step is
        // queued.
        driver.then(
            "message box",
            [&seen, owner] {
                // With another modal window in front the cast gives null, and the step goes on
                // waiting. All values are taken here because the box is gone once the step's
                // action has pressed OK.
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return false;
                seen.text = box->text();
                seen.title = box->windowTitle();
                seen.icon = box->icon();
                QWidget* w = owner();
                seen.ownerStillShown = w && w->isVisible();
                return true;
            },
            [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
    }

    static QStringList received(int com) {
        QStringList lines;
        for (const auto& l : sim->received(com))
            lines << l.line;
        return lines;
    }

    // Commands to an analyzer straight on its terminal, as a program that is not a client of the
    // link server would send them. With `waitForReplies`, each command waits (blocking: the
    // simulator is another process) for its "[OK]", and a configure command also for the
    // configure time to pass, after which the channel takes a start.
    static bool sendDirect(int com, const QStringList& commands, bool waitForReplies = true) {
        // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
        // O_NONBLOCK keeps a read from hanging, so that the poll below and its deadline alone
        // decide how long to wait.
        const int fd = ::open(sim->devicePath(com).toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        QByteArray replies;
        bool ok = true;
        for (qsizetype i = 0; ok && i < commands.size(); ++i) {
            const QByteArray line = commands[i].toLatin1() + "\r\n";
            // A short write counts as a failure, and a failure ends the loop, so later commands
            // are not sent.
            ok = ::write(fd, line.constData(), static_cast<size_t>(line.size())) == line.size();
            if (!ok || !waitForReplies) continue;
            const QDeadlineTimer deadline(5000);
            // The replies of all commands pile up in one buffer, so command i is answered once i +
            // 1 marks are in it: the second command, i = 1, needs two. Searching the whole buffer
            // also finds an "[OK]" that was split over two reads.
            while (replies.count("[OK]") <= i && !deadline.hasExpired()) {
                pollfd p{fd, POLLIN, 0};
                char buffer[256];
                if (::poll(&p, 1, 50) > 0)
                    if (const ssize_t n = ::read(fd, buffer, sizeof buffer); n > 0) replies.append(buffer, n);
            }
            ok = replies.count("[OK]") > i;
            // A comma is taken as the mark of a configure command; the start commands, such as
            // "[C1FA]", have none.
            if (ok && commands[i].contains(u',')) {
                const QDeadlineTimer configured(5000);
                // The wait ends as soon as any channel of the analyzer shows "P". Running out of
                // time here does not change the result, so a caller that depends on the channel's
                // state checks the letters itself.
                while (!sim->statusLetters(com).contains(u'P') && !configured.hasExpired())
                    ::poll(nullptr, 0, 20);
            }
        }
        ::close(fd);
        return ok;
    }

    static inline orvex::test::SimulatorFixture* sim = nullptr;
    static inline PrivateLinkServer* link = nullptr;
    std::shared_ptr<vti::GridDetails> grid;
};

} // namespace

namespace {

// Two channels chosen in the window, one on each analyzer: test channel 1 on COM3 key 1, test
// channel 2 on COM4 key 1. Returns after InitVTI.
void chooseOnePerAnalyzer(CQuelo4VTI& vti) {
    // InitVTI does not return until the window is answered, so the steps have to be queued before
    // the call.
    ModalDriver driver;
    driver.then(
        "selection window",
        [] { return ModalDriver::shown<FSelectChannel>() && isModal(ModalDriver::shown<FSelectChannel>()); },
        [] {
            FSelectChannel* window = ModalDriver::shown<FSelectChannel>();
            // On its way to "Ch #2" this cell may pass through "Ch #1" and so take it from the
            // first analyzer. Picking the first analyzer's cell second puts that right, and does
            // nothing if the cell still has its entry.
            pickEntry(window, 4, 2, "Ch #2");
            pickEntry(window, 1, 2, "Ch #1");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
        });
    ASSERT_EQ(vti.InitVTI(false), 1);
    ASSERT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    // The tag has four slots for each analyzer, and a used slot holds the key number on its own
    // analyzer, not the test channel number. Test channel 2 sits on key 1 of the second analyzer,
    // so the fifth slot reads 1.
    ASSERT_EQ(vti.ChannelsInfo()->SelectedChannelsTag(), "1,0,0,0,1,0,0,0,");
}

// The end of the access object's use: with more than one channel not yet ended it asks which
// channels to stop; the answer is all of them.
void destroy(CQuelo4VTI& vti) {
    // Whether the driver finished is not checked here on purpose: with one channel or none left to
    // end, the stop window does not come up and its step stays pending. That lets tests of both
    // kinds call this.
    ModalDriver driver;
    driver.then(
        "stop window", [] { return isModal(ModalDriver::shown<FStopTestChannels>()); },
        [] {
            FStopTestChannels* window = ModalDriver::shown<FStopTestChannels>();
            GridControl* grid = window->grid();
            // Each analyzer takes three rows with the channel cells in the first, so two analyzers
            // are visited at rows 1 and 4. Only cells showing the unchecked icon are clicked; a
            // cell with another icon keeps it.
            for (int r = 1; r <= grid->rows(); r += 3)
                for (int c = 2; c <= 5; ++c)
                    if (grid->cellIcon(r, c) == RunGrid::UncheckedIcon) clickCell(grid, r, c);
            QTest::mouseClick(window->stopButton(), Qt::LeftButton);
        });
    vti.DestroyVTI(false);
}

// Looks the analyzer up by port instead of counting on its place in the grid. Key 1 is in column
// 2, hence key + 1. A port without a block gives -2, so no cell is read at an invalid row.
int cellIcon(FPrime* window, int port, int key) {
    const int row = RunGrid::blockRowOfPort(*window->grid(), port);
    return row > 0 ? window->grid()->cellIcon(row, key + 1) : -2;
}

} // namespace

TEST_F(DialogsOnSimulator, ChoiceOverTwoAnalyzersWritesTheListsOfItsGrid) {
    auto vti = access(4);
    ModalDriver driver;
    FSelectChannel* window = nullptr;
    // Each flag starts with the opposite of what is expected, so a step that never ran fails its
    // check instead of passing unnoticed.
    bool okWhileScanning = true, refreshWhileScanning = true, barInWindow = false;
    QStringList afterPick;
    driver
        .then(
            "selection window after the scan",
            [&] {
                if (!selectionShown()) return false;
                window = ModalDriver::shown<FSelectChannel>();
                // Three rows for each analyzer, so the second one's block starts at row 4.
                EXPECT_EQ(window->grid()->rows(), 6); // two analyzers
                EXPECT_EQ(statusRow(window->grid(), 1), QStringList({"Ch #1", "Ch #2", "Ch #3", "Ch #4"}));
                // Four rows give out four test channel numbers, and the first analyzer has already
                // taken them all.
                EXPECT_EQ(statusRow(window->grid(), 2),
                          QStringList({"Not used", "Not used", "Not used", "Not used"}));
                // The analyzer's cell carries its COM port as item data.
                EXPECT_EQ(window->grid()->cellItemData(1, 1), 3);
                EXPECT_EQ(window->grid()->cellItemData(4, 1), 4);
                EXPECT_TRUE(window->okButton()->isEnabled());
                EXPECT_FALSE(window->statusPanel()->isVisible());
                screenshot(window, "simulator-select-channels");
                return true;
            },
            [&] { QTest::mouseClick(window->refreshButton(), Qt::LeftButton); })
        .then("search bar during the rescan",
              [&] {
                  // The bar exists only during a scan; the next step takes its disappearance as
                  // the end of the rescan. The states of both buttons are read in the same pass as
                  // the bar, since they are enabled again afterwards.
                  XPrGBar* bar = window->searchBar();
                  if (!bar || !bar->isVisible()) return false;
                  barInWindow = bar->parentWidget() == window && bar->animateMe();
                  okWhileScanning = window->okButton()->isEnabled();
                  refreshWhileScanning = window->refreshButton()->isEnabled();
                  screenshot(window, "simulator-select-channels-searching");
                  return true;
              })
        .then(
            "rescan over", [&] { return !window->searchBar() && window->refreshButton()->isEnabled(); },
            [&] {
                // Test channel 1 goes to the second analyzer's first channel: the cell that had
                // it gives it up.
                pickEntry(window, 4, 2, "Ch #1");
                afterPick = statusRow(window->grid(), 1) + statusRow(window->grid(), 2);
                EXPECT_EQ(window->grid()->cellTextColor(1, 2), ole::SysGrayText);
                EXPECT_EQ(window->grid()->cellTextColor(4, 2), ole::Blue);
                screenshot(window, "simulator-select-channels-changed");
                QTest::mouseClick(window->okButton(), Qt::LeftButton);
            });

    EXPECT_EQ(vti->InitVTI(false), 1);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_TRUE(barInWindow);
    EXPECT_FALSE(okWhileScanning);
    EXPECT_FALSE(refreshWhileScanning);
    EXPECT_EQ(afterPick, QStringList({"Not used", "Ch #2", "Ch #3", "Ch #4", "Ch #1", "Not used", "Not used",
                                      "Not used"}));
    EXPECT_FALSE(vti->ChannelSelectCancelled());

    const auto info = vti->ChannelsInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->TempPorts(), "3,4,");
    // One entry for each used channel, in grid order and ended by "%". The last digits of the
    // simulator's channel serials are analyzer and key: 00021 is key 1 of the second analyzer.
    EXPECT_EQ(info->ConnectedChannels(),
              "Channel #2|SN #00012%Channel #3|SN #00013%Channel #4|SN #00014%Channel #1|SN #00021%");
    EXPECT_EQ(info->SelectedChannels(), 4);
    EXPECT_EQ(info->SelectedChannelsTag(), "0,2,3,4,1,0,0,0,");
    // One character for each of the eight channels in the order of the tag: a bar where the slot
    // is used and a blank where it is 0.
    EXPECT_EQ(info->StatusOfChannels(), " ||||   ");
    EXPECT_EQ(info->StorePorts(), "3,4,");
    EXPECT_EQ(vti->PortCount(), 2);
    EXPECT_EQ(SelectionState::instance().msChannelAssignment, "0,2,3,4,1,0,0,0,");
    EXPECT_EQ(SelectionState::instance().msLastAssignment, "0,2,3,4,1,0,0,0,");
    // The same numbers as in the assignment but without the zeros, each ended by one backslash.
    EXPECT_EQ(SelectionState::instance().msUsedChannelHistory, "2\\3\\4\\1\\");
    EXPECT_EQ(vti::globals().glTotalChSelectedForTest, 4);

    // Runs in grid order, not in the order of the test channel numbers.
    ASSERT_EQ(vti->ChnMeasurementCount(), 4);
    // Three different numberings meet here: the test channel number the user picked, the COM port,
    // and the analyzer's place in the grid counted from 1. COM3 is instrument 1 and COM4
    // instrument 2; the key counts from 1 again on each.
    struct Expected {
        int orgChnNumber, port, instrument;
        QString key, serial;
    };
    const Expected expected[] = {{2, 3, 1, "2", "SN #00012"},
                                 {3, 3, 1, "3", "SN #00013"},
                                 {4, 3, 1, "4", "SN #00014"},
                                 {1, 4, 2, "1", "SN #00021"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        // ChannelData counts from 1, so the first run is test channel 2, the first used cell of
        // the grid.
        const auto run = vti->ChannelData(i + 1);
        ASSERT_TRUE(run);
        const Expected& e = expected[i];
        const QString name = QString("Ch #%1").arg(e.orgChnNumber);
        EXPECT_EQ(run->OrgChnNumber(), e.orgChnNumber);
        EXPECT_EQ(run->OrgChName(), name);
        EXPECT_EQ(run->ConnectedPort(), e.port);
        EXPECT_EQ(run->Key(), e.key);
        EXPECT_EQ(run->InstrumentNumber(), e.instrument);
        EXPECT_EQ(run->COMIndex(), e.instrument);
        EXPECT_EQ(run->ChnSerialNumber(), e.serial);
        EXPECT_EQ(run->Name(), QString("Channel #%1 %2").arg(e.orgChnNumber).arg(e.serial));
        EXPECT_EQ(run->FWVersion(), "FW:V2.10");
        EXPECT_EQ(run->TestGuideCaption(),
                  QString("Quelo-4 Plus #%1 (%2), (%3), FW:V2.10").arg(e.instrument).arg(e.serial, name));
    }
    destroy(*vti);
}

TEST_F(DialogsOnSimulator, PrimingTicksChannelsAsTheyPrimeThenStartsOrAutostarts) {
    for (bool autostart : {false, true}) {
        SCOPED_TRACE(autostart ? "Autostart" : "Start");
        // The framework calls SetUp once for the whole test, but each pass needs a fresh start:
        // without clearing the records, the "[C1F]" of the first pass would still be there when
        // the second pass checks that it is absent.
        SetUp();
        auto vti = access(2);
        vti->SetAutoStart(true); // both buttons are offered; the user picks one
        chooseOnePerAnalyzer(*vti);

        ModalDriver driver;
        FPrime* window = nullptr;
        bool firstAlone = false, startHiddenMeanwhile = false, autostartOffered = false;
        driver
            .then("priming window",
                  [&] {
                      window = ModalDriver::shown<FPrime>();
                      // The window may be up before its grid is filled.
                      if (!isModal(window) || window->grid()->rows() == 0) return false;
                      EXPECT_EQ(cellIcon(window, 3, 1), RunGrid::RunningIcon);
                      EXPECT_EQ(cellIcon(window, 4, 1), RunGrid::RunningIcon);
                      EXPECT_FALSE(window->startButton()->isVisible());
                      if (!autostart) screenshot(window, "simulator-prime-priming");
                      // The simulator's prime time is set so long that a channel primes only on
                      // this call. It is the result of the condition, so the step ends only once
                      // the simulator has accepted it.
                      return sim->primeNow(3, 1);
                  })
            .then("first channel ticked",
                  [&] {
                      if (cellIcon(window, 3, 1) != RunGrid::CheckIcon) return false;
                      // Taken before COM4 is told to prime, which is the one moment when the two
                      // channels must differ.
                      firstAlone = cellIcon(window, 4, 1) == RunGrid::RunningIcon;
                      startHiddenMeanwhile = !window->startButton()->isVisible();
                      return sim->primeNow(4, 1);
                  })
            .then(
                "start offered",
                [&] {
                    if (!window->startButton()->isVisible()) return false;
                    EXPECT_EQ(cellIcon(window, 4, 1), RunGrid::CheckIcon);
                    autostartOffered = window->autostartButton()->isVisible();
                    if (!autostart) screenshot(window, "simulator-prime-primed");
                    return true;
                },
                [&] {
                    QTest::mouseClick(autostart ? window->autostartButton() : window->startButton(),
                                      Qt::LeftButton);
                });

        CTestParams params;
        params.SetFlowTestParams(100, grid);
        // Blocks in the priming window until one of its buttons is pressed; the steps above run
        // meanwhile.
        EXPECT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
        EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
        EXPECT_TRUE(firstAlone);
        EXPECT_TRUE(startHiddenMeanwhile);
        EXPECT_TRUE(autostartOffered);
        // The start command carries the auto-start mark only after Autostart.
        for (int com : {3, 4}) {
            const QStringList lines = received(com);
            // Whole lines are compared, so "[C1FA]" does not also count as "[C1F]". Both analyzers
            // use key 1, hence the same command on both ports.
            EXPECT_EQ(lines.contains("[C1FA]"), autostart) << com << lines.join(' ').toStdString();
            EXPECT_EQ(lines.contains("[C1F]"), !autostart) << com << lines.join(' ').toStdString();
        }
        // Both passes use the same analyzers, so the channels of the first have to be ended before
        // the second can choose them again.
        destroy(*vti);
    }
}

TEST_F(DialogsOnSimulator, StopWindowStopsOnlyTheCheckedChannel) {
    auto vti = access(2);
    chooseOnePerAnalyzer(*vti);
    {
        // The block ends the first driver before the second one for the stop window is made.
        ModalDriver driver;
        driver.then("priming window", [] {
            auto* w = ModalDriver::shown<FPrime>();
            return isModal(w) && sim->primeNow(3, 1) && sim->primeNow(4, 1);
        });
        driver.then(
            "start offered",
            [] {
                auto* w = ModalDriver::shown<FPrime>();
                return w && w->startButton()->isVisible();
            },
            [] { QTest::mouseClick(ModalDriver::shown<FPrime>()->startButton(), Qt::LeftButton); });
        CTestParams params;
        params.SetFlowTestParams(100, grid);
        ASSERT_TRUE(vti->StartTest(params)) << vti->LastErrorText().toStdString();
        ASSERT_TRUE(driver.finished());
    }
    // Drops the configure and start commands, so that what is read below was sent by the stop.
    for (int com : {3, 4})
        sim->clearReceived(com);

    ModalDriver driver;
    FStopTestChannels* window = nullptr;
    SeenMessage seen;
    driver.then(
        "stop window",
        [&] {
            // Kept for the later steps, which need this same window to be modal again after the
            // message box.
            window = ModalDriver::shown<FStopTestChannels>();
            if (!isModal(window)) return false;
            screenshot(window, "simulator-stop-test-channels");
            return true;
        },
        [&] { QTest::mouseClick(window->stopButton(), Qt::LeftButton); });
    expectMessage(driver, seen, [&] { return window; });
    driver.then(
        "stop window again", [&] { return isModal(window); },
        [&] {
            const int row = RunGrid::blockRowOfPort(*window->grid(), 4);
            ASSERT_GT(row, 0);
            clickCell(window->grid(), row, 2);
            EXPECT_EQ(window->grid()->cellIcon(row, 2), RunGrid::CheckedIcon);
            QTest::mouseClick(window->stopButton(), Qt::LeftButton);
        });

    // Not every channel stopped: the run goes on with the other one.
    EXPECT_FALSE(vti->StopTest());
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_EQ(seen.text, "Please select any channel to stop the test.");
    EXPECT_EQ(seen.title, "Orvex Quelo-4 Plus Plug-In");
    EXPECT_TRUE(seen.ownerStillShown);
    EXPECT_TRUE(received(4).contains("[END,1]")) << received(4).join(' ').toStdString();
    // Looks for the beginning of the command only, so a stop for any key of this analyzer would be
    // caught, not just for key 1.
    for (const QString& line : received(3))
        EXPECT_FALSE(line.startsWith("[END,")) << line.toStdString();
    // Test channel 1 is the one on COM3 and test channel 2 the one on COM4, as
    // chooseOnePerAnalyzer placed them.
    EXPECT_FALSE(vti->Channel("1", true)->EndTest());
    EXPECT_TRUE(vti->Channel("2", true)->EndTest());
    // Asks the simulated analyzer itself, so the check does not rest on the access object's own
    // record of the channel.
    EXPECT_EQ(sim->statusLetters(3).left(1), "f");
    destroy(*vti);
}

TEST_F(DialogsOnSimulator, OkWithoutAChannelSaysSoAndKeepsTheWindow) {
    auto vti = access(0); // no test channel number on offer: every channel reads "Not used"
    ModalDriver driver;
    SeenMessage seen;
    driver.then(
        "selection window", [] { return selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    expectMessage(driver, seen, [] { return ModalDriver::shown<FSelectChannel>(); });
    // The refused OK leaves InitVTI still waiting, so the window has to be cancelled for the call
    // to return, here with 0.
    driver.then(
        "selection window again", [] { return selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->cancelButton(), Qt::LeftButton); });
    EXPECT_EQ(vti->InitVTI(false), 0);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_EQ(seen.text, "Please select any channel to test");
    EXPECT_EQ(seen.title, "Orvex Quelo-4 Plus Plug-In");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_TRUE(seen.ownerStillShown);
    EXPECT_TRUE(vti->ChannelSelectCancelled());
    EXPECT_TRUE(vti::globals().gblnTestCancelled);
}

TEST_F(DialogsOnSimulator, FurtherRunTakesNoMoreChannelsThanRemain) {
    auto vti = access(2, true);
    // Set after SetUp has reset the globals and before InitVTI. The window proposes two channels
    // while only one remains, so the first OK is refused.
    vti::globals().gblnAgainRunTest = true;
    vti::globals().glTotalChannelsRemaining = 1;
    ModalDriver driver;
    SeenMessage seen;
    driver.then(
        "selection window", [] { return selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    expectMessage(driver, seen, [] { return ModalDriver::shown<FSelectChannel>(); });
    driver.then(
        "selection window again", [] { return selectionShown(); },
        [] {
            FSelectChannel* window = ModalDriver::shown<FSelectChannel>();
            // Gives up key 1 and leaves "Ch #2" on key 2, which is why the tag below reads 2 in
            // its second slot. The remaining channel keeps its number 2 and is not counted anew
            // from 1.
            pickEntry(window, 1, 2, "Not used");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
        });
    // One channel of two rows while the remaining channel is run: taken without a question.
    EXPECT_EQ(vti->InitVTI(false), 1);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_EQ(seen.text,
              "There are not enough channels data available to test.Please select from custom setup");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.ownerStillShown);
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannels(), 1);
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannelsTag(), "0,2,0,0,0,0,0,0,");
    EXPECT_EQ(vti->ChannelData(1)->OrgChnNumber(), 2);
    destroy(*vti);
}

TEST_F(DialogsOnSimulator, ChannelRunningOutsideTheLinkServerKeepsItsAnalyzerFromTheRun) {
    // Another program has armed channel 1 of the first analyzer for an auto-start.
    const QString configure = vti::AnalyzerCommands::configure("1", 100, "100");
    // The start command is derived from the configure command, so both have to be built from the
    // same string. The replies are awaited because the channel takes a start only after its
    // configure time.
    ASSERT_TRUE(sendDirect(
        3, {configure, vti::AnalyzerCommands::autoStart(vti::AnalyzerCommands::start(configure, 100))}));
    // The rest of the test depends on this state. The suite's long auto-start delay keeps the
    // channel armed until the stop at the end.
    ASSERT_EQ(sim->statusLetters(3).left(1), "F");

    auto vti = access(1);
    ModalDriver driver;
    SeenMessage seen;
    QStringList shown;
    driver.then(
        "selection window",
        [&] {
            if (!selectionShown()) return false;
            shown = statusRow(ModalDriver::shown<FSelectChannel>()->grid(), 1);
            screenshot(ModalDriver::shown<FSelectChannel>(), "simulator-select-channels-busy");
            return true;
        },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    expectMessage(driver, seen, [] { return ModalDriver::shown<FSelectChannel>(); });
    driver.then(
        "selection window again", [] { return selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->cancelButton(), Qt::LeftButton); });
    EXPECT_EQ(vti->InitVTI(false), 0);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    // The busy channel gets no number, so the single one goes to key 2. OK is refused all the
    // same: one busy channel keeps its whole analyzer out of the run.
    EXPECT_EQ(shown, QStringList({"Channel Busy", "Ch #1", "Not used", "Not used"}));
    EXPECT_EQ(seen.text, "Please stop all tests which are running in Quelo-4 Plus #1");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_TRUE(seen.ownerStillShown);
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannels(), 0);
    // Frees the channel for the tests that follow on the same simulator. Nothing here depends on
    // the reply, so it is not awaited.
    sendDirect(3, {vti::AnalyzerCommands::stop("1")}, false);
}

// The registration with the link server names only the ports the run takes, and a later OK from
// the same test guide window replaces what an earlier one registered. What it names shows when
// the window closes: the server's watchdog then closes this client's uses of those ports, and of
// no other port.
TEST_F(DialogsOnSimulator, RegistrationAfterOkHoldsOnlyTheRunsPortsAndALaterOkReplacesIt) {
    // Plays the test guide window. Both access objects get its handle, which makes the second
    // registration replace the first, and hiding it is what the watchdog reacts to, so it has to
    // live until the end of the test.
    QWidget guide;
    guide.show();
    const auto hwnd = static_cast<int32_t>(guide.winId());
    // A first selection in the window takes both analyzers: it registers COM3 and COM4.
    auto first = access(2);
    first->setTestGuideHwnd(hwnd);
    chooseOnePerAnalyzer(*first);
    ASSERT_EQ(first->ChannelsInfo()->StorePorts(), "3,4,");
    // A later one takes one channel of the first analyzer: the run's ports are COM3 alone.
    auto vti = access(1);
    vti->setTestGuideHwnd(hwnd);
    QStringList proposal;
    ModalDriver driver;
    driver.then(
        "selection window",
        [&] {
            if (!selectionShown()) return false;
            proposal = statusRow(ModalDriver::shown<FSelectChannel>()->grid(), 1) +
                       statusRow(ModalDriver::shown<FSelectChannel>()->grid(), 2);
            return true;
        },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    ASSERT_EQ(vti->InitVTI(false), 1);
    ASSERT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    // The test only makes sense if the second selection really takes a channel of COM3.
    ASSERT_EQ(proposal[0], "Ch #1") << proposal.join(u',').toStdString();
    EXPECT_EQ(vti->ChannelsInfo()->TempPorts(), "3,4,");
    EXPECT_EQ(vti->ChannelsInfo()->StorePorts(), "3,");

    // This client holds a use of both analyzers' ports, COM4 first in the server's array.
    using OrvexQueloLink::GGlobals;
    // Slot 0 of the array is not used here, so two entries need a size of at least 3.
    if (GGlobals::ArrayCount() < 2) GGlobals::ArrayCount(2);
    const auto array = GGlobals::QueloArray();
    ASSERT_GE(array.size(), 3u);
    const auto four = array[1], three = array[2];
    ASSERT_TRUE(four && three);
    // Port 0 means that the entry has no port open. Both have to start that way, or a 0 seen later
    // would prove nothing.
    ASSERT_EQ(four->Port(), 0);
    ASSERT_EQ(three->Port(), 0);
    four->OpenPort(4, "19200,n,8,1");
    three->OpenPort(3, "19200,n,8,1");
    ASSERT_EQ(four->Port(), 4);
    ASSERT_EQ(three->Port(), 3);

    // The window closes: one watchdog pass closes the registered ports in array order, so COM4
    // would be closed before COM3 if it were still registered.
    guide.hide();
    EXPECT_TRUE(orvex::waitUntil([&] { return three->Port() == 0; }, 10000)) << "COM3 was registered";
    EXPECT_EQ(four->Port(), 4) << "COM4 is no port of the run";
    // The watchdog leaves this port alone, so the test closes it itself.
    four->ClosePort();
    EXPECT_EQ(four->Port(), 0);
    // This object has a single channel, so no stop window is expected. The first one still has two
    // and needs destroy() to answer the question.
    vti->DestroyVTI(false);
    destroy(*first);
}

TEST_F(DialogsOnSimulator, NoAnalyzerAnsweringShowsTheNoticeAndNoOk) {
    for (int com : {3, 4})
        sim->setSilent(com, true);
    auto vti = access(2);
    ModalDriver driver;
    // The start values differ from the expected ones, so a step that never ran shows up. That is
    // why the port list, expected to be empty, starts with a text and the count with -1.
    bool notice = false, okEnabled = true;
    QString ports = "not read";
    int portCount = -1;
    driver.then(
        "selection window",
        [&] {
            // selectionShown() does not fit here: it waits for grid rows, and no analyzer answers
            // to give any.
            auto* window = ModalDriver::shown<FSelectChannel>();
            if (!isModal(window)) return false;
            auto* label = window->statusPanel()->findChild<QLabel*>();
            notice = window->statusPanel()->isVisible() && label && label->text() == "No instruments found";
            okEnabled = window->okButton()->isEnabled();
            // Read while the window is still open, so the values are those the scan left behind
            // and not the result of cancelling.
            ports = vti->ChannelsInfo()->TempPorts();
            portCount = vti->PortCount();
            screenshot(window, "simulator-select-channels-none");
            return true;
        },
        [] { QTest::keyClick(ModalDriver::shown<FSelectChannel>(), Qt::Key_Escape); });
    // Escape counts as Cancel: the result is 0 and the cancelled mark is set.
    EXPECT_EQ(vti->InitVTI(false), 0);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_TRUE(notice);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(ports, "");
    EXPECT_EQ(portCount, 0);
    EXPECT_TRUE(vti->ChannelSelectCancelled());
}

namespace {

// One analyzer whose channels 2 to 4 do not work: channel 1 is the only one a test can have.
class OneWorkingChannel : public DialogsOnSimulator {
protected:
    // Hides the base fixture's function of the same name, since the framework calls the one it
    // finds through the test's own class; the teardown is inherited. Each option entry is a COM
    // port and a key, so COM3 keeps only key 1.
    static void SetUpTestSuite() { startLab(1, {"--non-functional", "3:2,3:3,3:4"}); }
};

} // namespace

TEST_F(OneWorkingChannel, OneRowIsConfirmedWithoutShowingTheWindow) {
    auto vti = access(1);
    ModalDriver driver;
    bool windowShown = false;
    // This step is meant to stay pending, so the driver is not asked whether it finished. The
    // assignment inside the return records that the window came up after all, and the click then
    // keeps InitVTI from waiting forever.
    driver.then(
        "selection window (not expected)", [&] { return windowShown = selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    EXPECT_EQ(vti->InitVTI(false), 1);
    EXPECT_FALSE(windowShown);
    EXPECT_FALSE(vti->ChannelSelectCancelled());
    const auto info = vti->ChannelsInfo();
    EXPECT_EQ(info->SelectedChannels(), 1);
    // One analyzer gives four slots, not eight.
    EXPECT_EQ(info->SelectedChannelsTag(), "1,0,0,0,");
    EXPECT_EQ(info->ConnectedChannels(), "Channel #1|SN #00011%");
    EXPECT_EQ(info->StorePorts(), "3,");
    // The assignment is remembered for a choice made without the window just as for one made in
    // it.
    EXPECT_EQ(SelectionState::instance().msLastAssignment, "1,0,0,0,");
    ASSERT_TRUE(vti->ChannelData(1));
    EXPECT_EQ(vti->ChannelData(1)->OrgChnNumber(), 1);
    destroy(*vti);
}

TEST_F(OneWorkingChannel, TwoRowsShowTheWindowAndAskAboutFewerChannels) {
    auto vti = access(2, true);
    ModalDriver driver;
    SeenMessage question;
    driver.then(
        "selection window", [] { return selectionShown(); },
        [] { QTest::mouseClick(ModalDriver::shown<FSelectChannel>()->okButton(), Qt::LeftButton); });
    // The box offers OK and Cancel. The helper presses OK, which here means going on with the one
    // channel, so InitVTI returns 1 without showing the window again.
    expectMessage(driver, question, [] { return ModalDriver::shown<FSelectChannel>(); });
    EXPECT_EQ(vti->InitVTI(false), 1);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_EQ(question.text, "You have selected only 1 channels to test against 2.\r\n"
                             "Cilck 'OK' - To continue with selected channels.\r\n"
                             "Click 'Cancel' - To connect more channels.");
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannelsTag(), "1,0,0,0,");
    destroy(*vti);
}

namespace {

// Two analyzers answering the serial-number requests without "FW:V" ("[SN ,10001 ,FW,2.10]").
class FieldsLayout : public DialogsOnSimulator {
protected:
    // The long prime and auto-start times are left out, as no test of this suite starts a run.
    static void SetUpTestSuite() { startLab(2, {"--sn-layout", "fields"}); }
};

} // namespace

TEST_F(FieldsLayout, SelectionOffersTheChannelsOfBothAnalyzers) {
    auto vti = access(2);
    ModalDriver driver;
    QStringList serials, first, second;
    driver.then(
        "selection window",
        [&] {
            if (!selectionShown()) return false;
            FSelectChannel* window = ModalDriver::shown<FSelectChannel>();
            // The second row of each three-row block shows the analyzer's serial number in column
            // 1: rows 2 and 5.
            serials = {window->grid()->cellText(2, 1), window->grid()->cellText(5, 1)};
            first = statusRow(window->grid(), 1);
            second = statusRow(window->grid(), 2);
            screenshot(window, "simulator-select-channels-fields-layout");
            return true;
        },
        [] {
            FSelectChannel* window = ModalDriver::shown<FSelectChannel>();
            // Test channel 1 goes to the second analyzer's key 2.
            pickEntry(window, 4, 3, "Ch #1");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
        });
    ASSERT_EQ(vti->InitVTI(false), 1);
    EXPECT_TRUE(driver.finished()) << driver.pendingStep().toStdString();
    EXPECT_EQ(serials, QStringList({"SN #10001", "SN #10002"}));
    EXPECT_EQ(first, QStringList({"Ch #1", "Ch #2", "Not used", "Not used"}));
    EXPECT_EQ(second, QStringList({"Not used", "Not used", "Not used", "Not used"}));
    // Slot six is key 2 of the second analyzer and reads 2 although it carries test channel 1: the
    // tag holds keys, not test channel numbers.
    EXPECT_EQ(vti->ChannelsInfo()->SelectedChannelsTag(), "0,2,0,0,0,2,0,0,");
    ASSERT_EQ(vti->ChnMeasurementCount(), 2);
    // Runs follow the grid, so the moved test channel 1 comes second, after test channel 2 on the
    // first analyzer.
    const auto moved = vti->ChannelData(2);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->OrgChnNumber(), 1);
    EXPECT_EQ(moved->ConnectedPort(), 4);
    EXPECT_EQ(moved->ChnSerialNumber(), "SN #00022");
    // The reply carries the version as "FW,2.10", yet the run shows the same "FW:V" form as with
    // the other reply layout.
    EXPECT_EQ(moved->FWVersion(), "FW:V2.10");
    EXPECT_EQ(moved->TestGuideCaption(), "Quelo-4 Plus #2 (SN #00022), (Ch #1), FW:V2.10");
    destroy(*vti);
}
