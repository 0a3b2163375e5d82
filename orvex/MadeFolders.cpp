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

// Fixed entries, in the order they were made (each below the one before it). An entry is
// `ready` only while its path is whole.
struct Made {
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
Made g_made[kSlots];
std::atomic<int> g_count{0};

void note(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const int slot = g_count.load();
    if (slot >= kSlots || path.size() >= PATH_MAX) return;
    std::memcpy(g_made[slot].path, path.constData(), static_cast<size_t>(path.size()) + 1);
    g_made[slot].ready.store(true);
    g_count.store(slot + 1);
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
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) {
            note(folder);
            continue;
        }
        const int error = errno;
        if (error == EEXIST && QFileInfo(folder).isDir()) continue;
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
    for (int slot = g_count.load() - 1; slot >= 0; --slot)
        if (g_made[slot].ready.exchange(false)) ::rmdir(g_made[slot].path);
    g_count.store(0);
}

} // namespace orvex::app
