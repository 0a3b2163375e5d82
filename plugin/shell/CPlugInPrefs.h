#pragma once

#include "host/ISetup.h"
#include "platform/automation/Collection.h"

#include <QObject>
#include <QString>
#include <memory>

class CTrumpetCurveSetting;

namespace OrvexQuelo4 {
class PresetListItems;
}

// The plug-in's preferences: the default pressure unit, the PCA pre-trigger time and the
// trumpet-curve time-span presets, kept in the registry under HKEY_LOCAL_MACHINE
// ("Software\Brenk\Orvex\Quelo4\Settings" and its sibling "TrumpetCurveSettings", one subkey
// a preset). Made by the entry class only; the host edits it through its page (CreateDialog).
// Every step of every operation traps its own error and goes on, so nothing reaches the host.
class CPlugInPrefs : public QObject, public orvex::ISetup, public std::enable_shared_from_this<CPlugInPrefs> {
    Q_OBJECT
public:
    using Presets = orvex::Collection<std::shared_ptr<CTrumpetCurveSetting>>;

    static constexpr const char* SettingsKey = "Software\\Brenk\\Orvex\\Quelo4\\Settings";
    static constexpr const char* PresetsKey = "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings";
    static constexpr const char* PageProgId = "OrvexQuelo4.XPlugInPrefs";

    CPlugInPrefs() = default;

    // The presets under their keys ("K0", "K1", ...); none before the first load. Every load
    // (and so every save) replaces the collection and its preset objects.
    std::shared_ptr<Presets> TCSettings() const { return m_tcSettings; }
    int32_t PressureUnit() const { return m_pressureUnit; }
    // Any number is taken; the page only offers 1 to 3.
    void SetPressureUnit(int32_t unit) { m_pressureUnit = unit; }
    // Taken as typed; the page checks it. Everyone else reads "PCAPreTriggTime" from the registry.
    void SetPCAPreTrigTime(const QString& epcapre) { m_pcaPreTrigTime = epcapre; }
    // The text the next save writes (for inspection; the page and the tests look at it).
    QString PCAPreTrigTimeText() const { return m_pcaPreTrigTime; }
    // A new preset named "[New]", already in TCSettings; it reaches the registry only through
    // the page's list.
    std::shared_ptr<CTrumpetCurveSetting> CreateNewItem();
    // The page's list entries, walked by RegSave; kept until this object ends.
    void Initialize(const std::shared_ptr<OrvexQuelo4::PresetListItems>& lits);
    std::shared_ptr<OrvexQuelo4::PresetListItems> attachedList() const { return m_lits; }
    // The counter the next preset key is made from.
    int32_t keyIndex() const { return m_keyIndex; }

    // ISetup. The registry root and key arguments are ignored: the keys above are always used.
    bool HasDialog() const override { return true; }
    orvex::Variant Settings() const override { return orvex::Variant(QString()); }
    void SetSettings(const orvex::Variant&) override {}
    std::shared_ptr<orvex::IDialog> CreateDialog() override;
    void RegLoad(long hKey, const QString& sRegKey) override;
    void RegSave(long hKey, const QString& sRegKey) override;

signals:
    // Raised as the last step of RegSave, after the reload.
    void AfterRegSave();

private:
    int32_t m_pressureUnit = 1;
    std::shared_ptr<Presets> m_tcSettings;
    QString m_pcaPreTrigTime;
    int32_t m_keyIndex = 0;
    std::shared_ptr<OrvexQuelo4::PresetListItems> m_lits;
};
