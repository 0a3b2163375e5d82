#include "platform/registry/ComPortMap.h"

#include "platform/registry/RegistryStore.h"

#include <QFileInfo>

namespace orvex {

namespace {
QString fullKey() { return QStringLiteral("HKEY_LOCAL_MACHINE\\") + ComPortMap::keyPath(); }
QString valueName(int comNumber) { return QStringLiteral("COM%1").arg(comNumber); }
} // namespace

QString ComPortMap::devicePath(int comNumber) {
    RegistryStore::Value v;
    if (RegistryStore::readValue(fullKey(), valueName(comNumber), v) && !v.isNumber && !v.text.isEmpty())
        return v.text;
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

} // namespace orvex
