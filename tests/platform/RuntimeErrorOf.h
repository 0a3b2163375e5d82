#pragma once

#include "platform/automation/RuntimeError.h"

#include <functional>

// The number a call's error of type Error carries (read by `number`), or 0 when the call returns
// normally: lets a table of cases compare numbers without a try block each.
template <class Error, class Number>
Number errorNumberOf(const std::function<void()>& call, Number (Error::*number)() const) {
    try {
        call();
    } catch (const Error& e) {
        return (e.*number)();
    }
    return 0;
}

// The run-time error number a call raises, or 0.
inline long runtimeErrorOf(const std::function<void()>& call) {
    return errorNumberOf(call, &orvex::RuntimeError::number);
}
