#pragma once

#include "platform/automation/Variant.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/shell/CPlugInPrefs.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plugintest {

// The base of the plug-in's tests that meet the registry or the plug-in's run state: every test
// starts on an empty registry of its own (ORVEX_REGISTRY names a file of the test's, and names
// what it named before once the test is over) and with the run state as at load.
class CleanStateTest : public ::testing::Test {
protected:
    static constexpr auto kRoot = orvex::RegistryRoot::HKEY_LOCAL_MACHINE;

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_hadRegistry = qEnvironmentVariableIsSet("ORVEX_REGISTRY");
        m_savedRegistry = qgetenv("ORVEX_REGISTRY");
        qputenv("ORVEX_REGISTRY", m_dir.filePath("registry.ini").toUtf8());
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
    void TearDown() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        if (m_hadRegistry)
            qputenv("ORVEX_REGISTRY", m_savedRegistry);
        else
            qunsetenv("ORVEX_REGISTRY");
    }

    // A value of the plug-in's settings, written and read as the preferences keep it.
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
    // A stored trumpet-curve preset under its subkey, described as "<name> windows".
    static void addPreset(const QString& subkey, const QString& name, int unit, const QString& spans) {
        orvex::RegistryKey key;
        key.CreateKey(kRoot, QString::fromLatin1(CPlugInPrefs::PresetsKey) + "\\" + subkey);
        key.SetValue("Name", name);
        key.SetValue("Description", name + " windows");
        key.SetValue("TimeUnit", unit);
        key.SetValue("TimeSpans", spans);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedRegistry;
    bool m_hadRegistry = false;
};

} // namespace plugintest
