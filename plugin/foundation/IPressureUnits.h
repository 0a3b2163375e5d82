#pragma once

namespace OrvexQuelo4 {

// The pressure unit of an occlusion test (1 mmHg, 2 kPa, 3 psi) lives in its configuration;
// the limit data reads it and writes a unit chosen in the limit editor back through this.
class IPressureUnitSource {
public:
    virtual ~IPressureUnitSource() = default;
    virtual int PressureUnit() const = 0;
    virtual void SetPressureUnit(int unit) = 0;
};

// The limit data converts its peak-pressure limits when the configuration's unit changes; the
// configuration reaches it through its owner's limits and asks for the conversion through this.
class IPressureLimitRefresh {
public:
    virtual ~IPressureLimitRefresh() = default;
    virtual void RefreshLimits(int pressureUnit) = 0;
};

} // namespace OrvexQuelo4
