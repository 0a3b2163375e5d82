#pragma once

namespace orvex {

// The keyboard's virtual key number of a Qt key, as the controls' key events report it to their
// owners (8 Backspace, 13 Enter, 38 Up, 46 Delete, 112 F1 ...); 0 for a key without one.
int virtualKeyCode(int qtKey);

} // namespace orvex
