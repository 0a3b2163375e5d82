#include "plugin/result/ResultJudge.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "host/HostErrorCodes.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/MeasurementChanges.h"
#include "plugin/result/AlarmStops.h"
#include "plugin/result/LinkLosses.h"
#include "plugin/result/ResultFrame.h"
#include "plugin/result/StopSecond.h"
#include "plugin/result/StoreChanges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace OrvexQuelo4 {

namespace rs = orvex::resultstatus;
namespace rt = orvex::rt;

namespace {
// Rounds of judging, process-wide: a measurement's verdict is known to belong to its result's
// last round.
uint64_t gJudgingRound = 0;
} // namespace

bool ResultJudge::judgeOne(const ResultFrame& result, const MeasurementPtr& m,
                           const std::shared_ptr<orvex::ILimitData>& limits,
                           const std::shared_ptr<orvex::IStandards>& standards, Judgement how,
                           bool lockoutOnly, const char* at) {
    // A bolus given in the lockout time, and a demand outside it that no bolus answered, fail the
    // channel whatever the standards say, with limit data or without.
    const bool bolusLock =
        result.m_family.bolusLockFails && (ResultFrame::containsNoCase(m->Key(), QStringLiteral("BolusLock")) ||
                                           ResultFrame::containsNoCase(m->Key(), QStringLiteral("DemandUnanswered")));
    if (lockoutOnly) {
        m->setExtraPlaces(0);
        if (bolusLock) m->setStatus(rs::kFailed);
        return bolusLock;
    }
    // The value prints with as many places as tell it apart from a limit it fails.
    int places = 0;
    if (limits && standards)
        for (const auto& standard : standards->Items())
            if (standard) places = std::max(places, m->ExtraPlacesFor(*standard));
    m->setExtraPlaces(places);
    bool failed = false;
    orvex::step(at, [&] {
        if (!limits && how == Judgement::Check) orvex::raise(orvex::err::ObjectRequired);
        if ((limits && limits->FindFailedStandards(m, standards)) || bolusLock) {
            m->setStatus(rs::kFailed);
            failed = true;
        } else {
            // Also at the run's end: a row that kept a tick's verdict on a one-second reading
            // was stored failed with its final value inside its limits, in a passed result.
            m->setStatus(rs::kPassed);
        }
    });
    return failed;
}

bool ResultJudge::unreadChannel(const ResultFrame& result, const CChannelStore& store) {
    // The waveform's count first: once a channel has read, a check looks no further.
    return !ResultFrame::ChannelHadReading(store) &&
           (result.m_family.testType == 100 || result.m_family.testType == 300 ||
            AlarmStops::stopped(result, store));
}

std::set<std::pair<const CChannelStore*, bool>> ResultJudge::unreadChannels(const ResultFrame& result) {
    std::set<std::pair<const CChannelStore*, bool>> unread;
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData()) continue;
        if (unreadChannel(result, *store))
            unread.emplace(store.get(), false);
        else if (result.PhaseWithoutReading(*store))
            unread.emplace(store.get(), true);
    }
    return unread;
}

long ResultJudge::verdict(long failed, long unmeasured) {
    if (failed > 0) return rs::kFailed;
    return unmeasured > 0 ? rs::kInconclusive : rs::kPassed;
}

size_t ResultJudge::lostSpans(const ResultFrame& result) {
    size_t spans = 0;
    for (const ResultFrame::StorePtr& store : result.m_stores)
        if (store && !store->ArchivedData() && store->WaveData())
            spans += store->WaveData()->Unmeasured().size();
    return spans;
}

bool ResultJudge::failsWholeReach(const CMeasurement& m, double lowest, double highest,
                                  const std::shared_ptr<orvex::ILimitData>& limits,
                                  const std::shared_ptr<orvex::IStandards>& standards) {
    const auto all = limits ? limits->Standards() : nullptr;
    if (!all) return false;
    // The values that pass every selected standard: one band, as each standard's is one. The
    // reach fails where it lies wholly outside it.
    std::optional<float> low;
    std::optional<float> high;
    for (const auto& standard : all->Items()) {
        if (!standard || (standards && !standards->Find(0, standard->AlphaName(), standard->CompleteName())))
            continue;
        const CMeasurement::PassBand band = m.PassBandOf(*standard);
        if (band.low) low = low ? std::max(*low, *band.low) : band.low;
        if (band.high) high = high ? std::min(*high, *band.high) : band.high;
    }
    // Compared as the judgement compares a value: in single precision, a value on a limit passing.
    const auto single = [](double v) { return static_cast<float>(v); };
    return (high && std::isfinite(lowest) && single(lowest) > *high) ||
           (low && std::isfinite(highest) && single(highest) < *low) || (low && high && *low > *high);
}

bool ResultJudge::overLostSeconds(const ResultFrame& result, const CChannelStore& store,
                                  const CMeasurement& m, bool lost,
                                  const std::shared_ptr<orvex::ILimitData>& limits,
                                  const std::shared_ptr<orvex::IStandards>& standards, bool lockoutOnly) {
    if (!lost || result.NotJudgedForLostSeconds(store, m).isEmpty()) return false;
    if (lockoutOnly || !limits) return true;
    const ResultFrame::Reach reach = result.ReachForLostSeconds(store, m);
    constexpr double kOpen = std::numeric_limits<double>::infinity();
    double lowest = reach.lowest.value_or(-kOpen);
    double highest = reach.highest.value_or(kOpen);
    // The measured value is one the figure could have had.
    QString text = m.StoredValue().toString();
    const double measured = text.contains(QLatin1Char(':'))
                                ? static_cast<double>(MUtils::TimeStringToSeconds(text))
                                : rt::leadingNumber(text.replace(QLatin1Char(','), QLatin1Char('.')));
    lowest = std::min(lowest, measured);
    highest = std::max(highest, measured);
    return !failsWholeReach(m, lowest, highest, limits, standards);
}

void ResultJudge::judge(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
                        const std::shared_ptr<orvex::IStandards>& standards, Judgement how, const char* at) {
    // Without standards a check judges nothing against limits, but a bolus given in the lockout
    // fails the PCA result at every judgement: a run without a chosen standard must not show it
    // as passed.
    const bool lockoutOnly = how == Judgement::Check && !standards;
    // A check that traces every measurement (no limit data) or an end-of-run update judges all.
    const bool goesOn = how == Judgement::Check && (lockoutOnly || limits);
    if (!(goesOn && judgeChanged(result, limits, standards, lockoutOnly, at)))
        judgeAll(result, limits, standards, how, lockoutOnly, goesOn, at);
    // The graphs draw the overall error only where the table judged it.
    orvex::step(at, [&] { result.showJudgedErrorLines(); });
}

bool ResultJudge::judgeChanged(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
                               const std::shared_ptr<orvex::IStandards>& standards, bool lockoutOnly,
                               const char* at) {
    if (m_last.round == 0 || m_last.lockoutOnly != lockoutOnly || m_last.limits.lock() != limits ||
        m_last.standards.lock() != standards)
        return false;
    // A channel's first reading (or a phase's) makes every value of it one to judge, changed or not.
    if (unreadChannels(result) != m_last.unread) return false;
    // So do seconds the link lost: a figure that did not change may now run over them.
    if (lostSpans(result) != m_last.lostSpans) return false;
    StoreChanges::Found changed;
    if (!StoreChanges(result.m_stores).since(m_last.stamp, m_last.shape, changed)) return false;
    // What the last check counted of a measurement it judges again.
    const auto forget = [&](const CMeasurement& m) {
        if (m.JudgedRound() != m_last.round) return;
        if (m.JudgedFailed()) --m_last.failed;
        if (m.JudgedUnmeasured()) --m_last.unmeasured;
    };
    // The stores that are not archived, with the result's indexes of their measurements (in
    // order, as the changes count them) and what classify reads of each.
    struct Span {
        long first;
        long last;
        const CChannelStore* store;
        StoreState state;
    };
    std::vector<Span> spans;
    long before = 0;
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData()) continue;
        const long count = store->Count();
        spans.push_back({before + 1, before + count, store.get(), stateOf(result, *store)});
        before += count;
    }
    for (const auto& [index, m] : changed) {
        const auto in = std::find_if(spans.begin(), spans.end(),
                                     [&](const Span& s) { return index >= s.first && index <= s.last; });
        if (in == spans.end()) return false;
        switch (
            classifyIn(result, *in->store, in->state, *m, limits, standards, Judgement::Check, lockoutOnly)) {
        case FigureClass::OverLostSeconds:
            forget(*m);
            m->setStatus(rs::kNotJudged);
            m->setJudged(m_last.round, false, true);
            ++m_last.unmeasured;
            continue;
        case FigureClass::Judged:
            break;
        default:
            // A value without reading stays not judged: the stores are judged as a whole.
            return false;
        }
        forget(*m);
        const bool failed = judgeOne(result, m, limits, standards, Judgement::Check, lockoutOnly, at);
        m->setJudged(m_last.round, failed);
        if (failed) ++m_last.failed;
    }
    result.m_status = verdict(m_last.failed, m_last.unmeasured);
    result.failLostChannels();
    m_last.stamp = MeasurementChanges::Now();
    m_last.shape = result.CurrentShape();
    return true;
}

void ResultJudge::judgeAll(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
                           const std::shared_ptr<orvex::IStandards>& standards, Judgement how,
                           bool lockoutOnly, bool goesOn, const char* at) {
    result.m_status = rs::kPassed;
    const uint64_t round = ++gJudgingRound;
    long failedCount = 0;
    long unmeasuredCount = 0;
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData()) continue;
        const StoreState state = stateOf(result, *store);
        for (const MeasurementPtr& m : store->MeasurementColl()) {
            bool failed = false;
            switch (classifyIn(result, *store, state, *m, limits, standards, how, lockoutOnly)) {
            case FigureClass::NoReading:
            case FigureClass::CutShort:
                m->setStatus(rs::kNotJudged);
                break;
            case FigureClass::CaptionFailed:
                m->setStatus(rs::kFailed);
                failed = true;
                break;
            case FigureClass::OverLostSeconds:
                m->setStatus(rs::kNotJudged);
                m->setJudged(round, false, true);
                ++unmeasuredCount;
                continue;
            case FigureClass::Judged:
                failed = judgeOne(result, m, limits, standards, how, lockoutOnly, at);
                break;
            }
            m->setJudged(round, failed);
            if (failed) ++failedCount;
        }
    }
    result.m_status = verdict(failedCount, unmeasuredCount);
    result.failLostChannels();
    // At the run's end a channel an alarm stopped, not tested again, fails its caption: its test
    // did not run to its end.
    if (how == Judgement::Update) AlarmStops::failStopped(result);
    m_last = Judged{};
    if (!goesOn) return;
    m_last.round = round;
    m_last.lockoutOnly = lockoutOnly;
    m_last.limits = limits;
    m_last.standards = standards;
    m_last.stamp = MeasurementChanges::Now();
    m_last.shape = result.CurrentShape();
    m_last.failed = failedCount;
    m_last.unmeasured = unmeasuredCount;
    m_last.unread = unreadChannels(result);
    m_last.lostSpans = lostSpans(result);
}

ResultJudge::StoreState ResultJudge::stateOf(const ResultFrame& result, const CChannelStore& store) {
    StoreState state;
    state.unread = unreadChannel(result, store);
    state.unreadPhase = !state.unread && result.PhaseWithoutReading(store);
    state.lost = LinkLosses::lostAny(store);
    return state;
}

ResultJudge::FigureClass ResultJudge::classify(const ResultFrame& result, const CChannelStore& store,
                                               const CMeasurement& m,
                                               const std::shared_ptr<orvex::ILimitData>& limits,
                                               const std::shared_ptr<orvex::IStandards>& standards,
                                               Judgement how, bool lockoutOnly) {
    return classifyIn(result, store, stateOf(result, store), m, limits, standards, how, lockoutOnly);
}

ResultJudge::FigureClass ResultJudge::classifyIn(const ResultFrame& result, const CChannelStore& store,
                                                 const StoreState& state, const CMeasurement& m,
                                                 const std::shared_ptr<orvex::ILimitData>& limits,
                                                 const std::shared_ptr<orvex::IStandards>& standards,
                                                 Judgement how, bool lockoutOnly) {
    const bool caption = ResultFrame::containsNoCase(m.Key(), QStringLiteral("CHNAME"));
    // A Dual Flow channel stopped before its secondary phase: that phase's rows are not judged
    // on the zeros they started with, and at the run's end the channel fails for it, as one with
    // no reading at all does.
    if (state.unreadPhase && (caption || result.ValueWithoutReading(store, m)))
        return how == Judgement::Update && caption ? FigureClass::CaptionFailed : FigureClass::NoReading;
    // The user's stop (the window's Stop before its Next) is no failure of the pump.
    if (how == Judgement::Update && cutShortVolume(result, store, m)) return FigureClass::CutShort;
    // Nothing of a channel is judged while it has no reading; at the run's end its caption fails,
    // so that a run with a channel that never measured is no pass.
    if (state.unread)
        return how == Judgement::Update && caption ? FigureClass::CaptionFailed : FigureClass::NoReading;
    // A figure over seconds nobody saw, that they could have made pass or fail, is no verdict on
    // the pump either way; the row says why (NotJudgedOverLostSeconds).
    if (overLostSeconds(result, store, m, state.lost, limits, standards, lockoutOnly))
        return FigureClass::OverLostSeconds;
    return FigureClass::Judged;
}

bool ResultJudge::cutShortVolume(const ResultFrame& result, const CChannelStore& store, const CMeasurement& m) {
    // A stop the records met is the channel's own rule, also as a stored result keeps it.
    const bool ownStop = store.StopMetRule() == StopSecond::Volume || store.StopMetRule() == StopSecond::Time;
    if (store.VolumeReached() || store.TimeReached() || ownStop || ResultFrame::ChannelLost(store) ||
        !ResultFrame::ChannelHadReading(store) || AlarmStops::stopped(result, store))
        return false;
    const QString suffix = store.ChannelKey().mid(6);
    const auto is = [&](const char* code) { return m.Key() == QLatin1String(code) + suffix; };
    switch (result.m_family.testType) {
    case 100: return is("VOL");
    case 400: return is("MEBTV");
    case 300:
        // A phase not reached has no reading at all, and is no volume cut short.
        return result.PhaseWithoutReading(store) ? is("DPVOL") : is("DSVOL");
    default: return false;
    }
}

void ResultJudge::judgeAbortedPhases(ResultFrame& result) {
    bool changed = false;
    // Volumes the break-off cut short, as a check judged them, are no failure of the pump.
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData()) continue;
        for (const MeasurementPtr& m : store->MeasurementColl()) {
            if (!m || m->Status() == rs::kNotJudged || !cutShortVolume(result, *store, *m)) continue;
            m->setStatus(rs::kNotJudged);
            changed = true;
        }
    }
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData() || ResultFrame::ChannelLost(*store) ||
            !result.PhaseWithoutReading(*store))
            continue;
        const bool endedByItsRule = store->VolumeReached() || store->TimeReached();
        for (const MeasurementPtr& m : store->MeasurementColl()) {
            if (!m || !ResultFrame::containsNoCase(m->Key(), QStringLiteral("CHNAME"))) continue;
            const auto status = endedByItsRule ? rs::kFailed : rs::kNotJudged;
            if (m->Status() == status) continue;
            m->setStatus(status);
            changed = true;
        }
    }
    // A check after this one judges from scratch.
    if (changed) m_last = Judged{};
}

} // namespace OrvexQuelo4
