/*
 * Flow is computed in doubles, with 32-bit shifts and wraparound reproduced where needed.
 * instFlowRate picks an earlier sample from the history and passes the time and volume differences
 * to ulFlowRate. For long spans or large volumes, that method divides by whole seconds from
 * RShiftLong. Both shifts go through checkedLong, which raises on a bad count before any bits
 * move.
 */
#include "vti/decode/FlowArithmetic.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "vti/decode/ChannelHistory.h"

#include <cmath>

namespace vti {

namespace {

int32_t checkedLong(double value, int shift) {
    if (shift < 1 || shift > 30) orvex::raise(orvex::err::InvalidProcedureCall);
    return orvex::rt::toLong(value);
}

} // namespace

double FlowArithmetic::ulFlowRate(double time, double vol) {
    if (vol == 0) return 0;
    // 450000 x 36 x 256 is about 4.147e9, just under 2^32; above 110000000 even vol x 36 nears
    // that limit, so the division comes first.
    if (vol > 110000000.0 && time >= 256) return vol / RShiftLong(time, 8) * 36;
    if (time >= 76800 || (time >= 256 && vol > 450000)) return vol * 36 / RShiftLong(time, 8);
    if (time == 0) return 0;
    // The product is taken as an unsigned 32-bit number, its low 32 bits beyond that.
    const auto product = static_cast<int64_t>(orvex::rt::roundHalfEven(vol * 36));
    const auto u = static_cast<uint32_t>(static_cast<uint64_t>(product) * 256u);
    return static_cast<double>(u) / time;
}

int32_t FlowArithmetic::LShiftLong(double value, int shift) {
    const auto v = static_cast<uint32_t>(checkedLong(value, shift));
    return static_cast<int32_t>(v << shift);
}

int32_t FlowArithmetic::RShiftLong(double value, int shift) {
    const auto v = static_cast<uint32_t>(checkedLong(value, shift));
    // Unsigned, so -256 shifted by 8 gives 16777215, not -1.
    return static_cast<int32_t>((v & 0xFFFFFFFEu) >> shift);
}

double FlowArithmetic::instFlowRate(const ChannelHistory& s, int64_t nIndex, int64_t nStep, bool rangeGuard) {
    if (rangeGuard && (nIndex <= 0 || nIndex >= s.highest())) return 0;
    if (nIndex < 0 || nIndex > s.highest()) return 0;
    if (nIndex - nStep < 0) nStep = nIndex;
    const double tNow = static_cast<double>(s.time(nIndex));
    const double volNow = static_cast<double>(s.volume(nIndex));
    double tThen = 0;
    double volThen = 0;
    int64_t b = nStep;
    if (nStep < 0) {
        const double threshold = -static_cast<double>(nStep);
        // Kept when no sample is far enough back in volume: the walk below is skipped and the rate
        // counts from time 0 and volume 0.
        b = nIndex + 1;
        for (int64_t c = 1; c <= nIndex; ++c) {
            if (volNow - static_cast<double>(s.volume(nIndex - c)) >= threshold) {
                b = c;
                break;
            }
        }
    }
    // Step 0 starts at the sample itself, difference 0, and walks back to at least 128 ticks or
    // the oldest sample.
    while (nIndex - b >= 0) {
        tThen = static_cast<double>(s.time(nIndex - b));
        volThen = static_cast<double>(s.volume(nIndex - b));
        if (tNow - tThen >= 128) break;
        ++b;
    }
    if (volNow < volThen) return 0;
    return ulFlowRate(tNow - tThen, volNow - volThen);
}

} // namespace vti
