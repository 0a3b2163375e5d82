#include "orvex/RunProgress.h"

#include "common/LiveRecordFields.h"
#include "common/TimeTexts.h"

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
    // Asked on every result tick while demands wait: the last record alone is read, not the run.
    qsizetype end = storeData.size();
    while (end > 0 && storeData.at(end - 1) == QLatin1Char(';'))
        --end;
    if (end == 0) return std::nullopt;
    const qsizetype from = storeData.lastIndexOf(QLatin1Char(';'), end - 1) + 1;
    const QString record = storeData.mid(from, end - from);
    const long type = testtype::indexOf(testId) ? testId : 100;
    return TimeTextSeconds(LiveRecordFields::fieldOf(type, record, RecordField::Elapsed).trimmed());
}

QStringList RunProgress::lines(const std::vector<RunAnswers::Channel>& channels, long testId) {
    QStringList out;
    for (const auto& c : channels)
        out << line(c.testChannel, c.data, testId, c.stopped, c.lost, c.waiting);
    return out;
}

} // namespace orvex::app
