/*
 * Keeps one standard's names, kind and shared limits, and clones it together with its limits.
 */
#include "host/Standard.h"

#include <algorithm>

namespace orvex {

void Standard::Initialize(const QString& alphaName, const QString& completeName, int kind) {
    m_alphaName = alphaName;
    m_completeName = completeName;
    m_kind = kind;
}

void Standard::AddLimit(const std::shared_ptr<ILimit>& limit) {
    if (limit)
        m_limits.push_back(limit);
}

void Standard::RemoveLimit(const std::shared_ptr<ILimit>& limit) {
    // Compares pointers, not contents: every entry for this object goes, and an unknown one
    // changes nothing.
    m_limits.erase(std::remove(m_limits.begin(), m_limits.end(), limit), m_limits.end());
}

std::shared_ptr<IStandard> Standard::Clone() const {
    auto copy = std::make_shared<Standard>();
    copy->Initialize(m_alphaName, m_completeName, m_kind);
    // AddLimit refuses null, so each entry can be dereferenced here.
    for (const auto& limit : m_limits)
        copy->AddLimit(limit->Clone());
    return copy;
}

} // namespace orvex
