/*
 * Words the messages about bolus demands that cannot be given or are missing. afterStopTime and
 * channelsWithout check the demands against the test's row and the run's channels, and return an
 * empty string when there is nothing to say; notGivenWhy gives the reason for a demand that was
 * left over. The functions keep no state, and singular and plural forms follow the list sizes.
 */
#include "orvex/BolusDemands.h"

#include "common/SettingsRow.h"
#include "common/TestTypes.h"
#include "common/TimeTexts.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace orvex::app {

// Gives no stop time when the row's switch is not "1" or when its text cannot be read as a time,
// so callers treat both as a channel that is not stopped by time.
std::optional<BolusDemands::StopTime> BolusDemands::stopTime(const QString& pcaRow) {
    const SettingsRow row(orvex::testtype::kIds[3], pcaRow);
    if (row.field(RowField::StopAtTime) != QLatin1String("1")) return std::nullopt;
    const QString text = row.field(RowField::StopTime);
    const auto seconds = TimeTextSeconds(text);
    if (!seconds) return std::nullopt;
    return StopTime{*seconds, text};
}

QString BolusDemands::afterStopTime(const QString& pcaRow, const std::vector<int>& seconds, int testChannel) {
    const auto stopAt = stopTime(pcaRow);
    if (!stopAt) return {};
    QStringList late;
    // A demand in the very second of the stop does not count as late: with a stop at 60 s and
    // demands at 30, 60 and 90, only 90 is listed.
    for (int second : seconds)
        if (second > stopAt->second) late << QString::number(second);
    if (late.isEmpty()) return {};
    // The first arg call fills %1 to %3 together, and each later one fills the lowest place left,
    // so the calls must keep the order of the numbers.
    return QStringLiteral(
               "--trigger: the bolus %1 at %2 s %3 after test channel %4 has stopped (its row stops it at "
               "%5, %6 s): %7 not given")
        .arg(late.size() == 1 ? QStringLiteral("demand") : QStringLiteral("demands"),
             late.join(QStringLiteral(", ")),
             late.size() == 1 ? QStringLiteral("comes") : QStringLiteral("come"))
        .arg(testChannel)
        .arg(stopAt->text)
        .arg(stopAt->second)
        .arg(late.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
}

QString BolusDemands::notGivenWhy(const Left& left) {
    switch (left.kind) {
    case Left::NotStarted:
        return QStringLiteral("the run did not start");
    case Left::Signal:
        return QStringLiteral("the run was stopped by %1 before its second came").arg(left.detail);
    case Left::BrokenOff:
        return QStringLiteral("the run was broken off before its second came");
    case Left::Lost:
        return QStringLiteral("channel %1 was lost before its second came").arg(left.testChannel);
    case Left::ChannelEnded:
        return QStringLiteral("channel %1 had ended before its second came").arg(left.testChannel) +
               (left.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(left.detail));
    case Left::EndedMeanwhile:
        // A negative endSecond means the second is not known and gives the wording without a
        // number; second 0 counts as known.
        return (left.endSecond >= 0
                    ? QStringLiteral("the channel's run ended in second %1").arg(left.endSecond)
                    : QStringLiteral("the channel's run had ended")) +
               (left.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(left.detail)) +
               QStringLiteral(
                   " before the run could give it: the run fell behind, and its second had passed");
    // Leaves the switch for the general sentence at the end, which also answers for a kind that
    // matches no case.
    case Left::RunEnded:
        break;
    }
    return QStringLiteral("the run had ended before its second came");
}

QString BolusDemands::channelsWithout(const std::vector<int>& runChannels, const std::vector<int>& demanded) {
    // Without any demand no channel stands out from the others; the message is only for runs where
    // some channels have demands and others do not.
    if (demanded.empty()) return {};
    QStringList without;
    // For run channels 1, 2 and 3 with demands only for 2, this collects 1 and 3, and the text
    // reads "test channels 1 and 3 no bolus demand: only test channel 2 has demands of its own".
    for (int channel : runChannels)
        if (std::find(demanded.begin(), demanded.end(), channel) == demanded.end())
            without << QString::number(channel);
    if (without.isEmpty()) return {};
    QStringList with;
    for (int channel : demanded)
        with << QString::number(channel);
    // Takes its list by value because takeLast shortens it, while the sizes of the originals are
    // still read below. The list must not be empty, which the early returns ensure; 1, 2, 3
    // becomes "1, 2 and 3".
    const auto listed = [](QStringList numbers) {
        const QString last = numbers.takeLast();
        return numbers.isEmpty() ? last
                                 : QStringLiteral("%1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
    };
    return QStringLiteral(
               "--trigger gives test %1 %2 no bolus demand: only %3 %4 %5 demands of %6 own "
               "(--trigger CHANNEL:SECONDS for each channel, or --trigger SECONDS for every channel)")
        .arg(without.size() == 1 ? QStringLiteral("channel") : QStringLiteral("channels"), listed(without),
             with.size() == 1 ? QStringLiteral("test channel") : QStringLiteral("test channels"),
             listed(with), with.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"),
             with.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

} // namespace orvex::app
