#include "orvex/OutputClash.h"

#include "host/SafeFile.h"
#include "orvex/PlugInLoader.h"
#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <sys/stat.h>

namespace orvex::app {

// Two paths clash when they lead to one entry of one folder, however they are spelt.
QString writtenEntry(const QString& path) {
    return SafeFile::targetOf(path);
}

bool replaces(const QString& output, const QString& input) {
    if (input.isEmpty() || output.isEmpty()) return false;
    if (writtenEntry(output) == writtenEntry(input)) return true;
    // One file already under two names: a hard link, a folder mounted twice.
    struct stat written {};
    struct stat read {};
    return ::stat(QFile::encodeName(output).constData(), &written) == 0 &&
           ::stat(QFile::encodeName(input).constData(), &read) == 0 && written.st_dev == read.st_dev &&
           written.st_ino == read.st_ino;
}

QString howItLeadsThere(const QString& output) {
    const QString target = SafeFile::targetOf(output);
    if (target != SafeFile::entryOf(output))
        return QStringLiteral(" (%1 is a symbolic link to %2)").arg(output, target);
    return QStringLiteral(" (%1 is another name of it)").arg(output);
}

std::vector<ProgramInput> programInputs() {
    return {{RegistryStore::filePath(), "the settings file with the COM port map (ORVEX_REGISTRY)"},
            {PlugInLoader::defaultLibraryPath(), "the plug-in library"}};
}

} // namespace orvex::app
