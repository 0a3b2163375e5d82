#pragma once

#include "platform/automation/Variant.h"

#include <QString>
#include <initializer_list>

// The trace module: one line of diagnostic text to the trace viewer when one runs. Each
// deliverable that traces builds its own copy in, and each copy looks for the viewer once, at
// its first Trace call.
namespace mTrace {

// One line: every value's text followed by a TAB, in the Windows-1252 code page.
void Trace(std::initializer_list<orvex::Variant> values);
inline void Trace(const QString& text) { Trace({orvex::Variant(text)}); }

// True when a viewer is known; makes the search on its first call.
bool DoTrace();

// For tests: forget the search, as a freshly loaded module would.
void resetForTest();

} // namespace mTrace
