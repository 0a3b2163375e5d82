#pragma once

#include "sim/AnalyzerModel.h"
#include "sim/PtyDevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <functional>
#include <random>

namespace orvex::sim {

// One simulated analyzer on its pseudo-terminal: reads command lines, answers them through its
// model, sends the records of its running channels, and misbehaves on request.
class SimulatedAnalyzer : public QObject {
    Q_OBJECT
public:
    struct Received {
        qint64 simMs;
        QByteArray line;
    };

    using ClockFn = std::function<int64_t()>;
    // `clock` gives the simulated time in milliseconds.
    SimulatedAnalyzer(int com, int analyzerIndex, const SimOptions& options, ClockFn clock,
                      QObject* parent = nullptr);

    bool open(QString* error);
    int com() const { return m_model.com(); }
    QString devicePath() const { return m_pty.devicePath(); }
    bool isPresent() const { return m_pty.isOpen(); }
    AnalyzerModel& model() { return m_model; }

    // Called by the simulator's clock: sends due records and replies held back by lateness.
    void tick(int64_t nowMs);
    // When the next tick has something to send (simulated ms): the first held reply or the next
    // record; SimChannel::kNever for nothing.
    int64_t nextDueMs() const;

    // Misbehaviour.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }
    void setLateMs(int ms) { m_lateMs = ms; }
    int lateMs() const { return m_lateMs; }
    // The next reply to this command line alone comes `ms` late (a one-off slow answer).
    void setLateOnce(const QByteArray& command, int ms) { m_lateOnce[command] = ms; }
    void sendGarbage(int count);
    void vanish();
    bool reappear(QString* error);

    QList<Received> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    static constexpr int kMaxReceived = 100000;

signals:
    // A command line arrived (for the log).
    void commandReceived(int com, const QByteArray& line);
    // Commands were handled: what is due next may have changed.
    void dueChanged();

private:
    void onBytes(const QByteArray& bytes);
    void send(const QByteArray& bytes);

    AnalyzerModel m_model;
    const SimOptions& m_options;
    PtyDevice m_pty;
    std::mt19937 m_random;
    QByteArray m_lineBuffer;
    ClockFn m_clock;
    bool m_silent = false;
    int m_lateMs = 0;
    QMap<QByteArray, int> m_lateOnce;
    QList<QPair<int64_t, QByteArray>> m_heldReplies;
    QList<Received> m_received;
};

} // namespace orvex::sim
