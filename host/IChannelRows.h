#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <QStringList>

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
};

} // namespace orvex
