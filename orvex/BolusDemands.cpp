#include "orvex/BolusDemands.h"

#include "common/SettingsRow.h"
#include "common/TestTypes.h"
#include "common/TimeTexts.h"

#include <QStringList>
#include <optional>

namespace orvex::app {

QString BolusDemands::afterStopTime(const QString& pcaRow, const std::vector<int>& seconds, int testChannel) {
    const SettingsRow row(orvex::testtype::kIds[3], pcaRow);
    if (row.field(RowField::StopAtTime) != QLatin1String("1")) return {};
    const QString stopText = row.field(RowField::StopTime);
    const auto stop = TimeTextSeconds(stopText);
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
