/*
 * Finds the holders of a device by walking /proc: the device path is resolved once, then every
 * open file of every other process is compared with it. For a pseudo-terminal the walk also looks
 * for the master side, which rules a process out. Nothing is kept between calls, so the answer is
 * a snapshot, and processes may end during the walk.
 */
#include "platform/registry/PortHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

namespace orvex {

namespace {

// The pseudo-terminal number of a /dev/pts/N device; -1 for any other device.
int ptyNumber(const QString& device) {
    static const QString pts = QStringLiteral("/dev/pts/");
    if (!device.startsWith(pts)) return -1;
    bool ok = false;
    const int n = device.mid(pts.size()).toInt(&ok);
    return ok ? n : -1;
}

// Whether the open file `fd` of the process is the master side of pseudo-terminal `pty`: its
// fdinfo names the terminal it is the master of.
bool holdsMasterOf(const QString& process, const QString& fd, int pty) {
    // An fdinfo line such as "tty-index: 3" marks the master of /dev/pts/3; the number starts
    // after the ten characters of the prefix.
    QFile info(process + QStringLiteral("/fdinfo/") + fd);
    if (!info.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("tty-index:") && line.mid(10).trimmed().toInt() == pty) return true;
    return false;
}

} // namespace

QStringList PortHolders::of(const QString& device, const QStringList& besides) {
    // The links under /proc name the real device file, so a symbolic link given as the port must
    // be resolved before comparing. A missing device resolves to an empty path and has no holders.
    const QString real = QFileInfo(device).canonicalFilePath();
    if (real.isEmpty()) return {};
    const int pty = ptyNumber(real);
    const QString self = QString::number(::getpid());
    QList<int> numbers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok && entry != self) numbers << pid;
    }
    // The directory lists names as text, with "10" before "9"; sorting the numbers gives the
    // promised order.
    std::sort(numbers.begin(), numbers.end());
    QStringList holders;
    for (int pid : numbers) {
        const QString process = QStringLiteral("/proc/%1").arg(pid);
        const QDir fds(process + QStringLiteral("/fd"));
        bool opened = false;
        bool master = false;
        // QDir::System is needed to list links that lead to devices. A directory this user may not
        // read lists nothing, so its process is passed over.
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (target == real) opened = true;
            else if (pty >= 0 && target.endsWith(QLatin1String("ptmx")) && holdsMasterOf(process, fd, pty))
                master = true;
        }
        // Holding the master outweighs having the device open, so a simulator with both sides open
        // is left out.
        if (!opened || master) continue;
        QFile comm(process + QStringLiteral("/comm"));
        // Linux cuts this name to 15 characters, and `besides` is compared with the cut form. If
        // it can't be read, the process number stands alone.
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (besides.contains(name)) continue;
        holders << (name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                   : QStringLiteral("%1 (process %2)").arg(name).arg(pid));
    }
    return holders;
}

} // namespace orvex
