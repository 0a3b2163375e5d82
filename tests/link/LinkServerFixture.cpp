/*
 * Gives a test a link server of its own and gathers the trace lines sent to the test's runtime
 * folder. The order of construction matters: the folder is switched first, then the listener
 * starts, and only then is the server set up, so early traces find a listener. Trace reading goes
 * through one wait function that stores what it passes, which lets a test wait for one line and
 * count others afterwards.
 */
#include "LinkServerFixture.h"

#include <QElapsedTimer>
#include <QThread>

QString LinkServerFixture::serverProgram() {
    return qEnvironmentVariable("ORVEX_BUILD_DIR") + QStringLiteral("/bin/OrvexQueloLink");
}

LinkServerFixture::LinkServerFixture(double timeScale) : m_scale(timeScale) {
    m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    // The trace channel lives in the runtime folder: a folder of this test's own keeps the
    // servers of tests that run side by side apart.
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    m_listener.listen();
    m_server = std::make_unique<PrivateLinkServer>(timeScale);
}

LinkServerFixture::~LinkServerFixture() {
    // A server a failed test left behind is ended with the test.
    m_server.reset();
    m_listener.close();
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again instead of being set to an empty text.
    if (m_savedRuntimeDir.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
}

QProcessEnvironment LinkServerFixture::env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("ORVEX_LINK_BUS_NAME"), busName());
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(m_scale));
    return env;
}

bool LinkServerFixture::waitForTrace(const QString& line, int ms) {
    QElapsedTimer timer;
    timer.start();
    // A line collected earlier satisfies the wait at once; waiting again for the same text does
    // not prove that it came a second time.
    if (m_traces.contains(line)) return true;
    while (timer.elapsed() < ms) {
        QByteArray bytes;
        if (!m_listener.receive(bytes, static_cast<int>(std::max<qint64>(1, ms - timer.elapsed())))) continue;
        QString text = orvex::TraceTransport::fromAnsi(bytes);
        if (text.endsWith(QLatin1Char('\t'))) text.chop(1);
        m_traces << text;
        if (text == line) return true;
    }
    return false;
}

void LinkServerFixture::collectTraces(int ms) {
    // Waits for a text the server is not expected to send, so the wait runs its full time and
    // stores whatever arrives.
    waitForTrace(QStringLiteral("\x01 never"), ms);
}

qint64 LinkServerFixture::serverPid() const {
    return m_server->serverPid();
}

bool LinkServerFixture::waitForServerGone(int ms) const {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (serverPid() == 0) return true;
        QThread::msleep(10);
    }
    // A last look, for a server that went during the final sleep.
    return serverPid() == 0;
}
