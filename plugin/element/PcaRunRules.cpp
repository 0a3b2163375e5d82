#include "plugin/element/PcaRunRules.h"

#include "platform/automation/Runtime.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ChannelEnd.h"

#include <algorithm>
#include <cstdint>

namespace OrvexQuelo4::PcaRunRules {

namespace rt = orvex::rt;

constexpr int64_t kPca = 400;

QString recordField(const QString& record, orvex::RecordField f) {
    return orvex::LiveRecordFields::fieldOf(kPca, record, f);
}

std::optional<orvex::SettingsRow> rowFields(const GridRowsPtr& rows, int32_t testChannel) {
    if (!rows || testChannel < 1 || testChannel > rows->Count()) return std::nullopt;
    return orvex::SettingsRow(kPca, rows->Item(testChannel));
}

std::optional<int32_t> lockoutSeconds(const GridRowsPtr& rows, int32_t testChannel) {
    const auto row = rowFields(rows, testChannel);
    if (!row || !row->has(orvex::RowField::Lockout)) return std::nullopt;
    return MUtils::TimeStringToSeconds(QStringLiteral("00:") + row->field(orvex::RowField::Lockout));
}

bool withoutPreTrigger(const GridRowsPtr& rows, int32_t testChannel) {
    const auto row = rowFields(rows, testChannel);
    const QString preTrigger = row ? row->field(orvex::RowField::PreTrigger) : QString();
    if (!row || !row->has(orvex::RowField::PreTrigger) || !rt::isNumeric(preTrigger)) return true;
    try {
        return rt::toLong(rt::parseNumber(preTrigger)) == 0;
    } catch (...) {
        return true; // beyond 32 bits: the comparison cannot be made
    }
}

bool triggerEnabled(const QString& bolusData) {
    const QStringList parts = bolusData.split(QLatin1Char('|'));
    return parts.size() < 2 || parts.at(0) == parts.at(1);
}

bool bolusBeganInLockout(const CChannelStore& store) {
    const QStringList parts = store.BolusData().split(QLatin1Char('|'));
    return store.BolusFallingData() != store.BolusData() && parts.value(1) != parts.value(0);
}

bool bolusBeganInReplacedLockout(CChannelStore& store, std::optional<int32_t> lengthSeconds) {
    const double gap = store.ReplacedLockoutGap();
    if (gap < 0) return false;
    store.setReplacedLockoutGap(-1);
    if (!lengthSeconds || *lengthSeconds <= 0 || gap >= *lengthSeconds) return false;
    store.setBolusDetectedInLockout(true);
    return true;
}

bool startLockout(CChannelStore& store) {
    if (!store.BolusFallingEdgeDetected()) return false;
    store.setBolusFallingEdgeDetected(false);
    store.setStartLockOutTime(true);
    store.setBolusRaisingEdgeDetected(false);
    store.setLockOutTimeFinished(false);
    store.setLockOutTime(store.LockOutTimeDifference());
    store.setLockOutTimeDifference(0);
    return true;
}

bool lockoutCounting(const CChannelStore& store) {
    return store.StartLockOutTime() && !store.LockOutTimeFinished();
}

namespace {
void endLockout(CChannelStore& store) {
    store.setLockOutTime(0);
    store.setLockOutTimeFinished(true);
    store.setStartLockOutTime(false);
}
} // namespace

bool bolusBeganWithin(const CChannelStore& store, int32_t lengthSeconds) {
    const double from = store.LockoutFromSeconds();
    const double start = store.BolusStartSeconds();
    // Without the analyzer's times the timer's count stands: it has not reached the length.
    if (from < 0 || start < 0) return true;
    return start - from < lengthSeconds;
}

LockoutSecond countLockoutSecond(CChannelStore& store, std::optional<int32_t> lengthSeconds) {
    LockoutSecond s;
    // A lockout replaced before this second is judged first: its bolus came before this one's.
    if (bolusBeganInReplacedLockout(store, lengthSeconds)) {
        endLockout(store);
        s.bolus = true;
        return s;
    }
    if (!lockoutCounting(store)) return s;
    s.counted = true;
    s.value = store.LockOutTime() + 1;
    store.setLockOutTime(s.value);
    // A lockout of 0 (or one that cannot be read) fails no bolus. A bolus that began fails the
    // channel only when it began inside the lockout by the analyzer's clock: the records of the
    // next bolus can come in before the timer's tick (a loaded machine, a stalled link with two
    // boluses in its backlog), and judged on the count they failed boluses after lockouts of
    // 00:05, 00:01 and even 00:00.
    const bool noLength = !lengthSeconds || *lengthSeconds <= 0;
    const bool began = bolusBeganInLockout(store);
    if (!noLength && began && bolusBeganWithin(store, *lengthSeconds)) {
        store.setBolusDetectedInLockout(true);
        endLockout(store);
        s.bolus = true;
        return s;
    }
    // A bolus that began after the lockout's end ends it, as its time has passed.
    if (noLength || began || store.LockOutTime() >= *lengthSeconds) {
        endLockout(store);
        s.timeUp = true;
    }
    return s;
}

int32_t remainingSeconds(int32_t timeRemaining, int32_t elapsedSeconds) {
    const int64_t left = static_cast<int64_t>(timeRemaining) - elapsedSeconds;
    return left < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
}

StopRules stopRules(bool bubble, bool airLock, const CChannelStore& store, float deliveredVolume) {
    StopRules r;
    r.bubble = bubble;
    r.airLock = airLock;
    r.volumeMessage = store.Volume() != 0 && deliveredVolume >= store.Volume();
    r.volume = r.volumeMessage && !store.VolumeReached();
    r.time = store.TimeRemainingCount() == 0 && !store.TimeReached() && store.TimeRemainCheck();
    r.bolusInLockout = store.BolusDetectedInLockout();
    // An end placed by a rule whose record was never decoded (the alarm's own, after seconds the
    // link lost) stops the channel as the rule does.
    const ChannelEnd end = ChannelEnd::of(store);
    if (end.byStopRule() && !store.VolumeReached() && !store.TimeReached()) {
        if (end.how == ChannelEnd::How::Volume && store.Volume() != 0) r.volumeMessage = r.volume = true;
        if (end.how == ChannelEnd::How::Time && store.TimeRemainCheck()) r.time = true;
    }
    return r;
}

} // namespace OrvexQuelo4::PcaRunRules
