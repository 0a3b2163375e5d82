#pragma once

#include <QString>
#include <QTemporaryDir>

namespace orvex::test {

// A small disk of its own for a test: a tmpfs of the given size mounted in a temporary folder,
// to see what writing does when the disk is full (or when it is read-only). Only root may mount
// one (CI runs as root); elsewhere available() is false and reason() says why, for the test to
// skip with. Unmounted when the object goes.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 64 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return m_mounted; }
    const QString& reason() const { return m_reason; }
    QString path() const { return m_dir.path() + QStringLiteral("/disk"); }
    QString filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

    // Fills the disk with a file of its own until no more than about `leave` bytes are free.
    bool fill(qint64 leave = 0);
    // The bytes still free.
    qint64 freeBytes() const;
    // Mounts the disk again read-only: nothing can be written on it any more.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

// A folder in which nothing can be written: a read-only disk where the test may mount one (as
// root, whom a folder's permissions do not stop), else a temporary folder without write
// permission.
class UnwritableFolder {
public:
    UnwritableFolder();
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    QString path() const { return m_disk.available() ? m_disk.path() : m_dir.path(); }
    // Empty when the folder could be made.
    const QString& reason() const { return m_reason; }

private:
    SmallDisk m_disk;
    QTemporaryDir m_dir;
    QString m_reason;
};

} // namespace orvex::test
