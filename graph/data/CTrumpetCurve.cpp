#include "graph/data/CTrumpetCurve.h"

#include "graph/data/CTrumpetCurveSetting.h"

#include <algorithm>
#include <cstdint>

CTrumpetCurve::CTrumpetCurve() : m_range(std::make_shared<CTrumpetCurveRange>()) {}

const CObservationWindow* CTrumpetCurve::Window(int32_t i) const {
    if (i < 1 || i > WindowCount()) return nullptr;
    return &m_windows[static_cast<size_t>(i - 1)];
}

void CTrumpetCurve::SetupWindows(float setRate, int32_t dT, std::shared_ptr<CTrumpetCurveSetting> setting) {
    m_setting = std::move(setting);
    m_dT = dT;
    m_windows.clear();
    m_lastWindowLength = 0;
    if (!m_setting || dT < 1) return;
    const std::vector<int32_t> spans = m_setting->TimeSpansArray();
    const int64_t factor = m_setting->Unit() == etu_dT ? dT : 60;
    m_windows.resize(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        const int64_t length = spans[i] * factor;
        m_windows[i].Setup(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), dT, setRate);
    }
    if (!m_windows.empty()) m_lastWindowLength = m_windows.back().Length();
}

void CTrumpetCurve::AddSample(const std::vector<float>& samples, int64_t k) {
    if (m_windows.empty() || !m_range->IsApplicable(k, m_dT)) return;
    const int64_t start = m_range->StartDT(m_dT);
    for (CObservationWindow& window : m_windows)
        window.AddSample(samples, k, start);
}

void CTrumpetCurve::ResetWindows() {
    for (CObservationWindow& window : m_windows)
        window.Reset();
}
