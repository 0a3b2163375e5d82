/*
 * Fills and updates the channel grids for priming and for stopping a run. fillBlocks walks the
 * run's ports and lets fillPrime or fillStop write each channel cell; the remaining functions find
 * those cells again later. The grid itself holds the state: the port sits in the item data of
 * column 1, the icon tells whether a cell has a box and whether it is checked, and the text
 * carries the channel number. Blocks are three rows high, so searches step through rows 1, 4, 7
 * and so on, with channels in columns 2 to 5.
 */
#include "vti/dialogs/RunGrid.h"

#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/DialogTexts.h"

using orvex::GridControl;
namespace ole = orvex::ole;
namespace rt = orvex::rt;
using vti::dialogs::tr;

namespace {

// Analyzer 2 with key 3 gives (2 - 1) * 4 + 3 = 7, which is slot 6, as slots count from 0. The
// first match wins, and the pointer is valid only as long as the caller's vector is unchanged.
const RunGrid::RunView* runOfSlot(const std::vector<RunGrid::RunView>& runs, int slot) {
    // The test-wide number of a run: its analyzer's place in the scan times four plus its key.
    for (const auto& run : runs)
        if ((run.InstrumentNumber - 1) * 4 + rt::leadingNumber(run.Key) == slot + 1) return &run;
    return nullptr;
}

} // namespace

// Calls `cell` with the block's top row, the column, the slot and the bold font, then writes the
// channel's serial number one row below.
template <class Cell> void RunGrid::fillBlocks(GridControl& grid, const ChannelLists& lists, Cell&& cell) {
    const QStringList scanned = rt::split(lists.TempPorts, ",");
    const QStringList runPorts = rt::split(lists.StorePorts, ",");
    // Both port loops stop before the last piece, because the lists end with a comma: "3,5," gives
    // ports 3 and 5.
    const QFont bold = ChannelGrid::boldFont(grid);
    // One block per port of the run, wherever the port stands in the scan.
    for (qsizetype p = 0; p + 1 < runPorts.size(); ++p) {
        const double port = rt::leadingNumber(runPorts.at(p));
        qsizetype pos = -1;
        for (qsizetype s = 0; s + 1 < scanned.size() && pos < 0; ++s)
            if (rt::leadingNumber(scanned.at(s)) == port) pos = s;
        // A port of the run that the scan didn't find gets no block.
        if (pos < 0) continue;
        const int n = static_cast<int>(pos) + 1;
        const int r = ChannelGrid::writeBlock(grid, n, rt::toLong(port),
                                              ChannelGrid::entry(lists.Quelo4SerNo, n - 1), bold);
        for (int col = 2; col <= 5; ++col) {
            // The slot follows the port's place in the scan, not in the run, to match the
            // per-channel lists. For n = 2 and column 3 it is 4 * 1 + 3 - 2 = 5.
            const int slot = 4 * (n - 1) + col - 2;
            cell(r, col, slot, bold);
            grid.setCellDetails(
                r + 1, col,
                {.text = ChannelGrid::entry(lists.SerNumOfChannels, slot), .align = 1, .itemData = col - 1});
        }
    }
}

void RunGrid::fillPrime(GridControl& grid, const ChannelLists& lists, const std::vector<RunView>& runs,
                        int N) {
    fillBlocks(grid, lists, [&](int r, int col, int slot, const QFont& bold) {
        const QString s = ChannelGrid::statusLetter(lists, slot);
        uint32_t color = ole::SysGrayText;
        if (ChannelGrid::isRunningLetter(s) && s != "|")
            color = ole::Red;
        else if (s != "|" && slot < N)
            color = ole::Blue;
        // Comes last among the letter checks, so it overrides the blue of a wanted channel.
        if (ChannelGrid::isNotFunctional(lists, slot)) color = ole::Red;
        QString text = tr("21011::Not used");
        int icon = -1;
        if (const RunView* run = runOfSlot(runs, slot)) {
            // A run already primed when the grid is filled keeps the "Not used" text in grey; only
            // an unprimed one shows its name and the running icon.
            if (run->PrimeStatus) {
                color = ole::SysGrayText;
            } else {
                text = run->OrgChName;
                icon = RunningIcon;
            }
        }
        grid.setCellDetails(
            r, col, {.text = text, .align = 0, .icon = icon, .color = color, .font = bold, .indent = 30});
    });
    // This pass has the final say on colour wherever the text matches. An unprimed "Ch #1" whose
    // letter made it red above ends up blue; a name matching neither text keeps its first colour.
    for (int r = 1; r <= grid.rows(); r += 3)
        for (int c = 2; c <= grid.columns(); ++c) {
            const QString text = grid.cellText(r, c);
            if (text.contains(tr("21006::Ch #")))
                grid.setCellTextColor(r, c, ole::Blue);
            else if (text.contains(tr("21011::Not used")))
                grid.setCellTextColor(r, c, ole::SysGrayText);
        }
}

// Returns the top row of the port's block, or 0 if there is none, which can't be a real row as
// rows count from 1.
int RunGrid::blockRowOfPort(const GridControl& grid, int port) {
    for (int r = 1; r <= grid.rows(); r += 3)
        if (grid.cellItemData(r, 1) == port) return r;
    return 0;
}

void RunGrid::markPrimed(GridControl& grid, const std::vector<RunView>& runs) {
    for (const auto& run : runs) {
        if (!run.PrimeStatus) continue;
        // The check goes on the cell that shows the channel's name.
        const int row = blockRowOfPort(grid, run.ConnectedPort);
        // Channel keys count from 1 and column 1 belongs to the block itself, so key 1 lands in
        // column 2.
        const int col = static_cast<int>(rt::leadingNumber(run.Key)) + 1;
        if (row == 0 || col < 2 || col > grid.columns()) continue;
        if (grid.cellText(row, col).compare(tr("21011::Not used"), Qt::CaseInsensitive) != 0)
            grid.setCellIcon(row, col, CheckIcon);
    }
}

// Only a channel neither stopped nor lost gets a box. A stopped one keeps its plain name in grey,
// and icon -1 marks a cell as having no box for the functions below.
void RunGrid::fillStop(GridControl& grid, const ChannelLists& lists, const std::vector<RunView>& runs) {
    fillBlocks(grid, lists, [&](int r, int col, int slot, const QFont& bold) {
        GridControl::CellDetails cell{.text = tr("21011::Not used"),
                                      .align = 1,
                                      .icon = -1,
                                      .color = ole::SysGrayText,
                                      .font = bold,
                                      .indent = 0};
        if (const RunView* run = runOfSlot(runs, slot)) {
            cell.text = run->OrgChName;
            if (run->Lost && !run->TestStopStatus) {
                cell.text = lostName(run->OrgChName);
            } else if (!run->TestStopStatus) {
                cell.icon = UncheckedIcon;
                cell.indent = 30;
                cell.align = 0;
                cell.color = ole::Blue;
            }
        }
        grid.setCellDetails(r, col, cell);
    });
}

// Returns true only if a box was toggled; the caller then keeps the editor from opening.
bool RunGrid::toggleStopMark(GridControl& grid, int row, int col) {
    if (!ChannelGrid::isChannelCell(row, col)) return false;
    const int icon = grid.cellIcon(row, col);
    const QString text = grid.cellText(row, col);
    if (icon == -1 || text.compare(tr("21013::Channel Busy"), Qt::CaseInsensitive) == 0 ||
        text.compare(tr("21008::Not functional"), Qt::CaseInsensitive) == 0)
        return false;
    grid.setCellIcon(row, col, icon == CheckedIcon ? UncheckedIcon : CheckedIcon);
    return true;
}

namespace {

// Of the cell of the test channel that still carries its box, the details written by `details`.
template <class Details> void rewriteBoxedCell(GridControl& grid, int orgChnNumber, Details&& details) {
    for (int r = 1; r <= grid.rows(); r += 3)
        for (int c = 2; c <= 5 && c <= grid.columns(); ++c) {
            // Skipping cells without a box makes repeated calls harmless: the rewrite below
            // removes the box, so a second markLost can't add the suffix twice.
            if (grid.cellIcon(r, c) == -1) continue;
            const QString text = grid.cellText(r, c);
            const QString number = QString(text).remove(tr("21006::Ch #"));
            // The cell is matched by the number in its name: "Ch #7" becomes "7" and matches
            // channel 7. A name that isn't numeric after that is passed over.
            if (!rt::isNumeric(number) || rt::toLong(rt::parseNumber(number)) != orgChnNumber) continue;
            grid.setCellDetails(r, c,
                                {.text = details(text),
                                 .align = 1,
                                 .icon = -1,
                                 .color = ole::SysGrayText,
                                 .font = ChannelGrid::boldFont(grid),
                                 .indent = 0});
        }
}

} // namespace

void RunGrid::dropStopMark(GridControl& grid, int orgChnNumber) {
    rewriteBoxedCell(grid, orgChnNumber, [](const QString& text) { return text; });
}

void RunGrid::markLost(GridControl& grid, int orgChnNumber) {
    rewriteBoxedCell(grid, orgChnNumber, [](const QString& text) { return lostName(text); });
}

// Used both at the first fill and for a later loss, so a lost channel reads the same either way.
QString RunGrid::lostName(const QString& name) {
    return name + QStringLiteral(" (lost)");
}

// Lists the numbers block by block, left to right: with "Ch #2" and "Ch #5" checked the result is
// 2, 5. A checked cell whose name holds no plain number adds 0.
std::vector<int> RunGrid::checkedChannels(const GridControl& grid) {
    std::vector<int> numbers;
    for (int r = 1; r <= grid.rows(); r += 3)
        for (int c = 2; c <= 5 && c <= grid.columns(); ++c) {
            if (grid.cellIcon(r, c) != CheckedIcon) continue;
            const QString number = grid.cellText(r, c).remove(tr("21006::Ch #"));
            numbers.push_back(rt::isNumeric(number) ? rt::toLong(rt::parseNumber(number)) : 0);
        }
    return numbers;
}
