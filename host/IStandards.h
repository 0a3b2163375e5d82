#pragma once

#include "host/IStandard.h"

#include <memory>
#include <vector>

namespace orvex {

class IMeasurement;
class IProgressLog;
class ITestElement;
class IXmlDocument;
class IXmlElement;

// The limit standards of a test.
class IStandards : public virtual IHostObject {
public:
    virtual int Count() const = 0;
    // The standards in order (the enumeration).
    virtual std::vector<std::shared_ptr<IStandard>> Items() const = 0;
    // The standard with these names; `kind` is 0. With an empty complete name the alpha name
    // alone decides. None when there is none.
    virtual std::shared_ptr<IStandard> Find(int kind, const QString& alphaName, const QString& completeName) const = 0;
    virtual std::shared_ptr<IStandards> Clone() const = 0;
    // Fills the collection from an element that Save wrote (any tag); the log is told what was
    // skipped.
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    // A new element of the document holding the whole collection, or none.
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) const = 0;
    virtual void Add(const std::shared_ptr<IStandard>& standard) = 0;
    virtual void Clear() = 0;
    // The test element the standards belong to (held weakly: the element owns its limits).
    virtual void SetOwner(const std::shared_ptr<ITestElement>& owner) = 0;
};

} // namespace orvex
