/*
 * Checks how ChannelGrid places the caption band over the channel headers, how it sets up a grid's
 * columns, and how it reads the comma lists and status letters of the channels. The band tests
 * work in twips with a fixed scale, first on the bare calculation and then on a real grid, whose
 * result is compared with that same calculation.
 */
#include "vti/dialogs/ChannelGrid.h"
#include "DialogsFixture.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <gtest/gtest.h>

using orvex::GridControl;
namespace twips = orvex::twips;

// The scale is shared state, so it is set before each test and set to 0 after it. At 15 twips per
// pixel a header of 20 pixels is 300 twips high.
class ChannelGridBand : public ::testing::Test {
protected:
    void SetUp() override { twips::setPerPixelForTest(15); }
    void TearDown() override { twips::setPerPixelForTest(0); }
};

TEST_F(ChannelGridBand, CoversTheFourChannelHeadersOfAWideGrid) {
    const auto band = ChannelGrid::bandGeometry(QRect(0, 0, 10095, 5055), 0, 20);
    ASSERT_TRUE(band);
    // The left edge is 175 * 15 + 30 = 2655, past the instrument column. The right edge, 2655 +
    // 7140 = 9795, lies within the grid, so nothing is cut.
    EXPECT_EQ(*band, QRect(2655, 50, 7140, 15 * 20 - 50));
}

TEST_F(ChannelGridBand, IsCutAtTheRightEdgeOfANarrowGridAndDropsWhenNothingIsLeft) {
    // The band may reach to the grid width plus 90. For 9705 that is 9795, just the full band; for
    // 2600 it is 2690, which leaves 35 twips; for 2535 it is 2625, left of the band's start at
    // 2655, so there is no band.
    struct Case {
        int gridWidth;
        bool shown;
    } cases[] = {{9705, true}, {8000, true}, {2600, true}, {2535, false}, {1000, false}};
    for (const auto& c : cases) {
        const auto band = ChannelGrid::bandGeometry(QRect(0, 0, c.gridWidth, 3000), 0, 20);
        EXPECT_EQ(band.has_value(), c.shown) << c.gridWidth;
        if (band) { // the band ends 90 twips beyond the grid's right edge
            // QRect::right() would be one less than left plus width, so the edge is summed by
            // hand.
            EXPECT_EQ(band->left() + band->width(), c.gridWidth + 90) << c.gridWidth;
        }
    }
}

TEST_F(ChannelGridBand, FollowsTheGridsPlaceAndColumnOffset) {
    const auto band = ChannelGrid::bandGeometry(QRect(0, 1200, 10470, 4455), 2, 20);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->left(), (175 + 2) * 15 + 30);
    EXPECT_EQ(band->top(), 1250);
    EXPECT_EQ(band->width(), 480 * 15 + 2 - 30 - 30);
}

TEST_F(ChannelGridBand, HeaderSetUpBuildsTheFiveColumnsAndPlacesTheBand) {
    QDialog dialog;
    auto* grid = new GridControl(&dialog);
    grid->setGeometry(twips::toPixels(QRect(0, 0, 10095, 5055)));
    auto* band = new QWidget(&dialog);
    auto* label = new QLabel(band);
    band->hide();
    ChannelGrid::initHeaders(*grid, ChannelGrid::Dialog::Selection, band, label);
    ASSERT_EQ(grid->columns(), 5);
    const char* keys[] = {"INST", "Ch#1", "Ch#2", "Ch#3", "Ch#4"};
    for (int c = 1; c <= 5; ++c) {
        // Keys count columns from 1, widths and header items from 0.
        EXPECT_EQ(grid->columnKey(c), keys[c - 1]);
        EXPECT_EQ(grid->columnWidth(c - 1), c == 1 ? 175 : 120);
        EXPECT_EQ(grid->horizontalHeaderItem(c - 1)->text(), c == 1 ? "Instrument" : "Channels");
    }
    // The dialog is never shown, so isVisible() would be false here in either case; isHidden()
    // tells whether the band itself was shown.
    EXPECT_FALSE(band->isHidden());
    const QRect expected =
        *ChannelGrid::bandGeometry(QRect(0, 0, 10095, 5055), grid->columnOffset(), grid->headerHeight());
    EXPECT_EQ(band->geometry(), twips::toPixels(expected));
    EXPECT_EQ(label->text(), "Channels");
    // The caption fills the band and is centred in it, so that it shows whole on a low header.
    EXPECT_EQ(label->geometry(), twips::toPixels(QRect(0, 0, expected.width(), expected.height())));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
}

TEST(ChannelLetters, OnlyTheFiveRunningLettersAndTheBusyMarkAreBusy) {
    // Case matters: d and p are running letters, D and P are not.
    for (const char* letter : {"O", "F", "f", "d", "p", "|"})
        EXPECT_TRUE(ChannelGrid::isRunningLetter(letter)) << letter;
    for (const char* letter : {"o", "D", "P", "", "T", "V"})
        EXPECT_FALSE(ChannelGrid::isRunningLetter(letter)) << letter;
}

TEST(ChannelLists, EntriesAndPollValues) {
    EXPECT_EQ(ChannelGrid::entry("3,4,", 1), "4");
    EXPECT_EQ(ChannelGrid::entry("3,4,", 5), "");
    // The comma ends an entry, so the last one opens no third, empty entry.
    EXPECT_EQ(ChannelGrid::entryCount("3,4,"), 2);
    EXPECT_EQ(ChannelGrid::entryCount(""), 0);
    ChannelLists lists;
    lists.PollChannels = "1,0,x,2,";
    // One character per channel, counted from 0: channel 1 has F, channel 3 has the busy mark, and
    // a blank reads as an empty letter.
    lists.StatusOfChannels = " F |";
    EXPECT_FALSE(ChannelGrid::isNotFunctional(lists, 0));
    EXPECT_TRUE(ChannelGrid::isNotFunctional(lists, 1));
    EXPECT_TRUE(ChannelGrid::isNotFunctional(lists, 2)); // a poll entry that is no number
    EXPECT_FALSE(ChannelGrid::isNotFunctional(lists, 3));
    EXPECT_TRUE(ChannelGrid::isNotFunctional(lists, 4)); // missing
    EXPECT_EQ(ChannelGrid::statusLetter(lists, 0), "");
    EXPECT_EQ(ChannelGrid::statusLetter(lists, 1), "F");
    EXPECT_EQ(ChannelGrid::statusLetter(lists, 3), "|");
}
