#pragma once

#include <QString>
#include <QStringList>

class CChannelStore;

namespace OrvexQuelo4 {

class ResultFrame;

// The channels of a Flow, Dual Flow or PCA result that an analyzer's alarm stopped (an air bubble
// or an air lock: the caption's marks " (b)" and " (a)") and that were not tested again: the
// analyzer ended their test and asks for it to be run again, so they did not deliver what their
// rows set, and such a result is no pass. A re-test takes the marks off, and a channel tested
// again is judged on that test alone. Everything here is read from what every stored result
// keeps (the caption, the volume rows and the waveform), so a result stored before the rule
// reads the same. The Occlusion test's own mark (" (O)", its over pressure) is the end that test
// runs for, and counts for nothing here.
class AlarmStops {
public:
    // Whether the store's channel is such a channel: its caption carries an alarm mark, in a
    // result of a test type with these alarms.
    static bool stopped(const ResultFrame& result, const CChannelStore& store);
    // "stopped by an air bubble: <caption> at 00:00:21 (0.70 of 4.00 ml), not tested again": the
    // alarm (the caption's first mark: the one that stopped it), the caption without its marks,
    // the second of its last reading and the volume it delivered of the volume its row sets
    // ("before its first reading" when it has none); empty for any other channel. Where the link
    // lost the seconds before the alarm, the alarm's own second and the last reading's apart:
    // "at 00:02:41 (2.00 of 35.00 ml by its last reading, at 00:01:00)".
    static QString note(const ResultFrame& result, const CChannelStore& store);
    // The note of each such channel of the result's stores that are not archived, in order.
    static QStringList notes(const ResultFrame& result);
    // At the run's end: the caption of each such channel (stores not archived) failed, and the
    // result with it; whether there was any.
    static bool failStopped(ResultFrame& result);
    // A stored result read back: one stored passed (before this rule) with such a channel is
    // failed for it as the run's end fails it now; a failed, aborted or not judged one stays as
    // it was stored (its lines still name the channel).
    static void mendStored(ResultFrame& result);
};

} // namespace OrvexQuelo4
