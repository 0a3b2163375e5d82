#pragma once

#include <cstdint>

namespace OrvexQuelo4::MDeclares {

// Auto-advance and auto-start across the test elements, the test guide window and the
// measurements: a passed run with auto-advance moves to the next test step and arms stage 1;
// the next element's Perform turns it into stage 2 unless the host asked a measurement for its
// result value in between; the window's resize at stage 2 starts the test and goes back to 0.
extern bool mfRunAutoAdvance;
extern int32_t mlAutoStartStage;
extern bool mfResultValueAsked;

} // namespace OrvexQuelo4::MDeclares
