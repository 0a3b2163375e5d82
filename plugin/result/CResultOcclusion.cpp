/*
 * Follows the pressure of each channel during an Occlusion test and keeps its highest value, the
 * time of that value and the pressure waveform. ClearNAddInitailMeasurements fixes the pressure
 * unit for the run; storeRecord then converts each record's pressure to it before comparing or
 * storing anything. The same method sets and clears the over-pressure mark on the channel's header
 * row. When the link lost seconds, NotJudgedOverLostSeconds and ReachOverLostSeconds tell what can
 * still be said about the two rows.
 */
#include "plugin/result/CResultOcclusion.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/LinkLosses.h"
#include "vti/CChannelRun.h"

namespace rt = orvex::rt;
using OrvexQuelo4::MUtils::PercentTextToDouble;
using OrvexQuelo4::MUtils::TimeStringToSeconds;

namespace {
const char* const kOcclusionStore = "OrvexQuelo4.CResultOcclusion.StoreValues";
// The leading space belongs to the mark, so that removing it gives back the former caption.
// marks() in the header returns the same text as its own literal; the two must be changed
// together.
const QString kMark = QStringLiteral(" (O)");
} // namespace

CResultOcclusion::CResultOcclusion()
    : ResultFrame({200,
                   "CResultOcclusion",
                   "OrvexQuelo4.XDetailedResultOccl",
                   {QStringLiteral("20526::Pressure vs Time")},
                   /*averageBuffer*/ false,
                   /*calcTrumpet*/ false,
                   /*pressureBuffer*/ true,
                   /*setRateField*/ std::nullopt,
                   /*instantLimits*/ false,
                   /*bolusLockFails*/ false,
                   /*handlesMeanFlow*/ false,
                   /*curve*/ WaveformCurve::Pressure},
                  {{"PKPR", "20605::Peak pressure", "", 1, "# ##0.00", std::nullopt},
                   {"TIMPEAK", "20606::Time of Peak", "hh:mm:ss", 4, "HH:MM:SS", std::nullopt}}) {}

void CResultOcclusion::Initialize(const std::shared_ptr<CConfigOcclusion>& cco) {
    initMeasurements(cco);
}

// The PKPR row has an empty unit in the constructor's table because its unit is known only per
// run; the other row keeps the unit from the table.
QString CResultOcclusion::runUnit(const Row& row) const {
    return QByteArray(row.code) == "PKPR" ? m_presUnit : QString::fromLatin1(row.unit);
}

void CResultOcclusion::ClearNAddInitailMeasurements(const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) {
    // The rows and the live pressures share one unit: the one chosen for this run.
    if (config)
        orvex::step("OrvexQuelo4.CResultOcclusion.ClearNAddInitailMeasurements",
                    [&] { m_presUnit = OrvexQuelo4::MUtils::PressureEnumToString(config->PressureUnit()); });
    // Called after the unit is set, so a runUnit call made from the base method sees the unit of
    // the new run. Without a configuration the unit of the run before stays.
    ResultFrame::ClearNAddInitailMeasurements(config);
}

void CResultOcclusion::ClearMeasurements() {
    // Leaves one empty slot, not an empty list: index 0 exists and holds null.
    m_stores.assign(1, nullptr);
}

// Raises on a missing store or header row, where storeRecord passes over a missing header in
// silence.
void CResultOcclusion::MarkChannelAlarm(const StorePtr& store, const QString& suffix) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    const auto header = store->MeasurementData(QStringLiteral("CHNAME") + suffix, false);
    if (!header) orvex::raise(orvex::err::InvalidProcedureCall);
    if (!containsNoCase(header->DescriptionText(), kMark))
        header->setDescriptionText(header->DescriptionText() + kMark);
    pushCaption(*header);
}

QString CResultOcclusion::NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
    using OrvexQuelo4::LinkLosses;
    if (!LinkLosses::lostAny(store)) return QString();
    const QString suffix = store.ChannelKey().mid(6);
    for (const char* code : {"PKPR", "TIMPEAK"})
        if (m.Key() == QLatin1String(code) + suffix)
            return LinkLosses::notJudged(LinkLosses::within(store, 0, -1));
    return QString();
}

CResultOcclusion::Reach CResultOcclusion::ReachOverLostSeconds(const CChannelStore& store,
                                                                const CMeasurement& m) const {
    if (m.Key() != QStringLiteral("PKPR") + store.ChannelKey().mid(6)) return {};
    // Only a lower bound is given: a measured peak of 5 means the true one is 5 or more, with no
    // upper end.
    return {PercentTextToDouble(m.StoredValue().toString()), std::nullopt};
}

void CResultOcclusion::storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                                   orvex::LiveRecordFields& f) {
    using F = orvex::RecordField;
    if (!f.has(F::Elapsed)) return;
    orvex::step(kOcclusionStore, [&] {
        const auto header = store.MeasurementData(QStringLiteral("CHNAME") + suffix, false);
        if (!header) return;
        const QString text = header->DescriptionText();
        // While over-pressure lasts the caption is pushed with every record, though the mark is
        // added once. After it ends the caption is pushed only when there is a mark to take off.
        if (run.OverPressureDetected()) {
            if (!containsNoCase(text, kMark)) header->setDescriptionText(text + kMark);
            pushCaption(*header);
        } else if (containsNoCase(text, kMark)) {
            QString cleared = text;
            cleared.remove(kMark, Qt::CaseSensitive);
            header->setDescriptionText(cleared);
            pushCaption(*header);
        }
    });
    // The pressure is rewritten in the record itself, so the peak and the waveform below both work
    // on the converted value: 100 becomes 1.93367868 for psi and 13.33224 for kPa, and stays 100
    // for another unit. An empty pressure counts as 0.
    orvex::step(kOcclusionStore, [&] {
        if (f[F::Pressure].isEmpty()) f[F::Pressure] = QStringLiteral("0");
        if (m_presUnit == QLatin1String("psi"))
            f[F::Pressure] = rt::doubleText(rt::parseNumber(f[F::Pressure]) * 0.0193367868);
        else if (m_presUnit == QLatin1String("kPa"))
            f[F::Pressure] = rt::doubleText(rt::parseNumber(f[F::Pressure]) * 0.1333224);
        f[F::Pressure].replace(QLatin1Char(','), QLatin1Char('.'));
    });
    const auto peak = store.MeasurementData(QStringLiteral("PKPR") + suffix, false);
    const auto time = store.MeasurementData(QStringLiteral("TIMPEAK") + suffix, false);
    double current = 0;
    // A pressure above the stored peak overwrites the record's own peak fields with this pressure
    // and its time. Otherwise those fields stay as the record brought them, unless pressure and
    // stored peak are both 0, which sets them to "0". The steps below read only these fields.
    orvex::step(kOcclusionStore, [&] {
        const QString valueText = peak ? peak->StoredValue().toString() : QString();
        const double p = PercentTextToDouble(f[F::Pressure].trimmed());
        current = PercentTextToDouble(valueText);
        if (p >= 0 && p > current) {
            f[F::PeakPressure] = f[F::Pressure].trimmed();
            f[F::PeakTime] = f[F::Elapsed].trimmed();
        } else if (p >= 0 && rt::leadingNumber(f[F::Pressure]) == 0 && rt::leadingNumber(valueText) == 0) {
            f[F::PeakPressure] = QStringLiteral("0");
            f[F::PeakTime] = QStringLiteral("0");
        }
    });
    orvex::step(kOcclusionStore, [&] {
        if (!peak) return;
        const double candidate = PercentTextToDouble(f[F::PeakPressure]);
        if (!(current < candidate)) return;
        const float old = rt::toSingle(current);
        peak->setValue(orvex::Variant(candidate));
        peak->setMaxValue(orvex::Variant(f[F::PeakPressure]));
        // The mean is the midpoint between the old and the new peak, not an average over the run:
        // a peak that goes from 5 to 7 gives 6.
        peak->setMeanValue(orvex::Variant((old + candidate) / 2));
    });
    if (!time) return;
    orvex::step(kOcclusionStore, [&] {
        const int32_t candidate = TimeStringToSeconds(f[F::PeakTime]);
        const int32_t old = TimeStringToSeconds(time->StoredValue().toString());
        // The time of the peak only moves forward; an equal or earlier one changes nothing.
        if (candidate <= old) return;
        time->setValue(orvex::Variant(f[F::PeakTime]));
        time->setMaxValue(orvex::Variant(f[F::PeakTime]));
        // Half seconds go to the even neighbour: 10 s and 15 s give 12.5, stored as 12 s.
        const double mean = rt::roundHalfEven((static_cast<double>(old) + candidate) / 2);
        time->setMeanValue(
            orvex::Variant(OrvexQuelo4::MUtils::SecondsToTimeString(static_cast<int32_t>(mean))));
    });
    // The waveform takes the pressure of each record that gets this far, whether or not it raised
    // the peak.
    orvex::step(kOcclusionStore, [&] {
        if (const auto& wave = store.WaveData())
            wave->Add(rt::toSingle(rt::leadingNumber(f[F::Pressure].trimmed())),
                      TimeStringToSeconds(f[F::Elapsed]));
    });
}
