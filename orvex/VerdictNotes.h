#pragma once

#include "orvex/AnalyzerRecords.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace orvex {
class ITestElement;
} // namespace orvex

namespace orvex::app {

// What a run that did not pass failed on, read from the element's result: its lost channels and
// its measurements outside their limits. `module` is the plug-in whose texts the result's
// descriptions are translated by. TestDocument::verdictNotes and its neighbours say what each
// line holds.
class VerdictNotes {
public:
    // "lost: ..." (or "lost with no reading: ...") for each lost channel, the channels and phases
    // without reading, the channels an alarm stopped, the stops read late, the seconds the link
    // lost, then "failed:
    // ..." for each failed measurement, or "no measurement failed its limits" (with ", the test
    // failed for no reading" or "... for a channel an alarm stopped" when a failed verdict stands
    // on those alone); for an element that passed only the stops read late and the seconds the
    // link lost; none for an element without a result.
    static QStringList of(const std::shared_ptr<ITestElement>& element, const QString& module,
                          const AnalyzerRecords::LostChannels& lostNotes);
    // "<channel caption>, <measurement> <value> <unit> (limits <low> to <high> <unit>, <standard>)"
    // for each measurement judged as failed, in the result's order.
    static QStringList failedMeasurements(const std::shared_ptr<ITestElement>& element,
                                          const QString& module);
    // "lost: <channel caption> (<why>)" for each channel marked lost, the why from `lostNotes` by
    // test channel, when it is there; "lost with no reading: ..." for one lost before its first
    // reading, whose values the plug-in left not judged: it measured nothing, and nothing of it
    // is listed as failed.
    static QStringList lostChannels(const std::shared_ptr<ITestElement>& element, const QString& module,
                                    const AnalyzerRecords::LostChannels& lostNotes);
    // "waited for its pump: no reading: <channel caption>" for each channel that the result
    // names as waiting to the end (IResultNotes::WaitedChannels: no reading by the run's end, not
    // lost, not stopped by an alarm; an auto-start channel whose pump was never started), with a
    // standard or without one: the plug-in judged none of its values, and nothing of it is
    // listed as failed.
    static QStringList waitedChannels(const std::shared_ptr<ITestElement>& element, const QString& module);
    // "phase not reached: no reading: <channel caption>, <row>, <row>" for each channel that
    // measured but failed for a phase it never reached (a Dual Flow run stopped in its primary
    // phase): the plug-in judged that phase's rows not at all and failed the channel's caption.
    // A channel an alarm stopped has its own line (alarmStops) and none here.
    static QStringList unreachedPhases(const std::shared_ptr<ITestElement>& element, const QString& module);
    // "stopped by an air bubble: <channel caption> at 00:00:21 (0.70 of 4.00 ml), not tested
    // again" for each channel an analyzer's alarm stopped and that was not tested again, as the
    // result says it (IResultNotes); the plug-in failed such a channel's caption.
    static QStringList alarmStops(const std::shared_ptr<ITestElement>& element);
    // "<channel caption>: records from 00:25:12 to 00:37:40 were lost at the link" for each
    // channel with seconds whose records never reached the run, as the result says it
    // (IResultNotes); no figure was taken over them, and the judgement stands on the rest, so
    // the lines are given for a passed element too.
    static QStringList linkLosses(const std::shared_ptr<ITestElement>& element);
    // "channel 1 reached its volume in second 60 (00:01:00) while ..." for each channel whose stop its
    // analyzer met while the run was not reading, as the result says it (IResultNotes): the
    // channel's figures are those of that second, so the lines are given for a passed element too.
    static QStringList lateStops(const std::shared_ptr<ITestElement>& element);
    // "Channel #1 SN #00011: Secondary Flow not judged: records from ... were lost at the link:
    // run the test again" for each channel and reason whose figures were never measured.
    static QStringList notJudged(const std::shared_ptr<ITestElement>& element);
    // "orvex stood still for 19 s of real time, while the analyzers measured ...: ..." for each
    // time the element's last run stood still, as its result says it (IResultNotes).
    static QStringList standstills(const std::shared_ptr<ITestElement>& element);
    // "bolus demand to channel 1: given in second 20 of the channel, answered by bolus 2, which
    // began in second 20" for each demand the element's last run gave with the PCA Trigger
    // button, as its result says it (IResultNotes).
    static QStringList demands(const std::shared_ptr<ITestElement>& element);
};

} // namespace orvex::app
