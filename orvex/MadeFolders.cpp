#include "orvex/MadeFolders.h"

#include "host/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::app {

namespace {

// Fixed entries, one for each chain of folders a make() made (each folder below the one before
// it): the deepest of them and how many levels up from it were made, so that a chain of any depth
// fits. An entry is `ready` only while its path is whole.
struct Made {
    std::atomic<bool> ready{false};
    int levels = 0;
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
Made g_made[kSlots];
std::atomic<int> g_count{0};

// Notes a folder just made: a new chain, or one level deeper in the chain `slot` (-1: none yet);
// the slot it went into, or -1 when none was free.
int note(const QString& folder, int slot) {
    const QByteArray path = QFile::encodeName(folder);
    if (path.size() >= PATH_MAX) return slot;
    if (slot < 0) {
        slot = g_count.load();
        if (slot >= kSlots) return -1;
        g_made[slot].levels = 0;
        g_count.store(slot + 1);
    }
    g_made[slot].ready.store(false);
    std::memcpy(g_made[slot].path, path.constData(), static_cast<size_t>(path.size()) + 1);
    ++g_made[slot].levels;
    g_made[slot].ready.store(true);
    return slot;
}

// Why a path that mkdir found taken is no folder: a symbolic link that leads nowhere says so
// (a loop, a target that is not there), not "File exists".
int whyNoFolder(const QString& folder, int error) {
    struct stat entry {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &entry) == 0 && S_ISLNK(entry.st_mode) &&
        ::stat(path.constData(), &entry) != 0)
        return errno;
    return error;
}

} // namespace

bool MadeFolders::make(const QString& path, QString* reason) {
    // The folder a link or ".." in the path leads to, as the system resolves it.
    const QString real = SafeFile::entryOf(path);
    QStringList missing;
    for (QString folder = real; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder) break;
        folder = above;
    }
    // Folder by folder, the reason taken the moment a folder fails: any later look at the disk
    // overwrites errno with its own answer (a folder below is "not there").
    int slot = -1;
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) {
            slot = note(folder, slot);
            continue;
        }
        int error = errno;
        if (error == EEXIST && QFileInfo(folder).isDir()) continue;
        if (error == EEXIST) error = whyNoFolder(folder, error);
        if (reason) *reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    if (QFileInfo(real).isDir()) return true;
    if (reason) *reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    return false;
}

void MadeFolders::removeEmpty() noexcept {
    // rmdir removes only an empty folder: one that holds an output, or the user's own file put
    // there meanwhile, stays.
    for (int slot = g_count.load() - 1; slot >= 0; --slot) {
        if (!g_made[slot].ready.exchange(false)) continue;
        // The chain from its deepest folder up, one level at a time; the first that stays (it
        // holds something) keeps those above it.
        char* path = g_made[slot].path;
        for (int level = 0; level < g_made[slot].levels; ++level) {
            if (::rmdir(path) != 0) break;
            char* cut = std::strrchr(path, '/');
            if (!cut || cut == path) break;
            *cut = '\0';
        }
    }
    g_count.store(0);
}

} // namespace orvex::app
