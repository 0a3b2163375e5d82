#include "plugin/config/CConfigOcclusion.h"

#include "common/Guard.h"
#include "host/ILimitData.h"
#include "host/ITestElement.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/FDialogWrapper.h"

namespace rt = orvex::rt;

CConfigOcclusion::CConfigOcclusion()
    : ConfigFrame("CConfigOcclusion", "OrvexQuelo4.XConfigOcclusion"), GuideConfigOf(200) {
    const QByteArray w = where("Class_Initialize");
    m_loopBack = false;
    orvex::step(w.constData(), [&] { newTestGuideConfig(); });
    m_channelSNResult = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
    m_gridDetails = rowsOf({QString::fromLatin1(DefaultRow)});
    m_allowFewerch = 0;
    m_autoStart = true;
    takeRegistryPressureUnitChecked();
}

CConfigOcclusion::~CConfigOcclusion() {
    QObject::disconnect(m_dialogConnection);
}

void CConfigOcclusion::CopyCloneData(const CConfigOcclusion& source) {
    copyTestGuideConfigFrom(source);
    m_flowRate = source.m_flowRate;
    m_pressureUnit = source.m_pressureUnit;
    m_timeReachedHour = source.m_timeReachedHour;
    m_timeReachedMins = source.m_timeReachedMins;
    m_channelSelect = source.m_channelSelect;
    m_timeReachedChecked = source.m_timeReachedChecked;
    m_autoAdvance = source.m_autoAdvance;
    m_autoStart = source.m_autoStart;
    m_interrogationTime = source.m_interrogationTime;
    m_testTime = source.m_testTime;
    m_gridDetails = source.m_gridDetails;
    m_allowFewerch = source.m_allowFewerch;
    m_registryRead = source.m_registryRead;
    m_owner = source.m_owner;
    if (!m_registryRead) takeRegistryPressureUnitForClone();
}

std::shared_ptr<orvex::IConfigData> CConfigOcclusion::Clone() {
    const QByteArray w = where("IConfigData_Clone");
    return orvex::guarded(
        w.constData(),
        [&] {
            auto clone = std::make_shared<CConfigOcclusion>();
            clone->CopyCloneData(*this);
            return std::shared_ptr<orvex::IConfigData>(clone);
        },
        std::shared_ptr<orvex::IConfigData>());
}

void CConfigOcclusion::attachDialog(const std::shared_ptr<FDialogWrapper>& wrapper) {
    // Only the newest wrapper is heard.
    QObject::disconnect(m_dialogConnection);
    m_frmDialog = wrapper;
    const std::weak_ptr<ConfigFrame> self = weak_from_this();
    m_dialogConnection =
        QObject::connect(wrapper.get(), &FDialogWrapper::ControlEvent, wrapper.get(),
                         [self](const QString& name, const QVariantList& data) {
                             if (auto config = std::dynamic_pointer_cast<CConfigOcclusion>(self.lock()))
                                 config->mfrmDialog_ControlEvent(name, data);
                         });
}

void CConfigOcclusion::mfrmDialog_ControlEvent(const QString& sEventName, const QVariantList&) {
    const std::shared_ptr<orvex::ITestElement> owner = m_owner.lock();
    if (!owner) return;
    if (sEventName != QLatin1String("UnitChanged")) return;
    const std::shared_ptr<orvex::ILimitData> limits = owner->Limits();
    if (!limits) return;
    auto refresh = std::dynamic_pointer_cast<OrvexQuelo4::IPressureLimitRefresh>(limits);
    if (!refresh) orvex::raise(orvex::err::TypeMismatch);
    refresh->RefreshLimits(m_pressureUnit);
}

std::shared_ptr<orvex::IXmlElement>
CConfigOcclusion::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    auto element = createPlugInData(owner);
    addChild(element, "TotalChannels",
             [&] { return rt::invariantNumber(m_gridDetails ? m_gridDetails->Count() : 0); });
    addChild(element, "AllowFewer", [&] { return rt::invariantNumber(m_allowFewerch); });
    addChild(element, "Data", [&] { return rowsText(m_gridDetails); });
    addChild(element, "AutoAdvance", [&] { return flagText(m_autoAdvance); });
    addChild(element, "SelectedChSNs", [&] { return m_returnChannelSNs; });
    addChild(element, "PressureUnit", [&] { return QString::number(m_pressureUnit); });
    addChild(element, "BackPressure", [&] { return m_returnBackPressure; });
    appendTestGuideSettings(element, owner);
    return element;
}

void CConfigOcclusion::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                            const std::shared_ptr<orvex::IProgressLog>& log) {
    loadStep([&] { newTestGuideConfig(); });
    if (!element) return;
    checkTag(element);
    int32_t rows = 0;
    loadNumber(element, "TotalChannels", rows);
    m_channelSelect = loadRows(element, rows, true);
    loadNumber(element, "AllowFewer", m_allowFewerch);
    // A loaded unit does not refresh the limits: only the editor's choice does.
    loadNumber(element, "PressureUnit", m_pressureUnit);
    loadTestGuideSettings(element, log);
    loadFlag(element, "AutoAdvance", m_autoAdvance);
    const QString serials = loadSelectedChSNs(element, false);
    loadBackPressure(element, false, m_returnBackPressure, m_backPressureResult);
    loadGraphLists(serials, {QStringLiteral("20526::Pressure vs Time")});
}

CConfigOcclusion::TableLayout CConfigOcclusion::tableLayout() const {
    TableLayout layout;
    layout.valuePrefixes = {QStringLiteral(">_"), QStringLiteral(">_")};
    layout.captions = {QStringLiteral("29513::Channel selected"),
                       QStringLiteral("28501::Set flow rate[ml/h]")};
    layout.columnCaptions = {0, 1};
    layout.titleEmptyRow = true;
    return layout;
}

std::optional<QStringList> CConfigOcclusion::rowCells(const QString& row) const {
    return QStringList{row.section(QLatin1Char('#'), 0, 0)};
}
