#include "host/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The new files that exist now, for removeUnfinished(): fixed entries that a signal handler can
// read without taking a lock or memory. An entry is `ready` only while its path is whole.
struct Unfinished {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};
constexpr int kUnfinishedSlots = 32;
Unfinished g_unfinished[kUnfinishedSlots];

int enterUnfinished(const QByteArray& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        bool expected = false;
        if (!g_unfinished[i].taken.compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_unfinished[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
        g_unfinished[i].ready.store(true);
        return i;
    }
    // More files written at once than entries: this one is not removed at an abrupt end.
    return -1;
}

void leaveUnfinished(int slot) {
    if (slot < 0) return;
    g_unfinished[slot].ready.store(false);
    g_unfinished[slot].taken.store(false);
}

// Why a file of that kind is not replaced, in words a user can act on.
QString notRegularReason(mode_t mode) {
    const char* what = S_ISCHR(mode)    ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return QStringLiteral("it is %1, and only a regular file is replaced by a written file")
        .arg(QLatin1String(what));
}

} // namespace

namespace {

// Links followed in one path before it is taken as it stands (the system's own limit).
constexpr int kMostLinks = 40;

QString linkText(const QString& path) {
    std::error_code error;
    const auto read = std::filesystem::read_symlink(QFile::encodeName(path).toStdString(), error);
    return error ? QString() : QFile::decodeName(QByteArray::fromStdString(read.string()));
}

bool isLink(const QString& path) {
    struct stat seen {};
    return ::lstat(QFile::encodeName(path).constData(), &seen) == 0 && S_ISLNK(seen.st_mode);
}

// `path` (absolute) resolved as the system resolves a folder: each name is looked up in the real
// folder reached so far, a link there is followed (its text read from the folder it stands in),
// and ".." leaves the real folder, never the name as spelt ("alias/.." is the folder above the
// one alias leads to). The names after one that does not exist are kept as spelt, so that a
// write there fails as the system makes it fail.
QString resolvedFolder(const QString& path, int& linksLeft) {
    QStringList pending = path.split(QLatin1Char('/'));
    QString real; // "" stands for "/"
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name.isEmpty() || name == QLatin1String(".")) continue;
        if (name == QLatin1String("..")) {
            real.truncate(std::max<qsizetype>(real.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString next = real + QLatin1Char('/') + name;
        const QString linked = linksLeft > 0 && isLink(next) ? linkText(next) : QString();
        if (!linked.isEmpty()) {
            --linksLeft;
            pending = linked.split(QLatin1Char('/')) + pending;
            if (linked.startsWith(QLatin1Char('/'))) real.clear();
            continue;
        }
        if (!QFileInfo::exists(next)) {
            pending.prepend(name);
            return real + QLatin1Char('/') + pending.join(QLatin1Char('/'));
        }
        real = next;
    }
    return real.isEmpty() ? QStringLiteral("/") : real;
}

// The folder entry `path` names, its folder resolved with resolvedFolder(); a path that names a
// folder itself ("x/..", "x/.") is resolved whole.
QString entryIn(const QString& path, int& linksLeft) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return resolvedFolder(path, linksLeft);
    const QString folder = resolvedFolder(path.left(slash), linksLeft);
    return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
}

} // namespace

QString SafeFile::folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString SafeFile::absolute(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

QString SafeFile::entryOf(const QString& path) {
    int linksLeft = kMostLinks;
    return entryIn(absolute(path), linksLeft);
}

QString SafeFile::targetOf(const QString& path) {
    // A chain of links is followed to its end: the new file replaces the file the last link
    // names, never a link along the way. Each link's text is read from the real folder the link
    // stands in. A loop (or an absurdly long chain) stops at the link where it was noticed; the
    // write then fails there as it would without the check.
    int linksLeft = kMostLinks;
    QString current = entryIn(absolute(path), linksLeft);
    while (linksLeft > 0 && isLink(current)) {
        const QString linked = linkText(current);
        if (linked.isEmpty()) break;
        --linksLeft;
        current = entryIn(QDir::isAbsolutePath(linked)
                              ? linked
                              : current.left(current.lastIndexOf(QLatin1Char('/')) + 1) + linked,
                          linksLeft);
    }
    return current;
}

SafeFile::SafeFile(const QString& target) : m_target(targetOf(target)) {}

SafeFile::~SafeFile() {
    removeTemporary();
}

bool SafeFile::fail(int error) {
    return fail(systemReason(error));
}

bool SafeFile::fail(const QString& reason) {
    if (m_reason.isEmpty()) m_reason = reason;
    setErrorString(m_reason);
    return false;
}

bool SafeFile::createTemporary() {
    const QFileInfo target(m_target);
    if (target.isDir()) return fail(EISDIR);
    struct stat existing {};
    const QByteArray targetPath = QFile::encodeName(m_target);
    const bool exists = ::stat(targetPath.constData(), &existing) == 0;
    // Only a regular file is replaced: a rename over a device node, a named pipe or a socket
    // would put a file in its place (run as root, "-o /dev/null" would take the machine's).
    if (exists && !S_ISREG(existing.st_mode)) return fail(notRegularReason(existing.st_mode));
    // A file its owner made read-only stays so: a rename would replace it all the same.
    if (exists && ::access(targetPath.constData(), W_OK) != 0) return fail(errno);

    // A hidden name beside the target, so that nothing half written ever shows under a name a
    // user would open; a very long name is shortened to leave room for the marks around it.
    const QString stem = newFileStem(m_target);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = stem;
        for (int i = 0; i < kNewFileMarks; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        const QByteArray path = QFile::encodeName(name);
        // Entered before it exists: a signal that ends the program between the file's making
        // and its entry would otherwise leave it behind. A name already taken is let go at once.
        const int slot = enterUnfinished(path);
        // 0666 less the umask, as any new file gets.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            leaveUnfinished(slot);
            if (error == EEXIST) continue;
            return fail(error);
        }
        // Held while it is written: a writer that was killed lets it go, and the next write to the
        // target knows its file from a live writer's by that (removeLeftovers()).
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        m_fd = fd;
        m_temporary = path;
        m_slot = slot;
        if (exists) {
            // Owner first: changing it may clear the set-id bits the mode then puts back. Where
            // the process may not give the file away, it stays the writer's.
            if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
                (void)::fchown(fd, existing.st_uid, existing.st_gid);
            (void)::fchmod(fd, existing.st_mode & 07777);
        }
        return true;
    }
    return fail(EEXIST);
}

void SafeFile::removeTemporary() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
    leaveUnfinished(m_slot);
    m_slot = -1;
    m_buffer.clear();
}

bool SafeFile::open(OpenMode mode) {
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        fail(QStringLiteral("The file can only be opened once, to be written anew"));
        return false;
    }
    m_reason.clear();
    removeLeftovers(m_target);
    if (!createTemporary()) {
        removeTemporary();
        return false;
    }
    m_buffer.reserve(kChunk);
    return QIODevice::open(mode | Unbuffered);
}

qint64 SafeFile::readData(char*, qint64) {
    return -1;
}

qint64 SafeFile::writeData(const char* data, qint64 size) {
    if (m_fd < 0 || !m_reason.isEmpty()) return -1;
    m_buffer.append(data, size);
    if (m_buffer.size() >= kChunk && !flushBuffer()) return -1;
    return size;
}

bool SafeFile::flushBuffer() {
    const char* data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    // A write may take only part of the bytes (a disk that fills up does that first); the rest is
    // written again, and the write that takes nothing says why.
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += written;
        left -= written;
    }
    m_buffer.resize(0);
    return true;
}

bool SafeFile::commit() {
    if (m_fd < 0) {
        if (m_reason.isEmpty()) fail(QStringLiteral("The file was not opened"));
        QIODevice::close();
        return false;
    }
    bool ok = m_reason.isEmpty() && flushBuffer();
    // Synced before the rename, so that after a power loss the target is the old file or the
    // whole new one, never a renamed file whose bytes did not reach the disk.
    if (ok && ::fsync(m_fd) != 0) ok = fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) ok = fail(errno);
    // Looked at again as the file is put in place: a device or a pipe made at the target while
    // the bytes were written is not replaced either.
    struct stat now {};
    if (ok && ::stat(QFile::encodeName(m_target).constData(), &now) == 0 && !S_ISREG(now.st_mode))
        ok = fail(notRegularReason(now.st_mode));
    if (ok && ::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        removeTemporary();
        QIODevice::close();
        return false;
    }
    m_temporary.clear();
    leaveUnfinished(m_slot);
    m_slot = -1;
    // The rename itself is made lasting by syncing the folder that holds it.
    const int folder =
        ::open(QFile::encodeName(folderOf(m_target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    QIODevice::close();
    return true;
}

void SafeFile::cancel() {
    removeTemporary();
    if (isOpen()) QIODevice::close();
}

void SafeFile::close() {
    cancel();
}

bool SafeFile::canWrite(const QString& target, QString& reason) {
    SafeFile file(target);
    if (!file.open(WriteOnly)) {
        reason = file.reason();
        return false;
    }
    file.cancel();
    return true;
}

QString SafeFile::newFileStem(const QString& target) {
    // Beside the target as spelt: a folder path is never shortened as text.
    return folderOf(target) + QStringLiteral("/.") + QFileInfo(target).fileName().left(200) +
           QLatin1Char('.');
}

int SafeFile::removeLeftovers(const QString& target) {
    const QString stem = newFileStem(targetOf(target));
    const QString prefix = stem.mid(stem.lastIndexOf(QLatin1Char('/')) + 1);
    const QDir folder(folderOf(stem));
    static const QRegularExpression marks(QStringLiteral("^[A-Za-z0-9]{%1}$").arg(kNewFileMarks));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !marks.match(name.mid(prefix.size())).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat seen {};
        // Only plain files of this user, a little while old: a writer that has just made its file
        // and not yet taken hold of it is not mistaken for a dead one.
        if (::lstat(path.constData(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() ||
            now - seen.st_mtime < kLeftoverAgeSeconds)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // A live writer holds its file; a file nobody holds is a dead writer's.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            opened.st_ino == seen.st_ino && opened.st_dev == seen.st_dev && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void SafeFile::removeUnfinished() noexcept {
    for (Unfinished& u : g_unfinished)
        if (u.ready.load()) ::unlink(u.path);
}

} // namespace orvex
