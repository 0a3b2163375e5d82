/*
 * Turns the live records of a Flow test into each channel's result rows and waveforms. The
 * constructor describes the test to ResultFrame as data: graphs, switches and rows with their
 * codes. During a run storeRecord takes one record at a time, finds the channel's rows by code
 * plus suffix, and updates them before it adds the record to the waveforms. That order matters:
 * the minimum and maximum are judged by the waveform as it stood before this record.
 */
#include "plugin/result/CResultFlow.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "vti/CChannelRun.h"

namespace rt = orvex::rt;
using OrvexQuelo4::MUtils::PercentTextToDouble;
using OrvexQuelo4::MUtils::TimeStringToSeconds;

namespace {
const char* const kClass = "CResultFlow";
const char* const kFlowStore = "OrvexQuelo4.CResultFlow.StoreValues";
} // namespace

// storeRecord looks these codes up as text and skips a row it does not find, so a code renamed
// here alone leaves its row without values and raises nothing. OERR names no settings field: it
// takes its value from the MAVGFR row's error.
CResultFlow::CResultFlow()
    : ResultFrame({100,
                   kClass,
                   "OrvexQuelo4.XDetailedResultFlow",
                   {QStringLiteral("20550::Instant flow vs Time"),
                    QStringLiteral("29503::Average flow vs Time"), QStringLiteral("20570::Trumpet Curve")},
                   /*averageBuffer*/ true,
                   /*calcTrumpet*/ true,
                   /*pressureBuffer*/ false,
                   /*setRateField*/ orvex::RowField::Rate,
                   /*instantLimits*/ true,
                   /*bolusLockFails*/ false,
                   /*handlesMeanFlow*/ true,
                   /*curve*/ WaveformCurve::Flow},
                  {{"MAVGFR", "20507::Average flow", "ml/h", 1, "# ##0.00", orvex::RowField::Rate},
                   {"MIFR", "20501::Min instant flow", "ml/h", 1, "# ##0.00", orvex::RowField::Rate},
                   {"MAFR", "20502::Max instant flow", "ml/h", 1, "# ##0.00", orvex::RowField::Rate},
                   {"VOL", "20508::Volume", "ml", 1, "# ##0.00", orvex::RowField::TotalVolume},
                   {"OERR", "20510::Overall percentage error", "%", 1, "# ##0.0", std::nullopt}}) {}

void CResultFlow::Initialize(float, const std::shared_ptr<CConfigFlow>& ccf) {
    initMeasurements(ccf);
}

std::shared_ptr<CConfigFlow> CResultFlow::FlowConfig() const {
    return std::dynamic_pointer_cast<CConfigFlow>(m_config);
}

QStringList CResultFlow::ReturnChNumsForGraph() const {
    const auto config = FlowConfig();
    const QString serials = config ? config->ReturnChannelSNs() : QString();
    return rt::split(serials, QStringLiteral(","));
}

void CResultFlow::FindFlowValues(float& rMax, float& rMin, float& rMean, const QString& sValues) const {
    orvex::guarded("OrvexQuelo4.CResultFlow.FindFlowValues", [&] {
        const QStringList pieces = sValues.split(QLatin1Char('|'));
        const qsizetype upper = pieces.size() - 1;
        float max = 0, min = 0, mean = 0;
        double sum = 0;
        bool started = false;
        for (const QString& piece : pieces) {
            if (piece.isEmpty()) continue;
            const float v = rt::toSingle(rt::parseNumber(piece));
            if (!started) {
                max = min = v;
                started = true;
            }
            if (v > max) max = v;
            if (v == 0) {
                // A later zero lowers the minimum only in a list with more than five separators; a
                // zero that comes first is taken in any case, as the start value.
                if (upper > 5 && v < min) min = v;
            } else if (v < min) {
                min = v;
            }
            sum += v;
        }
        // Divides by the number of separators, which is the number of values when each is closed
        // by "|": "2|4|6|" splits into four pieces, the last one empty, and gives 12 / 3 = 4.
        if (upper > 0) mean = rt::toSingle(sum / static_cast<double>(upper));
        rMax = max;
        rMin = min;
        rMean = mean;
    });
}

void CResultFlow::setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) {
    setStopRules(
        store, row, [&] { return PercentTextToDouble(field(row, orvex::RowField::TotalVolume)); },
        kFlowStore);
}

void CResultFlow::storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                              orvex::LiveRecordFields& f) {
    using F = orvex::RecordField;
    // Records always carry six fields; a shorter one is no record of this test.
    if (!f.has(F::InstantRate)) return;
    orvex::step(kFlowStore, [&] { followAlarmFlags(store, suffix, run.BubbleDetected(), run.AirLock()); });
    // Up to a count of 2 each instant flow simply replaces the stored minimum and maximum; from 3
    // on only a lower or higher one does. With a stored minimum of 9.8, a flow of 9.5 then
    // replaces it and 9.9 does not.
    const bool tracking = store.WaveData() && store.WaveData()->Count() > 2;
    auto row = [&](const char* code) { return store.MeasurementData(QLatin1String(code) + suffix, false); };
    const QString& instant = f[F::InstantRate];
    // The first record after seconds the link lost carries the flow over the whole gap: no
    // instant flow, so no minimum or maximum of it.
    const bool overAGap = tracking && !store.WaveData()->Unmeasured().empty() && !f[F::Elapsed].isEmpty() &&
                          store.WaveData()->FollowsUnmeasured(TimeStringToSeconds(f[F::Elapsed]));
    orvex::step(kFlowStore, [&] {
        if (const auto m = row("MIFR"); m && !overAGap)
            if (!tracking || rt::leadingNumber(instant) < m->StoredValue().toDouble()) m->setValue(instant);
    });
    orvex::step(kFlowStore, [&] {
        if (const auto m = row("MAFR"); m && !overAGap)
            if (!tracking || rt::leadingNumber(instant) > m->StoredValue().toDouble()) m->setValue(instant);
    });
    // Read from the MAVGFR row after its new average is set and handed to OERR below, so these two
    // steps must keep their order. It stays 0 when there is no such row.
    float error = 0;
    orvex::step(kFlowStore, [&] {
        if (const auto m = row("MAVGFR")) {
            const QString average = f[F::AverageRate].trimmed();
            if (!average.isEmpty()) m->setValue(average);
            error = m->ErrorPct();
        }
    });
    orvex::step(kFlowStore, [&] {
        if (const auto m = row("VOL")) m->setValue(f[F::Volume]);
    });
    orvex::step(kFlowStore, [&] {
        if (const auto m = row("OERR")) m->setValue(orvex::Variant(error));
    });
    // A record without an elapsed time has updated the rows by now, but it has no place on the
    // time axis and adds no point to either waveform.
    if (f[F::Elapsed].isEmpty()) return;
    const int32_t seconds = TimeStringToSeconds(f[F::Elapsed]);
    orvex::step(kFlowStore, [&] {
        if (const auto& wave = store.WaveData()) {
            wave->Add(rt::toSingle(rt::parseNumber(instant)), seconds);
            wave->UpdateOverallError(rt::toSingle(rt::parseNumber(f[F::AverageRate])));
        }
    });
    orvex::step(kFlowStore, [&] {
        if (const auto& avg = store.AVGWaveData())
            avg->Add(rt::toSingle(rt::parseNumber(f[F::AverageRate])), seconds);
    });
}
