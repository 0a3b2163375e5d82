#pragma once

#include <cstdint>

// Everything a printout needs to draw one axis. Ticks are in tick units: a tick t stands for
// the data value t / Divisor.
struct TPrintAxis {
    int32_t FirstTick = 0;
    int32_t LastTick = 0;
    int32_t TickStep = 0;
    int32_t Divisor = 0;
    int32_t Offset = 0; // report coordinate of data value 0
    float Scale = 0;    // report units per data unit
    int32_t X1 = 0;
    int32_t Y1 = 0;
    int32_t X2 = 0;
    int32_t Y2 = 0;
};
