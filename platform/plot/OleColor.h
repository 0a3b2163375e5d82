#pragma once

#include <QColor>
#include <cstdint>

namespace orvex {

// Colours as the controls take them: 0x00BBGGRR with red in the lowest byte; a value with the
// top bit set names a system colour by its index in the low byte.
QColor colorFromOle(uint32_t ole);
uint32_t oleFromColor(const QColor& color);

} // namespace orvex
