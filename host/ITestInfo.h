#pragma once

#include "host/IHostObject.h"

#include <QString>

namespace orvex {

// The name of a test element as the host lists it.
class ITestInfo : public virtual IHostObject {
public:
    virtual void SetName(const QString& name, const QString& description) = 0;
    virtual QString Name() const = 0;
    virtual QString Description() const = 0;
    virtual QString AltName() const = 0;
    virtual void SetAltName(const QString& altName) = 0;
};

} // namespace orvex
