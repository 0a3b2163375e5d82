#include "common/BolusTimeline.h"

#include "common/Clock.h"
#include "common/LiveRecordFields.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <limits>

namespace orvex {

namespace {

constexpr int64_t kPca = 400;

// A record's fields, as views into it: a PCA record carries its channel's whole bolus list, which
// a copy would repeat for every record of every look.
using Fields = QList<QStringView>;

QStringView field(const Fields& fields, RecordField f) {
    return fields.value(LiveRecordFields::position(kPca, f));
}

// A number field of a record; `fallback` where it is empty or no number.
double numberOf(QStringView text, double fallback) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

// "hh:mm:ss" in seconds; -1 where it is none.
double elapsedSeconds(QStringView text) {
    const auto parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3) return -1;
    double s = 0;
    for (const QStringView p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok) return -1;
        s = s * 60 + v;
    }
    return s;
}

// The record's time (s): its newest sample's, else its elapsed time; -1 where it has neither.
double recordSeconds(const Fields& fields) {
    return numberOf(field(fields, RecordField::LastSampleSeconds),
                    elapsedSeconds(field(fields, RecordField::Elapsed)));
}

// The duration (s) of the completed bolus entry "number@volume@duration@rate"; -1 when unreadable.
double entryDuration(QStringView entry) {
    const auto parts = entry.split(QLatin1Char('@'));
    if (parts.size() < 4) return -1;
    return numberOf(parts[2], -1);
}

} // namespace

std::vector<BolusTimeline::Bolus> BolusTimeline::boluses() const {
    std::vector<Bolus> all = m_boluses;
    if (m_uncountedStart >= 0) all.push_back({m_uncountedStart, -1});
    return all;
}

void BolusTimeline::clear() {
    m_uncountedStart = -1;
    m_boluses.clear();
    m_samples.clear();
    m_lastSeconds = -1;
    m_completed = 0;
}

void BolusTimeline::take(const QString& data) {
    const auto records = QStringView(data).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (records.isEmpty()) return;
    // A batch whose newest record is older than the newest taken in, from the channel's first
    // second on, belongs to a channel that started again (its clock begins at 0 once more): what
    // was taken in is another run's. One that begins later holds records taken in already: a
    // batch that a stop cut back to the second that met its rule after a reader had it whole.
    const Fields newest = records.back().split(QLatin1Char('|'));
    const double newestSeconds = recordSeconds(newest);
    if (newestSeconds >= 0 && newestSeconds < lastSeconds()) {
        const double firstSeconds = recordSeconds(records.front().split(QLatin1Char('|')));
        if (firstSeconds >= 0 && firstSeconds <= kFirstSecond) clear();
    }
    for (qsizetype k = 0; k + 1 < records.size(); ++k)
        takeRecord(records.at(k).split(QLatin1Char('|')));
    takeRecord(newest);
}

void BolusTimeline::takeRecord(const QList<QStringView>& f) {
    const double seconds = recordSeconds(f);
    if (seconds < 0 || seconds <= lastSeconds()) return;
    m_lastSeconds = seconds;
    if (m_keepSamples) {
        const QStringView exact = field(f, RecordField::ExactVolume);
        m_samples.push_back({seconds, numberOf(exact.isEmpty() ? field(f, RecordField::Volume) : exact, 0)});
    }

    // "list^^started^^completed" and, while a bolus is under way, "^^entry" of it.
    const auto parts = field(f, RecordField::BolusText).split(QStringLiteral("^^"));
    if (parts.size() < 3) return;
    bool ok = false;
    const long long started = parts.at(1).toLongLong(&ok);
    if (!ok) return;
    const long long completed = parts.at(2).toLongLong(&ok);
    if (!ok) return;
    const double startSeconds = numberOf(field(f, RecordField::BolusStartSeconds), seconds);
    // A bolus under way that the counts do not have yet (it began in the record's last seconds):
    // it began its duration before the record.
    m_uncountedStart = -1;
    if (parts.size() >= 4 && started <= completed) {
        const double duration = entryDuration(parts.at(3));
        if (duration >= 0) m_uncountedStart = seconds - duration;
    }
    // A start the bolus walk takes back was no bolus.
    while (static_cast<long long>(m_boluses.size()) > std::max(started, m_completed))
        m_boluses.pop_back();
    while (static_cast<long long>(m_boluses.size()) < started)
        m_boluses.push_back({startSeconds, -1});
    if (!m_boluses.empty() && m_boluses.back().end < 0) m_boluses.back().start = startSeconds;
    // The boluses completed since the last record: their entries are the last ones of the list.
    if (completed > m_completed) {
        const auto entries = parts.at(0).split(QStringLiteral("##"), Qt::SkipEmptyParts);
        for (long long k = m_completed; k < completed && k < static_cast<long long>(m_boluses.size()); ++k) {
            const qsizetype at = entries.size() - (completed - k);
            const double duration = at >= 0 ? entryDuration(entries.at(at)) : -1;
            Bolus& b = m_boluses[static_cast<size_t>(k)];
            b.end = duration >= 0 ? b.start + duration : seconds;
        }
        m_completed = completed;
    }
}

double BolusTimeline::answerLagSeconds() {
    return std::max(kAnswerLagSeconds, kAnswerLagRealSeconds * Clock::scale());
}

std::vector<int> BolusTimeline::answeredBy(const std::vector<double>& demands,
                                           const std::vector<Bolus>& boluses) {
    std::vector<int> out(demands.size(), -1);
    int index = 0;
    constexpr double never = std::numeric_limits<double>::infinity();
    const double lag = answerLagSeconds();
    double before = -never; // the end of the bolus before
    for (const Bolus& b : boluses) {
        const double end = b.end < 0 ? never : b.end;
        // The demands given while it ran.
        for (size_t n = 0; n < demands.size(); ++n)
            if (demands[n] >= b.start && demands[n] <= end && out[n] < 0) out[n] = index;
        // Of those given before it began, since the bolus before: the last demand that may have
        // started it (up to its first seconds), and those shortly before that one (a double
        // press), when the bolus began within the run's lag of it. A demand's time is the
        // second after the channel's newest record the run had seen, which may lag the analyzer
        // by a few seconds; a bolus begun long after it was none the pump gave for it.
        double last = -never;
        for (const double d : demands)
            if (d > before && d <= std::min(end, b.start + kResponseSeconds)) last = std::max(last, d);
        if (b.start - last <= lag)
            for (size_t n = 0; n < demands.size(); ++n)
                if (demands[n] > before && demands[n] < b.start && demands[n] >= last - kResponseSeconds &&
                    out[n] < 0)
                    out[n] = index;
        before = end;
        ++index;
    }
    return out;
}

std::vector<bool> BolusTimeline::answered(const std::vector<double>& demands,
                                          const std::vector<Bolus>& boluses) {
    const std::vector<int> by = answeredBy(demands, boluses);
    std::vector<bool> out(by.size());
    std::transform(by.begin(), by.end(), out.begin(), [](int bolus) { return bolus >= 0; });
    return out;
}

} // namespace orvex
