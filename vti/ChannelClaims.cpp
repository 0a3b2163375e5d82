#include "vti/ChannelClaims.h"

#include "common/Trace.h"
#include "platform/registry/ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vti {

namespace {

// The device numbers of pseudo-terminal slaves.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

// A folder of this user's alone: another user's folder of that name is not trusted with the
// locks (nor written into).
QString lockFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/orvex-channels-%1").arg(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    (void)::mkdir(path.constData(), 0700);
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
        return QString();
    return folder;
}

} // namespace

ChannelClaims::~ChannelClaims() {
    releaseAll();
}

QString ChannelClaims::lockPath(int32_t comPort, int32_t key) {
    const QString folder = lockFolder();
    if (folder.isEmpty()) return QString();
    const QString device = orvex::ComPortMap::devicePath(comPort);
    struct stat seen {};
    QString name;
    if (::stat(QFile::encodeName(device).constData(), &seen) == 0 && (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode))) {
        name = QStringLiteral("device-%1-%2").arg(major(seen.st_rdev)).arg(minor(seen.st_rdev));
        // A pseudo-terminal's number is given to the next one made once it is gone: the moment
        // it was made tells one from the next, so a run still going on a pseudo-terminal that
        // has gone holds nothing of a new one of the same number.
        if (major(seen.st_rdev) >= kFirstPtyMajor && major(seen.st_rdev) <= kLastPtyMajor)
            name += QStringLiteral("-%1.%2").arg(seen.st_ctim.tv_sec).arg(seen.st_ctim.tv_nsec);
    } else {
        // No device there (yet): its path stands for it.
        const QString canonical = QFileInfo(device).canonicalFilePath();
        name = (canonical.isEmpty() ? device : canonical);
        name.replace(QLatin1Char('/'), QLatin1Char('!'));
        name.prepend(QStringLiteral("path-"));
    }
    return folder + QLatin1Char('/') + name + QStringLiteral("-channel-%1.lock").arg(key);
}

bool ChannelClaims::take(int32_t comPort, int32_t key) {
    if (holds(comPort, key)) return true;
    const QString path = lockPath(comPort, key);
    if (path.isEmpty()) {
        mTrace::Trace(QStringLiteral("No folder for the channel locks: COM%1 channel %2 is taken unlocked")
                          .arg(comPort)
                          .arg(key));
        return true;
    }
    const QByteArray file = QFile::encodeName(path);
    for (;;) {
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            mTrace::Trace(QStringLiteral("The lock of COM%1 channel %2 cannot be opened (%3): taken unlocked")
                              .arg(comPort)
                              .arg(key)
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return true;
        }
        // A lock of its own open file: another open of the file, in this process or another,
        // does not get it while this one holds it.
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            ::close(fd);
            return false;
        }
        // The holder before removed the file as it let go (release()): a lock of the file it
        // removed is no lock of the file the next run opens, so that one is taken again.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::stat(file.constData(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            m_held[{comPort, key}] = {fd, file};
            return true;
        }
        ::close(fd);
    }
}

void ChannelClaims::release(int32_t comPort, int32_t key) {
    const auto it = m_held.find({comPort, key});
    if (it == m_held.end()) return;
    letGo(it->second);
    m_held.erase(it);
}

void ChannelClaims::letGo(const Held& held) {
    // Removed while it is held, so that no lock files pile up: a run that opened it meanwhile
    // finds, once it has the lock, that the name no longer leads to it, and opens it anew.
    ::unlink(held.path.constData());
    ::close(held.fd);
}

void ChannelClaims::releaseAll() {
    for (const auto& [channel, held] : m_held)
        letGo(held);
    m_held.clear();
}

void ChannelClaims::keepOnly(const std::set<std::pair<int32_t, int32_t>>& channels) {
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (channels.count(it->first)) {
            ++it;
            continue;
        }
        letGo(it->second);
        it = m_held.erase(it);
    }
}

bool ChannelClaims::holds(int32_t comPort, int32_t key) const {
    return m_held.count({comPort, key}) != 0;
}

} // namespace vti
