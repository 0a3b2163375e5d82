#pragma once

#include "host/IHostObject.h"

namespace orvex {

// Offered by limits whose values are computed from the measurement's preset.
class ICalculatedLimit : public virtual IHostObject {
public:
    virtual float Calculate(float preset, int side) const = 0;
};

} // namespace orvex
