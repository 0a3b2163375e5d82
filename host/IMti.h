#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

class IMtiProperties;

// An analyzer record of the test setup ("MTI" data): who made it (plug-in id and record id),
// the analyzer's name, serial number and firmware, and named values.
class IMti : public virtual IHostObject {
public:
    virtual QString Owner() const = 0;
    virtual long ID() const = 0;
    virtual QString Name() const = 0;
    virtual QString SerialNumber() const = 0;
    virtual QString Firmware() const = 0;
    virtual std::shared_ptr<IMtiProperties> Properties() const = 0;
    virtual void SetOwner(const QString& plugInId, long id) = 0;
    virtual void SetIdentity(const QString& name, const QString& serialNumber, const QString& firmware) = 0;
    // Adds or replaces the named value.
    virtual void SetProperty(const QString& name, const QString& value) = 0;
};

} // namespace orvex
