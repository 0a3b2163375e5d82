#pragma once

#include <QString>
#include <vector>

namespace orvex::app {

// The bolus demands of `orvex run --trigger` against the PCA row of the channel they reach.
class BolusDemands {
public:
    // The demands (clock seconds after the start) that come once the row's stop time has stopped
    // its channel, which no pump is there to take: a warning naming them, the channel and the
    // stop time; empty when every demand comes before it, or the row stops by no time.
    static QString afterStopTime(const QString& pcaRow, const std::vector<int>& seconds, int testChannel);
};

} // namespace orvex::app
