#include "graph/data/CObservationWindow.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <algorithm>

namespace rt = orvex::rt;

namespace {

// Four windows side by side in one register; the arithmetic on it is lane by lane, each lane
// the same single-precision operation the one-window code does.
using Lanes = float __attribute__((vector_size(16)));
constexpr size_t kLanes = 4;
// Registers a group works at once: enough independent sums that the adds of one sample do not
// wait on each other.
constexpr size_t kRegisters = 4;
constexpr size_t kGroup = kLanes * kRegisters;

} // namespace

void CObservationWindow::Setup(int32_t length, int32_t dT, float setRate) {
    if (dT < 1) orvex::raise(orvex::err::DivisionByZero);
    m_setRate = setRate;
    m_length = length;
    m_count = length / dT;
    Reset();
}

void CObservationWindow::Reset() {
    m_runningSum = 0;
    m_minSum = 0;
    m_maxSum = 0;
    m_full = false;
}

void CObservationWindow::outOfRange() {
    orvex::raise(orvex::err::SubscriptOutOfRange);
}

float CObservationWindow::percentOf(float sum) const {
    if (m_count == 0 || m_setRate == 0) return 0;
    // The mean deviation is rounded first, then its ratio to the set rate; both to four places
    // with halves to even.
    const float deviation = rt::toSingle(rt::roundHalfEven(double(sum) / m_count - m_setRate, 4));
    const double ratio = rt::roundHalfEven(double(deviation) / m_setRate, 4);
    return rt::toSingle(100 * ratio);
}

void CObservationWindow::AddSamples(std::span<CObservationWindow> windows, const std::vector<float>& samples,
                                    int64_t lo, int64_t hi, int64_t s) {
    const float* x = samples.data();
    for (size_t first = 0; first < windows.size(); first += kGroup) {
        const std::span<CObservationWindow> group =
            windows.subspan(first, std::min(kGroup, windows.size() - first));
        // Until every window of the group is full, each one takes its samples on its own.
        int64_t steady = lo;
        for (const CObservationWindow& w : group)
            steady = std::max(steady, s + w.m_count);
        for (int64_t k = lo; k <= std::min(hi, steady - 1); ++k)
            for (CObservationWindow& w : group)
                w.AddSample(samples, k, s);
        if (steady > hi) continue;

        // From here on every window adds the new sample, takes off the one that leaves it and
        // follows its extremes. Lanes without a window (a group's last register) take a window
        // of no samples, whose figures are thrown away.
        int64_t count[kGroup] = {};
        Lanes sum[kRegisters] = {}, min[kRegisters] = {}, max[kRegisters] = {};
        for (size_t i = 0; i < group.size(); ++i) {
            count[i] = group[i].m_count;
            sum[i / kLanes][i % kLanes] = group[i].m_runningSum;
            min[i / kLanes][i % kLanes] = group[i].m_minSum;
            max[i / kLanes][i % kLanes] = group[i].m_maxSum;
        }
        for (int64_t k = steady; k <= hi; ++k) {
            const float in = x[k];
            for (size_t r = 0; r < kRegisters; ++r) {
                const int64_t* c = count + r * kLanes;
                const Lanes out = {x[k - c[0]], x[k - c[1]], x[k - c[2]], x[k - c[3]]};
                sum[r] = sum[r] + in;
                sum[r] = sum[r] - out;
                min[r] = sum[r] < min[r] ? sum[r] : min[r];
                max[r] = sum[r] > max[r] ? sum[r] : max[r];
            }
        }
        for (size_t i = 0; i < group.size(); ++i) {
            group[i].m_runningSum = sum[i / kLanes][i % kLanes];
            group[i].m_minSum = min[i / kLanes][i % kLanes];
            group[i].m_maxSum = max[i / kLanes][i % kLanes];
        }
    }
}
