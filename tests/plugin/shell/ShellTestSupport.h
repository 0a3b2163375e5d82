#pragma once

// What the preferences tests share: a private registry file and the few registry writes and
// reads they prepare and check.
#include "tests/plugin/CleanStateTest.h"

#include <QList>
#include <QStringList>

namespace shelltest {

constexpr auto kRoot = orvex::RegistryRoot::HKEY_LOCAL_MACHINE;

struct StoredPreset {
    QString name;
    int unit;
    QString spans;
};

// Every test starts on an empty registry of its own.
class PrivateRegistry : public plugintest::CleanStateTest {
protected:
    using CleanStateTest::addPreset;
    static void addPreset(const QString& subkey, const StoredPreset& p) {
        addPreset(subkey, p.name, p.unit, p.spans);
    }
    static void addPresets(const QList<StoredPreset>& presets) {
        int n = 0;
        for (const auto& p : presets)
            addPreset(QString::number(++n), p);
    }
    // "subkey=name" of every stored preset, in the store's order.
    static QStringList storedPresets() {
        QStringList out;
        orvex::RegistryKey key;
        if (!key.OpenKey(kRoot, CPlugInPrefs::PresetsKey)) return out;
        for (int i = 1; i <= key.SubKeyCount(); ++i) {
            const orvex::RegistryKey sub = key.SubKey(i);
            out << sub.Name() + "=" + sub.GetValue("Name").toString();
        }
        return out;
    }
};

} // namespace shelltest
