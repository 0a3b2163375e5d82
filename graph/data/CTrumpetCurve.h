#pragma once

#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurveRange.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CTrumpetCurveSetting;

// The trumpet curve of one waveform: one observation window per span of a time-span setting,
// and the evaluation range of the run.
class CTrumpetCurve {
public:
    CTrumpetCurve();

    int32_t WindowCount() const { return static_cast<int32_t>(m_windows.size()); }
    // Window i, counted from 1; none outside 1..WindowCount.
    const CObservationWindow* Window(int32_t i) const;
    int32_t LastWindowLength() const { return m_lastWindowLength; }
    std::shared_ptr<CTrumpetCurveSetting> Setting() const { return m_setting; }
    // Shared with the graph settings side panel, which parses new ends into it.
    std::shared_ptr<CTrumpetCurveRange> Range() const { return m_range; }
    int32_t dT() const { return m_dT; }

    // Replaces the windows by one per span of the setting (none without a setting), keeping
    // the range. Spans of the unit dT are sample counts, all others minutes.
    void SetupWindows(float setRate, int32_t dT, std::shared_ptr<CTrumpetCurveSetting> setting);
    // Feeds sample k to every window when the range takes it; raises when k is outside the array.
    void AddSample(const std::vector<float>& samples, int64_t k);
    // Feeds samples from..to in order, as AddSample for each of them would (a sample outside the
    // array raises there, after the samples before it were fed), with far less work a sample.
    void AddSamples(const std::vector<float>& samples, int64_t from, int64_t to);
    void ResetWindows();

    // Seconds of the waveform that hold no measurement (the link lost their records), both ends
    // included, in order and apart. No window takes them in: a window's mean is taken over
    // measured samples that follow each other, and after a gap every window fills afresh.
    using Span = std::pair<int32_t, int32_t>;
    void setUnmeasured(std::vector<Span> spans) { m_unmeasured = std::move(spans); }
    const std::vector<Span>& Unmeasured() const { return m_unmeasured; }

private:
    std::vector<CObservationWindow> m_windows;
    std::shared_ptr<CTrumpetCurveSetting> m_setting;
    int32_t m_lastWindowLength = 0;
    std::shared_ptr<CTrumpetCurveRange> m_range;
    int32_t m_dT = 0;
    std::vector<Span> m_unmeasured;
    // Samples were left out since the windows last took one: they fill again from the next.
    bool m_restartPending = false;
    // The first sample after the last gap (-1: none), where the windows fill again from.
    int64_t m_segmentStart = -1;
    // The span that holds sample k, or the end when none does.
    std::vector<Span>::const_iterator unmeasuredAt(int64_t k) const;
    // Feeds measured samples lo..hi (inside the array) whose windows start at s.
    void feed(const std::vector<float>& samples, int64_t lo, int64_t hi, int64_t s);
};
