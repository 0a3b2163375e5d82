#pragma once

#include <functional>

namespace orvex {

// The message-pumping waits. Every wait of the system goes through these, so calls nest only
// here: events, timer ticks and incoming calls run inside them.

// Pumps messages until `done` answers true or `timeoutMs` of clock time have passed (a
// negative time-out waits without limit). Returns whether `done` answered true.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
// The same with a deadline in real milliseconds, whatever ORVEX_TIME_SCALE says: for waits on
// what a device does physically (a reply, the pacing of its lines, an output leaving the port).
bool waitUntilReal(const std::function<bool()>& done, int realMs);
// Pumps messages for `ms` of clock time.
void waitFor(int ms);
// One pass of the message loop (the original's DoEvents).
void pumpEvents();

} // namespace orvex
