#pragma once

#include "vti/dialogs/ChannelLists.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace orvex {
class GridControl;
}

// The selection dialog's work on its channel grid, apart from the window: filling it from the
// analyzer record, carrying an earlier assignment over, keeping a test channel number on one
// cell, and reading the grid back into the run's channels and lists when the user confirms.
class SelectionGrid {
public:
    // One selected channel as OK records it in a channel run.
    struct Run {
        QString OrgChName;
        QString ChnSerialNumber;
        int ConnectedPort = 0;
        QString Key;
        QString Name;
        int InstrumentNumber = 0;
        int COMIndex = 0;
        int OrgChnNumber = 0;
        QString FWVersion;
        QString TestGuideCaption;
    };

    // What OK reads from the grid.
    struct Outcome {
        // The first analyzer (1-based) with a selected channel and a channel that the analyzer
        // itself reports running; 0 when there is none. OK stops there: only the runs and
        // assignment entries before that analyzer's end are filled in.
        int busyAnalyzer = 0;
        QString ConnectedChannels;
        int SelectedChannels = 0;
        QString SelectedChannelsTag;
        QString StatusOfChannels; // the channel marks
        QString StorePorts;
        int PortCount = -1;
        QString UsedChannels;
        QString channelAssignment;
        QString usedHistory; // what OK appends to the history
        std::vector<Run> runs;
    };

    // Entries of the test channel list: "Not used", then "Ch #" and each number 1..N still on
    // offer (numbers in the history are withheld while an assignment exists).
    static QStringList channelEntries(int N, const QString& channelAssignment, const QString& usedHistory);

    // Fills the analyzer blocks and channel cells of all scanned analyzers; the grid must be
    // empty. Returns false when there is nothing to show (no port, no status letters).
    static bool fill(orvex::GridControl& grid, const ChannelLists& lists, int N,
                     const QString& channelAssignment);

    // Shows the assignment of the last OK again where its numbers are still offered.
    static void carryOver(orvex::GridControl& grid, const QStringList& entries,
                          const QString& lastAssignment);

    // The user gave cell (row, col) the entry text: the number moves there from any other cell.
    static void pick(orvex::GridControl& grid, int row, int col, const QString& text);

    // Whether a channel cell may be given a test channel number.
    static bool isAssignable(const orvex::GridControl& grid, int row, int col);

    static Outcome collect(const orvex::GridControl& grid, const QString& storeFWVersion);

    // The run values that decide whether the scan may confirm a choice by itself.
    struct AutoConfirm {
        int N = 0;               // test channels the configuration asks for
        int remaining = 0;       // channels left for a further run
        bool againRun = false;   // a further run of the remaining channels is under way
        bool allowFewer = false; // a run may take fewer channels than the configuration has rows
    };
    // Whether the proposal on the grid is the only choice there is, so that the scan may confirm
    // it on the user's behalf: the list offers one test channel number; of all analyzers'
    // channels exactly one is free and functional, and the proposal gives it that number; the
    // configuration's rows less the remaining channels is 1; and OK and the access object's
    // judgement take that one channel without a message or a question.
    static bool confirmsItself(const orvex::GridControl& grid, const QStringList& entries,
                               const ChannelLists& lists, const AutoConfirm& run);

    // Some element but the last of values (a list split after every entry) is lValue + 1.
    static bool CheckValueExists(const QStringList& values, long lValue);
    // The index of the entry "Ch #" + lChannel, 0 ("Not used") when there is none.
    static int FindChannelEntry(const QStringList& entries, long lChannel);
};
