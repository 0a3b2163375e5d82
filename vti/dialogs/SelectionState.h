#pragma once

#include <QString>

// What one channel selection leaves for the next in the same process: the assignment of the
// last OK (one entry per channel cell, the test channel number or 0, each followed by ","), its
// copy that the next scan carries over, and every test channel number an OK has put into a run
// (each followed by "\").
struct SelectionState {
    QString msChannelAssignment;
    QString msLastAssignment;
    QString msUsedChannelHistory;

    static SelectionState& instance();
    // For tests: the state of a freshly loaded library.
    static void resetForTest();
};
