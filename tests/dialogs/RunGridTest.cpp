/*
 * Checks what a channel grid shows for the runs of a test, first while they are primed and then
 * while some are picked for stopping. Each test builds scan lists, sets StorePorts to the ports in
 * use, describes the runs with run() and fills the fixture's grid before reading cells back. A
 * port takes three rows, so the status rows here are 1 and 4, and channel key k sits in column k +
 * 1. Marking and toggling act on cells that a fill has already written, so the fill has to come
 * first.
 */
#include "vti/dialogs/RunGrid.h"
#include "DialogsFixture.h"
#include "platform/color/OleColor.h"

namespace ole = orvex::ole;
using RunView = RunGrid::RunView;

namespace {

// The port comes before the key here, while RunView takes the key first and as text. Swapping two
// of these ints still compiles, so check the order when adding a run.
RunView run(int instrument, int port, int key, int number, bool primed = false, bool stopRequested = false) {
    return RunView{instrument, QString::number(key), port, number, QString("Ch #%1").arg(number),
                   primed,     stopRequested};
}

} // namespace

using PrimeGrid = ChannelGridFixture;

// The letters hold four characters per port. Key 3 of instrument 1 has a run that is already
// primed, so column 4 reads "Not used" in grey and has no icon, although its letter is set.
TEST_F(PrimeGrid, RunChannelsStillToPrimeShowTheirNamesWithTheRunningIcon) {
    auto l = lists("3,4,", "| | |   ", "1,1,1,1,1,1,1,1,");
    l.StorePorts = "3,4,";
    const std::vector<RunView> runs{run(1, 3, 1, 1), run(1, 3, 3, 3, true), run(2, 4, 1, 2)};
    RunGrid::fillPrime(*grid, l, runs, 3);
    ASSERT_EQ(grid->rows(), 6);
    EXPECT_EQ(statusRow(1), (QStringList{"Ch #1", "Not used", "Not used", "Not used"}));
    EXPECT_EQ(statusRow(2), (QStringList{"Ch #2", "Not used", "Not used", "Not used"}));
    EXPECT_EQ(grid->cellIcon(1, 2), RunGrid::RunningIcon);
    EXPECT_EQ(grid->cellIcon(1, 4), -1); // primed already
    EXPECT_EQ(grid->cellTextColor(1, 2), ole::Blue);
    EXPECT_EQ(grid->cellTextColor(1, 4), ole::SysGrayText);
    EXPECT_EQ(grid->cellIndent(1, 2), 30);
    EXPECT_EQ(grid->cellItemData(1, 1), 3);
    EXPECT_EQ(grid->cellText(5, 2), "SN #20001");
}

// The letter F makes the slot red. A name that starts with "Ch #" would turn the cell blue, as in
// the test above, but "Pump A" leaves the red in place.
TEST_F(PrimeGrid, ANameWithoutTheChannelPrefixKeepsItsSlotColour) {
    auto l = lists("3,", "F   ", "1,1,1,1,");
    l.StorePorts = "3,";
    RunView named = run(1, 3, 1, 1);
    named.OrgChName = "Pump A";
    RunGrid::fillPrime(*grid, l, {named}, 4);
    EXPECT_EQ(grid->cellText(1, 2), "Pump A");
    EXPECT_EQ(grid->cellTextColor(1, 2), ole::Red);
}

TEST_F(PrimeGrid, RunPortsApartInTheScanEachGetTheirBlockAndTheirChecks) {
    // Scanned 3, 4, 5; the run uses 3 and 5.
    auto l = lists("3,4,5,",
                   "|   "
                   "    "
                   "  | ",
                   "1,1,1,1,1,1,1,1,1,1,1,1,");
    // Port 4 was scanned but is left out here, so the grid has 2 * 3 = 6 rows and port 5 starts at
    // row 4. Its caption and serials still carry its scan position, 3.
    l.StorePorts = "3,5,";
    std::vector<RunView> runs{run(1, 3, 1, 1), run(3, 5, 3, 2)};
    RunGrid::fillPrime(*grid, l, runs, 2);
    ASSERT_EQ(grid->rows(), 6);
    EXPECT_EQ(grid->cellText(4, 1), "Quelo-4 Plus #3");
    EXPECT_EQ(grid->cellItemData(4, 1), 5);
    EXPECT_EQ(grid->cellText(5, 1), "SN #3");
    EXPECT_EQ(statusRow(2), (QStringList{"Not used", "Not used", "Ch #2", "Not used"}));
    EXPECT_EQ(grid->cellText(5, 4), "SN #30003");

    runs[1].PrimeStatus = true;
    // Instrument 3 must be found in the second block: a row worked out from the instrument number
    // alone would be 7, beyond the six rows. Key 3 gives column 4.
    RunGrid::markPrimed(*grid, runs);
    EXPECT_EQ(grid->cellIcon(4, 4), RunGrid::CheckIcon);
    EXPECT_EQ(grid->cellIcon(1, 2), RunGrid::RunningIcon);
    runs[0].PrimeStatus = true;
    RunGrid::markPrimed(*grid, runs);
    EXPECT_EQ(grid->cellIcon(1, 2), RunGrid::CheckIcon);
}

TEST_F(PrimeGrid, APrimedChannelShowingNotUsedGetsNoCheck) {
    auto l = lists("3,", "|   ", "1,1,1,1,");
    l.StorePorts = "3,";
    std::vector<RunView> runs{run(1, 3, 1, 1, true)};
    RunGrid::fillPrime(*grid, l, runs, 1);
    // The capitals make sure that the check is withheld however "Not used" is written.
    grid->setCellText(1, 2, "NOT USED");
    RunGrid::markPrimed(*grid, runs);
    EXPECT_EQ(grid->cellIcon(1, 2), -1);
}

using StopGrid = ChannelGridFixture;

TEST_F(StopGrid, RunChannelsCarryBoxesUntilTheirStopIsRequested) {
    auto l = lists("3,4,", "| | |   ", "1,1,1,1,1,1,1,1,");
    l.StorePorts = "3,4,";
    const std::vector<RunView> runs{run(1, 3, 1, 1), run(1, 3, 3, 3), run(2, 4, 1, 2),
                                    run(2, 4, 2, 4, false, true)};
    RunGrid::fillStop(*grid, l, runs);
    EXPECT_EQ(statusRow(1), (QStringList{"Ch #1", "Not used", "Ch #3", "Not used"}));
    EXPECT_EQ(statusRow(2), (QStringList{"Ch #2", "Ch #4", "Not used", "Not used"}));
    int boxes = 0;
    // Only the status rows of the two blocks are counted. Four runs less the one whose stop is
    // already requested leave three boxes.
    for (int r : {1, 4})
        for (int c = 2; c <= 5; ++c)
            boxes += grid->cellIcon(r, c) == RunGrid::UncheckedIcon;
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(grid->cellTextColor(4, 3), ole::SysGrayText); // already stop-requested
    EXPECT_EQ(grid->cellAlign(4, 3), 1);
    EXPECT_EQ(grid->cellTextColor(1, 2), ole::Blue);
    EXPECT_EQ(grid->cellAlign(1, 2), 0);

    EXPECT_FALSE(RunGrid::toggleStopMark(*grid, 4, 3)); // no box
    EXPECT_FALSE(RunGrid::toggleStopMark(*grid, 1, 3)); // not in the run
    EXPECT_FALSE(RunGrid::toggleStopMark(*grid, 2, 2)); // serial row
    EXPECT_TRUE(RunGrid::toggleStopMark(*grid, 1, 4));
    EXPECT_TRUE(RunGrid::toggleStopMark(*grid, 4, 2));
    // The numbers come block by block, not sorted: 3 stands in the first block and 2 in the
    // second.
    EXPECT_EQ(RunGrid::checkedChannels(*grid), (std::vector<int>{3, 2}));
    EXPECT_TRUE(RunGrid::toggleStopMark(*grid, 1, 4));
    EXPECT_EQ(RunGrid::checkedChannels(*grid), (std::vector<int>{2}));
}

TEST_F(StopGrid, RunPortsApartInTheScanCanAllBeChosen) {
    auto l = lists("3,4,5,", "|       |   ", "1,1,1,1,1,1,1,1,1,1,1,1,");
    l.StorePorts = "3,5,";
    const std::vector<RunView> runs{run(1, 3, 1, 1), run(3, 5, 1, 2)};
    RunGrid::fillStop(*grid, l, runs);
    ASSERT_EQ(grid->rows(), 6);
    EXPECT_EQ(grid->cellText(4, 1), "Quelo-4 Plus #3");
    // Row 4 belongs to port 5, the second block shown but the third one scanned. Its box must work
    // like those of the first block.
    EXPECT_TRUE(RunGrid::toggleStopMark(*grid, 4, 2));
    EXPECT_EQ(RunGrid::checkedChannels(*grid), std::vector<int>{2});
}
