#pragma once

#include "host/IHostObject.h"

#include <memory>
#include <vector>

namespace orvex {

class ITestElement;

// An ordered collection of test elements (the plug-in's templates, the steps of a document).
class ITestCollection : public virtual IHostObject {
public:
    // Adds the element after `after` (none: at the end); `mode` is 1.
    virtual void Add(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<ITestElement>& after,
                     int mode) = 0;
    virtual int Count() const = 0;
    // Position from 1.
    virtual std::shared_ptr<ITestElement> Item(int index) const = 0;
    virtual std::vector<std::shared_ptr<ITestElement>> Items() const = 0;
    // The first element with that test type id, or none.
    virtual std::shared_ptr<ITestElement> FindTest(long testId) const = 0;
    virtual void Clear() = 0;
};

} // namespace orvex
