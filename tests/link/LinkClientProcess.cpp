/*
 * Runs the step-driven test client as a child process and turns its standard output into lines a
 * test can wait for. The constructor starts it in the server fixture's environment, so that it
 * talks to that test's server. Waiting, killing and finishing all take in new output through the
 * same reader, and a position kept between waits stops a line from being returned twice.
 */
#include "LinkClientProcess.h"

#include "tests/support/ChildProcess.h"

#include <QElapsedTimer>
#include <csignal>

namespace {
QString clientProgram() {
    return qEnvironmentVariable("ORVEX_BUILD_DIR") + "/tests/link_test_client";
}
} // namespace

LinkClientProcess::LinkClientProcess(const LinkServerFixture& server, const QStringList& steps) {
    m_process.setProcessEnvironment(server.env());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    orvex::test::endWithThisProcess(m_process);
    m_process.start(clientProgram(), steps);
}

LinkClientProcess::~LinkClientProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void LinkClientProcess::readLines() {
    // An unfinished last line stays in the process buffer until its newline comes, so a prefix is
    // not matched against half a line.
    while (m_process.canReadLine())
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
}

QString LinkClientProcess::waitFor(const QString& prefix, int ms) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        // Lines are taken in order: each wait starts after the line the last one returned.
        for (; m_seen < m_lines.size(); ++m_seen)
            if (m_lines.at(m_seen).startsWith(prefix)) return m_lines.at(m_seen++);
        const qint64 left = ms - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning) return QString();
        // Waits in slices of at most 100 ms, so the time left and the state of the process are
        // looked at again even when no output comes.
        m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 100)));
    }
}

void LinkClientProcess::kill() {
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(5000);
    readLines();
}

void LinkClientProcess::finish() {
    m_process.waitForFinished(20000);
    readLines();
}
