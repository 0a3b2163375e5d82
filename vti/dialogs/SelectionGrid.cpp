/*
 * Lays the scanned analyzers out as a grid of channel cells and reads the edited grid back as
 * channel runs. fill writes a block per analyzer, three rows apart, with the four channels in
 * columns 2 to 5, and proposes test channel numbers for the free ones. carryOver can then replace
 * that proposal with an earlier choice, pick applies a change to one cell, and collect builds the
 * lists and runs. Between these steps the grid is the only store: the cell texts tell what a
 * channel is, and the item data carries the port, the key and the kind of busy.
 */
#include "vti/dialogs/SelectionGrid.h"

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

// The wording of a cell is also its state: carryOver, isAssignable, pick and collect compare cell
// texts with these functions, so a cell must be written with the same text that is looked for
// later.
QString notUsed() {
    return tr("21011::Not used");
}
QString chPrefix() {
    return tr("21006::Ch #");
}
QString busyText() {
    return tr("21013::Channel Busy");
}
QString notFunctional() {
    return tr("21008::Not functional");
}

} // namespace

bool SelectionGrid::CheckValueExists(const QStringList& values, long lValue) {
    // The lists end with a separator, so the last element after splitting is empty and is left
    // out. "1,0,2," gives four elements, of which three are looked at; with lValue 1 the third
    // one, 2, matches.
    for (qsizetype i = 0; i + 1 < values.size(); ++i)
        if (rt::leadingNumber(values.at(i)) == static_cast<double>(lValue) + 1) return true;
    return false;
}

int SelectionGrid::FindChannelEntry(const QStringList& entries, long lChannel) {
    const QString wanted = chPrefix() + QString::number(lChannel);
    // Index 0 holds "Not used", so a result of 0 can stand for "not offered" without hiding a real
    // match.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i) == wanted) return static_cast<int>(i);
    return 0;
}

QStringList SelectionGrid::channelEntries(int N, const QString& channelAssignment,
                                          const QString& usedHistory) {
    QStringList entries{notUsed()};
    const QStringList used = rt::split(usedHistory, "\\");
    for (int a = 1; a <= N; ++a) {
        // CheckValueExists adds 1 to its argument, so a - 1 looks for the number a itself. With N
        // = 4, an existing assignment and the history "1\2\", the list becomes "Not used", "Ch
        // #3", "Ch #4".
        if (!channelAssignment.isEmpty() && CheckValueExists(used, a - 1)) continue;
        entries.append(chPrefix() + QString::number(a));
    }
    return entries;
}

bool SelectionGrid::fill(GridControl& grid, const ChannelLists& lists, int N,
                         const QString& channelAssignment) {
    if (lists.TempPorts.isEmpty() || lists.StatusOfChannels.isEmpty()) return false;
    grid.setBackColor(ole::SysWindowBackground);
    const QStringList ports = rt::split(lists.TempPorts, ",");
    const int analyzers = ChannelGrid::entryCount(lists.TempPorts);
    const QStringList assigned = rt::split(channelAssignment, ",");
    const QFont bold = ChannelGrid::boldFont(grid);

    // j counts only channels that are not running, so the proposed numbers have no gap at a busy
    // channel: with N = 2 and the first channel busy, the second channel is offered number 1 and
    // the third number 2.
    int j = 0; // free channels handed out below N
    int col = 2;
    int r = 0;
    for (int i = 0; i < 4 * analyzers; ++i) {
        // Every fourth channel starts the next analyzer's block, and r stays on that block's
        // channel row until then. Channel index 4 gives n = 2, the second port and the second
        // serial number.
        if (i % 4 == 0) {
            const int n = i / 4 + 1;
            r = ChannelGrid::writeBlock(grid, n, rt::toLong(rt::leadingNumber(ports.value(n - 1))),
                                        ChannelGrid::entry(lists.Quelo4SerNo, n - 1), bold);
        }
        const QString letter = ChannelGrid::statusLetter(lists, i);
        QString text;
        uint32_t color = ole::SysGrayText;
        int64_t itemData = 0;
        if (ChannelGrid::isRunningLetter(letter)) {
            text = busyText();
            color = ole::Red;
            // The 1 marks a channel that runs under the "|" letter. collect reads it back to tell
            // such a channel from one that is busy in a test of the analyzer itself.
            itemData = letter == "|" ? 1 : 0;
        } else if (j < N) {
            if (!channelAssignment.isEmpty() && CheckValueExists(assigned, i)) {
                text = notUsed();
            } else {
                text = chPrefix() + QString::number(j + 1);
                color = ole::Blue;
            }
            // Counted even when the cell was left "Not used", so that the following cells go on
            // with the next number.
            ++j;
        } else {
            text = notUsed();
        }
        // Comes after the choice above because it overrides it: a cell that was just given a
        // number or the busy text reads as not functional instead.
        if (ChannelGrid::isNotFunctional(lists, i)) {
            text = notFunctional();
            color = ole::Red;
        }
        grid.setCellDetails(r, col,
                            {.text = text, .align = 1, .color = color, .font = bold, .itemData = itemData});
        // The row below holds the serial number, and its item data the channel key 1 to 4 (column
        // less 1), which collect writes into SelectedChannelsTag.
        grid.setCellDetails(
            r + 1, col,
            {.text = ChannelGrid::entry(lists.SerNumOfChannels, i), .align = 1, .itemData = col - 1});
        col = col == 5 ? 2 : col + 1;
    }
    return true;
}

// Works on a grid that fill has written. It first withdraws fill's proposal, then places the
// numbers of the earlier assignment by cell position; with an empty assignment the proposal stays.
void SelectionGrid::carryOver(GridControl& grid, const QStringList& entries, const QString& lastAssignment) {
    if (lastAssignment.isEmpty()) return;
    const int rows = grid.rows();
    const int cols = grid.columns();
    for (int r = 1; r <= rows; r += 3)
        for (int c = 2; c <= cols; ++c)
            if (grid.cellText(r, c).contains(chPrefix())) {
                // Without this step a proposed number could remain in one cell while the earlier
                // assignment puts the same number into another.
                grid.setCellText(r, c, notUsed());
                grid.setCellTextColor(r, c, ole::SysGrayText);
            }

    const QStringList values = rt::split(lastAssignment, ",");
    // The carried number of the cell, 0 when the cell takes none.
    auto carried = [&](int r, int c) -> long {
        // The 1-based position of the cell in the assignment, four entries per block: row 4,
        // column 3 gives 4 * 1 + 2 = 6. Positions beyond the list, as when more analyzers are
        // present than before, carry nothing, and neither do busy or not functional cells.
        const int e = 4 * ((r - 1) / 3) + c - 1;
        if (e > values.size() || !grid.cellText(r, c).contains(notUsed())) return 0;
        return static_cast<long>(rt::leadingNumber(values.at(e - 1)));
    };
    bool placed = false;
    for (int r = 1; r <= rows; r += 3)
        for (int c = 2; c <= cols; ++c) {
            const long number = carried(r, c);
            if (number == 0) continue;
            const int x = FindChannelEntry(entries, number);
            // A number that is no longer offered has x = 0, which writes "Not used" again. The
            // cell therefore still counts as carried in the second pass below.
            grid.setCellText(r, c, entries.value(x));
            grid.setCellTextColor(r, c, x != 0 ? ole::Blue : ole::SysGrayText);
            placed = placed || x != 0;
        }
    if (placed) return;
    // None of the earlier numbers is offered any more (a further run): the cells used before
    // take the offered numbers in order.
    int k = 1;
    // With the last assignment "1,2,0,0," and only "Ch #3" and "Ch #4" on offer, the first two
    // cells take 3 and 4. Cells whose earlier entry was 0 are skipped without using up a number,
    // and cells left over when the offer runs out stay "Not used".
    for (int r = 1; r <= rows; r += 3)
        for (int c = 2; c <= cols; ++c) {
            if (carried(r, c) == 0 || k >= entries.size() || entries.at(k).isEmpty()) continue;
            grid.setCellText(r, c, entries.at(k));
            grid.setCellTextColor(r, c, ole::Blue);
            ++k;
        }
}

bool SelectionGrid::isAssignable(const GridControl& grid, int row, int col) {
    if (!ChannelGrid::isChannelCell(row, col)) return false;
    const QString text = grid.cellText(row, col);
    // A not functional channel cannot run a test, so it takes no number, as a busy one.
    return text.compare(busyText(), Qt::CaseInsensitive) != 0 &&
           text.compare(notFunctional(), Qt::CaseInsensitive) != 0;
}

void SelectionGrid::pick(GridControl& grid, int row, int col, const QString& text) {
    grid.setCellText(row, col, text);
    grid.setRedraw(false);
    grid.setCellTextColor(row, col, ole::Blue);
    // Takes the colour just set, so the text stays blue while the cell is highlighted.
    grid.setHighlightForeColor(grid.cellTextColor(row, col));
    grid.setRedraw(true);
    // "Not used" may stand in many cells, so it must return before the search below, which would
    // otherwise treat it as a number to be unique.
    if (text.compare(notUsed(), Qt::CaseInsensitive) == 0) {
        grid.setCellTextColor(row, col, ole::SysGrayText);
        return;
    }
    // A test channel number belongs to one cell: it leaves the cell that had it.
    for (int r = 1; r <= grid.rows(); ++r)
        for (int c = 2; c <= grid.columns(); ++c) {
            if (r == row && c == col) continue;
            if (grid.cellText(r, c) == text) {
                grid.setCellText(r, c, notUsed());
                grid.setCellTextColor(r, c, ole::SysGrayText);
                // One match is enough, since each earlier pick has kept the number on a single
                // cell.
                return;
            }
        }
}

// Walks the channel rows block by block and adds one entry per channel cell to the status, tag and
// assignment lists, whatever the cell holds, so that position in these lists keeps identifying the
// channel.
SelectionGrid::Outcome SelectionGrid::collect(const GridControl& grid, const QString& storeFWVersion) {
    Outcome out;
    QString connected;
    QString ports;
    const QStringList firmware = rt::split(storeFWVersion, ",");
    for (int r = 1; r <= grid.rows(); r += 3) {
        // Rows 1, 4 and 7 give analyzers 1, 2 and 3.
        const int k = (r + 2) / 3;
        bool inUse = false;
        int busyElsewhere = 0;
        int selectedHere = 0;
        for (int c = 2; c <= grid.columns(); ++c) {
            const QString text = grid.cellText(r, c);
            if (text == busyText()) {
                if (grid.cellItemData(r, c) != 1) {
                    // Running on the analyzer in a test the link server does not know: it
                    // still takes its place in the four-entry-per-analyzer lists.
                    ++busyElsewhere;
                    out.StatusOfChannels += " ";
                } else {
                    out.StatusOfChannels += "\\";
                    inUse = true;
                }
                out.SelectedChannelsTag += "0,";
                out.channelAssignment += "0,";
            } else if (text.contains(chPrefix())) {
                ++selectedHere;
                const QString serial = grid.cellText(r + 1, c);
                connected += text + "|" + serial + "%";
                out.SelectedChannelsTag += QString::number(grid.cellItemData(r + 1, c)) + ",";
                out.StatusOfChannels += "|";
                ++out.SelectedChannels;

                Run run;
                run.OrgChName = text;
                run.ChnSerialNumber = serial;
                run.ConnectedPort = static_cast<int>(grid.cellItemData(r, 1));
                run.Key = QString::number(c - 1);
                run.Name = QString(text).replace(chPrefix(), tr("21002::Channel #")) + " " + serial;
                run.InstrumentNumber = k;
                run.COMIndex = k;
                const QString number = QString(text).remove(chPrefix());
                run.OrgChnNumber = rt::isNumeric(number) ? rt::toLong(rt::parseNumber(number)) : 0;
                run.FWVersion = k - 1 < firmware.size() ? firmware.at(k - 1) : QString();
                run.TestGuideCaption = tr("21005::Quelo-4 Plus #") + QString::number(k) + " (" + serial +
                                       "), (" + text + "), " + run.FWVersion;
                // Number 3 is stored as "%3%\" here; usedHistory drops the percent signs, leaving
                // "3\", the form channelEntries splits at the backslash.
                out.UsedChannels += "%" + QString::number(run.OrgChnNumber) + "%\\";
                out.channelAssignment += QString::number(run.OrgChnNumber) + ",";
                out.runs.push_back(run);
                inUse = true;
            } else {
                out.SelectedChannelsTag += "0,";
                out.StatusOfChannels += " ";
                out.channelAssignment += "0,";
            }
        }
        // Checked only after the whole block is read, because the selected channel may come before
        // or after the busy one. On this return the ports and the connected channels are not
        // filled in.
        if (busyElsewhere > 0 && selectedHere > 0) {
            out.busyAnalyzer = k;
            return out;
        }
        // An analyzer's port is listed once, when it has a selected channel or one running under
        // the "|" letter.
        if (inUse) ports += QString::number(grid.cellItemData(r, 1)) + ",";
    }
    out.ConnectedChannels = connected.replace(chPrefix(), tr("21002::Channel #"));
    out.StorePorts = ports;
    // The list ends with a comma, so "3,5," splits into three elements and the count is 2.
    out.PortCount = static_cast<int>(rt::split(ports, ",").size()) - 1;
    out.usedHistory = QString(out.UsedChannels).remove("%");
    return out;
}

bool SelectionGrid::confirmsItself(const GridControl& grid, const QStringList& entries,
                                   const ChannelLists& lists, const AutoConfirm& run) {
    // "Not used" plus exactly one number.
    if (entries.size() != 2) return false;
    int open = 0;
    for (int i = 0; i < 4 * ChannelGrid::entryCount(lists.TempPorts); ++i)
        if (!ChannelGrid::isRunningLetter(ChannelGrid::statusLetter(lists, i)) &&
            !ChannelGrid::isNotFunctional(lists, i))
            ++open;
    // N = 1 with nothing remaining passes, as does N = 4 with 3 remaining.
    if (open != 1 || run.N - run.remaining != 1) return false;
    // The proposal must be a choice OK takes as it stands: that one channel with the number, on
    // an analyzer that runs no test of its own.
    const Outcome out = collect(grid, lists.StoreFWVersion);
    if (out.busyAnalyzer != 0 || out.SelectedChannels != 1 || out.runs.size() != 1 ||
        out.runs.front().OrgChName != entries.at(1))
        return false;
    // One channel is selected at this point, so this turns down a further run with nothing
    // remaining.
    if (run.againRun && out.SelectedChannels > run.remaining) return false;
    // One channel against the rows: taken silently when it is all the configuration asks for, or
    // when it is what a further run of the remaining channels may take.
    return run.N == 1 || (run.allowFewer && run.againRun);
}
