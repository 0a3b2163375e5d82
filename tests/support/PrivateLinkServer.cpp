#include "tests/support/PrivateLinkServer.h"

#include "tests/support/SimulatorFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <csignal>
#include <unistd.h>

namespace {
int g_serial = 0;
QString buildDir() {
    return orvex::test::SimulatorFixture::buildFolder();
}
} // namespace

PrivateLinkServer::PrivateLinkServer(double timeScale) {
    m_busName = QStringLiteral("com.brenk.OrvexQueloLink.test%1x%2").arg(::getpid()).arg(++g_serial);
    m_savedBusName = qgetenv("ORVEX_LINK_BUS_NAME");
    qputenv("ORVEX_LINK_BUS_NAME", m_busName.toUtf8());
    QStringList vars{QStringLiteral("ORVEX_TIME_SCALE=") + QString::number(timeScale, 'g', 10)};
    // The sanitizers' settings too: the bus that starts the server has those of the whole run, and
    // the server is judged as the test and its other programs are.
    for (const char* name : {"ORVEX_REGISTRY", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            vars << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
    vars << QStringLiteral("ORVEX_LINK_BUS_NAME=") + m_busName;
    m_serviceFile = buildDir() + QStringLiteral("/dbus-services/") + m_busName + QStringLiteral(".service");
    QFile file(m_serviceFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/env %2 %3/bin/OrvexQueloLink\n")
                       .arg(m_busName, vars.join(u' '), buildDir())
                       .toUtf8());
    // The bus reads service files when asked for a name it does not know yet.
    QDBusConnection::sessionBus().interface()->call(QStringLiteral("ReloadConfig"));
}

qint64 PrivateLinkServer::serverPid() const {
    const auto reply = QDBusConnection::sessionBus().interface()->servicePid(m_busName);
    return reply.isValid() ? static_cast<qint64>(reply.value()) : 0;
}

PrivateLinkServer::~PrivateLinkServer() {
    if (const qint64 pid = serverPid(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    QFile::remove(m_serviceFile);
    if (m_savedBusName.isNull())
        qunsetenv("ORVEX_LINK_BUS_NAME");
    else
        qputenv("ORVEX_LINK_BUS_NAME", m_savedBusName);
}
