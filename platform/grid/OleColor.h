#pragma once

#include <QColor>
#include <cstdint>

// Colours as the dialogs name them: OLE colour values, red in the lowest byte, and values with
// the top bit set naming a system colour by its index.
namespace orvex::ole {

constexpr uint32_t Black = 0x00000000;
constexpr uint32_t Red = 0x000000FF;
constexpr uint32_t Blue = 0x00FF0000;
constexpr uint32_t White = 0x00FFFFFF;
constexpr uint32_t LightYellow = 0x00C0FFFF;
constexpr uint32_t SysButtonFace = 0x8000000F;
constexpr uint32_t SysWindowBackground = 0x80000005;
constexpr uint32_t SysWindowText = 0x80000008;
constexpr uint32_t SysGrayText = 0x80000011;

// The screen colour of an OLE colour value; system colours come from the application palette.
QColor toColor(uint32_t ole);

} // namespace orvex::ole
