#include "orvex/BolusDemands.h"

#include "common/SettingsRow.h"
#include "common/TestTypes.h"

#include <QStringList>
#include <optional>

namespace orvex::app {

namespace {

// "00:03:00" in seconds; nothing for a text that is no time.
std::optional<int> secondsOf(const QString& hhmmss) {
    const QStringList parts = hhmmss.split(u':');
    if (parts.size() != 3) return std::nullopt;
    int total = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0) return std::nullopt;
        total = total * 60 + n;
    }
    return total;
}

} // namespace

QString BolusDemands::afterStopTime(const QString& pcaRow, const std::vector<int>& seconds, int testChannel) {
    const SettingsRow row(orvex::testtype::kIds[3], pcaRow);
    if (row.field(RowField::StopAtTime) != QLatin1String("1")) return {};
    const QString stopText = row.field(RowField::StopTime);
    const auto stop = secondsOf(stopText);
    if (!stop) return {};
    QStringList late;
    for (int second : seconds)
        if (second >= *stop) late << QString::number(second);
    if (late.isEmpty()) return {};
    return QStringLiteral(
               "--trigger: the bolus %1 at %2 s %3 after test channel %4 has stopped (its row stops it at "
               "%5, %6 s): %7 not given")
        .arg(late.size() == 1 ? QStringLiteral("demand") : QStringLiteral("demands"),
             late.join(QStringLiteral(", ")),
             late.size() == 1 ? QStringLiteral("comes") : QStringLiteral("come"))
        .arg(testChannel)
        .arg(stopText)
        .arg(*stop)
        .arg(late.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
}

} // namespace orvex::app
