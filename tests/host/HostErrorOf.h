#pragma once

#include "host/HostError.h"
#include "tests/platform/RuntimeErrorOf.h"

#include <cstdint>
#include <functional>

// The host error code a call raises, or 0 when it returns normally: lets a table of cases
// compare codes without a try block each.
inline uint32_t hostErrorOf(const std::function<void()>& f) {
    return errorNumberOf(f, &orvex::HostError::code);
}
