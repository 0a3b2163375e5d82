#pragma once

#include "host/IHostObject.h"
#include "platform/automation/Variant.h"

#include <QString>

namespace orvex {

// The host's installation settings: "Path" (the installation folder, ending in "/"), "GUI" (the
// name of the user-interface language folder, e.g. "English") and "Test guide settings" (the
// number the registry holds under "Software\Brenk\Orvex\Executive\System"). Other names give an
// Empty value.
class IHostSettings : public virtual IHostObject {
public:
    virtual Variant Value(const QString& name) const = 0;
};

} // namespace orvex
