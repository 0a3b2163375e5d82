#include "LinkServerFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {
std::atomic<int> g_serial{0};

QString buildDir() {
    return qEnvironmentVariable("ORVEX_BUILD_DIR");
}
} // namespace

QString LinkServerFixture::serverProgram() {
    return buildDir() + QStringLiteral("/bin/OrvexQueloLink");
}

LinkServerFixture::LinkServerFixture(double timeScale) : m_scale(timeScale) {
    m_busName = QStringLiteral("com.brenk.OrvexQueloLink.test%1x%2").arg(::getpid()).arg(++g_serial);
    m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    m_savedBusName = qgetenv("ORVEX_LINK_BUS_NAME");
    // The trace channel lives in the runtime folder: a folder of this test's own keeps the
    // servers of tests that run side by side apart.
    qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    qputenv("ORVEX_LINK_BUS_NAME", m_busName.toUtf8());
    m_listener.listen();

    QStringList vars = {QStringLiteral("XDG_RUNTIME_DIR=") + m_dir.path(),
                        QStringLiteral("ORVEX_LINK_BUS_NAME=") + m_busName,
                        QStringLiteral("ORVEX_TIME_SCALE=") + QString::number(timeScale)};
    if (qEnvironmentVariableIsSet("ORVEX_REGISTRY"))
        vars << QStringLiteral("ORVEX_REGISTRY=") + qEnvironmentVariable("ORVEX_REGISTRY");
    m_serviceFile = buildDir() + QStringLiteral("/dbus-services/") + m_busName + QStringLiteral(".service");
    QFile file(m_serviceFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/env %2 %3\n")
                       .arg(m_busName, vars.join(QLatin1Char(' ')), serverProgram())
                       .toUtf8());
    }
}

LinkServerFixture::~LinkServerFixture() {
    // A server a failed test left behind is ended with the test.
    if (const qint64 pid = serverPid(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    QFile::remove(m_serviceFile);
    m_listener.close();
    if (m_savedRuntimeDir.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
    if (m_savedBusName.isNull())
        qunsetenv("ORVEX_LINK_BUS_NAME");
    else
        qputenv("ORVEX_LINK_BUS_NAME", m_savedBusName);
}

QProcessEnvironment LinkServerFixture::env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("ORVEX_LINK_BUS_NAME"), m_busName);
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(m_scale));
    return env;
}

bool LinkServerFixture::waitForTrace(const QString& line, int ms) {
    QElapsedTimer timer;
    timer.start();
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
    waitForTrace(QStringLiteral("\x01 never"), ms);
}

qint64 LinkServerFixture::serverPid() const {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(m_busName).value()) return 0;
    return bus->servicePid(m_busName).value();
}

bool LinkServerFixture::waitForServerGone(int ms) const {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (serverPid() == 0) return true;
        QThread::msleep(10);
    }
    return serverPid() == 0;
}
