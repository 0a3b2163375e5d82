#include "orvex/RunProgress.h"

#include "common/LiveRecordFields.h"
#include "common/TimeTexts.h"

#include <cstring>

namespace orvex::app {

namespace {

// A pressure field is a whole number of mmHg; a negative one carries its sign behind ("15-").
QString pressureText(QString field) {
    field = field.trimmed();
    if (field.endsWith(QLatin1Char('-'))) field = QLatin1Char('-') + field.chopped(1);
    return field.isEmpty() ? QStringLiteral("0") : field;
}

// What the last record of a live data string says: its elapsed time, the channel's volume (its
// pressure in an occlusion test) and its rate, named for what it is (none in an occlusion test).
struct Reading {
    QString elapsed;
    QString value;
    QString rate;
};

Reading lastReading(const QString& storeData, long testId) {
    using F = RecordField;
    const QStringList records = storeData.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // A test id that is no test type reads its records as Flow records.
    const long type = testtype::indexOf(testId) ? testId : 100;
    const LiveRecordFields f =
        records.isEmpty() ? LiveRecordFields(type, QStringList()) : LiveRecordFields(type, records.last());
    auto field = [&](F name) { return f.field(name).trimmed(); };
    QString elapsed = field(F::Elapsed);
    if (elapsed.isEmpty()) elapsed = QStringLiteral("00:00:00");
    // A channel whose run has just started (the first look at a run of the remaining channels)
    // has no reading yet: said so, rather than empty values.
    if (records.isEmpty() || (testId != 200 && field(F::Volume).isEmpty()))
        return {elapsed, QStringLiteral("no reading yet"), QString()};
    switch (testId) {
    case 200:
        return {elapsed, QStringLiteral("pressure %1 mmHg").arg(pressureText(field(F::Pressure))), QString()};
    case 300:
        // The record's own rate field is the instant rate in the primary phase and the average in
        // the secondary: the instant rate, which it carries in both, shows the phase a pump is in.
        return {elapsed, QStringLiteral("volume %1 ml").arg(field(F::Volume)),
                QStringLiteral("instant rate %1 ml/h").arg(field(F::InstantRate))};
    default:
        // The volume delivered over the time since the channel's start.
        return {elapsed, QStringLiteral("volume %1 ml").arg(field(F::Volume)),
                QStringLiteral("average rate %1 ml/h").arg(field(F::AverageRate))};
    }
}

// Where the last record of data[0, end) begins: after the ";" before it, or at 0. The search
// goes through the record's bytes with the C library's search, which passes over a long bolus
// list many times faster than a search character by character.
qsizetype lastRecordStart(QStringView data, qsizetype end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.utf16());
    size_t n = static_cast<size_t>(end) * sizeof(char16_t);
    while (n > 0) {
        const void* hit = memrchr(bytes, ';', n);
        if (!hit) return 0;
        const auto at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
        // The byte is a ";" character's own, or half of another character.
        const auto character = static_cast<qsizetype>(at / sizeof(char16_t));
        if (data.at(character) == u';') return character + 1;
        n = at;
    }
    return 0;
}

// The elapsed seconds of one record (no ";" in it) of a test type's live data.
std::optional<int> recordSeconds(QStringView record, long type) {
    const int at = LiveRecordFields::position(type, RecordField::Elapsed);
    if (at < 0) return std::nullopt;
    qsizetype from = 0;
    for (int k = 0; k < at; ++k) {
        from = record.indexOf(u'|', from);
        if (from < 0) return std::nullopt;
        ++from;
    }
    const qsizetype to = record.indexOf(u'|', from);
    return TimeTextSeconds(record.sliced(from, (to < 0 ? record.size() : to) - from).trimmed().toString());
}

} // namespace

QString RunProgress::line(int testChannel, const QString& storeData, long testId, bool stopped, bool lost,
                          bool waiting) {
    const Reading r = lastReading(storeData, testId);
    const QString value = r.rate.isEmpty() ? r.value : r.value + QStringLiteral(", ") + r.rate;
    return QStringLiteral("  channel %1  %2  %3  %4")
        .arg(testChannel, 2)
        .arg(r.elapsed, value,
             lost      ? QStringLiteral("lost")
             : stopped ? QStringLiteral("stopped")
             : waiting ? QStringLiteral("waits for its pump to start")
                       : QStringLiteral("running"));
}

QString RunProgress::measured(const QString& storeData, long testId) {
    const Reading r = lastReading(storeData, testId);
    return r.elapsed + QStringLiteral(", ") + r.value;
}

bool RunProgress::noReading(const QString& storeData, long testId) {
    return lastReading(storeData, testId).elapsed == QLatin1String("00:00:00");
}

std::optional<int> RunProgress::clockSeconds(const QString& storeData, long testId) {
    // Asked on every result tick while demands wait: the last record alone is read, and of it
    // only the fields up to its elapsed time, without a copy. A PCA record carries its channel's
    // whole bolus list (some 50,000 characters late in a long run) behind that field.
    const QStringView data(storeData);
    qsizetype end = data.size();
    while (end > 0 && data.at(end - 1) == u';')
        --end;
    if (end == 0) return std::nullopt;
    const long type = testtype::indexOf(testId) ? testId : 100;
    return recordSeconds(data.sliced(0, end).sliced(lastRecordStart(data, end)), type);
}

std::optional<bool> RunProgress::bolusUnderWayAt(const QString& storeData, int second) {
    // From the newest record back to the one of that second: a demand asks this of the records
    // of the last second or two, each of which carries the whole bolus list.
    constexpr long kPca = 400;
    const QStringView data(storeData);
    qsizetype end = data.size();
    while (end > 0) {
        if (data.at(end - 1) == u';') {
            --end;
            continue;
        }
        const qsizetype start = lastRecordStart(data, end);
        const QStringView record = data.sliced(start, end - start);
        end = start;
        const std::optional<int> at = recordSeconds(record, kPca);
        if (!at || *at > second) continue;
        if (*at < second) return std::nullopt;
        const QStringList parts =
            LiveRecordFields::fieldOf(kPca, record.toString(), RecordField::BolusText).split(QStringLiteral("^^"));
        bool started = false, ended = false;
        const qlonglong starts = parts.value(1).toLongLong(&started);
        const qlonglong ends = parts.value(2).toLongLong(&ended);
        if (!started || !ended) return std::nullopt;
        return starts > ends;
    }
    return std::nullopt;
}

QStringList RunProgress::lines(const std::vector<RunAnswers::Channel>& channels, long testId) {
    QStringList out;
    for (const auto& c : channels)
        out << line(c.testChannel, c.data, testId, c.stopped, c.lost, c.waiting);
    return out;
}

} // namespace orvex::app
