#pragma once

#include <QString>

namespace orvex {

// "COM n" to a device path: the value "COMn" under Software\Brenk\Orvex\Quelo4\Ports of the
// registry store, else /dev/ttyS<n-1>.
class ComPortMap {
public:
    static QString keyPath() { return QStringLiteral("Software\\Brenk\\Orvex\\Quelo4\\Ports"); }
    static QString devicePath(int comNumber);
    static void setDevicePath(int comNumber, const QString& device);
    static void removeEntry(int comNumber);
    // Whether the port's device exists now.
    static bool exists(int comNumber);
};

} // namespace orvex
