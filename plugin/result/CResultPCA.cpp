#include "plugin/result/CResultPCA.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/LinkLosses.h"
#include "vti/CChannelRun.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/RecordGaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rt = orvex::rt;
using OrvexQuelo4::LinkLosses;
using OrvexQuelo4::MUtils::PercentTextToDouble;
using OrvexQuelo4::MUtils::TimeStringToSeconds;
using OrvexQuelo4::MUtils::translated;

namespace {
const char* const kPcaStore = "OrvexQuelo4.CResultPCA.StoreValues";
constexpr int64_t kPca = 400;
// Where a PCA record holds its bolus text, the field a batch reads as a view.
constexpr qsizetype kBolusTextAt = orvex::fieldpos::recordPositionOf(kPca, orvex::RecordField::BolusText);

// The parts of a text between its "^^" separators, as split("^^") gives them, as views into the
// text. The separators are found by their first character, which a long bolus list does not
// hold: a search for the two characters together went through the whole list character by
// character, and every record of a long run carries the list of all its boluses.
QList<QStringView> splitAtCarets(QStringView text) {
    QList<QStringView> parts;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('^')); at >= 0; at = text.indexOf(QLatin1Char('^'), at)) {
        if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('^')) {
            parts << text.sliced(from, at - from);
            from = at + 2;
            at = from;
        } else {
            ++at;
        }
    }
    parts << text.sliced(from);
    return parts;
}

// Whether `text` starts with `part` (not empty), compared as memory: the quickest way through a
// list of hundreds of boluses.
bool startsWith(QStringView text, QStringView part) {
    return !part.isEmpty() && text.size() >= part.size() &&
           std::memcmp(text.utf16(), part.utf16(), static_cast<size_t>(part.size()) * sizeof(char16_t)) == 0;
}

// A record of a batch as split(';') and then split('|') give it: its fields as views into the
// batch, and where the next record starts (-1: the batch ends without a ";" after this one).
struct BatchRecord {
    QList<QStringView> fields;
    qsizetype next = -1;
    // The bolus text starts with the list passed in.
    bool startsWithList = false;
};

// Every record of a long run carries the list of all its boluses in its bolus text, and between
// two bolus ends it is the list of the record before. Where one comparison finds `list` (a field
// read before, so without ";" and "|") at the start of the bolus text, the search for the
// field's end goes on after it instead of through it.
BatchRecord readRecord(QStringView batch, qsizetype from, QStringView list) {
    BatchRecord record;
    qsizetype start = from;
    for (qsizetype at = from;; ++at) {
        if (record.fields.size() == kBolusTextAt && at == start && startsWith(batch.sliced(at), list)) {
            at += list.size();
            record.startsWithList = true;
        }
        if (at == batch.size()) {
            record.fields << batch.sliced(start);
            return record;
        }
        const QChar c = batch.at(at);
        if (c == QLatin1Char('|')) {
            record.fields << batch.sliced(start, at - start);
            start = at + 1;
        } else if (c == QLatin1Char(';')) {
            record.fields << batch.sliced(start, at - start);
            record.next = at + 1;
            return record;
        }
    }
}
// The volume (ml) and duration (s) of the bolus a channel is delivering, 0 when none is.
double underWayVolume(const CChannelStore& store) {
    if (store.BolusUnderWay().isEmpty()) return 0;
    return rt::parseNumber(store.BolusUnderWay().section(QLatin1Char('@'), 1, 1));
}
// A record's time on the analyzer's clock (s): the time of its last sample, its own time
// unrounded; one that does not round to the record's elapsed time belongs to no record of this
// run, and the elapsed time stands.
double recordSeconds(const orvex::LiveRecordFields& f) {
    using F = orvex::RecordField;
    const double elapsed = TimeStringToSeconds(f[F::Elapsed]);
    if (!f.has(F::LastSampleSeconds) || f[F::LastSampleSeconds].isEmpty()) return elapsed;
    const QString text = f[F::LastSampleSeconds];
    if (!rt::isNumeric(text)) return elapsed;
    const double last = rt::parseNumber(text);
    return std::abs(last - elapsed) <= 0.5 ? last : elapsed;
}
// Where a record says the newest bolus began on the analyzer's clock (s); -1 when it does not.
double bolusStartSeconds(const orvex::LiveRecordFields& f) {
    using F = orvex::RecordField;
    if (!f.has(F::BolusStartSeconds) || !rt::isNumeric(f[F::BolusStartSeconds])) return -1;
    return rt::parseNumber(f[F::BolusStartSeconds]);
}
double underWaySeconds(const CChannelStore& store) {
    if (store.BolusUnderWay().isEmpty()) return 0;
    return rt::parseNumber(store.BolusUnderWay().section(QLatin1Char('@'), 2, 2));
}
} // namespace

CResultPCA::CResultPCA()
    : ResultFrame({400,
                   "CResultPCA",
                   "OrvexQuelo4.XDetailedResultPCA",
                   {QStringLiteral("20550::Instant flow vs Time")},
                   /*averageBuffer*/ false,
                   /*calcTrumpet*/ true,
                   /*pressureBuffer*/ false,
                   /*setRateField*/ orvex::RowField::BasalRate,
                   /*instantLimits*/ false,
                   /*bolusLockFails*/ true,
                   /*handlesMeanFlow*/ true,
                   /*curve*/ WaveformCurve::Basal},
                  {{"MEBFR", "20803::Basal flow rate:", "ml/h", 1, "# ##0.00", orvex::RowField::BasalRate},
                   {"MEBTV", "20804::Total volume:", "ml", 1, "# ##0.00", orvex::RowField::TotalVolume},
                   {"MEBN", "20814::Bolus average", "", 1, "", std::nullopt, false},
                   {"MEBD", "20811::----->Duration", "sec", 1, "# ##0", std::nullopt},
                   {"MEBAVFR", "20813::----->Flow rate", "ml/h", 1, "# ##0.00", std::nullopt},
                   {"MEBV", "20812::----->Volume", "ml", 1, "# ##0.00", std::nullopt}}) {}

void CResultPCA::Initialize(float, const std::shared_ptr<CConfigPCA>& ccpca) {
    initMeasurements(ccpca);
}

std::shared_ptr<CConfigPCA> CResultPCA::PcaConfig() const {
    return std::dynamic_pointer_cast<CConfigPCA>(m_config);
}

void CResultPCA::setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) {
    setStopRules(
        store, row, [&] { return PercentTextToDouble(field(row, orvex::RowField::TotalVolume)); }, kPcaStore);
}

void CResultPCA::keepLockoutGap(CChannelStore& store) {
    const double from = store.LockoutFromSeconds();
    const double start = store.BolusStartSeconds();
    // A bolus may begin in the second its lockout begins (no pause after the bolus before).
    if (from < 0 || start < from) return;
    const double gap = start - from;
    const double kept = store.ReplacedLockoutGap();
    if (kept < 0 || gap < kept) store.setReplacedLockoutGap(gap);
}

// The counters of the bolus text ("list^^starts^^ends") into the store's counter text and the
// edge flags the PCA test element and the instrument access read.
void CResultPCA::bolusCounters(CChannelRun& run, CChannelStore& store, const QList<QStringView>& parts,
                               double seconds, double startSeconds) const {
    // Without its three parts the text gives no counters: the store keeps the ones it has.
    if (parts.size() < 3) return;
    const QString starts = parts[1].toString();
    const QString ends = parts[2].toString();
    // A start the bolus walk gave up (a bolus of one sample) is taken back: its rising edge is
    // no bolus to wait for the end of.
    const QString before = store.BolusData().section(QLatin1Char('|'), 0, 0);
    if (!before.isEmpty() && rt::leadingNumber(starts) < rt::leadingNumber(before) && starts == ends) {
        store.setBolusRaisingEdgeDetected(false);
        run.setBolusRaisingEdgeDetected(false);
    }
    // The analyzer's time of a new start, for the lockout's judgement: where the bolus began
    // (its first flowing second), which the record gives; the record that counted it comes a
    // second or more after that, and judged from there a bolus late in the lockout passed.
    if (starts != before) store.setBolusStartSeconds(startSeconds >= 0 ? startSeconds : seconds);
    // A start is judged against the end before it even when the lockout's count has ended by
    // then: it is counted a record or two after it began, and the count can reach the lockout's
    // length in between. The gap is kept for the test element, as that of a replaced lockout is.
    if (!before.isEmpty() && rt::leadingNumber(starts) > rt::leadingNumber(before)) keepLockoutGap(store);
    QString counter = starts + QLatin1Char('|') + ends;
    if (store.LockOutTime() != 0 && starts != store.BolusData().section(QLatin1Char('|'), 0, 0))
        counter = starts + QLatin1Char('|') + QString::number(rt::toLong(rt::parseNumber(ends)) - 1);
    if (starts != ends && !store.BolusRaisingEdgeDetected()) {
        store.setBolusRaisingEdgeDetected(true);
        run.setBolusRaisingEdgeDetected(true);
    }
    // A falling edge is taken in at the record that reported it: a batch of records is decoded
    // before the tick reads it, and taken in at the batch's first record it moved the lockout's
    // start before the end of the bolus (and the counts kept with it were those of that record).
    // A batch can hold several ends, each taken in at its own record. An end replaces the lockout
    // before it, which the test element may not have judged yet (two whole boluses in one
    // batch): that lockout's distance to the bolus start after it is kept for the element, so a
    // bolus inside it is not lost with it.
    auto takeEndIn = [&](double at, int32_t difference) {
        keepLockoutGap(store);
        store.setBolusFallingEdgeDetected(true);
        store.setBolusFallingData(counter);
        // The lockout counts from the record before the one that reported the end.
        store.setLockoutFromSeconds(at - difference);
        store.setLockOutTimeDifference(difference);
    };
    auto& earlier = run.EarlierFallingEdges();
    while (!earlier.isEmpty() && seconds + 1e-6 >= earlier.first().seconds) {
        const CChannelRun::FallingEdge edge = earlier.takeFirst();
        takeEndIn(edge.seconds, edge.lockOutTimeDifference);
    }
    const double edgeAt = run.FallingEdgeSeconds();
    if (run.BolusFallingEdgeDetected() && earlier.isEmpty() && (edgeAt < 0 || seconds + 1e-6 >= edgeAt)) {
        takeEndIn(edgeAt < 0 ? seconds : edgeAt, run.LockOutTimeDifference());
        run.setFallingEdgeSeconds(-1);
        run.setLockOutTimeDifference(0);
        run.setBolusFallingEdgeDetected(false);
        run.setBolusRaisingEdgeDetected(false);
    }
    store.setBolusData(counter);
    store.setBolusUnderWay(parts.size() > 3 ? parts[3].toString() : QString());
}

bool CResultPCA::reportRowJoinsTheOneBefore(const QString& key) const {
    // The keys are the row's code, the channel's suffix and, in a block, the bolus number.
    for (const char* code : {"MEB-", "MEBD", "MEBAVFR", "MEBV"})
        if (key.startsWith(QLatin1String(code))) return true;
    return false;
}

bool CResultPCA::completedABolus(const CChannelStore& store, bool& listedOne) {
    const QString first = QStringLiteral("MEBN") + store.ChannelKey().mid(6) + QLatin1Char('1');
    const auto& rows = store.MeasurementColl();
    listedOne = rows.Contains(first);
    if (!listedOne) return false;
    // The one bolus listed can be the one the stop cut short, whose header says so (in the
    // language of the run, or the English of a run without a translation).
    const QString header = rows.Item(first)->Description().trimmed();
    return !header.endsWith(translated(QString::fromLatin1(kUnderWayMark))) &&
           !header.endsWith(QString::fromLatin1(kUnderWayMark).section(QStringLiteral("::"), 1));
}

bool CResultPCA::AnyTextInsteadOfValue(const CChannelStore& store) const {
    bool listed = false;
    return ResultFrame::AnyTextInsteadOfValue(store) || !completedABolus(store, listed);
}

QString CResultPCA::TextInsteadOfValue(const CChannelStore& store, const CMeasurement& m) const {
    QString text = ResultFrame::TextInsteadOfValue(store, m);
    if (!text.isEmpty()) return text;
    // The averages' rows are the row's code and the channel's suffix; the blocks' rows have a "-"
    // in their code and the bolus number after.
    const QString& key = m.Key();
    const QString suffix = store.ChannelKey().mid(6);
    bool average = false;
    for (const char* code : {"MEBD", "MEBAVFR", "MEBV"})
        if (key.size() == qsizetype(std::strlen(code)) + suffix.size() &&
            key.startsWith(QLatin1String(code)) && key.endsWith(suffix))
            average = true;
    if (!average) return text;
    bool listed = false;
    if (completedABolus(store, listed)) return text;
    return QString::fromLatin1(listed ? kNoBolusEnded : kNoBolus);
}

void CResultPCA::addBolusBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                               const QString& anchorKey, const QString& mark) const {
    auto& rows = store.MeasurementColl();
    int after = rows.IndexOf(anchorKey);
    if (after == 0) orvex::raise(orvex::err::InvalidProcedureCall);
    const QString n = entry.value(0);
    struct BlockRow {
        const char* code;
        QString description;
        const char* unit;
        const char* format;
        QString value;
    };
    const BlockRow block[] = {
        {"MEBN", translated("20810::Bolus #") + QStringLiteral("  ") + n + mark, "", "", QString()},
        {"MEB-D", translated("20811::----->Duration"), "sec", "# ##0", entry.value(2)},
        {"MEB-AVFR", translated("20816::----->Flow rate"), "ml/h", "# ##0.00", entry.value(3)},
        {"MEB-V", translated("20812::----->Volume"), "ml", "# ##0.00", entry.value(1)}};
    for (const BlockRow& r : block) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(QLatin1String(r.code) + suffix + n, r.description, QString::fromLatin1(r.unit), 1);
        m->setValueFormat(QString::fromLatin1(r.format));
        // Under its own key, as a stored result's rows are read back and as a tick looks a
        // changed row up: under another, every bolus end sent the tick through the whole result.
        rows.Add(m, m->Key(), 0, after);
        m->setValue(orvex::Variant(r.value));
        ++after;
    }
}

void CResultPCA::refreshEarlierVolumes(CChannelStore& store, const QString& suffix, QStringView list) const {
    auto& rows = store.MeasurementColl();
    // The rows hold the values of the list their last block came from: the entries that list
    // shares whole with this one are read no more. Read again at every bolus end, a long run's
    // list made each end cost as much as all the boluses before it.
    const QString listed = m_listedLists.value(suffix);
    qsizetype same = 0;
    if (startsWith(list, listed)) {
        same = listed.size();
    } else {
        const qsizetype shorter = std::min(list.size(), listed.size());
        while (same < shorter && list.at(same) == listed.at(same))
            ++same;
    }
    const qsizetype lastEnd = list.first(same).lastIndexOf(u"##");
    qsizetype from = lastEnd < 0 ? 0 : lastEnd + 2;
    // Each entry ended by "##" but the newest, which gets its own block.
    for (qsizetype end = list.indexOf(u"##", from); end >= 0;) {
        const qsizetype next = list.indexOf(u"##", end + 2);
        if (next < 0) return;
        const QStringList earlier = list.sliced(from, end - from).toString().split(QLatin1Char('@'));
        const QString key = QStringLiteral("MEB-V") + suffix + earlier.value(0);
        if (earlier.size() >= 2 && rows.Contains(key)) rows.Item(key)->setValue(orvex::Variant(earlier[1]));
        from = end + 2;
        end = next;
    }
}

const CResultPCA::BolusList& CResultPCA::bolusList(const QString& suffix, QStringView text,
                                                   const BolusList* prefix, bool steppable) const {
    std::shared_ptr<BolusList>& known = m_bolusLists[suffix];
    const bool extends = known && ((prefix && prefix == known.get()) || known->text.isEmpty() ||
                                   startsWith(text, known->text));
    if (extends && text.size() == known->text.size()) return *known;
    auto list = std::make_shared<BolusList>();
    list->text = text.toString();
    list->steppable = steppable;
    list->newest = QStringList{"0", "0"};
    // A list that goes on from the last one read keeps its entries and sums and reads only its
    // own; the sums are taken in the same order, so they come out the same to the bit. Any other
    // list (a re-test's, one with an entry that gave no numbers before) is read whole.
    if (extends && known->summed) {
        list->ended = known->ended;
        list->count = known->count;
        list->newest = known->newest;
        list->duration = known->duration;
        list->rate = known->rate;
        list->volume = known->volume;
        list->exactVolume = known->exactVolume;
        list->exactDuration = known->exactDuration;
    }
    // The entries ended by "##" (as split("##") without its last part gives them).
    const QStringView all(list->text);
    QList<QStringView> added;
    for (qsizetype end = all.indexOf(u"##", list->ended); end >= 0; end = all.indexOf(u"##", list->ended)) {
        added << all.sliced(list->ended, end - list->ended);
        list->ended = end + 2;
    }
    list->count += added.size();
    if (!added.isEmpty()) list->newest = added.last().toString().split(QLatin1Char('@'));
    orvex::step(kPcaStore, [&] {
        for (const QStringView entry : added) {
            const QStringList v = entry.toString().split(QLatin1Char('@'));
            if (v.size() < 4) orvex::raise(orvex::err::InvalidProcedureCall);
            list->duration = rt::toSingle(list->duration + rt::parseNumber(v[2]));
            list->rate = rt::toSingle(list->rate + rt::parseNumber(v[3]));
            list->volume = rt::toSingle(list->volume + rt::parseNumber(v[1]));
            list->exactVolume += rt::parseNumber(v[1]);
            list->exactDuration += rt::parseNumber(v[2]);
        }
        list->summed = true;
    });
    known = list;
    return *known;
}

double CResultPCA::LostAtLink::excludedVolume() const {
    double volume = 0;
    for (const Gap& gap : gaps)
        if (gap.excluded) volume += gap.volume;
    return volume;
}

double CResultPCA::LostAtLink::excludedSeconds() const {
    double seconds = 0;
    for (const Gap& gap : gaps)
        if (gap.excluded) seconds += gap.seconds;
    return seconds;
}

CResultPCA::LostAtLink* CResultPCA::lostAtLink(const QString& suffix) const {
    if (!m_lostAny) return nullptr;
    const auto found = m_lost.find(suffix);
    return found == m_lost.end() ? nullptr : &found.value();
}

void CResultPCA::lostSeconds(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             const LostSpans& spans) {
    LostAtLink& lost = m_lost[suffix];
    m_lostAny = true;
    // The record stored last is the one before the seconds lost: a bolus under way there runs
    // over them (its volume and duration reach from before them to after them).
    const QString underWay = store.BolusUnderWay();
    lost.starts = static_cast<qint64>(rt::leadingNumber(store.BolusData().section(QLatin1Char('|'), 0, 0)));
    const vti::ChannelHistory& history = run.history();
    for (const auto& span : spans) {
        if (!underWay.isEmpty()) {
            lost.crossed[static_cast<qint64>(rt::leadingNumber(underWay.section(QLatin1Char('@'), 0, 0)))]
                .push_back(span);
            continue;
        }
        // In basal time: the analyzer's volume from the record before the span to the record
        // after it is left out of the basal rate with its time. The channel's history holds both
        // records (the batch that follows the span is decoded before it is stored).
        int64_t low = 0, high = history.highest();
        if (high < 1) continue;
        // The last sample whose second comes before the span.
        while (low < high) {
            const int64_t mid = (low + high + 1) / 2;
            if (vti::RecordGaps::secondOf(history.time(mid)) < span.first)
                low = mid;
            else
                high = mid - 1;
        }
        if (low + 1 > history.highest()) continue;
        LostAtLink::Gap gap;
        gap.span = span;
        gap.before = static_cast<double>(history.time(low)) / 256;
        gap.volume = static_cast<double>(history.volume(low + 1) - history.volume(low)) / 10000;
        gap.seconds = static_cast<double>(history.time(low + 1) - history.time(low)) / 256;
        lost.gaps.push_back(gap);
    }
}

void CResultPCA::bolusOverAGap(LostAtLink& lost, const CChannelStore& store) const {
    const auto starts =
        static_cast<qint64>(rt::leadingNumber(store.BolusData().section(QLatin1Char('|'), 0, 0)));
    if (starts > lost.starts && !lost.gaps.empty()) {
        // The walk finds a bolus's rise a record or two after it began, here after the gap.
        LostAtLink::Gap& gap = lost.gaps.back();
        const double start = store.BolusStartSeconds();
        if (gap.excluded && start >= 0 && start <= gap.before + 1e-6) {
            gap.excluded = false;
            lost.crossed[starts].push_back(gap.span);
        }
    }
    lost.starts = starts;
}

void CResultPCA::markCrossedBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                                  bool completed) const {
    LostAtLink* lost = lostAtLink(suffix);
    if (!lost) return;
    const QString n = entry.value(0);
    const auto crossed = lost->crossed.constFind(static_cast<qint64>(rt::leadingNumber(n)));
    if (crossed == lost->crossed.constEnd()) return;
    const auto header = store.MeasurementData(QStringLiteral("MEBN") + suffix + n, false);
    if (!header) return;
    header->setValue(orvex::Variant(LinkLosses::notJudged(*crossed)));
    if (!completed) return;
    ++lost->crossedCount;
    lost->crossedVolume = rt::toSingle(lost->crossedVolume + rt::parseNumber(entry.value(1)));
    lost->crossedDuration = rt::toSingle(lost->crossedDuration + rt::parseNumber(entry.value(2)));
    lost->crossedRate = rt::toSingle(lost->crossedRate + rt::parseNumber(entry.value(3)));
}

QString CResultPCA::NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
    if (!LinkLosses::lostAny(store)) return QString();
    const QString suffix = store.ChannelKey().mid(6);
    const QString& key = m.Key();
    // The basal rate and the averages: left without a value when no measured second or no
    // bolus clear of the lost seconds was left to give one.
    for (const char* code : {"MEBFR", "MEBD", "MEBAVFR", "MEBV"})
        if (key.size() == qsizetype(std::strlen(code)) + suffix.size() &&
            key.startsWith(QLatin1String(code)) && key.endsWith(suffix))
            return m.StoredValue().toString().trimmed().isEmpty()
                       ? LinkLosses::notJudged(LinkLosses::within(store, 0, -1))
                       : QString();
    // A bolus's block: its header keeps why, and its figures say they are not judged.
    for (const char* code : {"MEBN", "MEB-D", "MEB-AVFR", "MEB-V"}) {
        const qsizetype head = qsizetype(std::strlen(code)) + suffix.size();
        if (key.size() <= head || !key.startsWith(QLatin1String(code)) ||
            QStringView(key).sliced(head - suffix.size(), suffix.size()) != suffix)
            continue;
        const QStringView number = QStringView(key).sliced(head);
        if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); })) continue;
        const auto header = store.MeasurementData(QStringLiteral("MEBN") + suffix + number.toString(), false);
        const QString why = header ? header->StoredValue().toString() : QString();
        if (!why.startsWith(QLatin1String(kNotJudged))) return QString();
        return std::strcmp(code, "MEBN") == 0 ? why : QString::fromLatin1(kNotJudged);
    }
    return QString();
}

void CResultPCA::storeRecords(CChannelRun& run, CChannelStore& store, const QString& suffix,
                              const QString& data) {
    const QByteArray w = where("StoreValues");
    for (qsizetype from = 0;;) {
        const std::shared_ptr<BolusList> known = m_bolusLists.value(suffix);
        const bool steppable = known && known->steppable;
        const BatchRecord record =
            readRecord(data, from, steppable ? QStringView(known->text) : QStringView());
        // The text after the last ";" is no record yet, unless the batch has no ";" at all.
        if (record.next < 0 && from > 0) return;
        orvex::step(w.constData(), [&] {
            // The bolus text stays a view: it is read from the batch, never copied.
            QStringList f;
            f.reserve(record.fields.size());
            for (qsizetype i = 0; i < record.fields.size(); ++i)
                f << (i == kBolusTextAt ? QString() : record.fields[i].toString());
            const QStringView bolusText =
                record.fields.size() > kBolusTextAt ? record.fields[kBolusTextAt] : QStringView();
            storeFields(run, store, suffix, orvex::LiveRecordFields(kPca, std::move(f)), bolusText,
                        record.startsWithList ? known.get() : nullptr, true);
        });
        if (record.next < 0) return;
        from = record.next;
    }
}

void CResultPCA::storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             orvex::LiveRecordFields& f) {
    // Fields given one by one may hold anything: their list is not stepped over in a batch.
    const QString bolusText = f.field(orvex::RecordField::BolusText);
    storeFields(run, store, suffix, f, bolusText, nullptr, false);
}

void CResultPCA::storeFields(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             const orvex::LiveRecordFields& f, QStringView bolusText, const BolusList* prefix,
                             bool steppable) {
    using F = orvex::RecordField;
    if (!f.has(F::InstantRate)) return;
    // The bolus text ("list^^starts^^ends") is read once: a long run lists hundreds of boluses in
    // every record. A text that starts with the list read before is split after it: that list
    // holds no "^^" and does not end with "^", so the text's first "^^" lies beyond it.
    const qsizetype known = prefix ? prefix->text.size() : 0;
    QList<QStringView> bolusParts = splitAtCarets(bolusText.sliced(known));
    bolusParts[0] = bolusText.first(known + bolusParts[0].size());
    orvex::step(kPcaStore,
                [&] { bolusCounters(run, store, bolusParts, recordSeconds(f), bolusStartSeconds(f)); });
    LostAtLink* lost = lostAtLink(suffix);
    if (lost) orvex::step(kPcaStore, [&] { bolusOverAGap(*lost, store); });
    // A text without its counters is no bolus text: its list adds no block either.
    const QStringView list = bolusParts.size() < 3 ? QStringView() : bolusParts[0];
    orvex::step(kPcaStore, [&] { followAlarmFlags(store, suffix, run.BubbleDetected(), run.AirLock()); });
    auto& rows = store.MeasurementColl();
    auto total = [&](const char* code) {
        const QString key = QLatin1String(code) + suffix;
        return rows.Contains(key) ? rows.Item(key) : nullptr;
    };

    // The completed boluses, newest last: "number@volume@duration@rate##". A long run lists
    // hundreds in every record; between two bolus ends the list does not change, so its reading
    // is kept per channel and taken again while the text is the same.
    const BolusList& boluses = bolusList(suffix, list, list.isEmpty() ? nullptr : prefix, steppable);
    const qsizetype count = boluses.count;
    const QStringList& newest = boluses.newest;
    orvex::step(kPcaStore, [&] {
        if (count == 0 || rows.Contains(QStringLiteral("MEBN") + suffix + QString::number(count))) return;
        if (newest.size() < 4) orvex::raise(orvex::err::InvalidProcedureCall);
        if (count == 1) {
            addBolusBlock(store, suffix, newest, QStringLiteral("MEBV") + suffix);
        } else {
            refreshEarlierVolumes(store, suffix, list);
            const auto m = static_cast<int64_t>(rt::leadingNumber(newest[0]));
            addBolusBlock(store, suffix, newest, QStringLiteral("MEB-V") + suffix + QString::number(m - 1));
        }
        m_listedLists[suffix] = boluses.text;
        if (lost) markCrossedBlock(store, suffix, newest, true);
    });

    orvex::step(kPcaStore, [&] {
        if (const auto m = total("MEBTV"))
            if (!f[F::Volume].isEmpty()) m->setValue(orvex::Variant(f[F::Volume]));
    });
    orvex::step(kPcaStore, [&] {
        if (const auto m = total("MEBN"))
            if (!list.isEmpty()) m->setValue(orvex::Variant(QString()));
    });
    orvex::step(kPcaStore, [&] {
        if (const auto m = total("MEBFR"))
            if (!f[F::AverageRate].isEmpty())
                m->setValue(orvex::Variant(rt::leadingNumber(f[F::AverageRate])));
    });
    // The basal flow: the volume delivered outside every bolus, the one under way included, per
    // hour of the time outside them. A bolus cut short by the channel's stop is a bolus too:
    // counted as basal flow, its volume made the basal rate of a stopped channel many times the
    // pump's. A bolus's time is its measured span; a pause after it is basal time. Spread over
    // the whole run instead, the rate of a correct pump fell with every bolus (two 5 ml boluses
    // in 3.5 minutes of 10 ml/h read 3.94) and a pump 30 % fast passed a short run. The figures
    // are the analyzer's: its unrounded volume and the time of its last sample, not the texts
    // rounded to 0.01 ml and to the second (boluses of 1.234 ml without basal flow read 0.03
    // ml/h from "2.47" less 2.468).
    // Seconds the link lost in basal time are left out with the volume the analyzer counted over
    // them: what the pump did in them nobody saw (a bolus among them read as basal flow). Those
    // inside a bolus are the bolus's already. A channel with no measured basal second left has
    // no basal rate: the row says why in its place.
    auto basal = [&](double bolusVolume, double bolusSeconds) {
        const auto m = total("MEBFR");
        if (!m) return;
        const bool exactVolume = f.has(F::ExactVolume) && !f[F::ExactVolume].isEmpty();
        const double volume = rt::parseNumber(exactVolume ? f[F::ExactVolume] : f[F::Volume]);
        const double elapsed = recordSeconds(f);
        const double seconds =
            elapsed - bolusSeconds - underWaySeconds(store) - (lost ? lost->excludedSeconds() : 0);
        if (seconds <= 0 && lost) {
            m->setValue(orvex::Variant());
            return;
        }
        if (seconds <= 0) orvex::raise(orvex::err::DivisionByZero);
        // In the analyzer's units (1/10000 ml): what the boluses did not deliver, free of the
        // sums' binary fractions.
        double basalVolume =
            std::round((volume - bolusVolume - underWayVolume(store) - (lost ? lost->excludedVolume() : 0)) *
                       10000) /
            10000;
        if (basalVolume < 0) basalVolume = 0;
        m->setValue(orvex::Variant(basalVolume / seconds * 3600));
    };
    const QString number = newest.value(0);
    if (!number.isEmpty() && number != QLatin1String("0")) {
        orvex::step(kPcaStore, [&] {
            // A list with an entry that gives no numbers gives no means.
            if (!boluses.summed) orvex::raise(orvex::err::TypeMismatch);
            float duration = boluses.duration, rate = boluses.rate, volume = boluses.volume;
            float n = static_cast<float>(count);
            // A bolus over lost seconds takes no part in the averages. Its seconds and volume
            // stay out of the basal flow: they are no basal flow either.
            if (lost && lost->crossedCount > 0) {
                duration = rt::toSingle(duration - lost->crossedDuration);
                rate = rt::toSingle(rate - lost->crossedRate);
                volume = rt::toSingle(volume - lost->crossedVolume);
                n = static_cast<float>(count - lost->crossedCount);
            }
            const float meanRate = n > 0 ? rate / n : 0;
            if (!f[F::AverageRate].isEmpty())
                orvex::step(kPcaStore, [&] {
                    // The analyzer's average rate takes in the seconds the link lost.
                    if (meanRate == 0 && !lost) {
                        if (const auto m = total("MEBFR")) m->setValue(orvex::Variant(f[F::AverageRate]));
                        return;
                    }
                    basal(boluses.exactVolume, boluses.exactDuration);
                });
            if (n <= 0) {
                // Every bolus listed ran over lost seconds: no average to judge, and the rows say
                // why.
                for (const char* code : {"MEBD", "MEBAVFR", "MEBV"})
                    if (const auto m = total(code)) m->setValue(orvex::Variant());
                return;
            }
            if (!f[F::InstantRate].isEmpty())
                if (const auto m = total("MEBD")) m->setValue(orvex::Variant(duration / n));
            if (const auto m = total("MEBAVFR")) m->setValue(orvex::Variant(meanRate));
            if (const auto m = total("MEBV")) m->setValue(orvex::Variant(volume / n));
        });
    } else {
        // Before the first bolus ends the analyzer's average rate stands for the basal flow, unless
        // a bolus is under way.
        if (!f[F::AverageRate].isEmpty() && (!store.BolusUnderWay().isEmpty() || lost))
            orvex::step(kPcaStore, [&] { basal(0, 0); });
        orvex::step(kPcaStore, [&] {
            if (!f[F::InstantRate].isEmpty())
                if (const auto m = total("MEBD")) m->setValue(orvex::Variant(QStringLiteral("0")));
            if (const auto m = total("MEBAVFR")) m->setValue(orvex::Variant(QStringLiteral("0")));
            if (const auto m = total("MEBV")) m->setValue(orvex::Variant(QStringLiteral("0")));
        });
    }
    orvex::step(kPcaStore, [&] {
        if (const auto& wave = store.WaveData())
            wave->Add(rt::toSingle(rt::parseNumber(f[F::InstantRate])), TimeStringToSeconds(f[F::Elapsed]));
    });
}

bool CResultPCA::CloseBolusUnderWay(const StorePtr& store) {
    if (!store || store->BolusUnderWay().isEmpty()) return false;
    const QStringList entry = store->BolusUnderWay().split(QLatin1Char('@'));
    store->setBolusUnderWay(QString());
    if (entry.size() < 4) return false;
    const QString suffix = store->ChannelKey().mid(6);
    auto& rows = store->MeasurementColl();
    const QString n = entry[0];
    if (rows.Contains(QStringLiteral("MEBN") + suffix + n)) return false;
    bool listed = false;
    orvex::step(kPcaStore, [&] {
        // After the block of the bolus before it, or after the totals when it is the first.
        const QString before =
            QStringLiteral("MEB-V") + suffix + QString::number(static_cast<int64_t>(rt::leadingNumber(n)) - 1);
        // Marked: the averages are those of the completed boluses (0 sec while none has
        // completed), and beside them an unmarked bolus of 50 sec would read as a contradiction.
        addBolusBlock(*store, suffix, entry, rows.Contains(before) ? before : QStringLiteral("MEBV") + suffix,
                      QLatin1Char(' ') + translated(kUnderWayMark));
        markCrossedBlock(*store, suffix, entry, false);
        if (rows.Contains(QStringLiteral("MEBN") + suffix))
            rows.Item(QStringLiteral("MEBN") + suffix)->setValue(orvex::Variant(QString()));
        listed = true;
    });
    return listed;
}

void CResultPCA::afterReset(CChannelStore& store) {
    auto& rows = store.MeasurementColl();
    OrvexQuelo4::ITestGuide* guide = OrvexQuelo4::MUtils::GlobalTGObj();
    // The first bolus row is the second row whose key holds "MEBN".
    int first = 0;
    int seen = 0;
    for (int p = 1; p <= rows.Count() && seen < 2; ++p)
        if (rows.Item(p)->Key().contains(QLatin1String("MEBN")) && ++seen == 2) first = p;
    if (first > 0)
        while (rows.Count() >= first) {
            if (guide) guide->RemoveResultItem(rows.Item(first)->Key());
            rows.Remove(first);
        }
    // The rows of the demands the channel was given go with the run they were judged in: the
    // re-test's demands are judged afresh, and a stale failed row would fail it at every judgement.
    for (int p = rows.Count(); p >= 1; --p) {
        const QString key = rows.Item(p)->Key();
        if (!key.startsWith(QLatin1String("DemandUnanswered")) &&
            !key.startsWith(QLatin1String("DemandInLockout")))
            continue;
        if (guide) guide->RemoveResultItem(key);
        rows.Remove(p);
    }
    if (rows.Count() > 0 && rows.Item(rows.Count())->Key().contains(QLatin1String("BolusLock"))) {
        if (guide) guide->RemoveResultItem(rows.Item(rows.Count())->Key());
        rows.Remove(rows.Count());
    }
    m_listedLists.remove(store.ChannelKey().mid(6));
    // The re-test's waveforms start without lost seconds; so do its boluses.
    m_lost.remove(store.ChannelKey().mid(6));
    store.setBolusData(QString());
    store.setBolusDetectedInLockout(false);
    store.setBolusRaisingEdgeDetected(false);
    store.setBolusFallingEdgeDetected(false);
    store.setBolusFallingData(QString());
    store.setBolusUnderWay(QString());
    store.setLockoutFromSeconds(-1);
    store.setBolusStartSeconds(-1);
    store.setReplacedLockoutGap(-1);
    store.setLockOutTimeFinished(false);
    store.setLockOutTime(0);
    store.setLockOutTimeDifference(0);
    store.setStartLockOutTime(false);
    store.setVolumeReached(false);
    store.setTimeReached(false);
}
