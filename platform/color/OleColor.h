#pragma once

#include <QColor>
#include <cstdint>

// Colours as the controls and dialogs name them: OLE colour values 0x00BBGGRR, red in the lowest
// byte; a value with the top bit set names a system colour by its index in the low byte. The grid
// and the plot both convert through here, so one number gives one colour everywhere.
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
constexpr uint32_t SysActiveTitle = 0x80000002;
constexpr uint32_t SysInactiveTitle = 0x80000003;
constexpr uint32_t SysTitleText = 0x80000009;
constexpr uint32_t SysInactiveTitleText = 0x80000013;

// The screen colour of an OLE colour value; system colours come from the application palette
// where it has them, fixed colours otherwise, the window colour for an index it does not know.
QColor toColor(uint32_t ole);

} // namespace orvex::ole
