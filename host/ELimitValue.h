#pragma once

namespace orvex {

// The side of a limit.
enum ELimitValue { elvHigh = 0, elvLow = 1 };

} // namespace orvex
