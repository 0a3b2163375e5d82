/*
 * Declares an ordered, shared-ownership list of test elements whose positions start at 1.
 */
#pragma once

#include "host/ITestCollection.h"

namespace orvex {

class TestCollection : public ITestCollection {
public:
    // The mode has no effect here; a null element raises an error.
    void Add(const std::shared_ptr<ITestElement>& element, const std::shared_ptr<ITestElement>& after,
             int mode) override;
    int Count() const override { return static_cast<int>(m_items.size()); }
    // Raises "subscript out of range" outside 1..Count.
    std::shared_ptr<ITestElement> Item(int index) const override;
    // A copy of the list, so later changes to the collection do not disturb a caller's loop.
    std::vector<std::shared_ptr<ITestElement>> Items() const override { return m_items; }
    std::shared_ptr<ITestElement> FindTest(long testId) const override;
    void Clear() override { m_items.clear(); }

private:
    std::vector<std::shared_ptr<ITestElement>> m_items;
};

} // namespace orvex
