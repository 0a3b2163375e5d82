#pragma once

#include "platform/automation/RuntimeError.h"

#include <QString>
#include <exception>
#include <source_location>
#include <utility>

// Every public procedure traps its own errors: the error is traced as
// "<description>\r\nin <Project.Object.Procedure> at line <n>" and the procedure returns its
// default result, so callers see defaults, not errors.
namespace orvex {

void traceError(const char* where, const QString& description, unsigned line);
void traceCurrentError(const char* where, std::source_location fallback);

// return guarded("OrvexQuelo4vti.CQuelo4VTI.StartTest", [&] { ...; return true; }, false);
template <class F, class R>
R guarded(const char* where, F&& body, R defaultResult,
          std::source_location loc = std::source_location::current()) {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        traceCurrentError(where, loc);
        return defaultResult;
    }
}

// guarded("OrvexQuelo4vti.CQuelo4VTI.DestroyVTI", [&] { ... });
template <class F>
void guarded(const char* where, F&& body, std::source_location loc = std::source_location::current()) {
    try {
        std::forward<F>(body)();
    } catch (...) {
        traceCurrentError(where, loc);
    }
}

// A step that may fail on its own while the procedure goes on ("resume next").
template <class F>
void step(const char* where, F&& body, std::source_location loc = std::source_location::current()) {
    guarded(where, std::forward<F>(body), loc);
}

} // namespace orvex
