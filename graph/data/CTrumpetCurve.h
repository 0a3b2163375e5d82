#pragma once

#include "graph/data/CObservationWindow.h"
#include "graph/data/CTrumpetCurveRange.h"

#include <cstdint>
#include <memory>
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

private:
    std::vector<CObservationWindow> m_windows;
    std::shared_ptr<CTrumpetCurveSetting> m_setting;
    int32_t m_lastWindowLength = 0;
    std::shared_ptr<CTrumpetCurveRange> m_range;
    int32_t m_dT = 0;
};
