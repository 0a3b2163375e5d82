/*
 * Checks the grid in which channel numbers are assigned to analyzer channels, from the first
 * proposal to the lists written on OK. The tests follow the same path as the data: fill proposes
 * numbers from letters, polls and the wanted count, carryOver and pick change them, and collect
 * turns the cells into runs and lists. The grid itself holds the state between these calls, so
 * each one relies on the texts the previous one left. Letters and polls hold four entries per
 * port, and the status row of block b is row 3 * b - 2.
 */
#include "vti/dialogs/SelectionGrid.h"
#include "DialogsFixture.h"
#include "host/HostTranslator.h"
#include "platform/color/OleColor.h"

namespace ole = orvex::ole;

using SelectionFill = ChannelGridFixture;

// Numbers are handed out from left to right until N is reached. A busy channel takes none, so " F
// " with N = 2 gives key 3 the number 2, while a channel that is only not functional uses its
// number up. A poll of 0 or a missing poll replaces the busy text as well, as the fourth channel
// of "OfdP" shows. In "|o  " the first channel is both: it reads "Not functional", keeps item data
// 1 and takes no number, so key 2 gets Ch #1. The lowercase o does not count as busy there, though
// the capital O does.
TEST_F(SelectionFill, StatusTextsFollowLettersPollsAndTheWantedChannelCount) {
    struct Case {
        const char* name;
        int N;
        QString letters;
        QString polls;
        QStringList texts;
        std::vector<uint32_t> colors;
        std::vector<int> itemData;
    } cases[] = {
        {"busy letter takes no number",
         2,
         " F  ",
         "1,1,1,1,",
         {"Ch #1", "Channel Busy", "Ch #2", "Not used"},
         {ole::Blue, ole::Red, ole::Blue, ole::SysGrayText},
         {0, 0, 0, 0}},
        {"not functional uses its number up",
         4,
         "    ",
         "1,0,1,1,",
         {"Ch #1", "Not functional", "Ch #3", "Ch #4"},
         {ole::Blue, ole::Red, ole::Blue, ole::Blue},
         {0, 0, 0, 0}},
        {"busy mark with poll 0 keeps item data 1",
         1,
         "|o  ",
         "0,1,1,1,",
         {"Not functional", "Ch #1", "Not used", "Not used"},
         {ole::Red, ole::Blue, ole::SysGrayText, ole::SysGrayText},
         {1, 0, 0, 0}},
        {"running letters and missing polls",
         4,
         "OfdP",
         "1,1,1,",
         {"Channel Busy", "Channel Busy", "Channel Busy", "Not functional"},
         {ole::Red, ole::Red, ole::Red, ole::Red},
         {0, 0, 0, 0}},
        {"no channel wanted",
         0,
         "    ",
         "1,1,1,1,",
         {"Not used", "Not used", "Not used", "Not used"},
         {ole::SysGrayText, ole::SysGrayText, ole::SysGrayText, ole::SysGrayText},
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one grid, so it is emptied to keep the rows of one case out of the next.
        grid->setRows(0);
        ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,", c.letters, c.polls), c.N, ""));
        EXPECT_EQ(statusRow(1), c.texts);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(grid->cellTextColor(1, k + 2), c.colors[k]) << k;
            EXPECT_EQ(grid->cellItemData(1, k + 2), c.itemData[k]) << k;
            EXPECT_TRUE(grid->cellFont(1, k + 2).bold());
        }
    }
}

// The ports are given as 4 then 3 to show that blocks follow the scan order, not the port number:
// analyzer 1 is on port 4. Column 1 keeps the port as item data, and the serial row keeps the
// channel key, so key 2 is found at (5, 3). Numbering runs on across blocks, which makes the
// second one start at Ch #5.
TEST_F(SelectionFill, BlocksCarryPortSerialsAndChannelKeys) {
    ASSERT_TRUE(SelectionGrid::fill(*grid, lists("4,3,", "        ", "1,1,1,1,1,1,1,1,"), 8, ""));
    ASSERT_EQ(grid->rows(), 6);
    EXPECT_EQ(grid->cellText(1, 1), "Quelo-4 Plus #1");
    EXPECT_EQ(grid->cellText(4, 1), "Quelo-4 Plus #2");
    EXPECT_EQ(grid->cellItemData(1, 1), 4);
    EXPECT_EQ(grid->cellItemData(4, 1), 3);
    EXPECT_EQ(grid->cellTextColor(4, 1), ole::Blue);
    EXPECT_EQ(grid->cellText(5, 1), "SN #2");
    EXPECT_EQ(grid->cellTextColor(5, 1), ole::Black);
    EXPECT_EQ(grid->cellText(6, 1), "");
    EXPECT_EQ(grid->cellText(5, 3), "SN #20002");
    EXPECT_EQ(grid->cellItemData(5, 3), 2);
    EXPECT_EQ(statusRow(2), (QStringList{"Ch #5", "Ch #6", "Ch #7", "Ch #8"}));
}

// Without ports or without letters, fill answers false and the grid stays without rows, so a
// caller has to look at the result before it reads cells.
TEST_F(SelectionFill, NothingToShowWithoutPortsOrLetters) {
    EXPECT_FALSE(SelectionGrid::fill(*grid, lists("", "", ""), 4, ""));
    EXPECT_FALSE(SelectionGrid::fill(*grid, lists("3,", "", "1,1,1,1,"), 4, ""));
    EXPECT_EQ(grid->rows(), 0);
}

// Lists written with a trailing separator split into a last element that is empty, which is why
// that element can be skipped. The lookup of 31 checks that the whole number is compared: "Ch #3"
// is no match for it, and index 0, "Not used", comes back.
TEST(SelectionLookups, CheckValueExistsSkipsTheLastElementAndFindChannelEntryFallsBackToNotUsed) {
    EXPECT_FALSE(SelectionGrid::CheckValueExists({}, 0));
    EXPECT_FALSE(SelectionGrid::CheckValueExists({""}, -1));
    EXPECT_TRUE(SelectionGrid::CheckValueExists({"1", "2", ""}, 1));
    EXPECT_FALSE(SelectionGrid::CheckValueExists({"1", "2"}, 1)); // the last element is never looked at
    const QStringList entries{"Not used", "Ch #1", "Ch #3"};
    EXPECT_EQ(SelectionGrid::FindChannelEntry(entries, 3), 2);
    EXPECT_EQ(SelectionGrid::FindChannelEntry(entries, 2), 0);
    EXPECT_EQ(SelectionGrid::FindChannelEntry(entries, 31), 0);
}

// The history is a list of numbers, each closed by a backslash. With an empty assignment it has no
// effect and all four numbers are offered; with "1,2,0,0," the numbers 1 and 2 drop out. "Not
// used" stays the first entry in each case, even when no channel is wanted.
TEST(SelectionEntries, NumbersOfTheHistoryAreWithheldOnlyAfterAnAssignment) {
    EXPECT_EQ(SelectionGrid::channelEntries(4, "", "1\\2\\"),
              (QStringList{"Not used", "Ch #1", "Ch #2", "Ch #3", "Ch #4"}));
    EXPECT_EQ(SelectionGrid::channelEntries(4, "1,2,0,0,", "1\\2\\"),
              (QStringList{"Not used", "Ch #3", "Ch #4"}));
    EXPECT_EQ(SelectionGrid::channelEntries(0, "1,", "1\\"), QStringList{"Not used"});
}

// The assignment has one number per channel, with 0 for an unused one, so "2,0,1,0," used keys 1
// and 3. If those numbers are still offered they return to their cells. If only 3 and 4 are
// offered, the same two cells take them from left to right, so key 1 gets 3 although it held the
// higher number before.
TEST_F(SelectionFill, CarryOverPlacesTheLastAssignmentWhereItsNumbersAreOffered) {
    struct Case {
        const char* name;
        QStringList entries;
        QStringList texts;
    } cases[] = {
        {"numbers still offered",
         {"Not used", "Ch #1", "Ch #2", "Ch #3", "Ch #4"},
         {"Ch #2", "Not used", "Ch #1", "Not used"}},
        {"only later numbers offered",
         {"Not used", "Ch #3", "Ch #4"},
         {"Ch #3", "Not used", "Ch #4", "Not used"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setRows(0);
        ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,", "    ", "1,1,1,1,"), 4, ""));
        SelectionGrid::carryOver(*grid, c.entries, "2,0,1,0,");
        EXPECT_EQ(statusRow(1), c.texts);
        // The colour has to follow the new text: fill had made all four cells blue, and the two
        // that lose their number must turn grey.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(grid->cellTextColor(1, k + 2),
                      c.texts[k].startsWith("Ch") ? ole::Blue : ole::SysGrayText);
    }
}

using SelectionEdit = ChannelGridFixture;

TEST_F(SelectionEdit, ANumberIsCarriedByOneCellOnly) {
    ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,4,", "        ", "1,1,1,1,1,1,1,1,"), 4, ""));
    EXPECT_EQ(statusRow(1), (QStringList{"Ch #1", "Ch #2", "Ch #3", "Ch #4"}));
    // Ch #3 was proposed at (1, 4). Picking it for the other analyzer clears that cell, so a
    // number stays unique over the whole grid and not just within a block.
    SelectionGrid::pick(*grid, 4, 2, "Ch #3");
    EXPECT_EQ(grid->cellText(4, 2), "Ch #3");
    EXPECT_EQ(grid->cellTextColor(4, 2), ole::Blue);
    EXPECT_EQ(grid->cellText(1, 4), "Not used");
    EXPECT_EQ(grid->cellTextColor(1, 4), ole::SysGrayText);
    EXPECT_EQ(grid->highlightForeColor(), ole::Blue);

    // "Not used" is exempt from the one-cell rule: the other cells with that text stay as they
    // are, and the number 1 that is given up goes to no other cell.
    SelectionGrid::pick(*grid, 1, 2, "Not used");
    EXPECT_EQ(grid->cellTextColor(1, 2), ole::SysGrayText);
    EXPECT_EQ(statusRow(1), (QStringList{"Not used", "Ch #2", "Not used", "Ch #4"}));
    EXPECT_EQ(statusRow(2), (QStringList{"Ch #3", "Not used", "Not used", "Not used"}));
}

// A cell can be assigned only in a status row, in columns 2 to 5, and when its channel is neither
// busy nor not functional. Cells without a number qualify too, since that is how a channel gets
// one.
TEST_F(SelectionEdit, OnlyFreeChannelCellsTakeANumber) {
    ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,", " F  ", "1,1,0,1,"), 4, ""));
    EXPECT_TRUE(SelectionGrid::isAssignable(*grid, 1, 2));
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 1, 3)); // busy
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 1, 4)); // not functional
    EXPECT_TRUE(SelectionGrid::isAssignable(*grid, 1, 5));
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 1, 1)); // instrument column
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 2, 2)); // serial row
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 3, 2)); // spacer row
}

using SelectionOk = ChannelGridFixture;

TEST_F(SelectionOk, TwoAnalyzersOnCom3AndCom4WriteTheListsOfTheWorkedExample) {
    // Analyzer 1: Ch #2, Not used, Ch #1, Not functional; analyzer 2: busy in another run.
    auto l = lists("3,4,", "    |   ", "1,1,1,0,1,1,1,1,");
    ASSERT_TRUE(SelectionGrid::fill(*grid, l, 2, ""));
    // The order of the picks matters for the way there. The proposal is Ch #1, Ch #2; giving Ch #2
    // to key 1 clears key 2 and leaves number 1 free, and the second pick then puts it on key 3.
    SelectionGrid::pick(*grid, 1, 2, "Ch #2");
    SelectionGrid::pick(*grid, 1, 4, "Ch #1");
    ASSERT_EQ(statusRow(1), (QStringList{"Ch #2", "Not used", "Ch #1", "Not functional"}));
    ASSERT_EQ(statusRow(2), (QStringList{"Channel Busy", "Not used", "Not used", "Not used"}));

    // The tag list holds channel keys by position ("1,0,3,0,"), while the assignment holds the
    // chosen numbers at the same positions ("2,0,1,0,"). In the status marks a selected channel
    // becomes "|", and one that was already busy with "|" becomes a backslash. That busy channel
    // is also why port 4 is listed, although nothing is selected on it.
    const auto out = SelectionGrid::collect(*grid, l.StoreFWVersion);
    struct Row {
        const char* list;
        QString value;
        QString expected;
    } rows[] = {
        {"ConnectedChannels", out.ConnectedChannels, "Channel #2|SN #10001%Channel #1|SN #10003%"},
        {"SelectedChannels", QString::number(out.SelectedChannels), "2"},
        {"SelectedChannelsTag", out.SelectedChannelsTag, "1,0,3,0,0,0,0,0,"},
        {"StatusOfChannels", out.StatusOfChannels, "| | \\   "},
        {"StorePorts", out.StorePorts, "3,4,"},
        {"PortCount", QString::number(out.PortCount), "2"},
        {"UsedChannels", out.UsedChannels, "%2%\\%1%\\"},
        {"history appended", out.usedHistory, "2\\1\\"},
        {"assignment", out.channelAssignment, "2,0,1,0,0,0,0,0,"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.value, r.expected) << r.list;
    EXPECT_EQ(out.busyAnalyzer, 0);

    // Runs come in grid order, not by number, so the first is Ch #2 on key 1. Key and OrgChnNumber
    // therefore differ: 1 and 2 for the first run, 3 and 1 for the second.
    ASSERT_EQ(out.runs.size(), 2u);
    struct Field {
        const char* name;
        QString run1, run2;
    } fields[] = {
        {"OrgChName", "Ch #2", "Ch #1"},
        {"ChnSerialNumber", "SN #10001", "SN #10003"},
        {"ConnectedPort", "3", "3"},
        {"Key", "1", "3"},
        {"Name", "Channel #2 SN #10001", "Channel #1 SN #10003"},
        {"InstrumentNumber", "1", "1"},
        {"COMIndex", "1", "1"},
        {"OrgChnNumber", "2", "1"},
        {"FWVersion", "FW:V1.05", "FW:V1.05"},
        {"TestGuideCaption", "Quelo-4 Plus #1 (SN #10001), (Ch #2), FW:V1.05",
         "Quelo-4 Plus #1 (SN #10003), (Ch #1), FW:V1.05"},
    };
    // A name without a branch of its own ends up at the caption, so a new row in the table above
    // needs a new branch here.
    auto field = [](const SelectionGrid::Run& r, const QString& name) -> QString {
        if (name == "OrgChName") return r.OrgChName;
        if (name == "ChnSerialNumber") return r.ChnSerialNumber;
        if (name == "ConnectedPort") return QString::number(r.ConnectedPort);
        if (name == "Key") return r.Key;
        if (name == "Name") return r.Name;
        if (name == "InstrumentNumber") return QString::number(r.InstrumentNumber);
        if (name == "COMIndex") return QString::number(r.COMIndex);
        if (name == "OrgChnNumber") return QString::number(r.OrgChnNumber);
        if (name == "FWVersion") return r.FWVersion;
        return r.TestGuideCaption;
    };
    for (const auto& f : fields) {
        EXPECT_EQ(field(out.runs[0], f.name), f.run1) << f.name;
        EXPECT_EQ(field(out.runs[1], f.name), f.run2) << f.name;
    }
}

// Tags and marks keep four places for an unused analyzer too, so a position always gives analyzer
// and key; only the port list leaves it out. In the second case F and "|" part ways: F leaves a
// blank mark and does not bring port 3 in, while "|" becomes a backslash and keeps port 4. With no
// port at all the count is -1, not 0.
TEST_F(SelectionOk, EveryAnalyzerKeepsFourEntriesAndOnlyUsedAnalyzersArePorts) {
    struct Case {
        const char* name;
        QString letters;
        std::vector<std::pair<int, int>> notUsed; // cells set to Not used
        QString tags, marks, ports;
        int portCount;
    } cases[] = {
        {"first analyzer unused",
         "        ",
         {{1, 2}, {1, 3}, {1, 4}, {1, 5}},
         "0,0,0,0,1,2,0,0,",
         "    ||  ",
         "4,",
         1},
        {"running outside the link server, nothing selected there",
         "F   |   ",
         {{1, 3}, {1, 4}, {1, 5}, {4, 3}, {4, 4}, {4, 5}},
         "0,0,0,0,0,0,0,0,",
         "    \\   ",
         "4,",
         1},
        {"nothing selected at all",
         "        ",
         {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {4, 2}, {4, 3}},
         "0,0,0,0,0,0,0,0,",
         "        ",
         "",
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setRows(0);
        ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,4,", c.letters, "1,1,1,1,1,1,1,1,"), 6, ""));
        // With N = 6 the proposal fills the free cells of both blocks, so each case has to clear
        // the ones it wants unused.
        for (auto [r, col] : c.notUsed)
            SelectionGrid::pick(*grid, r, col, "Not used");
        const auto out = SelectionGrid::collect(*grid, "FW:V1.05,FW:V1.05,");
        EXPECT_EQ(out.busyAnalyzer, 0);
        EXPECT_EQ(out.SelectedChannelsTag, c.tags);
        EXPECT_EQ(out.StatusOfChannels, c.marks);
        EXPECT_EQ(out.StorePorts, c.ports);
        EXPECT_EQ(out.PortCount, c.portCount);
    }
}

TEST_F(SelectionOk, AnAnalyzerRunningATestOfItsOwnCannotAlsoBeSelected) {
    ASSERT_TRUE(SelectionGrid::fill(*grid, lists("3,4,", "    F   ", "1,1,1,1,1,1,1,1,"), 8, ""));
    ASSERT_EQ(statusRow(2), (QStringList{"Channel Busy", "Ch #5", "Ch #6", "Ch #7"}));
    const auto out = SelectionGrid::collect(*grid, "FW:V1.05,FW:V1.05,");
    // The number is the analyzer's position counted from 1, and 0 means no conflict. F alone is no
    // conflict, as the case above with nothing selected beside it shows; here Ch #5 to #7 sit next
    // to the busy channel. The lists are still filled in, so a caller must check this field before
    // using the runs.
    EXPECT_EQ(out.busyAnalyzer, 2);
    EXPECT_EQ(out.runs.size(), 7u); // the runs of the blocks visited so far
    EXPECT_EQ(out.channelAssignment, "1,2,3,4,0,5,6,7,");
}

namespace {

// A language whose texts differ from the defaults: the grid holds and compares translations.
class TranslatedTexts : public ChannelGridFixture {
protected:
    // The language is set through static calls and so outlives the fixture object. It is switched
    // before the base set-up, so that whatever is built there already meets the translated texts.
    void SetUp() override {
        orvex::HostTranslator::setTable("Quelo4", "xx",
                                        {{"21006", "Kan #"},
                                         {"21011", "Frei"},
                                         {"21013", "Belegt"},
                                         {"21008", "Defekt"},
                                         {"21002", "Kanal #"},
                                         {"21005", "Analysator #"}});
        orvex::HostTranslator::setLanguage("xx");
        ChannelGridFixture::SetUp();
    }
    // Other tests compare English texts, so the language must go back and the tables be cleared
    // even when a test here fails.
    void TearDown() override {
        orvex::HostTranslator::setLanguage("en");
        orvex::HostTranslator::clearTables();
    }
};

} // namespace

TEST_F(TranslatedTexts, TheGridHoldsAndComparesTheTranslatedTexts) {
    // Key 2 is busy and key 4 has poll 0, so one row shows all four kinds of translated text. A
    // comparison with the English defaults would take "Belegt" and "Defekt" for free cells.
    auto l = lists("3,", " |  ", "1,1,1,0,");
    ASSERT_TRUE(SelectionGrid::fill(*grid, l, 4, ""));
    EXPECT_EQ(statusRow(1), (QStringList{"Kan #1", "Belegt", "Kan #2", "Defekt"}));
    EXPECT_EQ(grid->cellText(1, 1), "Analysator #1");
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 1, 3));
    EXPECT_FALSE(SelectionGrid::isAssignable(*grid, 1, 5));
    // The pick must recognise "Kan #1" in column 2 as the same number and write "Frei" there.
    // collect then has to read the 1 out of the translated text, while the run's name uses the
    // separate long form "Kanal #".
    SelectionGrid::pick(*grid, 1, 4, "Kan #1");
    EXPECT_EQ(grid->cellText(1, 2), "Frei");
    const auto out = SelectionGrid::collect(*grid, l.StoreFWVersion);
    ASSERT_EQ(out.runs.size(), 1u);
    EXPECT_EQ(out.runs[0].OrgChnNumber, 1);
    EXPECT_EQ(out.runs[0].Name, "Kanal #1 SN #10003");
    EXPECT_EQ(out.ConnectedChannels, "Kanal #1|SN #10003%");
    EXPECT_EQ(SelectionGrid::channelEntries(2, "", ""), (QStringList{"Frei", "Kan #1", "Kan #2"}));
}

// Confirming by itself needs one free working channel that carries the one number on offer, with
// rows less remaining equal to 1. A "|" channel is simply not counted, but an F on the analyzer
// prevents it. In the further run, N = 2 and history "1\" leave only Ch #2, which carryOver puts
// on key 1; 2 - 1 = 1 and the answer is yes. The same run is refused when fewer rows are not
// allowed, and a further run with nothing remaining is refused too.
TEST_F(SelectionFill, ScanConfirmsByItselfOnlyWhenTheProposalIsTheOnlyChoice) {
    struct Case {
        const char* name;
        QString ports, letters, polls;
        int N, remaining;
        bool againRun, allowFewer;
        QString assignment, history; // of the last OK
        bool confirms;
    } cases[] = {
        {"one working channel for one row", "3,", "    ", "1,0,0,0,", 1, 0, false, false, "", "", true},
        {"two working channels", "3,", "    ", "1,1,0,0,", 1, 0, false, false, "", "", false},
        {"two rows offer two numbers", "3,", "    ", "1,0,0,0,", 2, 0, false, true, "", "", false},
        {"rows less remaining is not 1", "3,", "    ", "1,0,0,0,", 1, 1, false, false, "", "", false},
        {"the analyzer runs a test of its own", "3,", "F   ", "1,1,0,0,", 1, 0, false, false, "", "", false},
        {"a channel busy in another client's run", "3,", "|   ", "1,1,0,0,", 1, 0, false, false, "", "",
         true},
        {"the working channel on the second analyzer", "3,4,", "        ", "1,0,0,0,0,0,0,0,", 1, 0, false,
         false, "", "", true},
        // A channel that does not work uses the number up: the proposal leaves the working one out.
        {"the proposal misses the working channel", "3,4,", "        ", "0,0,0,0,0,0,1,0,", 1, 0, false,
         false, "", "", false},
        {"further run: the one number left on the one channel", "3,", "    ", "1,0,0,0,", 2, 1, true, true,
         "1,0,0,0,", "1\\", true},
        {"further run of a configuration that wants every row", "3,", "    ", "1,0,0,0,", 2, 1, true, false,
         "1,0,0,0,", "1\\", false},
        {"further run with nothing remaining", "3,", "    ", "1,0,0,0,", 1, 0, true, true, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The set-up is run again for each case, so that no case starts from the cells of the one
        // before.
        SetUp();
        const ChannelLists l = lists(c.ports, c.letters, c.polls);
        // The steps build on each other: the entries must reflect the history before carryOver
        // places them, and carryOver needs the cells that fill has written. confirmsItself then
        // judges the resulting grid.
        const QStringList entries = SelectionGrid::channelEntries(c.N, c.assignment, c.history);
        ASSERT_TRUE(SelectionGrid::fill(*grid, l, c.N, c.assignment));
        SelectionGrid::carryOver(*grid, entries, c.assignment);
        EXPECT_EQ(
            SelectionGrid::confirmsItself(*grid, entries, l, {c.N, c.remaining, c.againRun, c.allowFewer}),
            c.confirms);
    }
}
