#pragma once

#include <QString>
#include <cstdint>

// Time texts shared by the instrument library and the plug-in.

// "hh:mm:ss", a leading "-" for negative counts; hours are not capped at two digits.
QString SecondsToTimeString(int64_t seconds);
// Decimal text with a leading "0" below 10.
QString PrependZero(int64_t n);
