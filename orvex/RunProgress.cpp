#include "orvex/RunProgress.h"

#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

namespace orvex::app {

namespace {

// A pressure field is a whole number of mmHg; a negative one carries its sign behind ("15-").
QString pressureText(QString field) {
    field = field.trimmed();
    if (field.endsWith(QLatin1Char('-'))) field = QLatin1Char('-') + field.chopped(1);
    return field.isEmpty() ? QStringLiteral("0") : field;
}

} // namespace

QString RunProgress::line(int testChannel, const QString& storeData, long testId, bool stopped, bool lost) {
    const QStringList records = storeData.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList f = records.isEmpty() ? QStringList() : records.last().split(QLatin1Char('|'));
    auto field = [&](int i) { return i < f.size() ? f.at(i).trimmed() : QString(); };
    QString elapsed = field(4);
    if (elapsed.isEmpty()) elapsed = QStringLiteral("00:00:00");
    QString value;
    switch (testId) {
    case 200:
        value = QStringLiteral("pressure %1 mmHg").arg(pressureText(field(2)));
        break;
    case 300:
        // The record's own rate field is the instant rate in the primary phase and the average in
        // the secondary: the instant rate, which it carries in both, shows the phase a pump is in.
        value = QStringLiteral("volume %1 ml, instant rate %2 ml/h").arg(field(8), field(10));
        break;
    default:
        // The volume delivered over the time since the channel's start.
        value = QStringLiteral("volume %1 ml, average rate %2 ml/h").arg(field(2), field(1));
        break;
    }
    return QStringLiteral("  channel %1  %2  %3  %4")
        .arg(testChannel, 2)
        .arg(elapsed, value,
             lost      ? QStringLiteral("lost")
             : stopped ? QStringLiteral("stopped")
                       : QStringLiteral("running"));
}

QStringList RunProgress::lines(const CQuelo4VTI& vti, long testId) {
    QStringList out;
    const int32_t count = vti.ChnMeasurementCount();
    for (int32_t i = 1; i <= count; ++i) {
        const auto run = vti.ChannelData(i);
        if (!run) continue;
        out << line(run->OrgChnNumber(), run->StoreData(), testId, run->TestStopStatus(),
                    run->CommStatus() != 0);
    }
    return out;
}

} // namespace orvex::app
