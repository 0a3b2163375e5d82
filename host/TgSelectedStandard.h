#pragma once

#include <QString>

namespace orvex {

// The limit standard chosen in the test guide toolbar's selector: its two names and whether the
// views shall calculate its limits from each measurement. Empty names: none chosen.
struct TgSelectedStandard {
    QString AlphaName;
    QString CompleteName;
    bool CalculateLimits = true;
};

} // namespace orvex
