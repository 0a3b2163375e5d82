#pragma once

#include <cstdint>

namespace vti {

class ChannelHistory;

// The analyzer's fixed-point flow arithmetic. Units: time 1/256 s, volume 1/10000 mL, flow
// 1/100 mL/h.
class FlowArithmetic {
public:
    // Flow of `vol` delivered over `time`: vol x 36 x 256 / time, in an order that keeps the
    // intermediate values inside 32 bits as the analyzer's firmware does.
    static double ulFlowRate(double time, double vol);
    // The low 32 bits of the value shifted left, read as signed (shift 1..30).
    static int32_t LShiftLong(double value, int shift);
    // The 32-bit pattern shifted right with zeros entering at the top (shift 1..30).
    static int32_t RShiftLong(double value, int shift);

    // Flow between sample nIndex and an earlier sample at least half a second older. A negative
    // nStep asks for a volume distance instead of a sample distance. With `rangeGuard`, samples
    // at or below 0 and the last sample give 0.
    static double instFlowRate(const ChannelHistory& samples, int64_t nIndex, int64_t nStep, bool rangeGuard);
};

} // namespace vti
