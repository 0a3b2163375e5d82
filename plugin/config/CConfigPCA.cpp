/*
 * Keeps the PCA test's row settings, plus the bolus counts of a stored run, on top of the shared
 * frame. Construction and copying both consult the machine's preferences for the pre-trigger time
 * and the pressure unit. The frame drives saving and reporting and calls back into savedText,
 * tableLayout and rowCells for what is particular to this test. On load the bolus text is held
 * twice, raw for storing again and split into pieces for readers.
 */
#include "plugin/config/CConfigPCA.h"

#include "common/Guard.h"
#include "common/SettingsRow.h"
#include "common/TimeTexts.h"
#include "platform/automation/Runtime.h"
#include "platform/registry/RegistryKey.h"

#include <cmath>

namespace rt = orvex::rt;
using OrvexQuelo4::MUtils::TextCollection;

CConfigPCA::CConfigPCA()
    : ConfigFrame(
          "CConfigPCA", "OrvexQuelo4.XConfigPCA",
          {{"TotalChannels", "AllowFewer", "SelectedChSNs", "BolusCount", "Data", "AutoAdvance", "AutoStart"},
           false,
           &cloneOf<CConfigPCA>}),
      GuideConfigOf(400) {
    const QByteArray w = where("Class_Initialize");
    orvex::step(w.constData(), [&] {
        if (const auto seconds = registryPreTriggTime()) m_preTriggTime = *seconds;
    });
    // The pre-trigger time must be settled before this call, because the default row carries it as
    // its sixth field.
    startNew(defaultRow(m_preTriggTime), false);
    takeRegistryPressureUnitChecked();
}

// With a time of 0 the row reads "1#10#01:00#10#5#0#0#00:00:00": eight fields, the order rowCells
// relies on.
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
    // Comparing with the floor rejects fractions: 12.5 differs from 12 and counts as absent, while
    // 300 passes and 301 does not. A NaN is unequal to itself and is rejected too.
    if (seconds != std::floor(seconds) || seconds < 0 || seconds > MaxPreTriggTime) return std::nullopt;
    return static_cast<int32_t>(seconds);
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
    // Has to run before the registry flag is tested below, since the flag is one of the values it
    // copies. A clone of a clone that has already consulted the preferences therefore keeps the
    // copied time, unit and rows.
    copyFrameFrom(ccpca, false);
    m_lockoutTime = ccpca.m_lockoutTime;
    m_loadingDose = ccpca.m_loadingDose;
    m_basalFlowRate = ccpca.m_basalFlowRate;
    m_totalVolume = ccpca.m_totalVolume;
    m_bolusVolume = ccpca.m_bolusVolume;
    m_preTriggTime = ccpca.m_preTriggTime;
    m_volumeReached = ccpca.m_volumeReached;
    m_volumeReachedChecked = ccpca.m_volumeReachedChecked;
    // Rows of its own: the source and the clone never share them.
    orvex::step(w.constData(), [&] { m_gridDetails = rowsOf(textsOf(ccpca.m_gridDetails)); });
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

QString CConfigPCA::savedText(const QByteArray& tag) const {
    // Answered before the base is asked, because the frame raises an error for a tag it does not
    // know.
    if (tag == "BolusCount") return m_bolusCountText;
    return ConfigFrame::savedText(tag);
}

std::shared_ptr<orvex::IXmlElement> CConfigPCA::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    // A run that counted no bolus stores "0,".
    if (m_bolusCountText.isEmpty()) m_bolusCountText = QStringLiteral("0,");
    return ConfigFrame::Save(owner);
}

void CConfigPCA::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                      const std::shared_ptr<orvex::IProgressLog>& log) {
    if (!beginLoad(element)) return;
    // The count held so far serves as the default, so an element without TotalChannels is read
    // with the number from the previous load, or 0 the first time.
    m_totalChannels = loadSettings(element, log, m_totalChannels);
    loadStep([&] {
        if (const auto text = childText(element, "SelectedChSNs")) m_channelSerNum = *text;
    });
    const QString serials = loadSelectedChSNs(element, false);
    QString bolus;
    loadStep([&] { bolus = childText(element, "BolusCount").value_or(QString()); });
    // A fresh list is set before parsing, so an element without bolus counts does not leave the
    // pieces of an earlier load behind.
    m_bolusCount = std::make_shared<TextCollection>();
    m_bolusCountText = bolus;
    loadStep([&] {
        // Empty pieces are skipped: "3,,4," gives the two counts 3 and 4.
        if (!bolus.isEmpty()) m_bolusCount = listPieces(bolus, true);
    });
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
    using F = orvex::RowField;
    const orvex::SettingsRow r(400, row);
    // A row without its stop time yields no cells; CreateTableBody then raises before appending,
    // so no shortened line gets into the table.
    if (!r.has(F::StopTime)) return std::nullopt;
    return QStringList{r.field(F::LoadingDose),           r.field(F::BasalRate),   r.field(F::Lockout),
                       r.field(F::TotalVolume),           r.field(F::BolusVolume), r.field(F::PreTrigger),
                       StopTimeText(r.field(F::StopTime))};
}
