#include "orvex/MadeFolders.h"

#include "host/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <climits>
#include <cstring>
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

bool MadeFolders::make(const QString& path) {
    // The folder a link or ".." in the path leads to, as the system resolves it.
    const QString real = SafeFile::entryOf(path);
    QStringList missing;
    for (QString folder = real; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder) break;
        folder = above;
    }
    const bool made = QDir().mkpath(real);
    for (const QString& folder : missing)
        if (QFileInfo(folder).isDir()) note(folder);
    return made;
}

void MadeFolders::removeEmpty() noexcept {
    // rmdir removes only an empty folder: one that holds an output, or the user's own file put
    // there meanwhile, stays.
    for (int slot = g_count.load() - 1; slot >= 0; --slot)
        if (g_made[slot].ready.exchange(false)) ::rmdir(g_made[slot].path);
    g_count.store(0);
}

} // namespace orvex::app
