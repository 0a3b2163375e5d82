#pragma once

#include "sim/SimOptions.h"
#include "sim/SimulatedAnalyzer.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <vector>

namespace orvex::sim {

class ControlServer;

// The whole simulator: its analyzers on their pseudo-terminals, their entries in the COM port
// map, the clock that drives them and the control channel.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const SimOptions& options, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens every port, enters it in the port map, starts the clock and the control channel,
    // and writes "COM<n> <device>" per analyzer and then "READY" to `out`.
    bool start(QTextStream& out, QString* error);
    // Removes the port-map entries and closes every port. Runs once; the destructor calls it.
    void shutdown();

    // The simulated time: the system clock (common/Clock.h), which runs at ORVEX_TIME_SCALE.
    static int64_t nowMs();
    // The analyzers' time: the simulated time at their clock rate (--clock-rate).
    int64_t analyzerMs() const;
    static double scale();
    SimulatedAnalyzer* analyzer(int com) const;
    const std::vector<std::unique_ptr<SimulatedAnalyzer>>& analyzers() const { return m_analyzers; }

    // One control command; the reply text (see docs/DECISIONS.md, Control channel).
    QString control(const QString& line, bool* quit);

signals:
    void quitRequested();

private:
    void tick();
    // Sets the clock for the earliest thing due, at least `minRealMs` real ms from now; stops
    // it while nothing is due.
    void schedule(int minRealMs);
    QString command(const QString& line, bool* quit);

    SimOptions m_options;
    std::vector<std::unique_ptr<SimulatedAnalyzer>> m_analyzers;
    std::unique_ptr<ControlServer> m_control;
    QTimer m_timer;
    bool m_started = false;
};

} // namespace orvex::sim
