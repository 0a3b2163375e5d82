/*
 * Compares the asked name with three fixed names regardless of case and reads HostEnvironment
 * afresh on each call, so no value is cached here and "path" works like "Path".
 */
#include "host/HostSettings.h"

#include "host/HostEnvironment.h"

namespace orvex {

Variant HostSettings::Value(const QString& name) const {
    if (name.compare(QStringLiteral("Path"), Qt::CaseInsensitive) == 0)
        return Variant(HostEnvironment::installPath());
    if (name.compare(QStringLiteral("GUI"), Qt::CaseInsensitive) == 0)
        return Variant(HostEnvironment::guiLanguage());
    if (name.compare(QStringLiteral("Test guide settings"), Qt::CaseInsensitive) == 0)
        return Variant(HostEnvironment::testGuideSettings());
    return Variant();
}

} // namespace orvex
