#include "vti/decode/RecordDecoder.h"

#include "common/SettingsRow.h"
#include "common/TimeTexts.h"
#include "common/Trace.h"
#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"
#include "vti/decode/FlowArithmetic.h"
#include "vti/decode/LiveRecord.h"
#include "vti/decode/PhaseChange.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vti {

namespace rt = orvex::rt;

bool RecordDecoder::applyEventLetter(CChannelRun& run, char letter, const QString& testId) {
    const bool occlusion = testId == QLatin1String("200");
    if (!run.BubbleDetected() && !run.OverPressureDetected() && !run.AirLock()) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        if (l == 'y') {
            run.setInvalidFlag(true);
        } else if (!occlusion && l == 'b') {
            run.setBubbleDetected(true);
            run.setDataUpdated(true);
        } else if (!occlusion && l == 'a') {
            run.setAirLock(true);
            run.setDataUpdated(true);
        } else if (occlusion && l == 'o') {
            run.setOverPressureDetected(true);
            run.setDataUpdated(true);
            // The record that reports the over pressure carries the pressure that passed the
            // limit: it is the run's peak and the last point of its graph, so it is kept.
            return true;
        }
    }
    return !(run.BubbleDetected() || run.OverPressureDetected() || run.AirLock());
}

namespace {
double dualRowNumber(const QString& testId, const QString& row, orvex::RowField f) {
    if (testId != QLatin1String("300")) return 0;
    return rt::leadingNumber(orvex::SettingsRow(300, row).field(f));
}
} // namespace

double RecordDecoder::secondaryRate(const QString& testId, const QString& row) {
    return dualRowNumber(testId, row, orvex::RowField::SecondaryRate);
}

double RecordDecoder::primaryVolume(const QString& testId, const QString& row) {
    return std::max(0.0, dualRowNumber(testId, row, orvex::RowField::PrimaryVolume));
}

void RecordDecoder::searchPrimaryEnd(CChannelRun& run, double primaryRate, std::optional<double> secondary,
                                     double primaryVolume) {
    if (!run.Vol2Flag()) return;
    const ChannelHistory& s = run.history();
    // Without a secondary rate only the rising-edge test looks for a change.
    const PhaseChange::Rates rates{primaryRate, secondary.value_or(std::numeric_limits<double>::infinity()),
                                   secondary ? primaryVolume : 0};
    const auto found = PhaseChange::find(s, run.primarySearchedUpTo(), rates);
    if (!found) return;
    mTrace::Trace(QStringLiteral("------------------------- Bolus start end  --------------------"));
    run.setVol2Flag(false);
    if (!secondary) {
        // Only a Dual Flow result reads the marker; the others keep the edge sample's.
        const float ml = rt::toSingle(static_cast<double>(s.volume(*found)) / 10000);
        run.setPrimaryVolumeTime(rt::singleText(ml) + u'$' +
                                 rt::doubleText(static_cast<double>(s.time(*found)) / 256));
        return;
    }
    const PhaseChange::Boundary end = PhaseChange::boundary(s, *found, rates.primaryVolume);
    run.setPrimaryVolumeTime(rt::doubleText(end.volume) + u'$' + rt::doubleText(end.seconds));
}

QString RecordDecoder::decode(CChannelRun& run, const LiveRecord& record, Context& ctx) {
    const double elapsedSeconds = static_cast<double>(record.time) / 256;
    const QString elapsed = SecondsToTimeString(static_cast<int64_t>(rt::roundHalfEven(elapsedSeconds)));

    const bool occlusion = ctx.testId == QLatin1String("200");
    if (!occlusion) run.history().append(record);

    const float hours = rt::toSingle(elapsedSeconds / 3600);
    const float volume = rt::toSingle(static_cast<double>(record.volume) / 10000);
    QString averageRate = QStringLiteral("0");
    if (hours != 0) averageRate = rt::format(static_cast<double>(volume / hours), QStringLiteral("###0.000"));
    const QString volumeText = rt::format(static_cast<double>(volume), QStringLiteral("##0.00"));

    searchPrimaryEnd(run, ctx.referenceRate,
                     ctx.testId == QLatin1String("300") ? std::optional(ctx.secondaryRate) : std::nullopt,
                     ctx.primaryVolume);
    const QString pressure = record.pressureText();

    const ChannelHistory& s = run.history();
    const int64_t n = s.highest();
    auto instantRate = [&] {
        if (n < 0) return QStringLiteral("0");
        const QString t = rt::doubleText(FlowArithmetic::instFlowRate(s, n, 0, false) / 100);
        return t.isEmpty() ? QStringLiteral("0") : t;
    };
    auto lastSampleSeconds = [&] {
        return n < 0 ? QStringLiteral("0") : rt::doubleText(static_cast<double>(s.time(n)) / 256);
    };
    const QChar bar(u'|');

    if (ctx.testId == QLatin1String("100")) {
        const QString instant = n < 1 ? averageRate : instantRate();
        return pressure % bar % averageRate % bar % volumeText % bar % *ctx.pressureUnit % bar % elapsed %
               bar % instant % u';';
    }
    if (occlusion) {
        ctx.pressureUnit->clear();
        return QStringLiteral("0|00:00:00|") % pressure % bar % *ctx.pressureUnit % bar % elapsed % u';';
    }
    if (ctx.testId == QLatin1String("300")) {
        const QString instant = instantRate();
        const QString head = pressure % bar;
        const QString unitElapsed = *ctx.pressureUnit % bar % elapsed % bar;
        // The analyzer's own volume and time of the record, unrounded: the phase figures and the
        // volume stop are worked out from them.
        const QString exact = bar % rt::doubleText(static_cast<double>(record.volume) / 10000) % bar %
                              rt::doubleText(elapsedSeconds);
        if (run.Vol2Flag())
            return head % bar % bar % unitElapsed % averageRate % bar % volumeText % bar % averageRate % bar %
                   volumeText % QStringLiteral("|True|") % instant % exact % u';';
        return head % instant % bar % volumeText % bar % unitElapsed % QStringLiteral("0|0|") % instant %
               bar % volumeText % QStringLiteral("|False|") % instant % exact % u';';
    }
    if (ctx.testId == QLatin1String("400")) {
        const QString instant = instantRate();
        const auto bolus = run.bolus().textParts(s, ctx.referenceRate, ctx.bolusVolume);
        // A bolus under way marks its rising edge at the record that shows it, for the
        // falling-edge check of the records after it. Marked only by the result's tick, it came
        // late whenever records queued up (a loaded machine, a fast clock): a bolus whose start
        // and end came in one batch had its end found at the next bolus's, and the lockout was
        // counted from there.
        if (run.bolus().startsAhead()) run.setBolusRaisingEdgeDetected(true);
        const int64_t startTicks = run.bolus().lastStartTicks();
        const QString bolusStart =
            startTicks < 0 ? QString() : rt::doubleText(static_cast<double>(startTicks) / 256);
        return pressure % bar % averageRate % bar % volumeText % bar % *ctx.pressureUnit % bar % elapsed %
               bar % bolus.committed % bolus.last % bolus.counts % bar % instant % bar % lastSampleSeconds() %
               bar % rt::doubleText(static_cast<double>(record.volume) / 10000) % bar % bolusStart % u';';
    }
    return QString();
}

void RecordDecoder::fallingEdgeCheck(CChannelRun& run) {
    if (!run.BolusRaisingEdgeDetected()) return;
    const ChannelHistory& s = run.history();
    const int64_t n = s.highest();
    if (n < 1) return;
    const LiveRecord& last = s.record(n);
    const LiveRecord& before = s.record(n - 1);
    if (std::tolower(static_cast<unsigned char>(last.letter)) == 't' || last.volume == before.volume) {
        const double seconds = static_cast<double>(last.time) / 256 - static_cast<double>(before.time) / 256;
        // An end not yet taken in is kept, not replaced: its lockout is judged too.
        if (run.BolusFallingEdgeDetected() && run.FallingEdgeSeconds() >= 0)
            run.EarlierFallingEdges().append({run.FallingEdgeSeconds(), run.LockOutTimeDifference()});
        run.setLockOutTimeDifference(rt::toLong(rt::roundHalfEven(seconds)));
        run.setBolusFallingEdgeDetected(true);
        // Reported once, with the record it was found at: the result takes it in there.
        run.setFallingEdgeSeconds(static_cast<double>(last.time) / 256);
        run.setBolusRaisingEdgeDetected(false);
    }
}

} // namespace vti
