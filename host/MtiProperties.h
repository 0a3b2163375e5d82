/*
 * Holds an ordered collection of shared properties that are found by name.
 */
#pragma once

#include "host/IMtiProperties.h"

namespace orvex {

class MtiProperties : public IMtiProperties {
public:
    int Count() const override { return static_cast<int>(m_items.size()); }
    // Returns a copy of the vector: changing it leaves the collection alone, but the properties in
    // it are shared.
    std::vector<std::shared_ptr<IMtiProperty>> Items() const override { return m_items; }
    std::shared_ptr<IMtiProperty> Item(const QString& name) const override;
    void Add(const std::shared_ptr<IMtiProperty>& property) override;
    void Remove(const QString& name) override;

private:
    std::vector<std::shared_ptr<IMtiProperty>> m_items;
};

} // namespace orvex
