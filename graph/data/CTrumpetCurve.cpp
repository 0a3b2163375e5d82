/*
 * Feeds the samples of a run to a set of observation windows, one per span of the setting.
 * SetupWindows must come first, as feeding does nothing without windows. AddSample takes live
 * samples and AddSamples whole stretches; both leave out what the range or the unmeasured spans
 * exclude and pass the rest to feed. A gap only sets m_restartPending, and the next measured
 * sample makes feed restart the windows, even in a later call.
 */
#include "graph/data/CTrumpetCurve.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "platform/automation/RuntimeError.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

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
    m_restartPending = false;
    m_segmentStart = -1;
    if (!m_setting || dT < 1) return;
    const std::vector<int32_t> spans = m_setting->TimeSpansArray();
    // With dT 10, a span of 30 in the unit dT gives 300 seconds and a window of 30 samples; a span
    // of 5 minutes gives the same window.
    const int64_t factor = m_setting->Unit() == etu_dT ? dT : 60;
    m_windows.resize(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        // The product is formed in 64 bits and capped, because Setup takes a 32-bit length.
        const int64_t length = spans[i] * factor;
        m_windows[i].Setup(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)), dT, setRate);
    }
    if (!m_windows.empty()) m_lastWindowLength = m_windows.back().Length();
}

// The span before the first one that starts after k is the only candidate, which holds because the
// spans are in order and apart. With spans 10..19 and 40..49, k = 25 leads to 10..19, which ends
// too early, so the result is the end.
std::vector<CTrumpetCurve::Span>::const_iterator CTrumpetCurve::unmeasuredAt(int64_t k) const {
    // Live feeding asks for the newest sample, after every span but perhaps the last.
    const auto it = std::upper_bound(m_unmeasured.begin(), m_unmeasured.end(), k,
                                     [](int64_t v, const Span& span) { return v < span.first; });
    if (it == m_unmeasured.begin()) return m_unmeasured.end();
    const auto span = std::prev(it);
    return k <= span->second ? span : m_unmeasured.end();
}

void CTrumpetCurve::feed(const std::vector<float>& samples, int64_t lo, int64_t hi, int64_t s) {
    if (m_restartPending) {
        for (CObservationWindow& window : m_windows)
            window.restart();
        m_restartPending = false;
        m_segmentStart = lo;
    }
    // Without a gap m_segmentStart is -1 and s stands. After a gap over 100..109 the start is 110,
    // and a window of 30 samples is full again at 139.
    const int64_t start = std::max(s, m_segmentStart);
    if (lo == hi) {
        for (CObservationWindow& window : m_windows)
            window.AddSample(samples, lo, start);
    } else {
        CObservationWindow::AddSamples(m_windows, samples, lo, hi, start);
    }
}

void CTrumpetCurve::AddSample(const std::vector<float>& samples, int64_t k) {
    if (m_windows.empty() || !m_range->IsApplicable(k, m_dT)) return;
    // Asked after the range test, so a gap outside the range does not make the windows restart.
    if (!m_unmeasured.empty() && unmeasuredAt(k) != m_unmeasured.end()) {
        m_restartPending = true;
        return;
    }
    feed(samples, k, k, m_range->StartDT(m_dT));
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
    const int64_t s = m_range->StartDT(m_dT);
    // The measured stretches between the gaps, each as one feed.
    int64_t k = lo;
    // For samples 0..99 with gaps 20..29 and 60..99 this feeds 0..19 and 30..59; k ends at 100 and
    // the restart stays pending for the next call.
    for (auto span = m_unmeasured.begin(); span != m_unmeasured.end() && k <= last; ++span) {
        if (span->second < k) continue;
        if (span->first > last) break;
        if (span->first > k) feed(samples, k, span->first - 1, s);
        m_restartPending = true;
        k = span->second + 1;
    }
    if (k <= last) feed(samples, k, last, s);
    // Raised last, so the samples that do exist have already been fed.
    if (last < hi) orvex::raise(orvex::err::SubscriptOutOfRange);
}

// Clears the extremes too, unlike the restart after a gap. The windows, the range and the list of
// gaps stay.
void CTrumpetCurve::ResetWindows() {
    m_restartPending = false;
    m_segmentStart = -1;
    for (CObservationWindow& window : m_windows)
        window.Reset();
}
