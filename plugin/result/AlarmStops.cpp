#include "plugin/result/AlarmStops.h"

#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ChannelMarks.h"
#include "plugin/result/ResultFrame.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace OrvexQuelo4 {

namespace rs = orvex::resultstatus;
namespace rt = orvex::rt;

namespace {

const QString kBubble = QStringLiteral(" (b)");
const QString kAirLock = QStringLiteral(" (a)");

// The rows whose values add up to the volume a channel of the test type delivered, and whose
// presets add up to the volume its row sets; none for a test type without these alarms.
std::initializer_list<const char*> volumeRows(long testType) {
    static const std::initializer_list<const char*> flow{"VOL"};
    static const std::initializer_list<const char*> dual{"DPVOL", "DSVOL"};
    static const std::initializer_list<const char*> pca{"MEBTV"};
    static const std::initializer_list<const char*> none{};
    switch (testType) {
    case 100:
        return flow;
    case 300:
        return dual;
    case 400:
        return pca;
    default:
        return none;
    }
}

// Where the mark stands in the caption, in any letter case; -1 when it does not.
qsizetype markAt(const QString& caption, const QString& mark) {
    return caption.indexOf(mark, 0, Qt::CaseInsensitive);
}

// "0.70 of 4.00 ml", "0.70 ml" without a preset, none without a volume row.
QString volumeText(const ResultFrame& result, const CChannelStore& store) {
    const QString suffix = store.ChannelKey().mid(6);
    double delivered = 0;
    double set = 0;
    bool found = false;
    bool preset = false;
    for (const char* code : volumeRows(result.ResultTestType())) {
        const auto m = store.MeasurementData(QLatin1String(code) + suffix, false);
        if (!m) continue;
        found = true;
        delivered += MUtils::PercentTextToDouble(CMeasurement::NormalizeNumberText(m->StoredValue().toString()));
        if (m->HasPresetValue()) {
            preset = true;
            set += m->StoredPresetValue();
        }
    }
    if (!found) return QString();
    const QString pattern = QStringLiteral("# ##0.00");
    return preset ? QStringLiteral("%1 of %2 ml").arg(rt::format(delivered, pattern), rt::format(set, pattern))
                  : QStringLiteral("%1 ml").arg(rt::format(delivered, pattern));
}

} // namespace

bool AlarmStops::stopped(const ResultFrame& result, const CChannelStore& store) {
    if (volumeRows(result.ResultTestType()).size() == 0) return false;
    const auto header = ChannelMarks::header(store);
    return header && (ChannelMarks::has(*header, kBubble) || ChannelMarks::has(*header, kAirLock));
}

QString AlarmStops::note(const ResultFrame& result, const CChannelStore& store) {
    if (!stopped(result, store)) return QString();
    const auto header = ChannelMarks::header(store);
    QString caption = MUtils::translated(header->DescriptionText());
    const qsizetype bubble = markAt(caption, kBubble);
    const qsizetype airLock = markAt(caption, kAirLock);
    const bool byAirLock = airLock >= 0 && (bubble < 0 || airLock < bubble);
    for (const QString& mark : {kBubble, kAirLock, QString::fromLatin1(ResultFrame::kLostMark)})
        caption.remove(mark, Qt::CaseInsensitive);
    QString line = (byAirLock ? QStringLiteral("stopped by an air lock: ") : QStringLiteral("stopped by an air bubble: ")) +
                   caption.trimmed();
    // The waveforms hold a sample a second up to the channel's last reading.
    int32_t samples = 0;
    for (const auto& wave : {store.WaveData(), store.AVGWaveData()})
        if (wave) samples = std::max(samples, wave->Count());
    const int32_t lastReading = samples - 1;
    // The alarm's record is not stored. Where the link lost seconds before it, they run up to its
    // own second, past the last reading: the alarm is said at its second, the volume at the last
    // reading's.
    std::optional<int32_t> alarm;
    if (const auto& wave = store.WaveData(); wave && !wave->Unmeasured().empty())
        if (const auto& lost = wave->Unmeasured().back(); lost.first > lastReading) alarm = lost.second + 1;
    const QString volume = volumeText(result, store);
    if (!ResultFrame::ChannelHadReading(store)) {
        if (alarm) line += QStringLiteral(" at ") + SecondsToTimeString(*alarm);
        line += QStringLiteral(" before its first reading");
    } else if (alarm) {
        line += QStringLiteral(" at ") + SecondsToTimeString(*alarm) + QStringLiteral(" (") +
                (volume.isEmpty() ? QString() : volume + QStringLiteral(" by its last reading, ")) +
                QStringLiteral("at ") + SecondsToTimeString(lastReading) + QLatin1Char(')');
    } else {
        line += QStringLiteral(" at ") + SecondsToTimeString(lastReading);
        if (!volume.isEmpty()) line += QStringLiteral(" (") + volume + QLatin1Char(')');
    }
    return line + QStringLiteral(", not tested again");
}

QStringList AlarmStops::notes(const ResultFrame& result) {
    QStringList lines;
    for (const ResultFrame::StorePtr& store : result.stores())
        if (store && !store->ArchivedData())
            if (const QString line = note(result, *store); !line.isEmpty()) lines << line;
    return lines;
}

bool AlarmStops::failStopped(ResultFrame& result) {
    bool any = false;
    for (const ResultFrame::StorePtr& store : result.m_stores) {
        if (!store || store->ArchivedData() || !stopped(result, *store)) continue;
        any = true;
        ChannelMarks::header(*store)->setStatus(rs::kFailed);
    }
    if (any) result.m_status = rs::kFailed;
    return any;
}

void AlarmStops::mendStored(ResultFrame& result) {
    if (result.m_status == rs::kPassed) failStopped(result);
}

} // namespace OrvexQuelo4
