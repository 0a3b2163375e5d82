#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

// A named value of an analyzer record.
class IMtiProperty : public virtual IHostObject {
public:
    virtual QString Name() const = 0;
    virtual QString Value() const = 0;
    virtual void SetValue(const QString& value) = 0;
    // A new property object with the same name and value.
    virtual std::shared_ptr<IMtiProperty> Clone() const = 0;
};

} // namespace orvex
