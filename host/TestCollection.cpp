/*
 * Keeps test elements in order, inserts them after a given one, and finds them by position or test
 * ID.
 */
#include "host/TestCollection.h"

#include "host/ITestElement.h"
#include "platform/automation/RuntimeError.h"

#include <algorithm>

namespace orvex {

void TestCollection::Add(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<ITestElement>& after,
                         int) {
    if (!element)
        raise(err::ObjectRequired);
    // A null or unknown `after` gives end(), so the element is appended.
    auto at = after ? std::find(m_items.begin(), m_items.end(), after) : m_items.end();
    // end() must not be advanced; only a found position moves one on.
    if (at != m_items.end())
        ++at;
    m_items.insert(at, element);
}

std::shared_ptr<ITestElement> TestCollection::Item(int index) const {
    // Positions count from 1, so Item(1) is m_items[0].
    if (index < 1 || index > Count())
        raise(err::SubscriptOutOfRange);
    return m_items[static_cast<size_t>(index - 1)];
}

std::shared_ptr<ITestElement> TestCollection::FindTest(long testId) const {
    for (const auto& e : m_items)
        if (e && e->TestID() == testId)
            return e;
    return nullptr;
}

} // namespace orvex
