#pragma once

#include <functional>

namespace orvex {

// A tone of `frequency` Hz for `ms` milliseconds. The desktop gives no tone of a chosen pitch, so
// the default is the desktop's bell; tests and headless runs set a handler (BeepRecorder) that
// records the tones instead. One handler for the whole process, as for message boxes.
void Beep(int frequency, int ms);

using BeepHandler = std::function<void(int frequency, int ms)>;
// An empty handler brings the bell back.
void setBeepHandler(BeepHandler handler);
BeepHandler beepHandler();

} // namespace orvex
