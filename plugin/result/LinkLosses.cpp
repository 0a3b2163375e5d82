#include "plugin/result/LinkLosses.h"

#include "host/ResultStatus.h"

#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ChannelMarks.h"
#include "plugin/result/ResultFrame.h"
#include "vti/CChannelRun.h"

#include <algorithm>

namespace OrvexQuelo4 {

std::vector<std::pair<int32_t, int32_t>> LinkLosses::mark(CChannelRun& run, const CChannelStore& store) {
    std::vector<std::pair<int32_t, int32_t>> marked;
    for (const auto& span : run.takeLostSpans()) {
        for (const auto& wave : {store.WaveData(), store.AVGWaveData()})
            if (wave) wave->MarkUnmeasured(span.from, span.to);
        marked.emplace_back(span.from, span.to);
    }
    return marked;
}

namespace {
// "records from 00:25:12 to 00:37:40 were lost at the link", each further span "... and from ...
// to ...", a span of one second "of 00:25:12" ("the record of 00:25:12 was lost at the link"
// where it is the only one).
QString spansLost(const LinkLosses::Spans& spans) {
    QStringList texts;
    for (const auto& [from, to] : spans)
        texts << (from == to ? QStringLiteral("of %1").arg(SecondsToTimeString(from))
                             : QStringLiteral("from %1 to %2")
                                   .arg(SecondsToTimeString(from), SecondsToTimeString(to)));
    if (spans.size() == 1 && spans.front().first == spans.front().second)
        return QStringLiteral("the record ") + texts.front() + QStringLiteral(" was lost at the link");
    return QStringLiteral("records ") + texts.join(QStringLiteral(" and ")) +
           QStringLiteral(" were lost at the link");
}
} // namespace

bool LinkLosses::lostAny(const CChannelStore& store) {
    return store.WaveData() && !store.WaveData()->Unmeasured().empty();
}

LinkLosses::Spans LinkLosses::within(const CChannelStore& store, int32_t from, int32_t to) {
    Spans found;
    if (!store.WaveData()) return found;
    for (const auto& span : store.WaveData()->Unmeasured())
        if (span.second >= from && (to < 0 || span.first <= to)) found.push_back(span);
    return found;
}

QString LinkLosses::notJudged(const Spans& spans) {
    if (spans.empty()) return QString();
    return QStringLiteral("not judged: ") + spansLost(spans);
}

namespace {
// The channel's caption without its alarm and loss marks.
QString captionOf(const CChannelStore& store) {
    QString caption;
    if (const auto header = ChannelMarks::header(store)) {
        caption = MUtils::translated(header->DescriptionText());
        for (const char* mark : {" (b)", " (a)", " (O)", ResultFrame::kLostMark})
            caption.remove(QLatin1String(mark), Qt::CaseInsensitive);
        caption = caption.trimmed();
    }
    return caption;
}
} // namespace

QString LinkLosses::note(const CChannelStore& store) {
    // The flow (or pressure) waveform holds every second of the run; the average flow's is
    // marked alike.
    const auto& wave = store.WaveData();
    if (!wave || wave->Unmeasured().empty()) return QString();
    const QString caption = captionOf(store);
    const QString line = spansLost(wave->Unmeasured());
    return caption.isEmpty() ? line : caption + QStringLiteral(": ") + line;
}

namespace {
// A row under a group's head ("Bolus #  1", "Bolus average") is captioned with an arrow.
const QLatin1String kUnderHead("----->");
} // namespace

QStringList LinkLosses::notJudgedNotes(const ResultFrame& result) {
    QStringList lines;
    for (const ResultFrame::StorePtr& store : result.stores()) {
        if (!store || store->ArchivedData() || !lostAny(*store)) continue;
        // The figures left not judged, in the order of their rows: each named as the table names
        // it, a row under a head by its head and its own caption ("Bolus # 1 Duration"), and each
        // with its reason; a row that says only "not judged" (its head gives why in the table)
        // takes its head's.
        struct Figure {
            QString name;
            QString why;
            int head = -1; // the row of its head, for a row under one
        };
        std::vector<std::pair<int, Figure>> figures;
        int row = 0;
        int head = -1;
        QString headName;
        QString headWhy;
        for (const auto& m : store->MeasurementColl()) {
            ++row;
            if (!m) continue;
            const QString caption = MUtils::translated(m->DescriptionText()).simplified();
            const bool underHead = caption.startsWith(kUnderHead);
            if (!underHead) {
                head = row;
                headName = caption;
                headWhy = result.NotJudgedForLostSeconds(*store, *m);
            }
            if (m->Key().startsWith(QLatin1String("CHNAME"), Qt::CaseInsensitive)) continue;
            if (m->Status() != orvex::resultstatus::kNotJudged) continue;
            const QString why = result.NotJudgedForLostSeconds(*store, *m);
            if (why.isEmpty()) continue;
            Figure f{caption, why};
            if (underHead) {
                f.name = headName + QLatin1Char(' ') + caption.mid(kUnderHead.size()).trimmed();
                f.head = head;
                if (!why.contains(QLatin1Char(':')) && headWhy.contains(QLatin1Char(':'))) f.why = headWhy;
            }
            figures.emplace_back(row, f);
        }
        // A head whose rows are named says no more than they do.
        std::vector<std::pair<QString, QStringList>> byWhy;
        for (const auto& [at, f] : figures) {
            const bool namedBelow = std::any_of(figures.begin(), figures.end(), [at = at](const auto& other) {
                return other.second.head == at;
            });
            if (namedBelow) continue;
            auto group = std::find_if(byWhy.begin(), byWhy.end(),
                                      [&why = f.why](const auto& w) { return w.first == why; });
            if (group == byWhy.end()) group = byWhy.insert(byWhy.end(), {f.why, {}});
            group->second << f.name;
        }
        const QString caption = captionOf(*store);
        for (const auto& [why, names] : byWhy) {
            const QString line = names.join(QStringLiteral(", ")) + QLatin1Char(' ') + why +
                                 QStringLiteral(": run the test again");
            lines << (caption.isEmpty() ? line : caption + QStringLiteral(": ") + line);
        }
    }
    return lines;
}

QStringList LinkLosses::notes(const ResultFrame& result) {
    QStringList lines;
    for (const ResultFrame::StorePtr& store : result.stores())
        if (store && !store->ArchivedData())
            if (const QString line = note(*store); !line.isEmpty()) lines << line;
    return lines;
}

} // namespace OrvexQuelo4
