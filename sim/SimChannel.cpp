#include "sim/SimChannel.h"

#include "platform/automation/Runtime.h"

#include <algorithm>
#include <cmath>

namespace orvex::sim {

namespace {

// mL/h to 1/10000 mL per second.
double unitsPerSecond(double mlPerHour) {
    return mlPerHour * 10000.0 / 3600.0;
}

} // namespace

QString typeLetters(TestType type) {
    switch (type) {
    case TestType::Flow:
        return QStringLiteral("F");
    case TestType::Occlusion:
        return QStringLiteral("O");
    case TestType::DualFlow:
        return QStringLiteral("D");
    case TestType::Pca:
        return QStringLiteral("PCA");
    case TestType::None:
        break;
    }
    return {};
}

TestType typeFromLetters(const QString& letters) {
    for (TestType t : {TestType::Flow, TestType::Occlusion, TestType::DualFlow, TestType::Pca})
        if (letters == typeLetters(t)) return t;
    return TestType::None;
}

QString SimChannel::stateName(State state) {
    switch (state) {
    case State::Idle:
        return QStringLiteral("idle");
    case State::Configuring:
        return QStringLiteral("configuring");
    case State::Unprimed:
        return QStringLiteral("unprimed");
    case State::Primed:
        return QStringLiteral("primed");
    case State::Armed:
        return QStringLiteral("armed");
    case State::Running:
        return QStringLiteral("running");
    }
    return {};
}

SimChannel::SimChannel(int key, bool functional, const SimOptions& options, quint32 seed)
    : m_key(key), m_functional(functional), m_options(options), m_random(seed) {}

bool SimChannel::configure(TestType type, double parameter, int64_t nowMs) {
    if (!m_functional || type == TestType::None || parameter < 0) return false;
    stop();
    m_type = type;
    m_parameter = parameter;
    m_state = State::Configuring;
    m_configuredAt = nowMs;
    return true;
}

bool SimChannel::start(TestType type, bool autoStart, int64_t nowMs) {
    advanceState(nowMs);
    if (type != m_type || type == TestType::None) return false;
    if (autoStart && type != TestType::Flow && type != TestType::DualFlow) return false;
    switch (m_state) {
    case State::Idle:
    case State::Configuring:
        return false;
    case State::Running:
        return true; // a second start changes nothing
    case State::Armed:
        if (autoStart) return true;
        // A plain start ends the wait for flow: the run begins now, as if flow had been seen.
        m_state = State::Running;
        m_autoStarted = true;
        m_runStart = nowMs;
        return true;
    case State::Unprimed:
    case State::Primed:
        break;
    }
    m_second = 0;
    m_volume = 0;
    m_pressure = 0;
    m_primaryDone = false;
    m_occluded = false;
    m_pcaPhase = PcaPhase::Basal;
    m_bolusRequested = false;
    m_demandsAt.clear();
    m_demandSeconds.clear();
    m_bolusesBegun = 0;
    // A loading dose goes out as a bolus from the first second on, its pause after it.
    if (type == TestType::Pca && m_options.pcaLoadingDose > 0) {
        m_pcaPhase = PcaPhase::Bolus;
        m_bolusLeft = m_options.pcaLoadingDose * 10000.0;
    }
    if (autoStart) {
        m_state = State::Armed;
        m_armedAt = nowMs;
    } else {
        m_state = State::Running;
        m_autoStarted = false;
        m_runStart = nowMs;
    }
    return true;
}

void SimChannel::stop() {
    // An event waits for the channel's next record: a stop of a test ends it with that test, but
    // the stop a run sends an idle channel before it starts its own keeps it for that run's
    // first record (an alarm as the channel starts).
    if (m_state != State::Idle) m_injected = 0;
    m_state = State::Idle;
    m_autoStarted = false;
    m_bolusRequested = false;
    m_demandsAt.clear();
}

bool SimChannel::primeNow(int64_t nowMs) {
    advanceState(nowMs);
    if (m_state != State::Unprimed) return false;
    m_state = State::Primed;
    return true;
}

bool SimChannel::flowNow(int64_t nowMs) {
    advanceState(nowMs);
    if (m_state != State::Armed) return false;
    m_state = State::Running;
    m_autoStarted = true;
    m_runStart = nowMs;
    return true;
}

bool SimChannel::startAtKeys(TestType type, double parameter, int64_t nowMs) {
    if (!configure(type, parameter, nowMs)) return false;
    m_state = State::Primed;
    return start(type, false, nowMs);
}

bool SimChannel::triggerBolus(int64_t nowMs) {
    advanceState(nowMs);
    if (m_type != TestType::Pca || m_state != State::Running) return false;
    m_demandsAt.push_back(nowMs);
    return true;
}

void SimChannel::advanceState(int64_t nowMs) {
    if (m_state == State::Configuring && nowMs >= m_configuredAt + m_options.configureSeconds * 1000LL)
        m_state = State::Unprimed;
    if (m_state == State::Unprimed &&
        nowMs >= m_configuredAt + (m_options.configureSeconds + m_options.primeSeconds) * 1000LL)
        m_state = State::Primed;
    if (m_state == State::Armed && nowMs >= m_armedAt + m_options.autostartDelay * 1000LL) {
        m_state = State::Running;
        m_autoStarted = true;
        m_runStart = m_armedAt + m_options.autostartDelay * 1000LL;
    }
}

SimChannel::State SimChannel::state(int64_t nowMs) {
    advanceState(nowMs);
    return m_state;
}

QChar SimChannel::statusLetter(int64_t nowMs) {
    switch (state(nowMs)) {
    case State::Idle:
    case State::Primed:
        return QLatin1Char(' ');
    case State::Configuring:
        return QLatin1Char('T');
    case State::Unprimed:
        return QLatin1Char('P');
    case State::Armed:
        return QLatin1Char('F');
    case State::Running:
        if (m_autoStarted) return QLatin1Char('v');
        switch (m_type) {
        case TestType::Flow:
            return QLatin1Char('f');
        case TestType::DualFlow:
            return QLatin1Char('d');
        case TestType::Occlusion:
            return QLatin1Char('O');
        case TestType::Pca:
            return QLatin1Char('p');
        case TestType::None:
            break;
        }
        break;
    }
    return QLatin1Char(' ');
}

double SimChannel::noisy(double units) {
    if (m_options.noisePercent <= 0) return units;
    const double factor = 1.0 + m_options.noisePercent / 100.0 * m_gauss(m_random);
    return units * std::max(0.0, factor);
}

LiveRecord SimChannel::nextRecord() {
    ++m_second;
    char event = LiveRecord::kNoEvent;
    switch (m_type) {
    case TestType::Flow:
        m_volume += noisy(unitsPerSecond(m_parameter));
        m_pressure = m_backPressure;
        break;
    case TestType::DualFlow: {
        const double primaryEnd = m_options.dualPrimaryVolume * 10000.0;
        if (m_primaryDone) {
            m_volume += noisy(unitsPerSecond(m_options.dualSecondaryRate));
        } else {
            const double primary = noisy(unitsPerSecond(m_parameter));
            if (m_volume + primary < primaryEnd || primary <= 0) {
                m_volume += primary;
            } else {
                // The primary volume is reached inside this second: the rest of the second
                // runs at the secondary rate.
                const double used = (primaryEnd - m_volume) / primary;
                m_volume = primaryEnd + (1.0 - used) * noisy(unitsPerSecond(m_options.dualSecondaryRate));
                m_primaryDone = true;
            }
        }
        m_pressure = m_backPressure;
        break;
    }
    case TestType::Occlusion:
        // The line is clamped: nothing is delivered, pressure builds with the set rate until the
        // pump's over-pressure alarm stops it.
        if (!m_occluded) {
            m_pressure += m_options.occlusionRise * m_parameter / 100.0;
            if (m_pressure >= m_options.occlusionLimit) {
                m_occluded = true;
                event = 'o';
            }
        }
        break;
    case TestType::Pca:
        // The demands that came during this second, in the phase the pump was in then: one
        // during a bolus or its pause is ignored, as a pump in lockout ignores it.
        while (!m_demandsAt.empty() && m_demandsAt.front() < m_runStart + m_second * 1000) {
            if (m_pcaPhase == PcaPhase::Basal) m_bolusRequested = true;
            m_demandsAt.pop_front();
            m_demandSeconds.push_back(m_second);
        }
        if (m_pcaPhase == PcaPhase::Basal && m_bolusRequested) {
            m_bolusRequested = false;
            m_pcaPhase = PcaPhase::Bolus;
            m_bolusLeft = m_options.pcaBolusVolume * 10000.0;
            ++m_bolusesBegun;
        }
        if (m_pcaPhase == PcaPhase::Bolus) {
            const double step = std::min(m_bolusLeft, unitsPerSecond(m_options.pcaBolusRate));
            m_volume += step;
            m_bolusLeft -= step;
            if (m_bolusLeft < 0.5) { // below the record's resolution: the bolus is complete
                m_pcaPhase = PcaPhase::Pause;
                m_pauseLeft = m_options.pcaPause;
            }
        } else if (m_pcaPhase == PcaPhase::Pause) {
            // No flow while the pump is locked out after the bolus; the records say so.
            event = 't';
            if (--m_pauseLeft <= 0) m_pcaPhase = PcaPhase::Basal;
        } else {
            m_volume += noisy(unitsPerSecond(m_options.pcaBasalRate));
        }
        m_pressure = m_backPressure;
        break;
    case TestType::None:
        break;
    }
    if (m_injected) {
        event = m_injected;
        m_injected = 0;
    }
    LiveRecord r;
    r.key = m_key;
    r.event = event;
    r.ticks = static_cast<int32_t>(std::min<int64_t>(m_second * 256, INT32_MAX));
    r.volume = static_cast<int32_t>(std::clamp(rt::roundHalfEven(m_volume), 0.0, double(INT32_MAX)));
    r.pressure = static_cast<int16_t>(std::clamp(rt::roundHalfEven(m_pressure), -32768.0, 32767.0));
    return r;
}

int64_t SimChannel::nextRecordDueMs() const {
    switch (m_state) {
    case State::Running:
        return m_runStart + (m_second + 1) * 1000;
    case State::Armed:
        // Running from the end of the auto-start wait on, its first record a second later.
        return m_armedAt + m_options.autostartDelay * 1000LL + 1000;
    case State::Idle:
    case State::Configuring:
    case State::Unprimed:
    case State::Primed:
        break;
    }
    return kNever;
}

void SimChannel::appendRecords(int64_t nowMs, QByteArray& out) {
    advanceState(nowMs);
    if (m_state != State::Running) return;
    while (m_runStart + (m_second + 1) * 1000 <= nowMs)
        out += nextRecord().line();
}

} // namespace orvex::sim
