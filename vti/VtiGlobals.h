#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

class CChannelRun;

namespace vti {

// The per-channel settings rows of a configuration ("GridDetails"), fields separated by "#".
using GridDetails = orvex::Collection<QString>;

// Run values that exist once per process and are shared by every access object, test
// parameters object and result object of the library (and read by the channel dialogs).
struct VtiGlobals {
    bool gblnAutoStart = false;
    bool gblnAllowFewer = false;
    int32_t glTotalChannelsSelCustomSetup = 0;
    int32_t glTotalChSelectedForTest = 0;
    int32_t glTotalChannelsRemaining = 0;
    bool gblnAgainRunTest = false;
    bool gblnAgainRunTestStarted = false;
    bool gblnTestStopped = false;
    bool gblnTestCancelled = false;
    // The channel selection's cancel flag: True after its Cancel step, False after OK.
    bool gblnSelectionCancelled = false;
    QString gsPreviousSelection;
    QString gsPressureUnit;
    QString gsTestID;
    QString gsRunningChannels;
    // The settings rows last handed to a CTestParams, by reference.
    std::shared_ptr<GridDetails> gcolGridDetails;
    // The channel whose samples the flow and bolus members of CQuelo4Result work on.
    std::shared_ptr<CChannelRun> currentChannel;

    static VtiGlobals& instance();
    // For tests: the state of a freshly loaded library.
    static void resetForTest();
};

inline VtiGlobals& globals() {
    return VtiGlobals::instance();
}

// The analyzer parameter (the first field, the text before the first "#") of the settings row at
// the 1-based position, or nothing when there is no such row.
bool gridRowField0(int32_t position, QString& field);

} // namespace vti
