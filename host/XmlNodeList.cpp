/*
 * Hands out list entries by zero-based index and raises SubscriptOutOfRange for an index outside
 * the list.
 */
#include "host/XmlNodeList.h"

#include "platform/automation/RuntimeError.h"

namespace orvex {

std::shared_ptr<IXmlElement> XmlNodeList::Item(int index) const {
    if (index < 0 || index >= Count())
        raise(err::SubscriptOutOfRange);
    return m_items[static_cast<size_t>(index)];
}

} // namespace orvex
