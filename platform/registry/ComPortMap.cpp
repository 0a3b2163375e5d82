/*
 * Resolves a COM number to a device path by asking the registry store on each call; nothing is
 * cached here. Reading, writing and removing an entry build the key and value name through the
 * same two helpers, so they meet on one entry. The existence check and the failure text both start
 * from the resolved path, so they judge the fallback device as well.
 */
#include "platform/registry/ComPortMap.h"

#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace orvex {

namespace {
QString fullKey() { return QStringLiteral("HKEY_LOCAL_MACHINE\\") + ComPortMap::keyPath(); }
QString valueName(int comNumber) { return QStringLiteral("COM%1").arg(comNumber); }
} // namespace

QString ComPortMap::devicePath(int comNumber) {
    RegistryStore::Value v;
    // A number or an empty text counts as no entry.
    if (RegistryStore::readValue(fullKey(), valueName(comNumber), v) && !v.isNumber && !v.text.isEmpty())
        return v.text;
    // COM3 without an entry gives /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

void ComPortMap::setDevicePath(int comNumber, const QString& device) {
    RegistryStore::Value v;
    v.text = device;
    RegistryStore::writeValue(fullKey(), valueName(comNumber), v);
}

void ComPortMap::removeEntry(int comNumber) { RegistryStore::deleteValue(fullKey(), valueName(comNumber)); }

bool ComPortMap::exists(int comNumber) {
    if (comNumber < 1)
        return false;
    return QFileInfo::exists(devicePath(comNumber));
}

QString ComPortMap::whyNoAnalyzer(int comNumber) {
    const QString device = devicePath(comNumber);
    QString reason;
    // Existence is tested first: access fails for a missing device too, which would then be
    // reported as a permission problem.
    if (!QFileInfo::exists(device))
        reason = QStringLiteral("no such device");
    else if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0)
        reason = QStringLiteral("no permission to read and write it");
    else
        // A program that reads the device (a terminal program) takes the answers: the system
        // does not show every one (another user's), so it is named as a possibility.
        reason = QStringLiteral("no analyzer answered on it, or another program that has it open took the answers");
    return device + QStringLiteral(": ") + reason;
}

} // namespace orvex
