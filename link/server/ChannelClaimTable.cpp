#include "link/server/ChannelClaimTable.h"

#include "platform/registry/ComPortMap.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace linkserver {

namespace {

// The device numbers of pseudo-terminal slaves.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

} // namespace

QString ChannelClaimTable::channelName(int32_t comPort, int32_t key) {
    const QString device = orvex::ComPortMap::devicePath(comPort);
    struct stat seen {};
    QString name;
    if (!device.isEmpty() && ::stat(QFile::encodeName(device).constData(), &seen) == 0 &&
        (S_ISCHR(seen.st_mode) || S_ISBLK(seen.st_mode))) {
        name = QStringLiteral("device %1:%2").arg(major(seen.st_rdev)).arg(minor(seen.st_rdev));
        // A pseudo-terminal's number is given to the next one made once it is gone: the moment
        // it was made tells one from the next.
        if (major(seen.st_rdev) >= kFirstPtyMajor && major(seen.st_rdev) <= kLastPtyMajor)
            name += QStringLiteral(" made %1.%2").arg(seen.st_ctim.tv_sec).arg(seen.st_ctim.tv_nsec);
    } else if (!device.isEmpty()) {
        // No device there (yet): its path stands for it.
        const QString canonical = QFileInfo(device).canonicalFilePath();
        name = QStringLiteral("path ") + (canonical.isEmpty() ? device : canonical);
    } else {
        name = QStringLiteral("COM%1").arg(comPort);
    }
    return name + QStringLiteral(" channel %1").arg(key);
}

QString ChannelClaimTable::take(const QString& peer, uint32_t run, int32_t comPort, int32_t key,
                                const QString& who) {
    const QString name = channelName(comPort, key);
    const auto it = m_claims.find(name);
    if (it == m_claims.end()) {
        m_claims[name] = Holder{peer, run, who};
        return QString();
    }
    if (it->second.peer == peer && it->second.run == run) return QString();
    // A holder that gives no name is still named as a run.
    return it->second.who.isEmpty() ? QStringLiteral("another run") : it->second.who;
}

void ChannelClaimTable::release(const QString& peer, uint32_t run, int32_t comPort, int32_t key) {
    const auto it = m_claims.find(channelName(comPort, key));
    if (it != m_claims.end() && it->second.peer == peer && it->second.run == run) m_claims.erase(it);
}

QString ChannelClaimTable::heldByOther(const QString& peer, uint32_t run, int32_t comPort,
                                       int32_t key) const {
    const auto it = m_claims.find(channelName(comPort, key));
    if (it == m_claims.end() || (it->second.peer == peer && it->second.run == run)) return QString();
    return it->second.who.isEmpty() ? QStringLiteral("another run") : it->second.who;
}

void ChannelClaimTable::releasePeer(const QString& peer) {
    for (auto it = m_claims.begin(); it != m_claims.end();)
        it = it->second.peer == peer ? m_claims.erase(it) : std::next(it);
}

} // namespace linkserver
