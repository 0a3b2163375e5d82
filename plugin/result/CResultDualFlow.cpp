#include "plugin/result/CResultDualFlow.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/LinkLosses.h"
#include "plugin/result/StopSecond.h"
#include "vti/CChannelRun.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace rt = orvex::rt;
using OrvexQuelo4::MUtils::PercentTextToDouble;
using OrvexQuelo4::MUtils::TimeStringToSeconds;

namespace {
const char* const kStore = "OrvexQuelo4.CResultDualFlow.StoreValues";
} // namespace

CResultDualFlow::CResultDualFlow()
    : ResultFrame(
          {300,
           "CResultDualFlow",
           "OrvexQuelo4.XDetailedResultDualFlow",
           {QStringLiteral("29536::Flow Vs Time"), QStringLiteral("20570::Trumpet Curve")},
           /*averageBuffer*/ false,
           /*calcTrumpet*/ true,
           /*pressureBuffer*/ false,
           /*setRateField*/ orvex::RowField::PrimaryRate,
           /*instantLimits*/ false,
           /*bolusLockFails*/ false,
           /*handlesMeanFlow*/ true,
           /*curve*/ WaveformCurve::Flow},
          {{"DPFR", "20702::Primary Flow", "ml/h", 1, "# ##0.00", orvex::RowField::PrimaryRate},
           {"DSFR", "20703::Secondary Flow", "ml/h", 1, "# ##0.00", orvex::RowField::SecondaryRate},
           {"DPVOL", "20700::Primary Volume", "ml", 1, "# ##0.00", orvex::RowField::PrimaryVolume},
           {"DSVOL", "20701::Secondary Volume", "ml", 1, "# ##0.00", orvex::RowField::SecondaryVolume},
           {"OERR", "20510::Overall percentage error", "%", 1, "# ##0.0", std::nullopt}}) {}

void CResultDualFlow::Initialize(float, const std::shared_ptr<CConfigDualFlow>& ccdf) {
    initMeasurements(ccdf);
}

float CResultDualFlow::SumValueList(const QString& values) {
    const QStringList pieces = values.split(QLatin1Char('|'));
    float sum = 0;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        sum = rt::toSingle(sum + rt::parseNumber(pieces[i]));
    return sum;
}

void CResultDualFlow::setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) {
    // The volume to deliver is that of both phases.
    setStopRules(
        store, row,
        [&] {
            return PercentTextToDouble(field(row, orvex::RowField::PrimaryVolume)) +
                   PercentTextToDouble(field(row, orvex::RowField::SecondaryVolume));
        },
        kStore);
    store.setPrimaryFlowValues(QString());
    store.setSecondaryFlowValues(QString());
}

void CResultDualFlow::storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                                  orvex::LiveRecordFields& f) {
    using F = orvex::RecordField;
    // The instant rate may be missing (the placeholder record); the fields up to the primary
    // flag are needed.
    if (!f.has(F::PrimaryPhase)) return;
    if (f[F::RateAfterPrimary].isEmpty()) f[F::RateAfterPrimary] = QStringLiteral("0");
    const bool primary =
        f[F::PrimaryPhase].trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    auto row = [&](const char* code) { return store.MeasurementData(QLatin1String(code) + suffix, false); };
    if (!primary) {
        orvex::step(kStore, [&] {
            if (!store.PrimaryVolumeTimeStart().isEmpty() || run.PrimaryVolumeTime().isEmpty()) return;
            store.setPrimaryVolumeTimeStart(run.PrimaryVolumeTime());
            primaryPhaseEnded(store, suffix);
        });
        orvex::step(kStore, [&] {
            store.setPrimaryFlowValues(f[F::PhaseRate] + QLatin1Char('|'));
            f[F::PhaseRate] = rt::singleText(SumValueList(store.PrimaryFlowValues()));
        });
    }
    orvex::step(kStore, [&] { followAlarmFlags(store, suffix, run.BubbleDetected(), run.AirLock()); });
    // A record still of the primary phase that met the channel's stop after lost seconds: the
    // change of rate, if the pump made it, and the end both fell in them or in its own second,
    // and the record's volume and average rate are no figure of either phase. None is kept:
    // the rows keep the zeros they started with, never judged (the change and the end were not
    // seen).
    const bool unseenEnd = primary && store.WaveData() && store.WaveData()->RateChangedAt() < 0 &&
                           OrvexQuelo4::StopSecond::metInLostSeconds(store) &&
                           TimeStringToSeconds(f[F::Elapsed]) == store.StopMetSecond();
    if (unseenEnd) {
        orvex::step(kStore, [&] {
            for (const char* code : {"DPVOL", "DPFR", "DSVOL", "DSFR", "OERR"})
                if (const auto m = row(code)) m->setValue(orvex::Variant(0));
        });
    } else if (primary) {
        orvex::step(kStore, [&] {
            if (const auto m = row("DPVOL"))
                if (!f[F::PrimaryVolume].isEmpty()) m->setValue(f[F::PrimaryVolume]);
        });
        orvex::step(kStore, [&] {
            if (const auto m = row("DPFR"))
                if (!f[F::PhaseRate].trimmed().isEmpty()) m->setValue(f[F::PhaseRate]);
        });
    } else {
        orvex::step(kStore, [&] {
            const auto secondary = row("DSVOL");
            if (!secondary) return;
            // From the end of the primary phase, volume and time of the same point, to the
            // record's own unrounded volume and time where it carries them.
            const QString start = store.PrimaryVolumeTimeStart();
            const int mark = start.indexOf(QLatin1Char('$'));
            const QString exactVolume = f.field(F::ExactVolume);
            const QString exactSeconds = f.field(F::LastSampleSeconds);
            double volume = 0;
            if (mark > 0 && !exactVolume.isEmpty()) {
                volume = PercentTextToDouble(exactVolume) - PercentTextToDouble(start.left(mark));
            } else {
                const auto first = row("DPVOL");
                const QString firstText = first ? first->StoredValue().toString() : QString();
                volume = PercentTextToDouble(
                    rt::doubleText(PercentTextToDouble(f[F::Volume]) - PercentTextToDouble(firstText)));
            }
            secondary->setValue(orvex::Variant(volume));
            const QString seconds =
                !exactSeconds.isEmpty() ? exactSeconds : QString::number(TimeStringToSeconds(f[F::Elapsed]));
            store.setPrimaryVolumeTimeEnd(rt::doubleText(volume) + QLatin1Char('$') + seconds);
        });
        orvex::step(kStore, [&] {
            if (const auto m = row("DSFR"))
                if (!f[F::PhaseRate].isEmpty()) m->setValue(f[F::PhaseRate]);
        });
    }
    if (!unseenEnd)
        orvex::step(kStore, [&] {
            const auto flow = row(primary ? "DPFR" : "DSFR");
            if (const auto m = row("OERR")) m->setValue(orvex::Variant(flow ? flow->ErrorPct() : 0.0f));
        });
    orvex::step(kStore, [&] {
        const auto& wave = store.WaveData();
        if (!wave) return;
        if (f[F::PhaseRate].isEmpty()) f[F::PhaseRate] = QStringLiteral("0");
        const int32_t second = TimeStringToSeconds(f[F::Elapsed]);
        // From the first record after the change of rate on, the waveform is judged against the
        // secondary rate, as the table judges "DSFR": the set-rate line, the overall error and
        // the trumpet curve (over the secondary phase) then say what the table says.
        if (!primary && wave->RateChangedAt() < 0)
            if (const auto secondary = row("DSFR"); secondary && secondary->HasPresetValue())
                wave->ChangeSetRate(secondary->StoredPresetValue(), second);
        wave->Add(rt::toSingle(rt::parseNumber(f[F::PhaseRate])), second);
        wave->UpdateOverallError(
            rt::toSingle(rt::parseNumber(primary ? f[F::PhaseRate] : f[F::RateAfterPrimary])));
    });
}

void CResultDualFlow::UpdatePrimaryFlow() {
    const char* w = "OrvexQuelo4.CResultDualFlow.UpdatePrimaryFlow";
    for (const StorePtr& store : m_stores) {
        if (!store || store->PrimaryVolumeTimeStart().isEmpty()) continue;
        // One store whose phase texts give no duration is passed over; the others still get
        // their mean rate.
        orvex::step(w, [&] {
            const QString start = store->PrimaryVolumeTimeStart();
            const QString end = store->PrimaryVolumeTimeEnd();
            const int startMark = start.indexOf(QLatin1Char('$'));
            const int endMark = end.indexOf(QLatin1Char('$'));
            if (startMark < 0 || endMark < 0) orvex::raise(orvex::err::InvalidProcedureCall);
            const double volume = rt::parseNumber(end.left(endMark));
            const double duration =
                PercentTextToDouble(end.mid(endMark + 1)) - PercentTextToDouble(start.mid(startMark + 1));
            if (!(duration > 0)) orvex::raise(orvex::err::DivisionByZero);
            const float hours = rt::toSingle(duration / 3600);
            const float rate = rt::toSingle(volume / hours);
            if (!std::isfinite(rate)) orvex::raise(orvex::err::Overflow);
            for (const MeasurementPtr& m : store->MeasurementColl()) {
                if (!m->Key().contains(QLatin1String("DSFR"), Qt::CaseSensitive)) continue;
                m->setValue(rt::format(rate, QStringLiteral("###0.000")));
                pushCaption(*m);
                // The overall error is the phase's, from its mean rate, not the last second's.
                const QString oerr = QStringLiteral("OERR") + m->Key().mid(4);
                if (const auto error = store->MeasurementData(oerr, false))
                    error->setValue(orvex::Variant(m->ErrorPct()));
                if (const auto& wave = store->WaveData()) wave->UpdateOverallError(rate);
            }
        });
    }
}

void CResultDualFlow::primaryPhaseEnded(CChannelStore& store, const QString& suffix) {
    // The primary phase's figures from its end, volume and time of the same point: the records
    // between the change and the one that told it may still have counted as primary.
    const QString end = store.PrimaryVolumeTimeStart();
    const int mark = end.indexOf(QLatin1Char('$'));
    if (mark <= 0) return;
    const double volume = PercentTextToDouble(end.left(mark));
    const double seconds = PercentTextToDouble(end.mid(mark + 1));
    if (const auto m = store.MeasurementData(QStringLiteral("DPVOL") + suffix, false))
        m->setValue(orvex::Variant(volume));
    if (seconds > 0)
        if (const auto m = store.MeasurementData(QStringLiteral("DPFR") + suffix, false))
            m->setValue(rt::format(volume / (seconds / 3600), QStringLiteral("###0.000")));
}

namespace {
// The phase rows of a Dual Flow channel, by the store's suffix.
enum class PhaseRow { None, PrimaryFlow, PrimaryVolume, SecondaryFlow, SecondaryVolume, OverallError };

PhaseRow phaseRowOf(const CChannelStore& store, const CMeasurement& m) {
    const QString suffix = store.ChannelKey().mid(6);
    const QString& key = m.Key();
    const auto is = [&](const char* code) {
        return key.size() == qsizetype(qstrlen(code)) + suffix.size() &&
               key.startsWith(QLatin1String(code)) && key.endsWith(suffix);
    };
    if (is("DPFR")) return PhaseRow::PrimaryFlow;
    if (is("DPVOL")) return PhaseRow::PrimaryVolume;
    if (is("DSFR")) return PhaseRow::SecondaryFlow;
    if (is("DSVOL")) return PhaseRow::SecondaryVolume;
    if (is("OERR")) return PhaseRow::OverallError;
    return PhaseRow::None;
}

double numberOf(const std::shared_ptr<CMeasurement>& m) {
    return m ? PercentTextToDouble(m->StoredValue().toString()) : 0;
}
} // namespace

OrvexQuelo4::LinkLosses::Spans CResultDualFlow::spansAtTheChange(const CChannelStore& store) const {
    using OrvexQuelo4::LinkLosses;
    const int32_t change = store.WaveData() ? store.WaveData()->RateChangedAt() : -1;
    if (change < 0) return {};
    return LinkLosses::within(store, change - kChangeReadSeconds, change);
}

QString CResultDualFlow::NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
    using OrvexQuelo4::LinkLosses;
    if (!LinkLosses::lostAny(store) || phaseRowOf(store, m) == PhaseRow::None) return QString();
    // Without a kept change the run is one phase, and the change may lie in any span.
    if (store.WaveData()->RateChangedAt() < 0) return LinkLosses::notJudged(LinkLosses::within(store, 0, -1));
    return LinkLosses::notJudged(spansAtTheChange(store));
}

CResultDualFlow::Reach CResultDualFlow::ReachOverLostSeconds(const CChannelStore& store,
                                                             const CMeasurement& m) const {
    const PhaseRow row = phaseRowOf(store, m);
    const auto spans = spansAtTheChange(store);
    const auto& wave = store.WaveData();
    if (row == PhaseRow::None || spans.empty() || !wave) return {};
    const std::vector<float>& samples = wave->SampleArray();
    LostChange lost;
    lost.change = wave->RateChangedAt();
    lost.last = wave->Count() - 1;
    if (lost.change >= lost.last || lost.change >= static_cast<int32_t>(samples.size())) return {};
    // The last second measured before the spans, and the one before the record that told the
    // change: both still primary, their samples the running volume's average rate.
    lost.before = spans.front().first - 1;
    if (lost.before < 1) return {};
    int32_t previous = lost.change - 1;
    for (const auto& [from, to] : spans)
        if (to == lost.change - 1) previous = from - 1;
    const auto volumeAt = [&](int32_t second) {
        return second <= 0 ? 0.0 : static_cast<double>(samples[static_cast<size_t>(second)]) * second / 3600;
    };
    lost.atBefore = volumeAt(lost.before);
    lost.primaryRate = samples[static_cast<size_t>(lost.before)];
    // The record that told the change carries the rate since the one before it.
    lost.toldRate = samples[static_cast<size_t>(lost.change)];
    lost.atChange = volumeAt(previous) + lost.toldRate * (lost.change - previous) / 3600;
    const auto suffix = store.ChannelKey().mid(6);
    lost.end = numberOf(store.MeasurementData(QStringLiteral("DPVOL") + suffix, false)) +
               numberOf(store.MeasurementData(QStringLiteral("DSVOL") + suffix, false));
    std::optional<double> preset;
    if (row == PhaseRow::OverallError) {
        // The overall error is the secondary rate's against its preset.
        const auto flow = store.MeasurementData(QStringLiteral("DSFR") + suffix, false);
        if (!flow || !flow->HasPresetValue() || flow->StoredPresetValue() <= 0) return {};
        preset = flow->StoredPresetValue();
    }
    static constexpr Figure kFigures[] = {Figure::PrimaryFlow, Figure::PrimaryVolume, Figure::SecondaryFlow,
                                          Figure::SecondaryVolume, Figure::OverallError};
    return reachOverALostChange(kFigures[static_cast<int>(row) - 1], lost, preset);
}

CResultDualFlow::Reach CResultDualFlow::reachOverALostChange(Figure figure, const LostChange& lost,
                                                             std::optional<double> preset) {
    if (lost.before < 1 || lost.change <= lost.before || lost.last <= lost.change) return {};
    if (figure == Figure::OverallError && !(preset && *preset > 0)) return {};
    // Room for the rounding of the waveform's rates and of the records' seconds, and for a second
    // more at the telling record's rate (records further apart than a second).
    const double slack = 0.01 + 0.002 * lost.end;
    const double mostAtChange = lost.atChange + slack + lost.toldRate / 3600;
    const auto rate = [](double volume, double seconds) { return volume / std::max(seconds, 1.0) * 3600; };
    Reach reach;
    const auto widen = [&](double low, double high) {
        reach.lowest = reach.lowest ? std::min(*reach.lowest, low) : low;
        reach.highest = reach.highest ? std::max(*reach.highest, high) : high;
    };
    // The figure as it would be with the primary phase's last second in each second the change
    // could have come in: the pump ran its primary rate until then, and its running volume there
    // was the one before the lost seconds and that rate's for the seconds since. A figure fails
    // whatever the lost seconds held only where it fails for every such second; the reach of
    // each second taken alone, not the volume of one end and the time of the other.
    for (int32_t c = lost.before; c <= lost.change; ++c) {
        const double at = lost.atBefore + lost.primaryRate * (c - lost.before) / 3600;
        // A change after the volume the telling record gives was reached at the primary rate
        // never came.
        if (at - slack > mostAtChange) break;
        const double least = std::max(0.0, at - slack);
        const double most = std::min(at + slack, mostAtChange);
        const double primarySeconds = c;
        const double secondarySeconds = lost.last - c;
        switch (figure) {
        case Figure::PrimaryVolume:
            widen(least, most);
            break;
        case Figure::PrimaryFlow:
            widen(rate(least, primarySeconds + 1), rate(most, primarySeconds - 1));
            break;
        case Figure::SecondaryVolume:
            widen(std::max(0.0, lost.end - most), lost.end - least);
            break;
        case Figure::SecondaryFlow:
        case Figure::OverallError: {
            double low = rate(std::max(0.0, lost.end - most), secondarySeconds + 1);
            double high = rate(std::max(0.0, lost.end - least), secondarySeconds - 1);
            if (figure == Figure::OverallError) {
                low = (low - *preset) / *preset * 100;
                high = (high - *preset) / *preset * 100;
            }
            widen(low, high);
            break;
        }
        }
    }
    // A reach upside down or empty (a waveform that does not hold what it should) judges nothing.
    if (!reach.lowest || !reach.highest || *reach.lowest > *reach.highest) return {};
    return reach;
}

CResultDualFlow::Reach CResultDualFlow::ReachAtALostStop(const CChannelStore& store,
                                                         const CMeasurement& m) const {
    using OrvexQuelo4::LinkLosses;
    using OrvexQuelo4::StopSecond;
    const PhaseRow row = phaseRowOf(store, m);
    const auto& wave = store.WaveData();
    if (!wave || !(row == PhaseRow::SecondaryVolume || row == PhaseRow::SecondaryFlow ||
                   row == PhaseRow::OverallError))
        return {};
    // Without a change of rate seen, the secondary phase began where nobody saw (or never began):
    // its figures at an end nobody saw either are open.
    if (wave->RateChangedAt() < 0 || !spansAtTheChange(store).empty()) return {};
    const int32_t stop = store.StopMetSecond();
    const auto spans = LinkLosses::within(store, 0, stop);
    if (spans.empty()) return {};
    const auto suffix = store.ChannelKey().mid(6);
    const auto primaryVolume = store.MeasurementData(QStringLiteral("DPVOL") + suffix, false);
    const auto primaryRate = store.MeasurementData(QStringLiteral("DPFR") + suffix, false);
    const auto secondaryVolume = store.MeasurementData(QStringLiteral("DSVOL") + suffix, false);
    const double volume = numberOf(primaryVolume);
    const double rate = numberOf(primaryRate);
    if (!(volume > 0 && rate > 0) || !secondaryVolume) return {};
    LostEnd lost;
    lost.primaryEnd = volume / rate * 3600;
    lost.lastMeasured = spans.back().first - 1;
    lost.told = stop;
    lost.measured = numberOf(secondaryVolume);
    if (store.StopMetRule() == StopSecond::Volume) {
        // The volume the rule stops at, both phases' (a stored result keeps it in their presets).
        double total = store.Volume();
        if (total <= 0 && primaryVolume->HasPresetValue() && secondaryVolume->HasPresetValue())
            total = static_cast<double>(primaryVolume->StoredPresetValue()) +
                    secondaryVolume->StoredPresetValue();
        if (total > 0) lost.least = total - volume;
    }
    std::optional<double> preset;
    if (row == PhaseRow::OverallError) {
        const auto flow = store.MeasurementData(QStringLiteral("DSFR") + suffix, false);
        if (!flow || !flow->HasPresetValue() || flow->StoredPresetValue() <= 0) return {};
        preset = flow->StoredPresetValue();
    }
    const Figure figure = row == PhaseRow::SecondaryVolume ? Figure::SecondaryVolume
                          : row == PhaseRow::SecondaryFlow ? Figure::SecondaryFlow
                                                           : Figure::OverallError;
    return reachOverALostEnd(figure, lost, preset);
}

CResultDualFlow::Reach CResultDualFlow::reachOverALostEnd(Figure figure, const LostEnd& lost,
                                                          std::optional<double> preset) {
    if (lost.lastMeasured < lost.primaryEnd || lost.told <= lost.lastMeasured || lost.measured < 0) return {};
    if (figure == Figure::OverallError && !(preset && *preset > 0)) return {};
    if (figure != Figure::SecondaryVolume && figure != Figure::SecondaryFlow &&
        figure != Figure::OverallError)
        return {};
    // Room for the rounding of the volumes and of the records' seconds.
    const double slack = 0.01 + 0.002 * (lost.measured + std::max(0.0, lost.least.value_or(0)));
    const double most = lost.measured + slack;
    // A volume rule met at the end holds its volume; a stop-time rule nothing more than a volume.
    const double least = lost.least ? std::max(0.0, *lost.least - slack) : 0.0;
    Reach reach;
    if (figure == Figure::SecondaryVolume) {
        if (lost.least) reach.lowest = std::min(least, lost.measured);
        reach.highest = most;
        return reach;
    }
    // The end came after the last second measured (its record met no rule) and by the record
    // that met it: a second's room either side for the seconds' rounding.
    const double shortest = lost.lastMeasured - lost.primaryEnd - 1;
    const double longest = lost.told - lost.primaryEnd + 1;
    double low = least / longest * 3600;
    std::optional<double> high;
    if (shortest > 0) high = most / shortest * 3600;
    const auto error = [&](double rate) { return (rate - *preset) / *preset * 100; };
    if (figure == Figure::OverallError) {
        low = error(low);
        if (high) high = error(*high);
    }
    reach.lowest = low;
    reach.highest = high;
    return reach;
}

void CResultDualFlow::ResetChannelResult(const StorePtr& store) {
    ResultFrame::ResetChannelResult(store);
    // The new attempt finds its own change of phase.
    store->setPrimaryVolumeTimeStart(QString());
    store->setPrimaryVolumeTimeEnd(QString());
    store->setPrimaryFlowValues(QString());
}
