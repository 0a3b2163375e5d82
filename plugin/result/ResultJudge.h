#pragma once

#include "plugin/interfaces/IResultChanges.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

class CMeasurement;
class CChannelStore;

namespace orvex {
class ILimitData;
class IStandards;
} // namespace orvex

namespace OrvexQuelo4 {

class ResultFrame;

// The verdict on a result: on every measurement of its stores that are not archived, and on the
// result, lost channels failed. It keeps what its last check judged, so that the next check
// against the same limits and standards judges again only what changed since (the verdict on a
// measurement depends on nothing else); anything else judges the whole result.
class ResultJudge {
public:
    // How the verdict is reached: by CheckLimits during a run, or by UpdateResult at its end.
    enum class Judgement {
        // Without standards only the lockout bolus rows are judged; without limit data every
        // measurement is a failing step; a measurement that no standard fails is passed.
        Check,
        // Without limit data only the lockout bolus rows fail, every other measurement passes;
        // with it a measurement that no standard fails is passed: the final values are judged
        // once, whatever a tick said of an earlier one.
        Update,
    };

    // Judges the result (`at` names a failing step in the trace).
    void judge(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
               const std::shared_ptr<orvex::IStandards>& standards, Judgement how, const char* at);
    // At the hand-over of a result aborted while it ran, whether a stop judged it before or only
    // its checks did: a Dual Flow channel without its secondary phase that ended by its own rule
    // (its volume, its time, an alarm) fails its caption for that phase; one the run's break-off
    // stopped in its primary phase does not, as no value of its is judged as if the run had gone
    // to its end: its caption stays not judged, as a check leaves it. A lost channel keeps its
    // failure. A volume the break-off cut short (cutShortVolume) is not judged either.
    void judgeAbortedPhases(ResultFrame& result);
    // Whether the row is a volume that the user's stop cut short: the volume row of a channel
    // that measured and was stopped before its own rule ended it (its volume, its time, an alarm),
    // not lost. Its limit is set on the volume the row sets, which only a channel that runs to its
    // end delivers: Flow's Volume, PCA's Total volume, and Dual Flow's Primary Volume while the
    // channel is in its primary phase, its Secondary Volume once it is in the second. A volume
    // the channel reached by its own rule is judged; so is every other value of the channel.
    static bool cutShortVolume(const ResultFrame& result, const CChannelStore& store, const CMeasurement& m);

    // What a figure is, classified once from its channel's end and the seconds measured; each
    // judgement sets its row's status from its class, and the result's verdict is combined from
    // the classes (verdict).
    enum class FigureClass {
        // Judged on its value against the limits: passed or failed.
        Judged,
        // A value of a channel, or of a Dual Flow phase, that never read (the zeros it started
        // with): not judged, and no verdict is missing for it.
        NoReading,
        // At the run's end, the caption of such a channel or phase: failed, the test not having
        // run to its end.
        CaptionFailed,
        // At the run's end, a volume the user's stop cut short (cutShortVolume): not judged.
        CutShort,
        // A figure over seconds the link lost, that they could have made pass or fail (or whose
        // value is not what the pump gave): not judged, and the result has no verdict without a
        // figure failed.
        OverLostSeconds,
    };
    // The class of the row `m` of the store, judged `how` against the limits and standards (with
    // `lockoutOnly` only the lockout bolus rows are judged). The one place a figure's class is
    // decided: the judgement of a run, of a stored result and a test ask here alike.
    static FigureClass classify(const ResultFrame& result, const CChannelStore& store, const CMeasurement& m,
                                const std::shared_ptr<orvex::ILimitData>& limits,
                                const std::shared_ptr<orvex::IStandards>& standards, Judgement how,
                                bool lockoutOnly = false);

private:
    using MeasurementPtr = std::shared_ptr<CMeasurement>;

    // What the last check left to go on from: the round of judging its verdicts carry (0: none
    // to go on from), how and against what it judged, the change stamp and the stores it saw,
    // and how many of its verdicts failed.
    struct Judged {
        uint64_t round = 0;
        bool lockoutOnly = false;
        std::weak_ptr<orvex::ILimitData> limits;
        std::weak_ptr<orvex::IStandards> standards;
        uint64_t stamp = 0;
        IResultChanges::Shape shape;
        long failed = 0;
        // How many were left not judged for want of a measurement (seconds the link lost).
        long unmeasured = 0;
        // The channels (their stores) that had no reading then (false), or no reading of a
        // phase (true).
        std::set<std::pair<const CChannelStore*, bool>> unread;
        // How many spans of lost seconds the stores' waveforms kept then.
        size_t lostSpans = 0;
    };
    // The result's status from its verdicts: failed where any figure failed; else without a
    // verdict (kInconclusive) where any figure the test judges was not measured, as the seconds
    // it stands on were lost: passed only where every figure was judged and passed.
    static long verdict(long failed, long unmeasured);
    // How many spans of lost seconds the waveforms of the stores that are not archived keep: a
    // new one can leave figures not judged that did not change.
    static size_t lostSpans(const ResultFrame& result);
    // Whether the row's figure is left not judged for seconds the link lost (the store's channel
    // lost some: `lost`): it runs over them (ResultFrame::NotJudgedOverLostSeconds), and not every
    // value of its reach (ResultFrame::ReachOverLostSeconds) fails, or it is judged without
    // limits. A figure that fails whatever the lost seconds held is judged as any other, and
    // fails; one they could have made pass or fail, or that passes whatever they held but whose
    // value is not what the analyzer measured, is no verdict on the pump.
    static bool overLostSeconds(const ResultFrame& result, const CChannelStore& store, const CMeasurement& m,
                                bool lost, const std::shared_ptr<orvex::ILimitData>& limits,
                                const std::shared_ptr<orvex::IStandards>& standards, bool lockoutOnly);
    // Whether every value from `lowest` to `highest` (infinite: open) fails the selected standards
    // of the limits (those `standards` names; all of them without it): lies wholly outside the
    // values they all pass.
    static bool failsWholeReach(const CMeasurement& m, double lowest, double highest,
                                const std::shared_ptr<orvex::ILimitData>& limits,
                                const std::shared_ptr<orvex::IStandards>& standards);
    // A channel that has no reading yet: a Flow or Dual Flow channel whose pump has not
    // run for the test (an auto-start channel waits for it), or one an alarm stopped before its
    // first reading; the values it starts with are no measurement.
    static bool unreadChannel(const ResultFrame& result, const CChannelStore& store);
    // What classify reads of a store, once for all its rows.
    struct StoreState {
        bool unread = false;      // no reading at all (unreadChannel)
        bool unreadPhase = false; // a Dual Flow phase without reading (PhaseWithoutReading)
        bool lost = false;        // seconds the link lost (LinkLosses::lostAny)
    };
    static StoreState stateOf(const ResultFrame& result, const CChannelStore& store);
    static FigureClass classifyIn(const ResultFrame& result, const CChannelStore& store,
                                  const StoreState& state, const CMeasurement& m,
                                  const std::shared_ptr<orvex::ILimitData>& limits,
                                  const std::shared_ptr<orvex::IStandards>& standards, Judgement how,
                                  bool lockoutOnly);
    static std::set<std::pair<const CChannelStore*, bool>> unreadChannels(const ResultFrame& result);

    // Judges again what changed since the last check, when it judged the same way against the
    // same limits and standards and the result only gained measurements since; whether it did.
    bool judgeChanged(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
                      const std::shared_ptr<orvex::IStandards>& standards, bool lockoutOnly, const char* at);
    // Judges every measurement in a new round; a check that can be gone on from is kept.
    void judgeAll(ResultFrame& result, const std::shared_ptr<orvex::ILimitData>& limits,
                  const std::shared_ptr<orvex::IStandards>& standards, Judgement how, bool lockoutOnly,
                  bool goesOn, const char* at);
    // The verdict on one measurement; whether it failed.
    static bool judgeOne(const ResultFrame& result, const MeasurementPtr& m,
                         const std::shared_ptr<orvex::ILimitData>& limits,
                         const std::shared_ptr<orvex::IStandards>& standards, Judgement how, bool lockoutOnly,
                         const char* at);

    Judged m_last;
};

} // namespace OrvexQuelo4
