#include "plugin/shell/CPlugInPrefs.h"

#include "common/Guard.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/HostTranslator.h"
#include "platform/automation/RuntimeError.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/shell/PresetListItems.h"

#define PREFS_WHERE(procedure) PLUGIN_WHERE("CPlugInPrefs", procedure)

namespace {
constexpr auto kRoot = orvex::RegistryRoot::HKEY_LOCAL_MACHINE;

QString presetKeyOf(int32_t counter) {
    return QStringLiteral("K") + QString::number(counter);
}
} // namespace

std::shared_ptr<CTrumpetCurveSetting> CPlugInPrefs::CreateNewItem() {
    std::shared_ptr<CTrumpetCurveSetting> preset;
    orvex::guarded(PREFS_WHERE("CreateNewItem"), [&] {
        preset = std::make_shared<CTrumpetCurveSetting>();
        // Advanced before use here, after use in RegLoad: after a load of n presets the first
        // new one is K(n+1). Keys stay unique for the object's life either way.
        ++m_keyIndex;
        preset->Initialize(presetKeyOf(m_keyIndex));
        if (!m_tcSettings) m_tcSettings = std::make_shared<Presets>();
        m_tcSettings->Add(preset, preset->Key());
        preset->setName(OrvexQuelo4::MUtils::translated(QStringLiteral("20317::[New]")));
    });
    return preset;
}

void CPlugInPrefs::Initialize(const std::shared_ptr<OrvexQuelo4::PresetListItems>& lits) {
    m_lits = lits;
}

std::shared_ptr<orvex::IDialog> CPlugInPrefs::CreateDialog() {
    std::shared_ptr<FDialogWrapper> wrapper;
    orvex::guarded(PREFS_WHERE("ISetup_CreateDialog"), [&] {
        wrapper = FDialogWrapper::create();
        wrapper->CreateSetupCtrl(QString::fromLatin1(PageProgId));
        wrapper->Initialize(orvex::HostObjectPtr(shared_from_this()));
    });
    return wrapper;
}

void CPlugInPrefs::RegLoad(long, const QString&) {
    const char* w = PREFS_WHERE("ISetup_RegLoad");
    m_tcSettings = std::make_shared<Presets>();
    orvex::RegistryKey key;
    orvex::step(w, [&] { key.OpenKey(kRoot, QString::fromLatin1(SettingsKey)); });
    orvex::step(w, [&] {
        // Missing, not a number or out of range: the unit stays as it is.
        const int32_t unit = key.GetValue(QStringLiteral("PressureUnit")).toLong();
        if (unit >= 1 && unit <= 3) m_pressureUnit = unit;
    });
    orvex::step(w, [&] { m_pcaPreTrigTime = key.GetValue(QStringLiteral("PCAPreTriggTime")).toString(); });
    orvex::step(w, [&] {
        if (!key.OpenKey(kRoot, QString::fromLatin1(PresetsKey))) return;
        const int count = key.SubKeyCount();
        for (int i = 1; i <= count; ++i) {
            orvex::step(w, [&] {
                const orvex::RegistryKey sub = key.SubKey(i);
                auto preset = std::make_shared<CTrumpetCurveSetting>();
                // A rejected subkey uses up its counter value all the same.
                preset->Initialize(presetKeyOf(m_keyIndex));
                ++m_keyIndex;
                if (preset->RegLoad(&sub)) m_tcSettings->Add(preset, preset->Key());
            });
        }
    });
    OrvexQuelo4::MUtils::mfRestartMode = false;
}

void CPlugInPrefs::RegSave(long, const QString&) {
    const char* w = PREFS_WHERE("ISetup_RegSave");
    orvex::RegistryKey key;
    orvex::step(w, [&] { key.CreateKey(kRoot, QString::fromLatin1(SettingsKey)); });
    orvex::step(w, [&] { key.SetValue(QStringLiteral("PressureUnit"), orvex::Variant(m_pressureUnit)); });
    orvex::step(w,
                [&] { key.SetValue(QStringLiteral("PCAPreTriggTime"), orvex::Variant(m_pcaPreTrigTime)); });
    // Without a page list there is no order to save the presets in: the stored presets stay as
    // they are rather than all being deleted.
    if (m_lits) {
        const QString presetsKey = QString::fromLatin1(PresetsKey);
        orvex::step(w, [&] {
            if (!key.OpenKey(kRoot, presetsKey)) orvex::raise(orvex::err::ObjectRequired);
            for (int i = key.SubKeyCount(); i >= 1; --i) {
                orvex::step(w, [&] { key.DeleteSubKey(key.SubKey(i).Name()); });
            }
        });
        for (const auto& entry : m_lits->entries()) {
            orvex::step(w, [&] {
                if (!entry.preset) orvex::raise(orvex::err::ObjectRequired);
                entry.preset->RegSave(kRoot, presetsKey + QLatin1Char('\\') + entry.order);
            });
        }
    }
    RegLoad(0, QString());
    emit AfterRegSave();
}
