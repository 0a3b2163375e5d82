#include "plugin/config/CConfigPCA.h"

#include "common/Guard.h"
#include "platform/automation/Runtime.h"
#include "platform/registry/RegistryKey.h"

#include <cmath>

namespace rt = orvex::rt;
using OrvexQuelo4::MUtils::TextCollection;

CConfigPCA::CConfigPCA() : ConfigFrame("CConfigPCA", "OrvexQuelo4.XConfigPCA"), GuideConfigOf(400) {
    const QByteArray w = where("Class_Initialize");
    orvex::step(w.constData(), [&] {
        if (const auto seconds = registryPreTriggTime()) m_preTriggTime = *seconds;
    });
    m_loopBack = false;
    orvex::step(w.constData(), [&] { newTestGuideConfig(); });
    m_channelSNResult = std::make_shared<TextCollection>();
    m_gridDetails = rowsOf({defaultRow(m_preTriggTime)});
    m_allowFewerch = 0;
    takeRegistryPressureUnitChecked();
}

QString CConfigPCA::defaultRow(int32_t preTriggTime) {
    return QStringLiteral("1#10#01:00#10#5#") + QString::number(preTriggTime) + QStringLiteral("#0#00:00:00");
}

std::optional<int32_t> CConfigPCA::registryPreTriggTime() {
    orvex::RegistryKey key;
    const QString name = QStringLiteral("PCAPreTriggTime");
    if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, QString::fromLatin1(SettingsKey)) ||
        !key.HasValue(name))
        return std::nullopt;
    double seconds = 0;
    try {
        seconds = key.GetValue(name).toDouble();
    } catch (...) {
        return std::nullopt;
    }
    if (seconds != std::floor(seconds) || seconds < 0 || seconds > MaxPreTriggTime) return std::nullopt;
    return static_cast<int32_t>(seconds);
}

void CConfigPCA::clamped(const char* procedure, int32_t& member, int32_t v, const orvex::Variant& low,
                         const orvex::Variant& high) {
    const QByteArray w = where(procedure);
    orvex::guarded(w.constData(), [&] { member = OrvexQuelo4::MUtils::ApplyRange(v, low, high).toLong(); });
}

void CConfigPCA::setLoadingDose(int32_t v) {
    clamped("LoadingDose", m_loadingDose, v, 0.1f, 1000.0f);
}

void CConfigPCA::setBasalFlowRate(int32_t v) {
    clamped("BasalFlowRate", m_basalFlowRate, v, 0.1f, 1000.0f);
}

void CConfigPCA::setTotalVloume(int32_t v) {
    clamped("TotalVloume", m_totalVolume, v, 0, 1000);
}

void CConfigPCA::setBolusVloume(int32_t v) {
    clamped("BolusVloume", m_bolusVolume, v, 0, 1000);
}

void CConfigPCA::CopyCloneData(const CConfigPCA& ccpca) {
    const QByteArray w = where("CopyCloneData");
    m_autoAdvance = ccpca.m_autoAdvance;
    m_lockoutTime = ccpca.m_lockoutTime;
    m_loadingDose = ccpca.m_loadingDose;
    m_basalFlowRate = ccpca.m_basalFlowRate;
    m_pressureUnit = ccpca.m_pressureUnit;
    m_totalVolume = ccpca.m_totalVolume;
    m_bolusVolume = ccpca.m_bolusVolume;
    m_channelSelect = ccpca.m_channelSelect;
    m_timeReachedHour = ccpca.m_timeReachedHour;
    m_timeReachedMins = ccpca.m_timeReachedMins;
    m_preTriggTime = ccpca.m_preTriggTime;
    m_timeReachedChecked = ccpca.m_timeReachedChecked;
    m_volumeReached = ccpca.m_volumeReached;
    m_volumeReachedChecked = ccpca.m_volumeReachedChecked;
    copyTestGuideConfigFrom(ccpca);
    m_autoStart = ccpca.m_autoStart;
    m_interrogationTime = ccpca.m_interrogationTime;
    m_testTime = ccpca.m_testTime;
    m_registryRead = ccpca.m_registryRead;
    // Rows of its own: the source and the clone never share them.
    orvex::step(w.constData(), [&] { m_gridDetails = rowsOf(textsOf(ccpca.m_gridDetails)); });
    m_allowFewerch = ccpca.m_allowFewerch;
    if (m_registryRead) return;
    orvex::step(w.constData(), [&] {
        if (const auto seconds = registryPreTriggTime()) m_preTriggTime = *seconds;
    });
    m_registryRead = true;
    orvex::step(w.constData(), [&] {
        if (const auto unit = registryWholeNumber("PressureUnit")) m_pressureUnit = *unit;
    });
    // A single row is the default row, made again with the pre-trigger time now held.
    orvex::step(w.constData(), [&] {
        if (m_gridDetails && m_gridDetails->Count() == 1)
            m_gridDetails = rowsOf({defaultRow(m_preTriggTime)});
    });
}

std::shared_ptr<orvex::IConfigData> CConfigPCA::Clone() {
    const QByteArray w = where("IConfigData_Clone");
    return orvex::guarded(
        w.constData(),
        [&] {
            auto clone = std::make_shared<CConfigPCA>();
            clone->CopyCloneData(*this);
            return std::shared_ptr<orvex::IConfigData>(clone);
        },
        std::shared_ptr<orvex::IConfigData>());
}

std::shared_ptr<orvex::IXmlElement> CConfigPCA::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    auto element = createPlugInData(owner);
    addChild(element, "TotalChannels",
             [&] { return rt::invariantNumber(m_gridDetails ? m_gridDetails->Count() : 0); });
    addChild(element, "AllowFewer", [&] { return rt::invariantNumber(m_allowFewerch); });
    addChild(element, "SelectedChSNs", [&] { return m_returnChannelSNs; });
    if (m_bolusCountText.isEmpty()) m_bolusCountText = QStringLiteral("0,");
    addChild(element, "BolusCount", [&] { return m_bolusCountText; });
    addChild(element, "Data", [&] { return rowsText(m_gridDetails); });
    addChild(element, "AutoAdvance", [&] { return flagText(m_autoAdvance); });
    addChild(element, "AutoStart", [&] { return flagText(m_autoStart); });
    appendTestGuideSettings(element, owner);
    return element;
}

void CConfigPCA::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                      const std::shared_ptr<orvex::IProgressLog>& log) {
    loadStep([&] { newTestGuideConfig(); });
    if (element) {
        checkTag(element);
        loadNumber(element, "PressureUnit", m_pressureUnit);
        loadTestGuideSettings(element, log);
        loadNumber(element, "TotalChannels", m_totalChannels);
        m_totalChannels = loadRows(element, m_totalChannels, false);
        m_channelSelect = m_totalChannels;
        loadNumber(element, "AllowFewer", m_allowFewerch);
        loadFlag(element, "AutoAdvance", m_autoAdvance);
        loadFlag(element, "AutoStart", m_autoStart);
        loadStep([&] {
            if (const auto text = childText(element, "SelectedChSNs")) m_channelSerNum = *text;
        });
        loadSelectedChSNs(element, false);
        QString bolus;
        loadStep([&] { bolus = childText(element, "BolusCount").value_or(QString()); });
        m_bolusCount = std::make_shared<TextCollection>();
        m_bolusCountText = bolus;
        loadStep([&] {
            if (!bolus.isEmpty()) m_bolusCount = listPieces(bolus, true);
        });
    }
    QString serials;
    loadStep([&] { serials = childText(element, "SelectedChSNs").value_or(QString()); });
    loadGraphLists(serials, {QStringLiteral("20550::Instant flow vs Time")});
}

CConfigPCA::TableLayout CConfigPCA::tableLayout() const {
    TableLayout layout;
    layout.valuePrefixes = {QStringLiteral(">_"), QStringLiteral(">_"), QStringLiteral(">_"),
                            QStringLiteral(">_"), QStringLiteral(">_"), QStringLiteral(">+"),
                            QStringLiteral(">+")};
    layout.captions = {QStringLiteral("29513::Channel selected"),
                       QStringLiteral("20433::Bolus volume[ml]"),
                       QStringLiteral("20432::Total volume[ml]"),
                       QStringLiteral("20430::Basal flow rate[ml/h]"),
                       QStringLiteral("20431::Lockout time[mm:ss]"),
                       QStringLiteral("20429::Loading dose[ml]"),
                       QStringLiteral("29532::PCA pre trigg time[sec]"),
                       QStringLiteral("29538::Stop test when time reached[hh:mm]")};
    // Channel, loading dose, basal rate, lockout, total volume, bolus volume, pre-trigger, stop.
    layout.columnCaptions = {0, 5, 3, 4, 2, 1, 6, 7};
    return layout;
}

std::optional<QStringList> CConfigPCA::rowCells(const QString& row) const {
    const QStringList fields = rt::split(row, QStringLiteral("#"));
    if (fields.size() < 8) return std::nullopt;
    return fields.mid(0, 6) + QStringList{rt::left(fields.at(7), 5)};
}
