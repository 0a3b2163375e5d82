#pragma once

#include "plugin/result/LinkLosses.h"
#include "plugin/result/ResultFrame.h"

class CConfigDualFlow;

// The result of the Dual Flow test (test type 300): per channel the rate and volume of each of
// the two phases and the overall error, with the flow waveform. While a record's phase flag is
// "True" the channel runs its primary phase ("DPVOL", "DPFR"); from the first "False" on it runs
// the secondary phase ("DSVOL", "DSFR"), each compared with its own phase's presets.
class CResultDualFlow : public OrvexQuelo4::ResultFrame {
public:
    CResultDualFlow();

    void Initialize(float rPresetFlowRate, const std::shared_ptr<CConfigDualFlow>& ccdf);
    // The mean rate of the phase after the change, from the volume and the seconds since the
    // change, into "DSFR" ("###0.000"), and the overall error from it into "OERR" and the
    // waveform. A store whose phase texts give no duration is left as it is.
    void UpdatePrimaryFlow();
    // The sum of the entries, each followed by "|". A non-number raises.
    static float SumValueList(const QString& values);
    // Also forgets the phase change of the earlier attempt.
    void ResetChannelResult(const StorePtr& store) override;
    // The phases part at the change of rate, which is read from the seconds' flow: where it fell
    // in seconds the link lost, nobody saw where either phase ended, and every figure of both
    // phases (their flows and volumes, and the overall error) runs over those seconds. Where the
    // change was seen, a lost span inside a phase changes none of its figures: each is worked out
    // from the analyzer's running volume at the phase's ends, which it counted across the span.
    // Without a kept change the run is one phase, and a span in it may have held the change.
    QString NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;
    // A change of rate in lost seconds came somewhere from the last second measured before them
    // to the record that told the change (the running volume at both ends read from the waveform,
    // which holds the primary phase's average rate and the secondary phase's instant rate): each
    // figure reaches what it would be with the change in any of those seconds
    // (reachOverALostChange). Without a kept change the figures are never judged over a span.
    Reach ReachOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;

    // The figures of the two phases.
    enum class Figure { PrimaryFlow, PrimaryVolume, SecondaryFlow, SecondaryVolume, OverallError };
    // What the waveform tells of a change of rate in lost seconds.
    struct LostChange {
        int32_t before = 0;     // the last second measured before the lost seconds (primary)
        double atBefore = 0;    // the running volume then (ml)
        double primaryRate = 0; // the primary phase's mean rate up to then (ml/h)
        int32_t change = 0;     // the second of the record that told the change
        double atChange = 0;    // the running volume then (ml)
        double toldRate = 0;    // that record's rate since the record before it (ml/h)
        int32_t last = 0;       // the channel's last second
        double end = 0;         // the running volume then (ml)
    };
    // The reach of a figure over a change of rate in lost seconds: for each second from `before`
    // to `change` the figure with the primary phase ending there (the pump at its primary rate
    // until then), with room for rounding; the reach spans them all, so that it lies wholly
    // outside a figure's limits only where every second the change could have come in fails.
    // The overall error needs the secondary preset. Open where the seconds give no reach.
    static Reach reachOverALostChange(Figure figure, const LostChange& lost, std::optional<double> preset);
    // The figures of a secondary phase whose end, its volume or stop-time rule met, fell in lost
    // seconds after a change of rate that was seen (ReachAtALostStop).
    struct LostEnd {
        double primaryEnd = 0;       // the second the primary phase ended in (from its volume and rate)
        int32_t lastMeasured = 0;    // the last second measured before the lost seconds
        int32_t told = 0;            // the second of the record that met the rule
        double measured = 0;         // the secondary volume then (ml)
        std::optional<double> least; // a volume rule's volume less the primary phase's (ml)
    };
    // The reach of a secondary figure (its volume, its rate, the overall error, which needs the
    // secondary preset) with the phase's end in any second after the last one measured and up to
    // the record that met the rule, with room for rounding: its volume then lies between the
    // volume rule's (none for a stop-time rule: from nothing) and the one measured at the record,
    // and its rate is that volume over the seconds since the change. Open where the seconds give
    // no reach.
    static Reach reachOverALostEnd(Figure figure, const LostEnd& lost, std::optional<double> preset);
    Reach ReachAtALostStop(const CChannelStore& store, const CMeasurement& m) const override;
    // Within this many seconds before the record that told the change of rate, a lost span holds
    // the change: the search for it reads the one-second rates of the samples around it, and the
    // record that tells it may come up to three samples after it.
    static constexpr int32_t kChangeReadSeconds = 5;

protected:
    // The spans the change of rate fell in (within kChangeReadSeconds before the record that told
    // it); none where the change was seen or the run has no kept change.
    OrvexQuelo4::LinkLosses::Spans spansAtTheChange(const CChannelStore& store) const;
    // At the first record after the change: the primary phase's volume and mean rate from its end.
    void primaryPhaseEnded(CChannelStore& store, const QString& suffix);
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
};
