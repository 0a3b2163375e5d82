/*
 * Supplies what is particular to test type 100: one rate and one total volume per row, plus a
 * channel serial number with its own saving and loading. Construction starts from the default row
 * and then takes the pressure unit from the registry. Load runs the inherited steps in sequence
 * with the serial number read in between, and savedText is its counterpart for that one tag.
 * tableLayout and rowCells describe the same columns and must change together.
 */
#include "plugin/config/CConfigFlow.h"

#include "common/Guard.h"
#include "common/SettingsRow.h"
#include "common/TimeTexts.h"
#include "platform/automation/Runtime.h"

namespace rt = orvex::rt;

CConfigFlow::CConfigFlow()
    : ConfigFrame("CConfigFlow", "OrvexQuelo4.XConfigFlow",
                  {{"PressureUnit", "TotalChannels", "AllowFewer", "SelectedChSNs", "BackPressure", "Data",
                    "AutoAdvance", "AutoStart", "ChannelSerNo"},
                   true,
                   &cloneOf<CConfigFlow>}),
      GuideConfigOf(100) {
    startNew(QString::fromLatin1(DefaultRow), false);
    takeRegistryPressureUnitChecked();
    takeFirstTrumpetCurvePreset(false);
}

void CConfigFlow::setFlowRate(int32_t v) {
    clamped("FlowRate", m_flowRate, v, 0.1f, 1000.0f);
}

// The volume shares the fractional lower bound of the rate, 0.1, where the Dual Flow volumes start
// at 1.
void CConfigFlow::setTotalVolume(int32_t v) {
    clamped("TotalVolume", m_totalVolume, v, 0.1f, 1000.0f);
}

void CConfigFlow::CopyCloneData(const CConfigFlow& source) {
    copyFrameFrom(source, true);
    m_flowRate = source.m_flowRate;
    m_totalVolume = source.m_totalVolume;
    shareRowsFrom(source);
}

// Handles the one tag whose saved form differs from the text held in memory; other tags go to the
// base class.
QString CConfigFlow::savedText(const QByteArray& tag) const {
    // The serial text as a number, as Load reads it back: no serial at all is "0".
    if (tag == "ChannelSerNo") return rt::invariantNumber(rt::leadingNumber(m_channelSerNum));
    return ConfigFrame::savedText(tag);
}

void CConfigFlow::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                       const std::shared_ptr<orvex::IProgressLog>& log) {
    if (!beginLoad(element)) return;
    loadSettings(element, log, 0);
    // A document without this element leaves the serial number as it was. One that has it passes
    // through the same leadingNumber conversion as in savedText, so saving and loading agree on
    // the number.
    loadStep([&] {
        if (const auto text = childText(element, "ChannelSerNo"))
            m_channelSerNum = rt::doubleText(rt::leadingNumber(*text));
    });
    loadTrumpetCurve(element, log);
    // Kept for loadGraphLists below, which needs the serials and so has to come after this step.
    const QString serials = loadSelectedChSNs(element, true);
    loadBackPressure(element, true, m_returnBackPressure, m_backPressureResult);
    loadGraphLists(serials,
                   {QStringLiteral("20550::Instant flow vs Time"),
                    QStringLiteral("29503::Average flow vs Time"), QStringLiteral("20570::Trumpet Curve")});
}

CConfigFlow::TableLayout CConfigFlow::tableLayout() const {
    TableLayout layout;
    // Three prefixes for the three cells of rowCells, against four captions: the first caption
    // belongs to the channel column, which rowCells leaves out.
    layout.valuePrefixes = {QStringLiteral(">_"), QStringLiteral(">_"), QStringLiteral(">_")};
    layout.captions = {QStringLiteral("29513::Channel selected"),
                       QStringLiteral("28501::Set flow rate[ml/h]"),
                       QStringLiteral("20432::Total volume[ml]"),
                       QStringLiteral("29538::Stop test when time reached[hh:mm]")};
    layout.columnCaptions = {0, 1, 2, 3};
    return layout;
}

std::optional<QStringList> CConfigFlow::rowCells(const QString& row) const {
    using F = orvex::RowField;
    // The number must match the test type given to GuideConfigOf in the constructor, as it tells
    // SettingsRow which kind of row to read.
    const orvex::SettingsRow r(100, row);
    // Without a stop time the row yields no cells, rather than a list with a blank in it.
    if (!r.has(F::StopTime)) return std::nullopt;
    return QStringList{r.field(F::Rate), r.field(F::TotalVolume), StopTimeText(r.field(F::StopTime))};
}
