#pragma once

#include "sim/LiveRecord.h"
#include "sim/SimOptions.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace orvex::sim {

enum class TestType { None, Flow, Occlusion, DualFlow, Pca };

// The type letters of the configure and start commands ("F", "O", "D", "PCA").
QString typeLetters(TestType type);
TestType typeFromLetters(const QString& letters);

// One analyzer channel: its status state machine and the pump connected to it. Time is the
// simulator's clock in simulated milliseconds; the channel turns it into one live data record
// per simulated second while it runs.
//
//   Idle --configure--> Configuring ("T") --configure time--> Unprimed ("P")
//        --prime time--> Primed (" ")
//   Unprimed/Primed --start--> Running (type letter: Flow "f", Dual Flow "d", Occlusion "O",
//        PCA "p")
//   Unprimed/Primed --auto-start--> Armed ("F") --flow seen or start--> Running ("v")
//   any --stop--> Idle (" ")
class SimChannel {
public:
    enum class State { Idle, Configuring, Unprimed, Primed, Armed, Running };
    enum class PcaPhase { Basal, Bolus, Pause };

    SimChannel(int key, bool functional, const SimOptions& options, quint32 seed);

    int key() const { return m_key; }
    bool functional() const { return m_functional; }

    // The commands; false when the channel refuses (the analyzer answers "[BADCMD,").
    bool configure(TestType type, double parameter, int64_t nowMs);
    bool start(TestType type, bool autoStart, int64_t nowMs);
    void stop();
    // For tests that hold a channel in a state with long prime or auto-start times: the channel
    // is primed now, or an armed channel sees flow now. False when it is not in that state.
    bool primeNow(int64_t nowMs);
    bool flowNow(int64_t nowMs);
    // A test started at the analyzer's own keys (or by another program): the channel is set up
    // and runs from now on, nothing passing its serial line. False where a configure is refused.
    bool startAtKeys(TestType type, double parameter, int64_t nowMs);
    bool triggerBolus(int64_t nowMs);

    // The letter that the next record carries instead of its own.
    void injectEvent(char letter) { m_injected = letter; }
    void setBackPressure(double value) { m_backPressure = value; }

    State state(int64_t nowMs);
    QChar statusLetter(int64_t nowMs);
    // Appends the records due up to `nowMs`, each with its CR LF.
    void appendRecords(int64_t nowMs, QByteArray& out);
    // When the next record falls due (simulated ms), as far as the channel knows now; kNever
    // while it sends none (idle, configuring, waiting to be started).
    int64_t nextRecordDueMs() const;
    static constexpr int64_t kNever = INT64_MAX;

    TestType type() const { return m_type; }
    double parameter() const { return m_parameter; }
    int64_t recordsSent() const { return m_second; }
    double deliveredMl() const { return m_volume / 10000.0; }
    double pressure() const { return m_pressure; }
    PcaPhase pcaPhase() const { return m_pcaPhase; }
    // PCA: the boluses the pump has begun since the start.
    int bolusesBegun() const { return m_bolusesBegun; }
    // PCA: the seconds whose records took in a demand since the start, in order, ignored ones
    // too: what the pump was given when, to tell a run that gave a demand late from a wrong one.
    const std::vector<int64_t>& demandSeconds() const { return m_demandSeconds; }
    static QString stateName(State state);

private:
    void advanceState(int64_t nowMs);
    LiveRecord nextRecord();
    double noisy(double unitsPerSecond);

    int m_key;
    bool m_functional;
    const SimOptions& m_options;
    std::mt19937 m_random;
    std::normal_distribution<double> m_gauss{0.0, 1.0};

    State m_state = State::Idle;
    TestType m_type = TestType::None;
    double m_parameter = 0;
    int64_t m_configuredAt = 0;
    int64_t m_armedAt = 0;
    int64_t m_runStart = 0;
    bool m_autoStarted = false;

    int64_t m_second = 0; // records sent since the start
    double m_volume = 0;  // 1/10000 mL
    double m_pressure = 0;
    double m_backPressure = 0;
    char m_injected = 0;
    bool m_primaryDone = false;
    bool m_occluded = false;
    PcaPhase m_pcaPhase = PcaPhase::Basal;
    bool m_bolusRequested = false;
    // Demands not yet taken in, by when they came (clock ms). A demand is taken in by the record
    // of the second it came in, whenever that record is made: a simulator that fell behind
    // under load and made its records late must not move a demand into an earlier second.
    std::deque<int64_t> m_demandsAt;
    std::vector<int64_t> m_demandSeconds;
    double m_bolusLeft = 0;
    int m_pauseLeft = 0;
    int m_bolusesBegun = 0;
};

} // namespace orvex::sim
