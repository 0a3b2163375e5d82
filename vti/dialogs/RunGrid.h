#pragma once

#include "vti/dialogs/ChannelLists.h"

#include <QString>
#include <vector>

namespace orvex {
class GridControl;
}

// The priming and stop dialogs' work on their channel grid: one block per analyzer of the run,
// in the order of the run's ports, numbered and placed by the analyzer's place in the scan.
class RunGrid {
public:
    // A channel run as the two dialogs see it.
    struct RunView {
        int InstrumentNumber = 0; // place of the analyzer in the scan, from 1
        QString Key;              // "1".."4"
        int ConnectedPort = 0;
        int OrgChnNumber = 0;
        QString OrgChName;
        bool PrimeStatus = false;
        bool TestStopStatus = false;
        // Its analyzer fell silent or its port went: it measures nothing more, and a stop only
        // winds it down.
        bool Lost = false;
    };

    static constexpr int RunningIcon = 0; // priming: still to prime
    static constexpr int CheckIcon = 1;   // priming: primed
    static constexpr int UncheckedIcon = 0;
    static constexpr int CheckedIcon = 1;

    // Priming grid: every run channel still to prime by name with the running icon, everything
    // else "Not used" in grey. N is the channel count the configuration asks for.
    static void fillPrime(orvex::GridControl& grid, const ChannelLists& lists,
                          const std::vector<RunView>& runs, int N);
    // The check icon on the cell of every primed run channel.
    static void markPrimed(orvex::GridControl& grid, const std::vector<RunView>& runs);

    // Stop grid: every run channel whose stop is not yet requested carries an unchecked box, but a
    // lost one, which reads as lost (lostName) and carries none: nothing of it can be stopped.
    static void fillStop(orvex::GridControl& grid, const ChannelLists& lists,
                         const std::vector<RunView>& runs);
    // A click on a channel cell with a box: toggles it. False when the cell has no box.
    static bool toggleStopMark(orvex::GridControl& grid, int row, int col);
    // The test channel numbers of the checked boxes, in grid order.
    static std::vector<int> checkedChannels(const orvex::GridControl& grid);
    // The cell of a test channel that stopped meanwhile: its box goes, and the cell reads as
    // fillStop writes a channel whose stop is requested.
    static void dropStopMark(orvex::GridControl& grid, int orgChnNumber);
    // The cell of a test channel lost meanwhile: its box goes, and it reads as fillStop writes a
    // lost channel.
    static void markLost(orvex::GridControl& grid, int orgChnNumber);
    // "Ch #2 (lost)".
    static QString lostName(const QString& name);

    // The block row of the analyzer on the port in this grid, 0 when it has none.
    static int blockRowOfPort(const orvex::GridControl& grid, int port);

private:
    // Writes the block of each run port and calls cell(r, col, slot) for its four channels.
    template <class Cell>
    static void fillBlocks(orvex::GridControl& grid, const ChannelLists& lists, Cell&& cell);
};
