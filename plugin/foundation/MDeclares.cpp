/*
 * Defines the auto-advance state at rest: stage 0, flags off.
 */
#include "plugin/foundation/MDeclares.h"

namespace OrvexQuelo4::MDeclares {

bool mfRunAutoAdvance = false;
int32_t mlAutoStartStage = 0;
bool mfResultValueAsked = false;

} // namespace OrvexQuelo4::MDeclares
