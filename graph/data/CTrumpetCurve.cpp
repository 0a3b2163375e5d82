#include "graph/data/CTrumpetCurve.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "platform/automation/RuntimeError.h"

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

void CTrumpetCurve::AddSamples(const std::vector<float>& samples, int64_t from, int64_t to) {
    if (m_windows.empty()) return;
    // The samples AddSample would take: none before the start of the phase the waveform is
    // judged in, and only those of the evaluation range when there is one.
    int64_t lo = std::max<int64_t>(from, m_range->FirstIndex());
    int64_t hi = to;
    if (m_range->HasRange()) {
        lo = std::max<int64_t>(lo, m_range->StartDT(m_dT));
        hi = std::min<int64_t>(hi, m_range->EndDT(m_dT));
    }
    if (lo > hi) return;
    // One sample at a time stops at the first sample past the end of the array.
    const int64_t last = std::min<int64_t>(hi, static_cast<int64_t>(samples.size()) - 1);
    if (last >= lo) CObservationWindow::AddSamples(m_windows, samples, lo, last, m_range->StartDT(m_dT));
    if (last < hi) orvex::raise(orvex::err::SubscriptOutOfRange);
}

void CTrumpetCurve::ResetWindows() {
    for (CObservationWindow& window : m_windows)
        window.Reset();
}
