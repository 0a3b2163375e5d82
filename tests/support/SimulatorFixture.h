#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalSocket;
class QProcess;
class QTemporaryDir;

namespace orvex::test {

// Runs build/bin/quelo4-sim for a test: N analyzers on pseudo-terminals under a private
// registry file (ORVEX_REGISTRY, set in this process too while the simulator runs, so the COM
// port map of this process and of the programs it starts points at the simulator), waits until
// the ports are ready, offers the simulator's control commands and stops it cleanly.
//
// The waits here block (they are not message-pumping waits): the simulator is another process.
class SimulatorFixture {
public:
    struct Options {
        int analyzers = 1;
        int firstCom = 3;
        double scale = 0;           // 0: the simulator takes ORVEX_TIME_SCALE
        QStringList extraArguments; // further simulator options, e.g. {"--noise", "2"}
    };

    SimulatorFixture();
    explicit SimulatorFixture(const Options& options);
    ~SimulatorFixture();
    SimulatorFixture(const SimulatorFixture&) = delete;
    SimulatorFixture& operator=(const SimulatorFixture&) = delete;

    // Starts the simulator and waits (up to 10 s) for its ports; false with errorText() on a
    // failure.
    bool start();
    // Ends the simulator (the "quit" command, then signals), waits for it, restores
    // ORVEX_REGISTRY. The registry file stays until the next start or the fixture's end, for a
    // test to look at. Safe to call twice.
    void stop();
    bool isRunning() const;
    qint64 processId() const;
    QString errorText() const { return m_error; }
    // What the simulator wrote to its error output so far.
    QString simulatorErrors() const;

    QString registryPath() const;
    // Puts ORVEX_REGISTRY (and ORVEX_TIME_SCALE, when a scale was given) into the session bus's
    // activation environment, so that a program the bus starts from now on (the link server)
    // sees this simulator's ports. The bus keeps them after the fixture ends, and one bus
    // serves every test that runs under it: tests sharing a bus must not run such fixtures side
    // by side. False without a session bus.
    bool publishToBusActivation() const;
    QString controlName() const;
    QList<int> comPorts() const { return m_devices.keys(); }
    QString devicePath(int com) const { return m_devices.value(com); }
    static QString simulatorProgram();
    // The build the programs come from: ORVEX_BUILD_DIR, else the build the running program
    // belongs to (its folder's parent holds bin/quelo4-sim), else "build" below the current
    // folder.
    static QString buildFolder();

    // One control command; the whole reply ("OK ..." or "ERR ..."), "ERR" when the simulator
    // does not answer within 5 s.
    QString command(const QString& line);
    bool ok(const QString& line) { return command(line).startsWith(QLatin1String("OK")); }

    // The misbehaviour and inspection commands.
    bool injectEvent(int com, int key, char letter);
    // The same event on several channels of one analyzer, in one step.
    bool injectEvent(int com, const QList<int>& keys, char letter);
    bool setBackPressure(int com, int key, double pressure);
    bool sendGarbage(int com, int bytes);
    bool setSilent(int com, bool silent);
    bool setLate(int com, int simulatedMs);
    // The next reply to `command` (a whole line without blanks, e.g. "[GETSN]") alone comes late.
    bool setLateOnce(int com, const QString& command, int simulatedMs);
    bool vanish(int com);
    // A new device for a vanished port (and its new port-map entry); empty on failure.
    QString reappear(int com);
    // A configured channel primes now; an armed auto-start channel sees flow now.
    bool primeNow(int com, int key);
    bool flowNow(int com, int key);
    // A Flow test started at the analyzer's own keys (as another program would start it),
    // nothing on the serial line.
    bool startAtKeys(int com, int key);
    // A bolus demand on a running PCA channel, as the analyzer's trigger command gives it.
    bool demand(int com, int key);
    // Waits (real time, looking every few milliseconds) until the channel's line of `channel`
    // holds the text; false when the time ran out first.
    bool waitForChannel(int com, int key, const QString& text, int realMs);
    // The simulator's clock in simulated milliseconds; -1 when it does not answer.
    qint64 simulatedMs();
    // The four status letters, blanks as " ".
    QString statusLetters(int com);
    // "state=... letter=... type=... records=... volume=... pressure=..."
    QString channelInfo(int com, int key);
    // The records a line of channelInfo says the channel has sent since its start; -1 when the
    // line does not say.
    static qint64 recordsSent(const QString& channelInfo);

    struct ReceivedLine {
        qint64 simMs; // the simulator's clock when the line arrived
        QString line; // without its line end
    };
    QList<ReceivedLine> received(int com);
    bool clearReceived(int com);

private:
    bool fail(const QString& text);
    bool connectControl();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QLocalSocket> m_control;
    QMap<int, QString> m_devices;
    QString m_error;
    QByteArray m_savedRegistry;
    bool m_hadRegistry = false;
    bool m_envSet = false;
};

} // namespace orvex::test
