/*
 * Keeps shared analyzer records in the order they were added, duplicates included.
 */
#pragma once

#include "host/IMtiList.h"

namespace orvex {

class MtiList : public IMtiList {
public:
    int Count() const override { return static_cast<int>(m_items.size()); }
    std::vector<std::shared_ptr<IMti>> Items() const override { return m_items; }
    void Add(const std::shared_ptr<IMti>& record) override {
        // Null records are dropped, so readers of Items() need not expect them.
        if (record)
            m_items.push_back(record);
    }

private:
    std::vector<std::shared_ptr<IMti>> m_items;
};

} // namespace orvex
