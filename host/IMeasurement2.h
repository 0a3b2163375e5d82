#pragma once

#include "host/IHostObject.h"
#include "platform/automation/Variant.h"

#include <memory>

namespace orvex {
class ILimit;
class IStandard;

// The limit side of a measurement.
class IMeasurement2 : public virtual IHostObject {
public:
    virtual Variant GetLimitValue(const std::shared_ptr<IStandard>& standard, int side, int formatFlags) = 0;
    virtual Variant GetResultValue(int formatFlags) = 0;
    virtual bool SupportsLimit(int side) = 0;
    virtual float CalculateLimitValue(const std::shared_ptr<ILimit>& limit, int side) = 0;
    // 2 when the measurement fails a matching limit of the standard, 0 otherwise.
    virtual long ValidateLimits(const std::shared_ptr<IStandard>& standard) = 0;
};

} // namespace orvex
