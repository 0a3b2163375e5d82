#pragma once

#include <cstdint>

// A rectangle in report coordinates (vertical positions grow downwards).
struct TPrintRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};
