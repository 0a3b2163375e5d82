#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace orvex {

// A configuration with one settings row per test channel, which the host can have judged before
// the rows reach the analyzers: a row the configuration's own editor could not have written
// cannot be run. Offered by the configurations that have rows (ask with dynamic_pointer_cast).
class IChannelRows : public virtual IHostObject {
public:
    // The rows, one per test channel number in order (row 1 for test channel 1).
    virtual QStringList ChannelRows() const = 0;
    // Why the row cannot be run, naming the field ("Flow rate[ml/h] \"abc\" is not a number from
    // 0 to 2000"); empty when it can.
    virtual QString RowProblem(const QString& row) const = 0;
    // Why a channel running the row (one that can be run) would never stop by a stop rule of its
    // own, or would stop at once, naming the fields ("the channel never stops: Total volume[ml]
    // \"0\" (no volume stop), and Stop at time \"0\" (no stop time)"); empty when a stop rule
    // ends it. `bolusDemands`: the clock seconds after the start at which the channel is given a
    // bolus demand (PCA), none when it gets none. In the window the user's Stop ends such a run;
    // a run that nobody watches must not take it.
    virtual QString RowEndless(const QString& row, const std::vector<int>& bolusDemands) const = 0;
    // Whether a run may take fewer analyzer channels than there are rows; the rows left over are
    // then run after it, on the channels of the run, as a run of the remaining channels.
    virtual bool AllowsFewerChannels() const = 0;
};

} // namespace orvex
