#pragma once

#include "plugin/result/StopSecond.h"

#include <QString>
#include <cstdint>
#include <optional>

class CChannelStore;

namespace OrvexQuelo4 {

// Where and how a channel's run ended, on the analyzer's seconds. Its end is the first of: its
// stop rule met (its volume or its stop time: in the second that met it, or by the first second
// after seconds lost at the link, in which span it fell), an analyzer's alarm (the second of the
// alarm's record), or the run's Stop, break-off or loss (after its last reading). It is placed
// once, as the records come, however late the run reads them (StopSecond cuts the batch at the
// rule's second, placeAlarm places an alarm), and kept in the channel's store: what acts on the
// channel or judges it afterwards asks here, never a flag of the newest batch of records. An
// alarm whose record comes after the end is no end of the channel: it is kept as what came after
// it and named so, and it neither stops nor fails the channel.
struct ChannelEnd {
    enum class How {
        Running,      // nothing has ended the channel yet
        Volume,       // its volume rule
        Time,         // its stop-time rule
        Bubble,       // an air bubble the analyzer reported
        AirLock,      // an air lock
        OverPressure, // the Occlusion test's over pressure
        Stopped,      // the run's Stop, break-off or loss: after its last reading
    };
    How how = How::Running;
    // The analyzer's second of the end; for Stopped the second of the last reading; -1 unknown.
    int32_t second = -1;
    // A stop rule met by `second`, somewhere in the seconds the link lost before it (which of them
    // nobody saw): its figures of the stop are not judged.
    bool inLostSeconds = false;
    // The newest second the run had read when it acted on the end.
    int32_t readSecond = -1;
    // An alarm that came after the end, and its second; None: none.
    StopSecond::Rule alarmAfter = StopSecond::None;
    int32_t alarmAfterSecond = -1;

    bool byStopRule() const { return how == How::Volume || how == How::Time; }
    bool byAlarm() const { return how == How::Bubble || how == How::AirLock || how == How::OverPressure; }
    // Whether something in the analyzer's second `seconds` of the channel (a demand, an alarm)
    // comes at or after its end: a channel gets nothing in the second that ended it. False
    // while the channel runs or its end has no second.
    bool atOrAfter(double seconds) const { return how != How::Running && second >= 0 && seconds >= second; }

    // The end as the store keeps it; `lastReading` (the second of the channel's last reading)
    // places a Stopped end, which the store does not keep.
    static ChannelEnd of(const CChannelStore& store, std::optional<int32_t> stopped = std::nullopt);

    // The alarm the run read for the store's channel (its rule, the second of its record, the
    // newest second the run had read then and the volume (ml) its record shows delivered, -1 not
    // known), placed once: where the store's end came before it (at its second or earlier), the
    // alarm is kept as what came after; where the alarm's own record meets the volume or
    // stop-time rule (seconds the link lost hid the records that met it), the rule ended the
    // channel by the alarm's second and the alarm came with it; otherwise the alarm is the end.
    // Whether the alarm ends the channel. An alarm read again (the end already an alarm) is the
    // end it placed.
    static bool placeAlarm(CChannelStore& store, StopSecond::Rule rule, int32_t second, int32_t readSecond,
                           double volume);

    // "channel 1 reported an air bubble in second 36 (00:00:36), after the channel's end in
    // second 30: it is not its end" for a store that keeps an alarm after its end; empty
    // otherwise. No ";": the report takes it for the end of a row.
    static QString alarmAfterNote(const CChannelStore& store);
};

} // namespace OrvexQuelo4
