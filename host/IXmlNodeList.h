#pragma once

#include <memory>

namespace orvex {

class IXmlElement;

// The child elements of an element, in document order, positions counted from 0.
class IXmlNodeList {
public:
    virtual ~IXmlNodeList() = default;

    virtual int Count() const = 0;
    // The element at position 0..Count()-1; an error (subscript out of range) otherwise.
    virtual std::shared_ptr<IXmlElement> Item(int index) const = 0;
};

} // namespace orvex
