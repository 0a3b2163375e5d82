/*
 * Looks properties up by name with a linear search that ignores case; Add relies on the same
 * comparison to keep names unique.
 */
#include "host/MtiProperties.h"

#include <algorithm>

namespace orvex {

std::shared_ptr<IMtiProperty> MtiProperties::Item(const QString& name) const {
    for (const auto& p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

void MtiProperties::Add(const std::shared_ptr<IMtiProperty>& property) {
    if (!property)
        return;
    for (auto& p : m_items)
        if (p->Name().compare(property->Name(), Qt::CaseInsensitive) == 0) {
            // Replaces the object in its old position, so the order stays; whoever still holds the
            // former property no longer reaches the collection through it.
            p = property;
            return;
        }
    m_items.push_back(property);
}

void MtiProperties::Remove(const QString& name) {
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](const auto& p) { return p->Name().compare(name, Qt::CaseInsensitive) == 0; }),
                  m_items.end());
}

} // namespace orvex
