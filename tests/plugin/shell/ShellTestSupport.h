#pragma once

// What the preferences tests share: a private registry file and the few registry writes and
// reads they prepare and check.
#include "platform/automation/Variant.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/shell/CPlugInPrefs.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace shelltest {

constexpr auto kRoot = orvex::RegistryRoot::HKEY_LOCAL_MACHINE;

struct StoredPreset {
    QString name;
    int unit;
    QString spans;
};

// Every test starts on an empty registry of its own.
class PrivateRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_hadSaved = qEnvironmentVariableIsSet("ORVEX_REGISTRY");
        m_saved = qgetenv("ORVEX_REGISTRY");
        qputenv("ORVEX_REGISTRY", m_dir.filePath("registry.ini").toUtf8());
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        if (m_hadSaved)
            qputenv("ORVEX_REGISTRY", m_saved);
        else
            qunsetenv("ORVEX_REGISTRY");
    }

    static void setSetting(const QString& name, const orvex::Variant& value) {
        orvex::RegistryKey key;
        key.CreateKey(kRoot, CPlugInPrefs::SettingsKey);
        key.SetValue(name, value);
    }
    static orvex::Variant setting(const QString& name) {
        orvex::RegistryKey key;
        if (!key.OpenKey(kRoot, CPlugInPrefs::SettingsKey)) return orvex::Variant();
        return key.GetValue(name);
    }
    static void addPreset(const QString& subkey, const StoredPreset& p) {
        orvex::RegistryKey key;
        const QString path = QString::fromLatin1(CPlugInPrefs::PresetsKey) + "\\" + subkey;
        key.CreateKey(kRoot, path);
        key.SetValue("Name", p.name);
        key.SetValue("Description", p.name + " windows");
        key.SetValue("TimeUnit", p.unit);
        key.SetValue("TimeSpans", p.spans);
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

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

} // namespace shelltest
