#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

// One limit of a limit standard: a key (the measurement code it applies to), a unit, a value
// per side (0 high, 1 low, see ELimitValue) with a flag telling whether that side is in use, and
// an expression that says how a value becomes a limit ("Y", "X+Y", "X+(X*Y%)"; empty is "Y").
class ILimit : public virtual IHostObject {
public:
    virtual void Initialize(const QString& key, const QString& unit, const QString& description,
                            const QString& remark) = 0;
    virtual QString Key() const = 0;
    virtual QString Unit() const = 0;
    virtual void SetUnit(const QString& unit) = 0;
    // The value of that side (single precision); 0 for a side not in use.
    virtual float Value(int side) const = 0;
    // Sets the value of that side and puts the side in use.
    virtual void SetValue(int side, float value) = 0;
    virtual bool HasValue(int side) const = 0;
    // Takes the side out of use.
    virtual void ClearValue(int side) = 0;
    // A limit has one expression, used for both sides; `index` is always 0.
    virtual QString Expression(int index = 0) const = 0;
    virtual void SetExpression(int index, const QString& expression) = 0;
    virtual std::shared_ptr<ILimit> Clone() const = 0;
};

} // namespace orvex
