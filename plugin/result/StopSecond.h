#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class CChannelStore;

namespace OrvexQuelo4 {

class ResultFrame;

// A stop rule is met in the analyzer's second that met it, however late the run reads that
// second. A run that reads on time gets one record a tick, and the tick's rules act on it; a run
// whose program stood still (Ctrl-Z, a laptop asleep, a paused virtual machine) gets a minute of
// records in one batch, and judged on the batch's newest record a 2-ml channel stopped at 3.5 ml.
// So the batch is cut at its first record that meets the channel's volume or stop-time rule:
// that record is the channel's last, its figures the channel's figures, and the records after it
// are neither stored nor judged (the analyzer's raw records still keep them). The tick's stop
// rules then find the stop at the batch's end, as on time, and stop the analyzer's channel at once.
// The alarms need no cut: the records after the one that reports an air bubble, an air lock or an
// over pressure are never decoded; the store keeps their second all the same, to name a late one.
class StopSecond {
public:
    // The rules a store keeps as met: the two the batch is cut at, and the analyzer's alarms.
    enum Rule : int32_t { None = 0, Volume = 1, Time = 2, Bubble = 3, AirLock = 4, OverPressure = 5 };
    // The alarm of an event letter ("b", "a", "o"); None for any other.
    static Rule alarmRule(char letter);

    // The volume a record of the test type delivered as the volume rule compares it: a Dual Flow
    // record's unrounded volume where it carries it (else its primary plus its secondary volume),
    // the volume field of the others.
    static double recordVolume(long testType, QStringView record);
    // The analyzer's second of a record (its elapsed time).
    static int32_t recordSecond(long testType, QStringView record);

    // Whether the record meets the store's volume rule (a volume to deliver, reached now and not
    // before) or its stop-time rule (switched on, not yet reached, the record at or past the time),
    // the volume first, as the tick's stop rules test them.
    static Rule meets(long testType, const CChannelStore& store, QStringView record);

    struct Met {
        qsizetype record = -1; // the first record of the batch that met a rule; -1: none did
        Rule rule = None;
        int32_t second = -1;     // its second
        int32_t readSecond = -1; // the second of the batch's newest record, where one met a rule
        QString kept;            // the batch up to and including that record (whole when none)
    };
    // The batch ("record;record;...;", the text after the last ";" no record; without ";" one
    // record) of the store's channel, cut after its first record that meets a stop rule. `kept` is
    // the batch itself where no record meets one or the last one is the first to. A store whose
    // rules have all been met, or that has none, reads nothing of the batch.
    static Met firstMet(long testType, const CChannelStore& store, const QString& batch);

    // Whether the batch's first record that meets a rule comes after the second at which the
    // store's volume or stop time was met in an earlier batch, which the tick's rules have not
    // acted on yet: the batch trails the channel's stop.
    static bool trails(const CChannelStore& store, const Met& met);

    // How many seconds after the second that met a stop the run may read it and still count as
    // reading on time: the one-second tick and a busy machine keep a record or two waiting.
    static constexpr int32_t kOnTimeSeconds = 2;
    // The second the run read a stop met in second `met` at, as the store keeps it: `read`, or
    // `met` where that was on time. On time is kOnTimeSeconds and a real second more of the
    // clock: at a clock faster than real time (ORVEX_TIME_SCALE) a tick or two of a busy machine
    // are many of the analyzer's seconds, and no standstill of the program.
    static int32_t readAt(int32_t met, int32_t read);
    // "channel 1 reached its volume in second 60 (00:01:00) while the program stood still or fell
    // behind, and the analyzer's channel was stopped after second 106: the records after second
    // 60 are not judged", for a store whose stop was read late; "channel 1 reached its volume
    // between second 285 and second 630 (00:04:45 to 00:10:30), in seconds lost at the link, and
    // the analyzer's channel was stopped after second 886: the figures of its stop are not judged,
    // nor the records after second 630" for one met in lost seconds; empty otherwise.
    static QString note(const CChannelStore& store);
    // The note of each such channel of the result's stores that are not archived, in order.
    static QStringList notes(const ResultFrame& result);
    // Read late: the store's stop was acted on more than kOnTimeSeconds after its second.
    static bool readLate(const CChannelStore& store);
    // Whether the store's volume or stop-time rule was met in seconds the link lost: the record
    // that met it is the first after them, so the rule was met in one of those seconds or in the
    // record's own, and which one nobody saw. The figures of the stop (the volume at it, a phase's
    // end) are then not what the pump gave at its stop, and are not judged. Read from what a
    // stored result keeps (its late stop and its lost seconds).
    static bool metInLostSeconds(const CChannelStore& store);
    // For a stop met in lost seconds: "between second 46 and second 151 (00:00:46 to 00:02:31)",
    // the seconds it may have been met in, from the first lost one before the record that met it
    // to that record's own.
    static QString metWithinText(const CChannelStore& store);
    // Whether the result keeps the store's stop: read late, or met in lost seconds.
    static bool kept(const CChannelStore& store) { return readLate(store) || metInLostSeconds(store); }
};

} // namespace OrvexQuelo4
