/*
 * Runs the host program as a child process and collects what it prints. Both constructors lead to
 * start, which builds the environment and launches it; the waiting calls share one loop that
 * appends new output to m_out and m_err, and finish adds the remainder and returns it with the
 * exit status. Free functions cover a one-call run, the demo session script, its result lines and
 * small file access.
 */
#include "tests/support/HostProgram.h"

#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <csignal>

namespace orvex::test {

QString HostProgram::path() {
    return qEnvironmentVariable("ORVEX_BUILD_DIR") + "/bin/orvex";
}

HostProgram::HostProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                         const QStringList& unset) {
    start(arguments, environment, unset, {});
}

HostProgram::HostProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                         const Launch& launch) {
    start(arguments, environment, {}, launch);
}

void HostProgram::start(const QStringList& arguments, const QProcessEnvironment& environment,
                        const QStringList& unset, const Launch& launch) {
    // Later layers win: the system's variables, the offscreen platform, the caller's variables,
    // then the removals. A caller can thus replace offscreen, and a name in `unset` is gone even
    // if `environment` sets it.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(environment);
    for (const QString& name : unset)
        env.remove(name);
    m_process.setProcessEnvironment(env);
    endWithThisProcess(m_process, launch.ownProcessGroup);
    // A launcher's first entry becomes the program; its other entries, the host program's path and
    // the arguments follow in that order. {"nice", "-n", "5"} runs nice with -n 5, the path, then
    // the arguments.
    if (launch.launcher.isEmpty())
        m_process.start(path(), arguments);
    else
        m_process.start(launch.launcher.front(), launch.launcher.mid(1) + QStringList{path()} + arguments);
}

void HostProgram::signal(int signalNumber) {
    // The check matters because kill with process id 0 would signal the test program's own process
    // group.
    if (const qint64 p = pid(); p > 0) ::kill(static_cast<pid_t>(p), signalNumber);
}

bool HostProgram::waitFor(const std::function<bool()>& found, int ms) {
    QDeadlineTimer deadline(ms);
    while (!found() && !deadline.hasExpired()) {
        // A false return may only mean 200 ms without standard output, so the loop gives up early
        // only when the process has ended too. The short slices also let error output, which does
        // not wake this wait, be read while the process runs.
        if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning) break;
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        m_err += QString::fromUtf8(m_process.readAllStandardError());
    }
    return found();
}

bool HostProgram::waitForOutput(const QString& text, int ms) {
    return waitFor([&] { return m_out.contains(text); }, ms);
}

bool HostProgram::waitForOutput(const QRegularExpression& pattern, int ms) {
    return waitFor([&] { return m_out.contains(pattern); }, ms);
}

bool HostProgram::waitForErrorOutput(const QString& text, int ms) {
    return waitFor([&] { return m_err.contains(text); }, ms);
}

ProgramRun HostProgram::finish(int ms) {
    ProgramRun run;
    // A program that never started takes this branch too. After the kill, the second wait lets the
    // process end before its remaining output is read below.
    if (!waitForProcessEnd(m_process, ms)) {
        m_process.kill();
        m_process.waitForFinished(10000);
        run.err = "the program did not end in time\n";
    } else {
        // An exit code counts only after a normal exit; a program ended by a signal gives -1.
        run.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    run.out = m_out + QString::fromUtf8(m_process.readAllStandardOutput());
    run.err += m_err + QString::fromUtf8(m_process.readAllStandardError());
    return run;
}

ProgramRun runHostProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                          const QStringList& unset) {
    return HostProgram(arguments, environment, unset).finish();
}

void startLabSession(QProcess& session, const QStringList& arguments, bool ownProcessGroup) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ORVEX_REGISTRY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QStringLiteral("60"));
    session.setProcessEnvironment(env);
    // Error output arrives in the standard output stream, so a caller reads one text holding both.
    session.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(session, ownProcessGroup);
    session.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("ORVEX_SOURCE_DIR") +
                                                          QStringLiteral("/demo/session.sh"),
                                                      qEnvironmentVariable("ORVEX_BUILD_DIR")} +
                                              arguments);
}

int statusOfAnEndedRun(const QString& output) {
    // MultilineOption lets ^ and $ match at each line, so "Element 2 (Flow): Failed" on a line of
    // its own gives 1 wherever it stands. Empty output gives 0.
    static const QRegularExpression failed(QStringLiteral("^Element \\d+ \\(.*\\): Failed$"),
                                           QRegularExpression::MultilineOption);
    return output.contains(failed) ? 1 : 0;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace orvex::test
