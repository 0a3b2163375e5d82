#pragma once

#include <exception>

// The graph library traces nothing: a drawing step that fails is skipped and the next one
// runs. Wrap each such step.
template <class F> void skipStep(F&& step) noexcept {
    try {
        step();
    } catch (const std::exception&) {
    }
}
