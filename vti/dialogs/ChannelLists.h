#pragma once

#include <QString>

// The link server's analyzer record as the channel dialogs read it: comma lists with one entry
// per scanned analyzer (or four per analyzer for the channel lists), in the order of TempPorts.
struct ChannelLists {
    QString TempPorts;        // "3,4,"
    QString StorePorts;       // the run's ports, "3,"
    QString StatusOfChannels; // four letters per analyzer, no separator
    QString PollChannels;     // "1,1,0,1,"
    QString SerNumOfChannels; // "SN #10001,..."
    QString Quelo4SerNo;      // "SN #4711,..."
    QString StoreFWVersion;   // "FW:V1.05,..."
};
