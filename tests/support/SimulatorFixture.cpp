/*
 * Runs the simulator as a child process and steers it over a local socket. start() makes a
 * temporary folder, points ORVEX_REGISTRY into it, launches the program, collects the port lines
 * it prints until "READY" and then connects the control socket. The methods that inject faults or
 * ask for state each build a text line for command(), which blocks until the reply or a timeout.
 * stop() ends the process and restores the environment; the folder stays until the next start() or
 * the destructor.
 */
#include "tests/support/SimulatorFixture.h"

#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

namespace orvex::test {

namespace {
// Used twice in start(), once for the launch and once for the wait for "READY", so a start can
// take twice as long.
constexpr int kStartMs = 10000;
constexpr int kReplyMs = 5000;
} // namespace

SimulatorFixture::SimulatorFixture() : SimulatorFixture(Options{}) {}

SimulatorFixture::SimulatorFixture(const Options& options) : m_options(options) {}

SimulatorFixture::~SimulatorFixture() {
    // The control socket and the registry lie in the folder, so the process has to end before the
    // folder goes.
    stop();
    m_dir.reset();
}

// A set ORVEX_BUILD_DIR wins, then the build the running program lies in, then "build" relative to
// the working folder.
QString SimulatorFixture::buildFolder() {
    const QString named = qEnvironmentVariable("ORVEX_BUILD_DIR");
    if (!named.isEmpty()) return named;
    // A program of a build (a benchmark in bin/, a test program in tests/) belongs to that
    // build, wherever it was started from.
    if (QCoreApplication::instance()) {
        // The parent folder counts only if it holds the simulator: a test in /x/tests gives /x
        // when /x/bin/quelo4-sim exists. applicationDirPath() needs an application object, hence
        // the condition above.
        const QDir build(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        if (build.exists(QStringLiteral("bin/quelo4-sim"))) return QDir::cleanPath(build.path());
    }
    return QStringLiteral("build");
}

QString SimulatorFixture::simulatorProgram() {
    return QDir(buildFolder()).filePath(QStringLiteral("bin/quelo4-sim"));
}

QString SimulatorFixture::registryPath() const {
    return m_dir ? m_dir->filePath(QStringLiteral("registry.ini")) : QString();
}

QString SimulatorFixture::controlName() const {
    return m_dir ? m_dir->filePath(QStringLiteral("control")) : QString();
}

// Hands the registry and time scale to the session bus, which gives them to services it starts
// from then on; a service already running keeps its own values. Needs the folder that start()
// makes.
bool SimulatorFixture::publishToBusActivation() const {
    if (!m_dir) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QMap<QString, QString> env{{QStringLiteral("ORVEX_REGISTRY"), registryPath()}};
    if (m_options.scale > 0)
        env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(m_options.scale, 'g', 10));
    // Without this registration Qt cannot put the map into a message as the string dictionary the
    // bus expects.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    call << QVariant::fromValue(env);
    return bus.call(call, QDBus::Block, kReplyMs).type() == QDBusMessage::ReplyMessage;
}

// Always false, so start() can return it directly. The simulator's error output is read before
// stop(), which destroys the process object that holds it.
bool SimulatorFixture::fail(const QString& text) {
    m_error = text;
    const QString errors = simulatorErrors();
    if (!errors.isEmpty()) m_error += QStringLiteral(" (simulator: %1)").arg(errors.trimmed());
    stop();
    return false;
}

QString SimulatorFixture::simulatorErrors() const {
    return m_process ? QString::fromLocal8Bit(m_process->readAllStandardError()) : QString();
}

bool SimulatorFixture::start() {
    // Restores the environment of an earlier start(), which would otherwise be saved below as if
    // it were the caller's.
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) return fail(QStringLiteral("no temporary folder"));

    m_hadRegistry = qEnvironmentVariableIsSet("ORVEX_REGISTRY");
    m_savedRegistry = qgetenv("ORVEX_REGISTRY");
    qputenv("ORVEX_REGISTRY", registryPath().toLocal8Bit());
    m_envSet = true;

    QStringList args{QStringLiteral("--analyzers"), QString::number(m_options.analyzers),
                     QStringLiteral("--first-com"), QString::number(m_options.firstCom),
                     QStringLiteral("--control"),   controlName()};
    // Zero or less leaves the scale to the simulator's default.
    if (m_options.scale > 0) args << QStringLiteral("--scale") << QString::number(m_options.scale, 'g', 10);
    args << m_options.extraArguments;

    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVEX_REGISTRY"), registryPath());
    m_process->setProcessEnvironment(env);
    endWithThisProcess(*m_process);
    m_process->start(simulatorProgram(), args);
    if (!m_process->waitForStarted(kStartMs))
        return fail(QStringLiteral("cannot start %1").arg(simulatorProgram()));

    QDeadlineTimer deadline(kStartMs);
    QByteArray pending;
    for (;;) {
        // Takes in the complete lines before the state is checked, so what a simulator printed
        // just before it ended still counts.
        while (m_process->canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_process->readLine()).trimmed();
            if (line == QLatin1String("READY"))
                return connectControl() || fail(QStringLiteral("no control channel"));
            // "COM5 /dev/pts/7" has its blank at 4 and yields port 5 with device /dev/pts/7; a
            // blank at 3 would mean no number.
            const int blank = line.indexOf(' ');
            if (line.startsWith(QLatin1String("COM")) && blank > 3)
                m_devices.insert(line.mid(3, blank - 3).toInt(), line.mid(blank + 1));
        }
        if (m_process->state() != QProcess::Running)
            return fail(QStringLiteral("the simulator ended before its ports were ready"));
        if (deadline.hasExpired()) return fail(QStringLiteral("the simulator did not get ready in time"));
        m_process->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
}

bool SimulatorFixture::connectControl() {
    m_control = std::make_unique<QLocalSocket>();
    m_control->connectToServer(controlName());
    return m_control->waitForConnected(kReplyMs);
}

bool SimulatorFixture::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

qint64 SimulatorFixture::processId() const {
    return m_process ? m_process->processId() : 0;
}

// Goes from polite to forced: the "quit" command, then terminate(), then kill(), with up to five
// seconds after each. Also runs when nothing was started, as start() and the destructor call it
// regardless.
void SimulatorFixture::stop() {
    if (m_process) {
        if (m_process->state() == QProcess::Running) {
            if (m_control && m_control->state() == QLocalSocket::ConnectedState)
                command(QStringLiteral("quit"));
            if (!waitForProcessEnd(*m_process, 5000)) {
                m_process->terminate();
                if (!waitForProcessEnd(*m_process, 5000)) {
                    m_process->kill();
                    m_process->waitForFinished(5000);
                }
            }
        }
    }
    m_control.reset();
    m_process.reset();
    m_devices.clear();
    if (m_envSet) {
        if (m_hadRegistry)
            qputenv("ORVEX_REGISTRY", m_savedRegistry);
        else
            qunsetenv("ORVEX_REGISTRY");
        m_envSet = false;
    }
}

// Sends one line and returns the reply without its line feed. Failures come back as text starting
// with "ERR", so the callers that parse a reply look for "OK " first.
QString SimulatorFixture::command(const QString& line) {
    if (!m_control || m_control->state() != QLocalSocket::ConnectedState)
        return QStringLiteral("ERR no control channel");
    m_control->write(line.toUtf8() + '\n');
    m_control->waitForBytesWritten(kReplyMs);
    // One limit for the whole reply, further lines included.
    QDeadlineTimer deadline(kReplyMs);
    auto readLine = [&](QString* out) {
        while (!m_control->canReadLine()) {
            if (deadline.hasExpired() || m_control->state() != QLocalSocket::ConnectedState) return false;
            m_control->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        *out = QString::fromUtf8(m_control->readLine());
        out->chop(1);
        return true;
    };
    QString reply;
    if (!readLine(&reply)) return QStringLiteral("ERR no reply");
    // "received" answers "OK <n>" and n more lines.
    if (line.startsWith(QLatin1String("received ")) && reply.startsWith(QLatin1String("OK "))) {
        // "OK 2" brings two further lines, joined to the reply with line feeds for received() to
        // split.
        const int n = reply.mid(3).toInt();
        for (int i = 0; i < n; ++i) {
            QString more;
            if (!readLine(&more)) return QStringLiteral("ERR incomplete reply");
            reply += '\n' + more;
        }
    }
    return reply;
}

bool SimulatorFixture::injectEvent(int com, int key, char letter) {
    return ok(QStringLiteral("event %1 %2 %3").arg(com).arg(key).arg(QLatin1Char(letter)));
}

bool SimulatorFixture::injectEvent(int com, const QList<int>& keys, char letter) {
    QStringList list;
    for (int k : keys)
        list << QString::number(k);
    // Keys 1 and 3 of COM 5 go out as "event 5 1,3 o", one command for all of them.
    return ok(QStringLiteral("event %1 %2 %3").arg(com).arg(list.join(',')).arg(QLatin1Char(letter)));
}

bool SimulatorFixture::setBackPressure(int com, int key, double pressure) {
    return ok(QStringLiteral("pressure %1 %2 %3").arg(com).arg(key).arg(pressure));
}

bool SimulatorFixture::sendGarbage(int com, int bytes) {
    return ok(QStringLiteral("garbage %1 %2").arg(com).arg(bytes));
}

bool SimulatorFixture::setSilent(int com, bool silent) {
    return ok(QStringLiteral("silent %1 %2").arg(com).arg(silent ? "on" : "off"));
}

bool SimulatorFixture::setLate(int com, int simulatedMs) {
    return ok(QStringLiteral("late %1 %2").arg(com).arg(simulatedMs));
}

bool SimulatorFixture::setLateOnce(int com, const QString& command, int simulatedMs) {
    return ok(QStringLiteral("late-once %1 %2 %3").arg(com).arg(simulatedMs).arg(command));
}

bool SimulatorFixture::vanish(int com) {
    return ok(QStringLiteral("vanish %1").arg(com));
}

QString SimulatorFixture::reappear(int com) {
    const QString reply = command(QStringLiteral("reappear %1").arg(com));
    if (!reply.startsWith(QLatin1String("OK "))) return {};
    // The device path may differ from the one before, so the stored one is replaced; on failure
    // the old entry stays.
    m_devices[com] = reply.mid(3);
    return reply.mid(3);
}

bool SimulatorFixture::primeNow(int com, int key) {
    return ok(QStringLiteral("prime %1 %2").arg(com).arg(key));
}

bool SimulatorFixture::flowNow(int com, int key) {
    return ok(QStringLiteral("flow %1 %2").arg(com).arg(key));
}

bool SimulatorFixture::startAtKeys(int com, int key) {
    return ok(QStringLiteral("keys %1 %2").arg(com).arg(key));
}

bool SimulatorFixture::demand(int com, int key) {
    return ok(QStringLiteral("demand %1 %2").arg(com).arg(key));
}

// Asks every 10 ms and at least once, even with a limit of 0. The limit is tested between
// questions, so a slow reply can stretch the wait past it.
bool SimulatorFixture::waitForChannel(int com, int key, const QString& text, int realMs) {
    QElapsedTimer waited;
    waited.start();
    while (!channelInfo(com, key).contains(text)) {
        if (waited.elapsed() > realMs) return false;
        QThread::msleep(10);
    }
    return true;
}

qint64 SimulatorFixture::simulatedMs() {
    const QString reply = command(QStringLiteral("time"));
    return reply.startsWith(QLatin1String("OK ")) ? reply.section(' ', 1, 1).toLongLong() : -1;
}

QString SimulatorFixture::statusLetters(int com) {
    const QString reply = command(QStringLiteral("status %1").arg(com));
    // Underscores in the reply stand for blanks: "OK f_p_" becomes "f p ".
    return reply.startsWith(QLatin1String("OK ")) ? reply.mid(3).replace('_', ' ') : QString();
}

QString SimulatorFixture::channelInfo(int com, int key) {
    const QString reply = command(QStringLiteral("channel %1 %2").arg(com).arg(key));
    return reply.startsWith(QLatin1String("OK ")) ? reply.mid(3) : QString();
}

// A text with "records=12 " in it gives 12; the answer is -1 when the field is missing or not a
// number.
qint64 SimulatorFixture::recordsSent(const QString& channelInfo) {
    bool ok = false;
    const qint64 n = channelInfo.section(QStringLiteral("records="), 1).section(u' ', 0, 0).toLongLong(&ok);
    return ok ? n : -1;
}

QList<SimulatorFixture::ReceivedLine> SimulatorFixture::received(int com) {
    QList<ReceivedLine> lines;
    const QStringList parts = command(QStringLiteral("received %1").arg(com)).split('\n');
    if (parts.isEmpty() || !parts[0].startsWith(QLatin1String("OK "))) return lines;
    // Part 0 is the "OK" line. Each other part splits at its first blank: "1500 [POLL]" gives 1500
    // and "[POLL]", and later blanks stay in the text.
    for (int i = 1; i < parts.size(); ++i) {
        const int blank = parts[i].indexOf(' ');
        lines.append({parts[i].left(blank).toLongLong(), parts[i].mid(blank + 1)});
    }
    return lines;
}

bool SimulatorFixture::clearReceived(int com) {
    return ok(QStringLiteral("clear-received %1").arg(com));
}

} // namespace orvex::test
