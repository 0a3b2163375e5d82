#pragma once

#include "host/IHostSettings.h"

namespace orvex {

// The installation settings as HostEnvironment holds them.
class HostSettings : public IHostSettings {
public:
    Variant Value(const QString& name) const override;
};

} // namespace orvex
