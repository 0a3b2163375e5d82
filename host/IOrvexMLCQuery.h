#pragma once

#include "host/IHostObject.h"
#include "host/MLCQueryRecord.h"

#include <QString>

namespace orvex {

// The host's analyzer query interface, implemented by an instrument library: the host asks it
// which analyzer answers on a port.
class IOrvexMLCQuery : public virtual IHostObject {
public:
    virtual QString FWVersion() const = 0;
    virtual QString MtiType() const = 0;
    virtual QString SerialNo() const = 0;
    virtual MLCQueryRecord QueryMTI(long port) = 0;
};

} // namespace orvex
