#pragma once

#include "host/IMti.h"

#include <vector>

namespace orvex {

// The analyzer records of a test setup, in the order they were added.
class IMtiList : public virtual IHostObject {
public:
    virtual int Count() const = 0;
    virtual std::vector<std::shared_ptr<IMti>> Items() const = 0;
    virtual void Add(const std::shared_ptr<IMti>& record) = 0;
};

} // namespace orvex
