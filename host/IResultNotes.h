#pragma once

#include <QStringList>

namespace orvex {

// What a result says of its channels that their values and verdicts do not show: one line for
// each channel whose test did not run as its row sets it (a channel an analyzer's alarm stopped
// and that was not tested again), in the result's order. A host lists these lines under the
// result's judgement; a result without this interface has none.
class IResultNotes {
public:
    virtual ~IResultNotes() = default;
    virtual QStringList ChannelNotes() const = 0;
    // One line for each channel whose waveform has seconds the analyzer measured but whose
    // records never reached the run (the link lost them), naming those seconds: no figure of
    // the result was taken over them. It says nothing of the judgement, which stands on what
    // was measured; a host shows the lines whatever the judgement.
    virtual QStringList LinkLossNotes() const { return {}; }
    // One line for each channel whose stop (its volume, its stop time, an alarm) its analyzer met
    // while the run was not reading (the program stood still or fell far behind), naming the
    // second that met it and the one the run stopped the channel after: the channel's figures are
    // those of the second that met it. A host shows the lines whatever the judgement.
    virtual QStringList LateStopNotes() const { return {}; }
    // One line for each reason a channel's figures were left not judged for want of a
    // measurement (the link lost the seconds they stand on), naming the figures, why and what to
    // do: "Channel #1 SN #00011: Secondary Flow, Overall percentage error not judged: records from
    // 00:02:48 to 00:13:31 were lost at the link: run the test again". A result with such figures
    // and none failed has no verdict (resultstatus::kInconclusive); a host lists these under it.
    virtual QStringList NotJudgedNotes() const { return {}; }
    // One line for each time the run's own program stood still while it measured, with what the
    // analyzers measured meanwhile and what of it was taken in or lost, on the analyzers' clock.
    // Kept for the run that made them, not stored: the host puts them in the result's note.
    virtual QStringList StandstillNotes() const { return {}; }
    // One line for each bolus demand given with the PCA Trigger button (a PCA result), with the
    // second of its channel's clock it came in and what followed it. Kept for the run that made
    // them, not stored: the host puts them in the result's note.
    virtual QStringList DemandNotes() const { return {}; }
    // The keys of the caption rows of the channels that waited for their pumps to the end: they
    // gave no reading, and neither a loss nor an alarm explains it (an auto-start channel whose
    // pump was never started). Their values are no measurement. A channel that measured is never
    // one, whether its values were judged or not.
    virtual QStringList WaitedChannels() const = 0;
};

} // namespace orvex
