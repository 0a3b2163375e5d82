#include "plugin/result/StopSecond.h"

#include "common/Clock.h"
#include "common/LiveRecordFields.h"
#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ChannelEnd.h"
#include "plugin/result/ResultFrame.h"

#include <cmath>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;
using F = orvex::RecordField;

double StopSecond::recordVolume(long testType, QStringView record) {
    const auto field = [&](F f) {
        return MUtils::PercentTextToDouble(orvex::LiveRecordFields::fieldIn(testType, record, f).toString());
    };
    if (testType != 300) return field(F::Volume);
    // The analyzer's unrounded volume where the record carries it: a channel stopped on the
    // two-decimal text stopped early (0.1951 ml reads "0.20" and ended a 0.2 ml channel).
    if (!orvex::LiveRecordFields::fieldIn(300, record, F::ExactVolume).isEmpty())
        return field(F::ExactVolume);
    // Else the primary plus the secondary volume: whichever phase runs, the other field is empty
    // or 0. The sum goes once through its number text, as the volume rule has always compared it.
    const double sum = field(F::PrimaryVolume) + field(F::VolumeAfterPrimary);
    return MUtils::PercentTextToDouble(rt::doubleText(sum));
}

int32_t StopSecond::recordSecond(long testType, QStringView record) {
    return MUtils::TimeStringToSeconds(
        orvex::LiveRecordFields::fieldIn(testType, record, F::Elapsed).toString());
}

StopSecond::Rule StopSecond::meets(long testType, const CChannelStore& store, QStringView record) {
    // As the tick's rules compare them: the volume in single precision.
    if (store.Volume() != 0 && !store.VolumeReached() &&
        static_cast<float>(recordVolume(testType, record)) >= store.Volume())
        return Volume;
    if (store.TimeRemainCheck() && !store.TimeReached()) {
        // A stop time of 0 counts as run out from the start; any other runs out at the record
        // whose second reaches it (the tick counts what is left from the newest record).
        if (store.TimeRemaining() == 0 ? store.TimeRemainingCount() == 0
                                       : recordSecond(testType, record) >= store.TimeRemaining())
            return Time;
    }
    return None;
}

StopSecond::Met StopSecond::firstMet(long testType, const CChannelStore& store, const QString& batch) {
    Met met;
    met.kept = batch;
    // A store with no rule left to meet has nothing to look for: the batch is not read. A PCA
    // record holds its channel's whole bolus list, tens of thousands of characters a record of a
    // long run, and a tick reads it once already, as it stores it.
    const bool volumeOpen = store.Volume() != 0 && !store.VolumeReached();
    const bool timeOpen = store.TimeRemainCheck() && !store.TimeReached();
    if (!volumeOpen && !timeOpen) return met;
    // Views of the records, each rule's field read from its record's start: only the few
    // characters before the bolus list are read, and none is copied.
    const QList<QStringView> pieces = QStringView(batch).split(QLatin1Char(';'));
    const qsizetype records = pieces.size() == 1 ? 1 : pieces.size() - 1;
    if (records < 1 || batch.isEmpty()) return met;
    for (qsizetype r = 0; r < records; ++r) {
        const Rule rule = meets(testType, store, pieces[r]);
        if (rule == None) continue;
        met.record = r;
        met.rule = rule;
        met.second = recordSecond(testType, pieces[r]);
        met.readSecond = recordSecond(testType, pieces[records - 1]);
        // The batch up to and including the record's ";".
        if (r + 1 < records)
            met.kept = batch.left(pieces[r].data() - batch.constData() + pieces[r].size() + 1);
        break;
    }
    return met;
}

StopSecond::Rule StopSecond::alarmRule(char letter) {
    switch (letter) {
    case 'b':
    case 'B':
        return Bubble;
    case 'a':
    case 'A':
        return AirLock;
    case 'o':
    case 'O':
        return OverPressure;
    default:
        return None;
    }
}

bool StopSecond::trails(const CChannelStore& store, const Met& met) {
    const bool ruleMet = store.StopMetRule() == Volume || store.StopMetRule() == Time;
    return ruleMet && met.record == 0 && store.StopMetSecond() >= 0 && met.second > store.StopMetSecond() &&
           !store.VolumeReached() && !store.TimeReached();
}

int32_t StopSecond::readAt(int32_t met, int32_t read) {
    const auto onTime = kOnTimeSeconds + static_cast<int32_t>(std::lround(orvex::Clock::scale()));
    return met >= 0 && read - met > onTime ? read : met;
}

bool StopSecond::readLate(const CChannelStore& store) {
    return store.StopMetRule() != None && store.StopMetSecond() >= 0 &&
           store.StopReadSecond() - store.StopMetSecond() > kOnTimeSeconds;
}

bool StopSecond::metInLostSeconds(const CChannelStore& store) {
    const int32_t rule = store.StopMetRule();
    return (rule == Volume || rule == Time) && store.StopMetSecond() > 0 && store.WaveData() &&
           store.WaveData()->FollowsUnmeasured(store.StopMetSecond());
}

QString StopSecond::metWithinText(const CChannelStore& store) {
    const int32_t met = store.StopMetSecond();
    int32_t from = met;
    if (store.WaveData())
        for (const auto& [first, last] : store.WaveData()->Unmeasured())
            if (static_cast<int64_t>(last) + 1 == met) from = first;
    return QStringLiteral("between second %1 and second %2 (%3 to %4)")
        .arg(from)
        .arg(met)
        .arg(SecondsToTimeString(from), SecondsToTimeString(met));
}

QString StopSecond::note(const CChannelStore& store) {
    const bool inLost = metInLostSeconds(store);
    if (!readLate(store) && !inLost) return QString();
    QString what;
    switch (store.StopMetRule()) {
    case Volume:
        what = QStringLiteral("reached its volume");
        break;
    case Time:
        what = QStringLiteral("reached its stop time");
        break;
    case Bubble:
        what = QStringLiteral("reported an air bubble");
        break;
    case AirLock:
        what = QStringLiteral("reported an air lock");
        break;
    case OverPressure:
        what = QStringLiteral("reported an over pressure");
        break;
    default:
        return QString();
    }
    const int32_t second = store.StopMetSecond();
    // No ";": the report takes it for the end of a row.
    if (inLost) {
        // Which of the lost seconds met it nobody saw: the span it fell in is named, to the
        // second of the record that met it.
        QString line = QStringLiteral("channel %1 %2 %3, in seconds lost at the link")
                           .arg(store.OrgChnNumber())
                           .arg(what, metWithinText(store));
        if (!readLate(store)) return line + QStringLiteral(": the figures of its stop are not judged");
        return line +
               QStringLiteral(", and the analyzer's channel was stopped after second %1: the figures of "
                              "its stop are not judged, nor the records after second %2")
                   .arg(store.StopReadSecond())
                   .arg(second);
    }
    return QStringLiteral("channel %1 %2 in second %3 (%4) while the program stood still or fell behind, "
                          "and the analyzer's channel was stopped after second %5: the records after second "
                          "%3 are not judged")
        .arg(store.OrgChnNumber())
        .arg(what)
        .arg(second)
        .arg(SecondsToTimeString(second))
        .arg(store.StopReadSecond());
}

QStringList StopSecond::notes(const ResultFrame& result) {
    QStringList lines;
    for (const ResultFrame::StorePtr& store : result.stores())
        if (store && !store->ArchivedData()) {
            if (const QString line = note(*store); !line.isEmpty()) lines << line;
            // An alarm after the channel's end is named beside it: it is not its end.
            if (const QString line = ChannelEnd::alarmAfterNote(*store); !line.isEmpty()) lines << line;
        }
    return lines;
}

} // namespace OrvexQuelo4
