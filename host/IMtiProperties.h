#pragma once

#include "host/IMtiProperty.h"

#include <vector>

namespace orvex {

// The named values of an analyzer record, in the order they were added.
class IMtiProperties : public virtual IHostObject {
public:
    virtual int Count() const = 0;
    virtual std::vector<std::shared_ptr<IMtiProperty>> Items() const = 0;
    // The property with that name (compared without regard to case), or none.
    virtual std::shared_ptr<IMtiProperty> Item(const QString& name) const = 0;
    // Adds the property; one with the same name is replaced in place.
    virtual void Add(const std::shared_ptr<IMtiProperty>& property) = 0;
    // Removes the property with that name; nothing happens when there is none.
    virtual void Remove(const QString& name) = 0;
};

} // namespace orvex
