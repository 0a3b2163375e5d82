#include "common/OwnRunChannels.h"

#include "platform/registry/RegistryStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace orvex {

namespace {

QString valueName(int32_t comPort, int32_t key) {
    return QStringLiteral("COM%1 %2").arg(comPort).arg(key);
}

// The mark of a record: when an end of its channel was first asked.
QString endAskedName(int32_t comPort, int32_t key) {
    return valueName(comPort, key) + QStringLiteral(" end asked");
}

// Whether a process of that number runs on this machine (one we may not signal runs too).
bool processRuns(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

QString OwnRunChannels::registryKey() {
    return QStringLiteral("Software\\Brenk\\Orvex\\Quelo4\\RunChannels");
}

void OwnRunChannels::taken(int32_t comPort, int32_t key) {
    if (comPort <= 0 || key < 1) return;
    orvex::RegistryStore::Value value;
    value.text = QStringLiteral("%1 %2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    orvex::RegistryStore::writeValue(registryKey(), valueName(comPort, key), value);
    // A new test of the run: an end asked of an earlier one is no end of this one.
    if (endAskedAt(comPort, key)) orvex::RegistryStore::deleteValue(registryKey(), endAskedName(comPort, key));
}

void OwnRunChannels::released(int32_t comPort, int32_t key) {
    orvex::RegistryStore::Value value;
    if (orvex::RegistryStore::readValue(registryKey(), endAskedName(comPort, key), value))
        orvex::RegistryStore::deleteValue(registryKey(), endAskedName(comPort, key));
    if (!orvex::RegistryStore::readValue(registryKey(), valueName(comPort, key), value)) return;
    orvex::RegistryStore::deleteValue(registryKey(), valueName(comPort, key));
}

void OwnRunChannels::endAsked(int32_t comPort, int32_t key) {
    orvex::RegistryStore::Value value;
    if (!orvex::RegistryStore::readValue(registryKey(), valueName(comPort, key), value)) return;
    if (endAskedAt(comPort, key)) return;
    value = orvex::RegistryStore::Value{};
    value.text = QString::number(QDateTime::currentMSecsSinceEpoch());
    orvex::RegistryStore::writeValue(registryKey(), endAskedName(comPort, key), value);
}

void OwnRunChannels::portClosed(int32_t comPort) {
    if (comPort <= 0) return;
    for (int32_t key = 1; key <= 4; ++key)
        endAsked(comPort, key);
}

std::optional<qint64> OwnRunChannels::endAskedAt(int32_t comPort, int32_t key) {
    orvex::RegistryStore::Value value;
    if (!orvex::RegistryStore::readValue(registryKey(), endAskedName(comPort, key), value)) return std::nullopt;
    bool ok = false;
    const qint64 at = value.text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return at;
}

bool OwnRunChannels::heldByRunningRun(int32_t comPort, int32_t key) {
    orvex::RegistryStore::Value value;
    if (!orvex::RegistryStore::readValue(registryKey(), valueName(comPort, key), value)) return false;
    const QString text = value.isNumber ? QString::number(value.number) : value.text;
    return processRuns(text.section(u' ', 0, 0).toLongLong());
}

bool OwnRunChannels::leftByEndedRun(int32_t comPort, int32_t key, QString* who) {
    orvex::RegistryStore::Value value;
    if (!orvex::RegistryStore::readValue(registryKey(), valueName(comPort, key), value)) return false;
    const QString text = value.isNumber ? QString::number(value.number) : value.text;
    const qint64 pid = text.section(u' ', 0, 0).toLongLong();
    // A run still going holds its channels through the link server; a process of the number that
    // runs may be that run, so the channel is not taken from it.
    if (pid <= 0 || processRuns(pid)) return false;
    if (who) {
        const QString program = text.section(u' ', 1);
        *who =
            QStringLiteral("%1 process %2").arg(program.isEmpty() ? QStringLiteral("a") : program).arg(pid);
    }
    return true;
}

} // namespace orvex
