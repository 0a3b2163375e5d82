#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One observation window of a trumpet curve: a running sum over the last Count samples and
// the smallest and largest such sum seen since the window first filled.
class CObservationWindow {
public:
    // Percent error of the smallest and of the largest window mean against the set rate;
    // -100 before the first full window. A window of no samples or a set rate of 0 has no
    // meaningful error and reports 0.
    float Min() const { return percentOf(m_minSum); }
    float Max() const { return percentOf(m_maxSum); }
    int32_t Length() const { return m_length; }
    int32_t Count() const { return m_count; }
    // A full window was seen since the last Reset: Min and Max are those of whole windows.
    bool Full() const { return m_full; }

    // Length in seconds; Count = length \ dT. An interval below 1 raises.
    void Setup(int32_t length, int32_t dT, float setRate);
    void Reset();
    // The samples before a gap leave the window: it fills again from the first sample after the
    // gap (the next calls' s) and keeps the extremes of the full windows before it.
    void restart() { m_runningSum = 0; }
    // Feeds sample k of a run whose window starts at index s; samples are expected once each,
    // in order, from s on. An index outside the array raises. Inline: a recalculation of a long
    // run calls it for every sample and window.
    void AddSample(const std::vector<float>& samples, int64_t k, int64_t s) {
        const int64_t size = static_cast<int64_t>(samples.size());
        const int64_t fullAt = s + m_count - 1;
        const int64_t leaving = k - m_count;
        if (k < 0 || k >= size || (k > fullAt && leaving < 0)) outOfRange();
        // The sums stay in single precision, as the stored figures were always computed.
        m_runningSum = m_runningSum + samples[static_cast<size_t>(k)];
        if (k == fullAt) {
            // The first full window of the run sets the extremes; the first one after a gap in
            // the samples (restart) goes on from those before it.
            if (!m_full || m_runningSum < m_minSum) m_minSum = m_runningSum;
            if (!m_full || m_runningSum > m_maxSum) m_maxSum = m_runningSum;
            m_full = true;
        } else if (k > fullAt) {
            m_runningSum = m_runningSum - samples[static_cast<size_t>(leaving)];
            if (m_runningSum < m_minSum) m_minSum = m_runningSum;
            if (m_runningSum > m_maxSum) m_maxSum = m_runningSum;
        }
    }

    // Feeds samples lo..hi, in order, to every window of a run whose windows start at index s:
    // the same single-precision steps in the same order as AddSample for each sample and each
    // window, so the sums come out the same to the bit. lo..hi must lie inside the array. The
    // windows are worked side by side, several at a time, once each of them is full: a
    // recalculation of a long run then costs a fraction of one call per sample and window.
    static void AddSamples(std::span<CObservationWindow> windows, const std::vector<float>& samples,
                           int64_t lo, int64_t hi, int64_t s);

    // The running sum and the smallest and largest full-window sums, as they stand.
    struct Sums {
        float running;
        float min;
        float max;
    };
    Sums sums() const { return {m_runningSum, m_minSum, m_maxSum}; }

private:
    float percentOf(float sum) const;
    [[noreturn]] static void outOfRange();

    int32_t m_length = 0;
    int32_t m_count = 0;
    float m_setRate = 0;
    float m_runningSum = 0;
    float m_minSum = 0;
    float m_maxSum = 0;
    // A full window was seen since the last Reset.
    bool m_full = false;
};
