#pragma once

#include "host/IHostObject.h"

#include <memory>

namespace orvex {
class IMeasurement;
class IStandards;

// The host's judgement, offered by the standards collection.
class IStandardsCheck : public virtual IHostObject {
public:
    // None when the measurement passes; otherwise a collection of the standards it fails, in
    // collection order. With selected standards (the test setup's choice) only the standards of
    // the collection that are among them (same names) are checked; without, every standard.
    virtual std::shared_ptr<IStandards> FindFailed(const std::shared_ptr<IMeasurement>& measurement,
                                                   const std::shared_ptr<IStandards>& selected) const = 0;
};

} // namespace orvex
