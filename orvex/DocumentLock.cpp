#include "orvex/DocumentLock.h"

#include "host/SafeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::app {

namespace {

// The held lock file's path for removeHeld(): fixed memory a signal handler can read.
char g_heldPath[PATH_MAX];
std::atomic<bool> g_held{false};

// A lock file whose holder is still writing its name, or that changes under the run, is looked
// at again this often, this far apart.
constexpr int kAttempts = 50;
constexpr int kAttemptMs = 20;

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a lock file says of its holder: "pid\nprogram\nhost\n..." (QLockFile's layout).
struct Holder {
    bool named = false;
    qint64 pid = 0;
    QString program;
    QString host;
};

Holder holderIn(int fd) {
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    Holder h;
    if (n <= 0) return h;
    const QStringList lines = QString::fromUtf8(buffer, static_cast<qsizetype>(n)).split(u'\n');
    bool ok = false;
    h.pid = lines.value(0).trimmed().toLongLong(&ok);
    h.named = ok && h.pid > 0;
    h.program = lines.value(1).trimmed();
    h.host = lines.value(2).trimmed();
    return h;
}

QString describe(const Holder& h) {
    return QStringLiteral("%1 process %2%3")
        .arg(h.program.isEmpty() ? QStringLiteral("a") : h.program)
        .arg(h.pid)
        .arg(h.host.isEmpty() ? QString() : QStringLiteral(" on ") + h.host);
}

QString programName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("orvex") : name;
}

// What became of the holder a lock file names, now that nothing holds the lock: it has ended,
// or a process of its number runs (another one, the number given again, or one that let the lock
// go without removing it) and holds the lock no more.
QString whatBecameOf(const Holder& h, const QString& thisHost) {
    if (!h.host.isEmpty() && h.host != thisHost) return QStringLiteral("which holds it no more");
    if (h.pid > INT_MAX || (::kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH))
        return QStringLiteral("which has ended");
    return QStringLiteral("which holds it no more (a process %1 runs, but it is no run on this document)")
        .arg(h.pid);
}

QString since(const QString& path) {
    return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

DocumentLock::DocumentLock(const QString& document)
    : m_named(SafeFile::absolute(document)), m_document(realPath(document)) {}

DocumentLock::~DocumentLock() {
    release();
}

QString DocumentLock::realPath(const QString& path) {
    return SafeFile::targetOf(path);
}

QString DocumentLock::lockPath() const {
    const QFileInfo info(m_document);
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".lock"));
}

bool DocumentLock::acquire(QString& error) {
    release();
    m_takenOver.clear();
    const QString path = lockPath();
    const QByteArray native = QFile::encodeName(path);
    // The document as the messages name it: as given, and the real file when a link led there.
    const QString document =
        m_named == m_document ? m_document : QStringLiteral("%1 (the file %2)").arg(m_named, m_document);
    const QString freeIt = QStringLiteral("no run holds %1 through it; remove it, or give this run --out DIR")
                               .arg(QFileInfo(m_document).fileName());

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool made = true;
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            // Removed between the two: by a run that let it go.
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) {
            const int e = errno;
            struct stat st {};
            if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                error = QStringLiteral("%1 cannot be locked for the run: its lock file %2 is a folder, not a "
                                       "lock file; %3")
                            .arg(document, path, freeIt);
            else if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
                error =
                    QStringLiteral("%1 cannot be locked for the run: its lock file %2 is a symbolic link, "
                                   "not a lock file; %3")
                        .arg(document, path, freeIt);
            else
                error = QStringLiteral("%1 cannot be locked for the run: the lock file %2 cannot be %3: %4")
                            .arg(document, path, made ? QStringLiteral("made") : QStringLiteral("opened"),
                                 reason(e));
            return false;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            error =
                QStringLiteral("%1 cannot be locked for the run: its lock file %2 is not a plain file; %3")
                    .arg(document, path, freeIt);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            const Holder holder = holderIn(fd);
            ::close(fd);
            if (e != EWOULDBLOCK) {
                error =
                    QStringLiteral("%1 cannot be locked for the run: the lock file %2 cannot be locked: %3")
                        .arg(document, path, reason(e));
                return false;
            }
            if (holder.named) {
                error = QStringLiteral("%1 is held by another run (%2, since %3): one run at a time writes a "
                                       "document; wait for that run to end, or give this one --out DIR")
                            .arg(document, describe(holder), since(path));
                return false;
            }
            // Its holder has just made it and is writing its name: a moment later it has.
            if (attempt + 1 < kAttempts) {
                QThread::msleep(kAttemptMs);
                continue;
            }
            error = QStringLiteral("%1 cannot be locked for the run: its lock file %2 is held by a process "
                                   "that does not name itself (fuser %2 names it); the document is free "
                                   "once that process has ended")
                        .arg(document, path);
            return false;
        }
        // Held. A run that let the lock go removed the file between the open and the lock: this
        // one is no longer the file the others see.
        struct stat now {};
        if (::stat(native.constData(), &now) != 0 || now.st_ino != opened.st_ino ||
            now.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        const QString thisHost = QSysInfo::machineHostName();
        if (!made) {
            const Holder left = holderIn(fd);
            // A run on another machine may still live there: its lock does not reach this
            // machine on every network file system.
            if (left.named && !left.host.isEmpty() && left.host != thisHost) {
                ::close(fd);
                error =
                    QStringLiteral("%1 is held by another run (%2, since %3): one run at a time writes a "
                                   "document; wait for that run to end, or give this one --out DIR (if no "
                                   "run on %4 has it, remove %5)")
                        .arg(document, describe(left), since(path), left.host, path);
                return false;
            }
            m_takenOver =
                left.named
                    ? QStringLiteral("the lock file %1 was left by %2, %3; this run takes it over")
                          .arg(path, describe(left), whatBecameOf(left, thisHost))
                    : QStringLiteral("the lock file %1 named no run; this run takes it over").arg(path);
        }
        const QByteArray contents = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                    programName().toUtf8() + '\n' + thisHost.toUtf8() + '\n';
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, contents.constData(), static_cast<size_t>(contents.size()), 0) != contents.size()) {
            const int e = errno;
            ::unlink(native.constData());
            ::close(fd);
            error = QStringLiteral("%1 cannot be locked for the run: the lock file %2 cannot be written: %3")
                        .arg(document, path, reason(e));
            return false;
        }
        if (native.size() < PATH_MAX) {
            std::memcpy(g_heldPath, native.constData(), static_cast<size_t>(native.size()) + 1);
            g_held.store(true);
        }
        m_fd = fd;
        return true;
    }
    error = QStringLiteral("%1 cannot be locked for the run: its lock file %2 kept changing; try again")
                .arg(document, path);
    return false;
}

void DocumentLock::release() {
    if (m_fd < 0) return;
    g_held.store(false);
    // Removed while still held, and only while it is still this lock's file: a run that comes
    // meanwhile finds it gone (and makes its own) or finds it held.
    const QByteArray native = QFile::encodeName(lockPath());
    struct stat held {};
    struct stat now {};
    if (::fstat(m_fd, &held) == 0 && ::stat(native.constData(), &now) == 0 && now.st_ino == held.st_ino &&
        now.st_dev == held.st_dev)
        ::unlink(native.constData());
    ::close(m_fd);
    m_fd = -1;
}

void DocumentLock::removeHeld() noexcept {
    if (g_held.load()) ::unlink(g_heldPath);
}

} // namespace orvex::app
