#include "vti/VtiGlobals.h"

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
    if (!rows || position < 1 || position > rows->Count()) return false;
    const QString& row = rows->Item(position);
    const auto hash = row.indexOf(u'#');
    field = hash < 0 ? row : row.left(hash);
    return true;
}

} // namespace vti
