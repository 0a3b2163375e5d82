#pragma once

#include "common/TestTypes.h"

#include <array>
#include <memory>

namespace OrvexQuelo4 {

// The result of each test type (100 Flow, 200 Occlusion, 300 Dual Flow, 400 PCA) that a live
// view was initialised with. A view keeps the slot of every type it has met: initialising it for
// one type leaves the others as they were.
template <class Result> class ResultSlots {
public:
    // Keeps the result under its type; false for a type the plug-in does not know.
    bool take(long testType, std::shared_ptr<Result> result) {
        const auto slot = orvex::testtype::indexOf(testType);
        if (!slot) return false;
        m_slots[*slot] = std::move(result);
        return true;
    }
    // The result kept for the type; none for a type not met or not known.
    std::shared_ptr<Result> of(long testType) const {
        const auto slot = orvex::testtype::indexOf(testType);
        return slot ? m_slots[*slot] : nullptr;
    }

private:
    std::array<std::shared_ptr<Result>, 4> m_slots;
};

} // namespace OrvexQuelo4
