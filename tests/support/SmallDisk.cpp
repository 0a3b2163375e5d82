/*
 * Mounts a tmpfs of limited size inside a temporary folder, so that tests can meet a full or
 * read-only disk. The constructor either mounts it or records a reason, and filling and remounting
 * refuse to work without the mount. UnwritableFolder builds on this: it turns such a disk
 * read-only, or for a non-root user takes write permission off a plain folder.
 */
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvex::test {

namespace {
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

SmallDisk::SmallDisk(qint64 bytes) {
    if (!m_dir.isValid() || !QDir().mkpath(path())) {
        m_reason = QStringLiteral("no temporary folder for the disk");
        return;
    }
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("a disk of its own can be mounted only by root");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_reason = QStringLiteral("a tmpfs cannot be mounted here: ") + systemReason();
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // The lazy detach succeeds even while files on the disk are open, and it runs before m_dir's
    // destructor removes the folder underneath.
    if (m_mounted) ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path()).constData(), &s) != 0) return -1;
    return static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
}

bool SmallDisk::fill(qint64 leave) {
    if (!m_mounted) return false;
    const QByteArray filler = QFile::encodeName(filePath(QStringLiteral("filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const QByteArray block(4096, 'x');
    // Appending continues an earlier filler, so the count starts at its present length. With 65536
    // bytes reached and leave 4096, the file is cut to 61440.
    qint64 size = ::lseek(fd, 0, SEEK_END);
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
        if (n <= 0) break;
        size += n;
    }
    // Giving back the end of the filler frees its pages again.
    const bool ok = ::ftruncate(fd, std::max<qint64>(0, size - leave)) == 0;
    ::close(fd);
    return ok;
}

bool SmallDisk::makeReadOnly() {
    // A remount replaces the mount's flags, so nosuid and nodev are given again. It fails while a
    // file there is open for writing.
    return m_mounted && ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

UnwritableFolder::UnwritableFolder() {
    if (m_disk.available()) {
        if (!m_disk.makeReadOnly())
            m_reason = QStringLiteral("the disk cannot be made read-only: ") + systemReason();
        return;
    }
    if (::geteuid() == 0) {
        // Root writes into any folder whatever its permissions: only a read-only disk stops it.
        m_reason = m_disk.reason();
        return;
    }
    if (!m_dir.isValid() || ::chmod(QFile::encodeName(m_dir.path()).constData(), 0555) != 0)
        m_reason = QStringLiteral("no folder without write permission: ") + systemReason();
}

UnwritableFolder::~UnwritableFolder() {
    // Write permission returns before m_dir's destructor deletes the folder.
    if (!m_disk.available() && m_dir.isValid()) ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
}

} // namespace orvex::test
