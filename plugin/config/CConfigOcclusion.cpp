/*
 * Holds the flow rates of the occlusion test, loads them from a stored element and refreshes the
 * owner's pressure limits when the editor's unit changes. The shared frame does the saving, the
 * dialog creation and the report, and calls back here for the table layout and the cells of a row.
 * An editor event travels from the attached wrapper through a weak handle to this object, and on
 * to the limit data of the owner.
 */
#include "plugin/config/CConfigOcclusion.h"

#include "common/Guard.h"
#include "common/SettingsRow.h"
#include "host/ILimitData.h"
#include "host/ITestElement.h"
#include "plugin/foundation/FDialogWrapper.h"

CConfigOcclusion::CConfigOcclusion()
    : ConfigFrame("CConfigOcclusion", "OrvexQuelo4.XConfigOcclusion",
                  {{"TotalChannels", "AllowFewer", "Data", "AutoAdvance", "SelectedChSNs", "PressureUnit",
                    "BackPressure"},
                   false,
                   &cloneOf<CConfigOcclusion>}),
      GuideConfigOf(200) {
    startNew(QString::fromLatin1(DefaultRow), false);
    takeRegistryPressureUnitChecked();
}

CConfigOcclusion::~CConfigOcclusion() {
    // The connection's context object is the wrapper, so Qt would not end it when this
    // configuration dies.
    QObject::disconnect(m_dialogConnection);
}

void CConfigOcclusion::CopyCloneData(const CConfigOcclusion& source) {
    copyFrameFrom(source, false);
    m_flowRate = source.m_flowRate;
    m_owner = source.m_owner;
    // Must follow copyFrameFrom: shareRowsFrom tests the registry flag that the frame copy has
    // just brought over.
    shareRowsFrom(source);
}

void CConfigOcclusion::attachDialog(const std::shared_ptr<FDialogWrapper>& wrapper) {
    // Only the newest wrapper is heard.
    QObject::disconnect(m_dialogConnection);
    m_frmDialog = wrapper;
    // The slot captures a weak pointer, so a wrapper that outlives the configuration does not keep
    // it alive; once it is gone, lock() gives null and the event is dropped.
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
    // A missing owner or missing limit data ends quietly above, but limit data without the refresh
    // interface raises a type mismatch.
    if (!refresh) orvex::raise(orvex::err::TypeMismatch);
    refresh->RefreshLimits(m_pressureUnit);
}

void CConfigOcclusion::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                            const std::shared_ptr<orvex::IProgressLog>& log) {
    if (!beginLoad(element)) return;
    // The count starts at 0, so an element without TotalChannels yields no rows. Dashes are read
    // as field separators: "100-5" becomes "100#5".
    loadChannelRows(element, 0, true);
    loadNumber(element, "AllowFewer", m_allowFewerch);
    // A loaded unit does not refresh the limits: only the editor's choice does.
    loadNumber(element, "PressureUnit", m_pressureUnit);
    loadTestGuideSettings(element, log);
    loadFlag(element, "AutoAdvance", m_autoAdvance);
    const QString serials = loadSelectedChSNs(element, false);
    // Empty pieces are kept, so "5,,7," gives three entries with the second one empty.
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
    return QStringList{orvex::SettingsRow(200, row).field(orvex::RowField::Rate)};
}
