#pragma once

#include <cstdint>

namespace OrvexQueloLink {

// Communication status that the port objects report.
enum ECommsStatus : int32_t {
    ecsPerformed = 1,
    ecsUnknownMsg = 2,
    ecsClientAborted = 3,
    ecsTimedOut = 4,
    ecsIllegalPort = 5,
    ecsMTINotFound = 6,
    ecsMTINotReady = 7,
    ecsErrorReadingPort = 8,
    ecsPortBusy = 9,
    ecsOperationAborted = 10,
    ecsOK = 11,
    ecsUnexpectedReply = 12,
    ecsErrorUnknown = 99,
};

} // namespace OrvexQueloLink
