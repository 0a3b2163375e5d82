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
    if (::stat(QFile::encodeName(device).constData(), &seen) == 0 && (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode)))
        name = QStringLiteral("device-%1-%2").arg(major(seen.st_rdev)).arg(minor(seen.st_rdev));
    else {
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        mTrace::Trace(QStringLiteral("The lock of COM%1 channel %2 cannot be opened (%3): taken unlocked")
                          .arg(comPort)
                          .arg(key)
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return true;
    }
    // A lock of its own open file: another open of the file, in this process or another,
    // does not get it while this one holds it.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return false;
    }
    m_held[{comPort, key}] = fd;
    return true;
}

void ChannelClaims::release(int32_t comPort, int32_t key) {
    const auto it = m_held.find({comPort, key});
    if (it == m_held.end()) return;
    // The file stays: removing it could let a run that opened it just before take a lock on a
    // file no later run sees.
    ::close(it->second);
    m_held.erase(it);
}

void ChannelClaims::releaseAll() {
    for (const auto& [channel, fd] : m_held)
        ::close(fd);
    m_held.clear();
}

void ChannelClaims::keepOnly(const std::set<std::pair<int32_t, int32_t>>& channels) {
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (channels.count(it->first)) {
            ++it;
            continue;
        }
        ::close(it->second);
        it = m_held.erase(it);
    }
}

bool ChannelClaims::holds(int32_t comPort, int32_t key) const {
    return m_held.count({comPort, key}) != 0;
}

} // namespace vti
