#pragma once

#include "host/IXmlNodeList.h"

#include <vector>

namespace orvex {

// The child elements of an element as they were when the list was asked for.
class XmlNodeList : public IXmlNodeList {
public:
    explicit XmlNodeList(std::vector<std::shared_ptr<IXmlElement>> items) : m_items(std::move(items)) {}

    int Count() const override { return static_cast<int>(m_items.size()); }
    std::shared_ptr<IXmlElement> Item(int index) const override;

private:
    std::vector<std::shared_ptr<IXmlElement>> m_items;
};

} // namespace orvex
