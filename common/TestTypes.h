#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The four test types by their ids, in one order everywhere: Flow 100, Occlusion 200,
// Dual Flow 300, PCA 400. What differs by test type is given as an array in that order.
namespace orvex::testtype {

constexpr std::array<int32_t, 4> kIds = {100, 200, 300, 400};

// The test type's place in kIds (0 Flow .. 3 PCA); none for an id that is no test type.
constexpr std::optional<std::size_t> indexOf(int64_t testId) {
    for (std::size_t i = 0; i < kIds.size(); ++i)
        if (kIds[i] == testId) return i;
    return std::nullopt;
}

// The entry of `perType` for the test type, `otherwise` for an id that is no test type.
template <class T> T pick(int64_t testId, const std::array<T, 4>& perType, T otherwise = T{}) {
    const auto i = indexOf(testId);
    return i ? perType[*i] : otherwise;
}

} // namespace orvex::testtype
