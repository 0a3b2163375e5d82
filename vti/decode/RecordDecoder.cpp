#include "vti/decode/RecordDecoder.h"

#include "common/SettingsRow.h"
#include "common/TimeTexts.h"
#include "common/Trace.h"
#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"
#include "vti/decode/FlowArithmetic.h"
#include "vti/decode/LiveRecord.h"

#include <QStringBuilder>
#include <cmath>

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

double RecordDecoder::secondaryRate(const QString& testId, const QString& row) {
    if (testId != QLatin1String("300")) return 0;
    return rt::leadingNumber(orvex::SettingsRow(300, row).field(orvex::RowField::SecondaryRate));
}

void RecordDecoder::searchPrimaryEnd(CChannelRun& run, double primaryRate, std::optional<double> secondary) {
    if (!run.Vol2Flag()) return;
    const ChannelHistory& s = run.history();
    const int64_t n = s.highest();
    int64_t& searched = run.primarySearchedUpTo();
    int64_t found = -1;
    // The rising-edge test finds only a rate that more than doubles: a pump going from 100 to
    // 150 ml/h, from 50 to 20 or from 20 to 0 never left its primary phase and failed with a
    // secondary flow of 0. A change of that kind is where the rate of one sample crosses the
    // midpoint of the two set rates while the sample before it was on the primary side (so a
    // slow first second of the run is no change). A secondary rate more than twice the primary
    // keeps the edge test, which finds it where it always has.
    const double secondaryRate = secondary.value_or(0);
    const bool steep = !secondary || secondaryRate > 2 * primaryRate;
    const double midpoint = (primaryRate + secondaryRate) / 2 * 100; // 1/100 ml/h
    auto crosses = [&](int64_t a) {
        if (a < 2 || secondaryRate == primaryRate) return false;
        const double before = FlowArithmetic::instFlowRate(s, a - 1, 0, false);
        const double rate = FlowArithmetic::instFlowRate(s, a, 0, false);
        return secondaryRate > primaryRate ? before < midpoint && rate >= midpoint
                                           : before > midpoint && rate <= midpoint;
    };
    // An edge test whose arithmetic fails (a corrupt record near the sample) finds no edge there;
    // the search goes on with the next sample rather than failing every later record.
    auto isRise = [&](int64_t a) {
        try {
            return steep ? BolusDetector::BolusStartEnds(s, a, primaryRate) == 1 : crosses(a);
        } catch (...) {
            mTrace::Trace(QStringLiteral("Primary end search skipped sample :: ") + QString::number(a));
            return false;
        }
    };
    // Samples before the last keep their verdict; the last one is judged as the last each time.
    for (int64_t a = searched + 1; a < n; ++a) {
        searched = a;
        if (isRise(a)) {
            found = a;
            break;
        }
    }
    if (found < 0 && n >= 3 && isRise(n)) found = n;
    if (found < 0) return;
    mTrace::Trace(QStringLiteral("------------------------- Bolus start end  --------------------"));
    run.setVol2Flag(false);
    const float ml = rt::toSingle(static_cast<double>(s.volume(found)) / 10000);
    run.setPrimaryVolumeTime(rt::singleText(ml) + u'$' +
                             rt::doubleText(static_cast<double>(s.time(found)) / 256));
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
                     ctx.testId == QLatin1String("300") ? std::optional(ctx.secondaryRate) : std::nullopt);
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
        if (run.Vol2Flag())
            return head % bar % bar % unitElapsed % averageRate % bar % volumeText % bar % averageRate % bar %
                   volumeText % QStringLiteral("|True|") % instant % u';';
        return head % instant % bar % volumeText % bar % unitElapsed % QStringLiteral("0|0|") % instant %
               bar % volumeText % QStringLiteral("|False|") % instant % u';';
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
