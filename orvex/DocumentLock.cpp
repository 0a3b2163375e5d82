#include "orvex/DocumentLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace orvex::app {

namespace {

// The held lock file's path for removeHeld(): fixed memory a signal handler can read.
char g_heldPath[PATH_MAX];
std::atomic<bool> g_held{false};

} // namespace

DocumentLock::DocumentLock(const QString& document) : m_document(QFileInfo(document).absoluteFilePath()) {}

DocumentLock::~DocumentLock() {
    release();
}

QString DocumentLock::lockPath() const {
    const QFileInfo info(m_document);
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".lock"));
}

bool DocumentLock::acquire(QString& error) {
    auto lock = std::make_unique<QLockFile>(lockPath());
    // However long a run takes, its lock stays its own while its process lives.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        const QByteArray path = QFile::encodeName(lockPath());
        if (path.size() < PATH_MAX) {
            std::memcpy(g_heldPath, path.constData(), static_cast<size_t>(path.size()) + 1);
            g_held.store(true);
        }
        m_lock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        const bool named = lock->getLockInfo(&pid, &host, &program);
        const QDateTime since = QFileInfo(lockPath()).lastModified();
        error = QStringLiteral("%1 is held by another run (%2, since %3): one run at a time writes a "
                               "document; wait for that run to end, or give this one --out DIR")
                    .arg(m_document,
                         named ? QStringLiteral("%1 process %2 on %3").arg(program).arg(pid).arg(host)
                               : QStringLiteral("lock file %1").arg(lockPath()),
                         since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return false;
    }
    error = QStringLiteral("%1 cannot be held for the run: the lock file %2 cannot be made")
                .arg(m_document, lockPath());
    return false;
}

void DocumentLock::release() {
    if (!m_lock) return;
    g_held.store(false);
    m_lock->unlock();
    m_lock.reset();
}

void DocumentLock::removeHeld() noexcept {
    if (g_held.load()) ::unlink(g_heldPath);
}

} // namespace orvex::app
