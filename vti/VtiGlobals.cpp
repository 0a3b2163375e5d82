/*
 * Holds the process's one set of run values and reads the first field of a settings row from it.
 */
#include "vti/VtiGlobals.h"

#include "common/SettingsRow.h"
#include "vti/CChannelRun.h"

namespace vti {

VtiGlobals& VtiGlobals::instance() {
    static VtiGlobals g;
    return g;
}

void VtiGlobals::resetForTest() {
    instance() = VtiGlobals{};
}

bool gridRowField0(int32_t position, QString& field) {
    const auto& rows = globals().gcolGridDetails;
    // On false the caller's field keeps its old value.
    if (!rows || position < 1 || position > rows->Count()) return false;
    field = orvex::SettingsRow::analyzerParameter(rows->Item(position));
    return true;
}

} // namespace vti
