#include "plugin/config/CConfigDualFlow.h"

#include "common/Guard.h"
#include "host/HostErrorService.h"
#include "platform/automation/Runtime.h"

namespace rt = orvex::rt;

CConfigDualFlow::CConfigDualFlow()
    : ConfigFrame("CConfigDualFlow", "OrvexQuelo4.XConfigDualFlow"), GuideConfigOf(300) {
    const QByteArray w = where("Class_Initialize");
    // A failing step is handed to the host as well as traced.
    auto reported = [&](auto&& body) {
        try {
            body();
        } catch (...) {
            orvex::HostErrorService::ReportError(std::current_exception(), className());
            orvex::traceCurrentError(w.constData(), std::source_location::current());
        }
    };
    reported([&] { newTestGuideConfig(); });
    m_loopBack = false;
    m_channelSNResult = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
    reported([&] { setGridDetails(rowsOf({QString::fromLatin1(DefaultRow)})); });
    m_allowFewerch = 0;
    // No registry unit here: a new Dual Flow configuration has unit 1 until its first clone.
    takeFirstTrumpetCurvePreset(true);
}

void CConfigDualFlow::clamped(const char* procedure, int32_t& member, int32_t v, const orvex::Variant& low,
                              const orvex::Variant& high) {
    const QByteArray w = where(procedure);
    orvex::guarded(w.constData(), [&] { member = OrvexQuelo4::MUtils::ApplyRange(v, low, high).toLong(); });
}

void CConfigDualFlow::setPrimaryFlowRate(int32_t v) {
    clamped("PrimaryFlowRate", m_primaryFlowRate, v, 0.1f, 1000.0f);
}

void CConfigDualFlow::setSecondaryFlowRate(int32_t v) {
    clamped("SecondaryFlowRate", m_secondaryFlowRate, v, 0.1f, 1000.0f);
}

void CConfigDualFlow::setPrimaryVolume(int32_t v) {
    clamped("PrimaryVolume", m_primaryVolume, v, 1, 999);
}

void CConfigDualFlow::setSecondaryVolume(int32_t v) {
    clamped("SecondaryVolume", m_secondaryVolume, v, 1, 999);
}

void CConfigDualFlow::CopyCloneData(const CConfigDualFlow& source) {
    m_primaryFlowRate = source.m_primaryFlowRate;
    m_secondaryFlowRate = source.m_secondaryFlowRate;
    m_interrogationTime = source.m_interrogationTime;
    m_testTime = source.m_testTime;
    m_pressureUnit = source.m_pressureUnit;
    m_primaryVolume = source.m_primaryVolume;
    m_secondaryVolume = source.m_secondaryVolume;
    m_channelSelect = source.m_channelSelect;
    m_timeReachedHour = source.m_timeReachedHour;
    m_timeReachedMins = source.m_timeReachedMins;
    m_timeReachedChecked = source.m_timeReachedChecked;
    copyTestGuideConfigFrom(source);
    copyTrumpetCurveFrom(source);
    m_autoAdvance = source.m_autoAdvance;
    m_autoStart = source.m_autoStart;
    m_gridDetails = source.m_gridDetails;
    m_allowFewerch = source.m_allowFewerch;
    m_registryRead = source.m_registryRead;
    if (!m_registryRead) takeRegistryPressureUnitForClone();
}

std::shared_ptr<orvex::IConfigData> CConfigDualFlow::Clone() {
    const QByteArray w = where("IConfigData_Clone");
    return orvex::guarded(
        w.constData(),
        [&] {
            auto clone = std::make_shared<CConfigDualFlow>();
            clone->CopyCloneData(*this);
            return std::shared_ptr<orvex::IConfigData>(clone);
        },
        std::shared_ptr<orvex::IConfigData>());
}

std::shared_ptr<orvex::IXmlElement> CConfigDualFlow::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    auto element = createPlugInData(owner);
    addChild(element, "TotalChannels",
             [&] { return rt::invariantNumber(m_gridDetails ? m_gridDetails->Count() : 0); });
    addChild(element, "AllowFewer", [&] { return rt::invariantNumber(m_allowFewerch); });
    addChild(element, "Data", [&] { return rowsText(m_gridDetails); });
    addChild(element, "AutoAdvance", [&] { return flagText(m_autoAdvance); });
    addChild(element, "AutoStart", [&] { return flagText(m_autoStart); });
    addChild(element, "SelectedChSNs", [&] { return m_returnChannelSNs; });
    addChild(element, "BackPressure", [&] { return m_returnBackPressure; });
    appendTestGuideSettings(element, owner);
    appendTrumpetCurve(element, owner);
    return element;
}

void CConfigDualFlow::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                           const std::shared_ptr<orvex::IProgressLog>& log) {
    loadStep([&] { newTestGuideConfig(); });
    if (!element) return;
    checkTag(element);
    // Not written by this type's Save, but applied when a document carries it.
    loadNumber(element, "PressureUnit", m_pressureUnit);
    loadTestGuideSettings(element, log);
    int32_t rows = 0;
    loadNumber(element, "TotalChannels", rows);
    m_channelSelect = loadRows(element, rows, false);
    loadNumber(element, "AllowFewer", m_allowFewerch);
    loadFlag(element, "AutoAdvance", m_autoAdvance);
    loadFlag(element, "AutoStart", m_autoStart);
    loadTrumpetCurve(element, log);
    const QString serials = loadSelectedChSNs(element, false);
    loadBackPressure(element, true, m_returnBackPressure, m_backPressureResult);
    loadGraphLists(serials, {QStringLiteral("29536::Flow Vs Time"), QStringLiteral("20570::Trumpet Curve")});
}

CConfigDualFlow::TableLayout CConfigDualFlow::tableLayout() const {
    TableLayout layout;
    for (int i = 0; i < 5; ++i)
        layout.valuePrefixes << QStringLiteral(">_");
    layout.captions = {QStringLiteral("29513::Channel selected"),
                       QStringLiteral("20705::Pri. Flow[ml/hr]"),
                       QStringLiteral("20706::Sec. Flow[ml/hr]"),
                       QStringLiteral("29520::Pri. Volume[ml]"),
                       QStringLiteral("29521::Sec. Volume[ml]"),
                       QStringLiteral("29538::Stop test when time reached[hh:mm]")};
    layout.columnCaptions = {0, 1, 2, 3, 4, 5};
    return layout;
}

std::optional<QStringList> CConfigDualFlow::rowCells(const QString& row) const {
    const QStringList fields = rt::split(row, QStringLiteral("#"));
    if (fields.size() < 6) return std::nullopt;
    return QStringList{fields.at(0), fields.at(1), fields.at(2), fields.at(3), rt::left(fields.at(5), 5)};
}
