#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

class IXmlElement;

// The host's XML document of a test document. Elements are made through it and belong to it;
// a new element is not yet placed anywhere until an element of the document appends it.
class IXmlDocument : public virtual IHostObject {
public:
    virtual ~IXmlDocument() = default;

    // A new element with that tag, not yet placed; none when the tag is not a valid XML name.
    virtual std::shared_ptr<IXmlElement> CreateElement(const QString& tag) = 0;
};

} // namespace orvex
