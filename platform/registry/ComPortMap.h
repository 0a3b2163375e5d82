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
    // Why no analyzer could be found on the port, as far as this process can tell: its device
    // and "no such device", "no permission to read and write it" or, for a device that is there
    // and open to this user, "no analyzer answered on it, or another program that has it open
    // took the answers" ("/dev/ttyUSB0: no such device"). PortHolders names the programs that
    // have it open, where the system shows them.
    static QString whyNoAnalyzer(int comNumber);
};

} // namespace orvex
