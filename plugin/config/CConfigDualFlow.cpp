/*
 * Supplies what is particular to test type 300 and leaves the shared work to the inherited frame.
 * Construction starts from the default row, and Load runs the inherited reading steps one after
 * another, carrying the serials it reads into the final graph step. For the table, tableLayout
 * gives the captions and rowCells the texts of a row, so the two must keep the same column order.
 */
#include "plugin/config/CConfigDualFlow.h"

#include "common/SettingsRow.h"
#include "common/TimeTexts.h"
#include "platform/automation/Runtime.h"

namespace rt = orvex::rt;

CConfigDualFlow::CConfigDualFlow()
    : ConfigFrame("CConfigDualFlow", "OrvexQuelo4.XConfigDualFlow",
                  {{"TotalChannels", "AllowFewer", "Data", "AutoAdvance", "AutoStart", "SelectedChSNs",
                    "BackPressure"},
                   true,
                   &cloneOf<CConfigDualFlow>}),
      GuideConfigOf(300) {
    startNew(QString::fromLatin1(DefaultRow), true);
    // No registry unit here: a new Dual Flow configuration has unit 1 until its first clone.
    takeFirstTrumpetCurvePreset(true);
}

// The lower bound is below 1 but the field holds whole numbers: 0 is raised to 0.1 and then
// rounded back to 0, while 5000 ends as 1000.
void CConfigDualFlow::setPrimaryFlowRate(int32_t v) {
    clamped("PrimaryFlowRate", m_primaryFlowRate, v, 0.1f, 1000.0f);
}

void CConfigDualFlow::setSecondaryFlowRate(int32_t v) {
    clamped("SecondaryFlowRate", m_secondaryFlowRate, v, 0.1f, 1000.0f);
}

// The bounds are whole numbers here, so unlike a rate a volume cannot end as 0: 0 becomes 1, and
// 1000 becomes 999.
void CConfigDualFlow::setPrimaryVolume(int32_t v) {
    clamped("PrimaryVolume", m_primaryVolume, v, 1, 999);
}

void CConfigDualFlow::setSecondaryVolume(int32_t v) {
    clamped("SecondaryVolume", m_secondaryVolume, v, 1, 999);
}

// A value field added to this class must be copied here as well, or the target keeps the value it
// had before.
void CConfigDualFlow::CopyCloneData(const CConfigDualFlow& source) {
    copyFrameFrom(source, true);
    m_primaryFlowRate = source.m_primaryFlowRate;
    m_secondaryFlowRate = source.m_secondaryFlowRate;
    m_primaryVolume = source.m_primaryVolume;
    m_secondaryVolume = source.m_secondaryVolume;
    shareRowsFrom(source);
}

void CConfigDualFlow::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                           const std::shared_ptr<orvex::IProgressLog>& log) {
    if (!beginLoad(element)) return;
    // The unit is not written by this type's Save, but applied when a document carries it.
    loadSettings(element, log, 0);
    loadTrumpetCurve(element, log);
    const QString serials = loadSelectedChSNs(element, false);
    loadBackPressure(element, true, m_returnBackPressure, m_backPressureResult);
    loadGraphLists(serials, {QStringLiteral("29536::Flow Vs Time"), QStringLiteral("20570::Trumpet Curve")});
}

CConfigDualFlow::TableLayout CConfigDualFlow::tableLayout() const {
    TableLayout layout;
    // One prefix for each of the five cells of rowCells; the sixth caption is the leading channel
    // column, which rowCells does not fill. A new column needs a prefix, a caption, an index and a
    // cell.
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
    using F = orvex::RowField;
    const orvex::SettingsRow r(300, row);
    // The stop time is the last part of a row, so a row without it is incomplete and gives no
    // cells at all. The default row gives 10, 50, 5 and 15, then the stop-time text.
    if (!r.has(F::StopTime)) return std::nullopt;
    return QStringList{r.field(F::PrimaryRate), r.field(F::SecondaryRate), r.field(F::PrimaryVolume),
                       r.field(F::SecondaryVolume), StopTimeText(r.field(F::StopTime))};
}
