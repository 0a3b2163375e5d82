// The analyzer and channel record: the list operations the instrument library relies on.
#include "link/server/CChannelInfo.h"

#include <gtest/gtest.h>

using linkserver::CChannelInfo;

namespace {

// An access object's record over two analyzers on COM3 and COM5; channel 4 of the first is held
// by another run (backslash), channel 2 of the second is selected.
void fillScan(CChannelInfo& r) {
    // Entry n here, in StoreFWVersion and in Quelo4SerNo belongs to analyzer n, while the channel
    // lists hold four entries per analyzer: port 5 stands second, so it owns channel entries 5 to
    // 8.
    r.StorePorts = "3,5,";
    // Runs in the opposite order to StorePorts, so a lookup through the wrong list picks the other
    // analyzer and shows up in the results.
    r.TempPorts = "5,3,";
    r.PollChannels = "1,1,1,1,1,0,1,1,";
    r.SerNumOfChannels = "SN #A1,SN #A2,SN #A3,SN #A4,SN #B1,SN #B2,SN #B3,SN #B4,";
    // One character per channel with no separators, the escaped backslash counting as one: the
    // first four belong to port 3, the last four to port 5.
    r.StatusOfChannels = QStringLiteral("|  \\ |  ");
    r.StoreFWVersion = "FW:V1.00,FW:V2.00,";
    r.Quelo4SerNo = "SN #111,SN #222,";
}

struct PortCase {
    const char* name;
    int32_t port;
    // Makes port a position counted from 1 instead of a port number.
    bool fIndex;
    // Looks the port up in TempPorts, but the position found still selects from the other lists:
    // port 3 is second in TempPorts, so the entry second in StorePorts, port 5, is copied.
    bool fTempPorts;
    // Decides what a backslash turns into: with "||||" already in the target it becomes a bar,
    // with an empty status a space.
    QString targetStatusBefore;
    QString poll, ser, status, fw, serNo, ports;
};

class IndividualPortDataCases : public ::testing::TestWithParam<PortCase> {};

TEST_P(IndividualPortDataCases, CopiesOneAnalyzer) {
    const PortCase& c = GetParam();
    CChannelInfo scan, target;
    fillScan(scan);
    // Must be set before the call, which reads the old status and then replaces it; a port that is
    // not found leaves it empty.
    target.StatusOfChannels = c.targetStatusBefore;
    scan.IndividualPortData(&target, c.port, c.fIndex, c.fTempPorts);
    EXPECT_EQ(target.PollChannels, c.poll) << c.name;
    EXPECT_EQ(target.SerNumOfChannels, c.ser) << c.name;
    EXPECT_EQ(target.StatusOfChannels, c.status) << c.name;
    EXPECT_EQ(target.StoreFWVersion, c.fw) << c.name;
    EXPECT_EQ(target.Quelo4SerNo, c.serNo) << c.name;
    EXPECT_EQ(target.StorePorts, c.ports) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    PortLayouts, IndividualPortDataCases,
    ::testing::Values(PortCase{"second analyzer by port", 5, false, false, "", "1,0,1,1,",
                               "SN #B1,SN #B2,SN #B3,SN #B4,", " |  ", "FW:V2.00,", "SN #222,", "5,"},
                      PortCase{"held channel stays held in a known record", 3, false, false, "||||",
                               "1,1,1,1,", "SN #A1,SN #A2,SN #A3,SN #A4,", "|  |", "FW:V1.00,", "SN #111,",
                               "3,"},
                      PortCase{"held channel is freed in a new record", 3, false, false, "", "1,1,1,1,",
                               "SN #A1,SN #A2,SN #A3,SN #A4,", "|   ", "FW:V1.00,", "SN #111,", "3,"},
                      PortCase{"by TempPorts position", 3, false, true, "", "1,0,1,1,",
                               "SN #B1,SN #B2,SN #B3,SN #B4,", " |  ", "FW:V2.00,", "SN #222,", "5,"},
                      PortCase{"by index", 2, true, false, "", "1,0,1,1,", "SN #B1,SN #B2,SN #B3,SN #B4,",
                               " |  ", "FW:V2.00,", "SN #222,", "5,"},
                      PortCase{"port in no list", 7, false, false, "||||", "", "", "", "", "", ""},
                      PortCase{"index past the last analyzer", 3, true, false, "", "", "", "", "", "", ""}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "by index" becomes
        // "by_index"; two case names must not become equal this way.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// After ports 3 and 5 the target holds eight poll entries but only the second analyzer's port and
// firmware, so the lists no longer run in step.
TEST(ChannelInfo, IndividualPortDataAppendsChannelsButReplacesAnalyzerEntries) {
    CChannelInfo scan, target;
    fillScan(scan);
    scan.IndividualPortData(&target, 3);
    scan.IndividualPortData(&target, 5);
    EXPECT_EQ(target.PollChannels, "1,1,1,1,1,0,1,1,");
    EXPECT_EQ(target.StoreFWVersion, "FW:V2.00,");
    EXPECT_EQ(target.StorePorts, "5,");
}

TEST(ChannelInfo, CloneReplacesAndConCatenateAppendsInCallOrder) {
    CChannelInfo a, b, sum;
    a.PollChannels = "1,1,1,1,";
    a.StorePorts = "3,";
    a.SelectedChannels = 2;
    b.PollChannels = "0,1,1,1,";
    b.StorePorts = "5,";
    // Filler that must vanish, which shows that Clone overwrites the list.
    sum.PollChannels = "9,9,9,9,";
    a.PressureUnitOfInstrument = "k";
    a.Clone(&sum);
    EXPECT_EQ(sum.PollChannels, "1,1,1,1,");
    EXPECT_EQ(sum.SelectedChannels, 0);           // not one of the six lists
    EXPECT_EQ(sum.PressureUnitOfInstrument, "k"); // the analyzer's unit goes with its lists
    b.Clone(&sum);                                // a record without a unit keeps the target's
    EXPECT_EQ(sum.PressureUnitOfInstrument, "k");
    // Puts the first record's lists back after the second clone replaced them. Clone writes into
    // its argument, whereas ConCatenateData appends its argument to the object it is called on.
    a.Clone(&sum);
    sum.ConCatenateData(&b);
    EXPECT_EQ(sum.PollChannels, "1,1,1,1,0,1,1,1,");
    EXPECT_EQ(sum.StorePorts, "3,5,");
    // A missing record fails each step on its own and changes nothing.
    a.Clone(nullptr);
    a.ConCatenateData(nullptr);
    EXPECT_EQ(a.PollChannels, "1,1,1,1,");
}

TEST(ChannelInfo, ResetKeepsTempPortsAndUsedChannels) {
    CChannelInfo r;
    fillScan(r);
    r.SelectedChannels = 3;
    r.UsedChannels = "%1%\\";
    r.ResetStoredData();
    EXPECT_EQ(r.SelectedChannels, 0);
    EXPECT_TRUE(r.StorePorts.isEmpty());
    EXPECT_TRUE(r.PollChannels.isEmpty());
    EXPECT_EQ(r.TempPorts, "5,3,");
    EXPECT_EQ(r.UsedChannels, "%1%\\");
}

} // namespace
