#include "plugin/config/CConfigFlow.h"

#include "common/Guard.h"
#include "platform/automation/Runtime.h"

namespace rt = orvex::rt;

CConfigFlow::CConfigFlow() : ConfigFrame("CConfigFlow", "OrvexQuelo4.XConfigFlow"), GuideConfigOf(100) {
    const QByteArray w = where("Class_Initialize");
    orvex::step(w.constData(), [&] { newTestGuideConfig(); });
    m_loopBack = false;
    m_channelSNResult = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
    m_gridDetails = rowsOf({QString::fromLatin1(DefaultRow)});
    m_allowFewerch = 0;
    takeRegistryPressureUnitChecked();
    takeFirstTrumpetCurvePreset(false);
}

void CConfigFlow::setFlowRate(int32_t v) {
    const QByteArray w = where("FlowRate");
    orvex::guarded(w.constData(),
                   [&] { m_flowRate = OrvexQuelo4::MUtils::ApplyRange(v, 0.1f, 1000.0f).toLong(); });
}

void CConfigFlow::setTotalVolume(int32_t v) {
    const QByteArray w = where("TotalVolume");
    orvex::guarded(w.constData(),
                   [&] { m_totalVolume = OrvexQuelo4::MUtils::ApplyRange(v, 0.1f, 1000.0f).toLong(); });
}

void CConfigFlow::CopyCloneData(const CConfigFlow& source) {
    const QByteArray w = where("CopyCloneData");
    m_flowRate = source.m_flowRate;
    m_interrogationTime = source.m_interrogationTime;
    m_testTime = source.m_testTime;
    m_pressureUnit = source.m_pressureUnit;
    m_totalVolume = source.m_totalVolume;
    m_channelSelect = source.m_channelSelect;
    m_timeReachedHour = source.m_timeReachedHour;
    m_timeReachedMins = source.m_timeReachedMins;
    m_timeReachedChecked = source.m_timeReachedChecked;
    m_autoStart = source.m_autoStart;
    m_autoAdvance = source.m_autoAdvance;
    copyTestGuideConfigFrom(source);
    copyTrumpetCurveFrom(source);
    m_gridDetails = source.m_gridDetails;
    m_allowFewerch = source.m_allowFewerch;
    m_registryRead = source.m_registryRead;
    if (!m_registryRead) takeRegistryPressureUnitForClone();
}

std::shared_ptr<orvex::IConfigData> CConfigFlow::Clone() {
    const QByteArray w = where("IConfigData_Clone");
    return orvex::guarded(
        w.constData(),
        [&] {
            auto clone = std::make_shared<CConfigFlow>();
            clone->CopyCloneData(*this);
            return std::shared_ptr<orvex::IConfigData>(clone);
        },
        std::shared_ptr<orvex::IConfigData>());
}

std::shared_ptr<orvex::IXmlElement> CConfigFlow::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    auto element = createPlugInData(owner);
    addChild(element, "PressureUnit", [&] { return rt::invariantNumber(m_pressureUnit); });
    addChild(element, "TotalChannels",
             [&] { return rt::invariantNumber(m_gridDetails ? m_gridDetails->Count() : 0); });
    addChild(element, "AllowFewer", [&] { return rt::invariantNumber(m_allowFewerch); });
    addChild(element, "SelectedChSNs", [&] { return m_returnChannelSNs; });
    addChild(element, "BackPressure", [&] { return m_returnBackPressure; });
    addChild(element, "Data", [&] { return rowsText(m_gridDetails); });
    addChild(element, "AutoAdvance", [&] { return flagText(m_autoAdvance); });
    addChild(element, "AutoStart", [&] { return flagText(m_autoStart); });
    // The serial text as a number, as Load reads it back: no serial at all is "0".
    addChild(element, "ChannelSerNo",
             [&] { return rt::invariantNumber(rt::leadingNumber(m_channelSerNum)); });
    appendTestGuideSettings(element, owner);
    appendTrumpetCurve(element, owner);
    return element;
}

void CConfigFlow::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                       const std::shared_ptr<orvex::IProgressLog>& log) {
    loadStep([&] { newTestGuideConfig(); });
    if (!element) return;
    checkTag(element);
    loadNumber(element, "PressureUnit", m_pressureUnit);
    loadTestGuideSettings(element, log);
    int32_t rows = 0;
    loadNumber(element, "TotalChannels", rows);
    m_channelSelect = loadRows(element, rows, false);
    loadNumber(element, "AllowFewer", m_allowFewerch);
    loadFlag(element, "AutoAdvance", m_autoAdvance);
    loadFlag(element, "AutoStart", m_autoStart);
    loadStep([&] {
        if (const auto text = childText(element, "ChannelSerNo"))
            m_channelSerNum = rt::doubleText(rt::leadingNumber(*text));
    });
    loadTrumpetCurve(element, log);
    const QString serials = loadSelectedChSNs(element, true);
    loadBackPressure(element, true, m_returnBackPressure, m_backPressureResult);
    loadGraphLists(serials,
                   {QStringLiteral("20550::Instant flow vs Time"),
                    QStringLiteral("29503::Average flow vs Time"), QStringLiteral("20570::Trumpet Curve")});
}

CConfigFlow::TableLayout CConfigFlow::tableLayout() const {
    TableLayout layout;
    layout.valuePrefixes = {QStringLiteral(">_"), QStringLiteral(">_"), QStringLiteral(">_")};
    layout.captions = {QStringLiteral("29513::Channel selected"),
                       QStringLiteral("28501::Set flow rate[ml/h]"),
                       QStringLiteral("20432::Total volume[ml]"),
                       QStringLiteral("29538::Stop test when time reached[hh:mm]")};
    layout.columnCaptions = {0, 1, 2, 3};
    return layout;
}

std::optional<QStringList> CConfigFlow::rowCells(const QString& row) const {
    const QStringList fields = rt::split(row, QStringLiteral("#"));
    if (fields.size() < 4) return std::nullopt;
    return QStringList{fields.at(0), fields.at(1), rt::left(fields.at(3), 5)};
}
