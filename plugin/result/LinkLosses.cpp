#include "plugin/result/LinkLosses.h"

#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ChannelMarks.h"
#include "plugin/result/ResultFrame.h"
#include "vti/CChannelRun.h"

namespace OrvexQuelo4 {

void LinkLosses::mark(CChannelRun& run, const CChannelStore& store) {
    for (const auto& span : run.takeLostSpans())
        for (const auto& wave : {store.WaveData(), store.AVGWaveData()})
            if (wave) wave->MarkUnmeasured(span.from, span.to);
}

QString LinkLosses::note(const CChannelStore& store) {
    // The flow (or pressure) waveform holds every second of the run; the average flow's is
    // marked alike.
    const auto& wave = store.WaveData();
    if (!wave || wave->Unmeasured().empty()) return QString();
    QStringList spans;
    for (const auto& [from, to] : wave->Unmeasured())
        spans << QStringLiteral("from %1 to %2").arg(SecondsToTimeString(from), SecondsToTimeString(to));
    QString caption;
    if (const auto header = ChannelMarks::header(store)) {
        caption = MUtils::translated(header->DescriptionText());
        for (const char* mark : {" (b)", " (a)", " (O)", ResultFrame::kLostMark})
            caption.remove(QLatin1String(mark), Qt::CaseInsensitive);
        caption = caption.trimmed();
    }
    const QString line =
        QStringLiteral("records ") + spans.join(QStringLiteral(" and ")) + QStringLiteral(" were lost at the link");
    return caption.isEmpty() ? line : caption + QStringLiteral(": ") + line;
}

QStringList LinkLosses::notes(const ResultFrame& result) {
    QStringList lines;
    for (const ResultFrame::StorePtr& store : result.stores())
        if (store && !store->ArchivedData())
            if (const QString line = note(*store); !line.isEmpty()) lines << line;
    return lines;
}

} // namespace OrvexQuelo4
