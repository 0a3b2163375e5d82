/*
 * Formats times and unit captions as text and picks the spacing of time labels. The functions work
 * from their arguments alone and keep no state between calls.
 */
#include "graph/data/MUtils.h"

#include "host/HostTranslator.h"
#include "platform/automation/Runtime.h"

#include <array>

namespace MUtils {

QString SecondsToTime(int64_t seconds) {
    // 64 bits so that the most negative count has an absolute value too.
    const int64_t total = seconds < 0 ? -seconds : seconds;
    // 3725 seconds give 1 hour, then 125 / 60 = 2 minutes, then a rest of 5: "01:02:05".
    return PadTwoDigits(total / 3600) + ":" + PadTwoDigits(total % 3600 / 60) + ":" +
           PadTwoDigits(total % 60);
}

QString PadTwoDigits(int64_t n) {
    const QString digits = orvex::rt::longText(n);
    return n < 10 ? "0" + digits : digits;
}

QString translated(const QString& text, const QStringList& parameters) {
    return orvex::HostTranslator::Translate(QStringLiteral("Quelo4"), text, parameters);
}

int32_t TimeLabelStep(double span) {
    struct Row {
        double above;
        int32_t step;
    };
    static constexpr Row rows[] = {{56600, 18000}, {28800, 7200}, {14400, 3600}, {7200, 1800},
                                   {3600, 1200},   {2400, 600},   {1200, 300},   {900, 150},
                                   {600, 120},     {400, 90},     {240, 60},     {120, 30},
                                   {60, 20},       {30, 10},      {20, 5},       {10, 2}};
    // Rows run from the widest span to the narrowest and the first match wins, so a new row must
    // keep that order. The test is strict: a span of 3600 falls to the 2400 row and gives 600.
    for (const Row& row : rows)
        if (span > row.above) return row.step;
    // Spans of 10 or less, 0 and negative ones included, end here, so the step is never 0.
    return 1;
}

} // namespace MUtils

QString MUtils::TimeUnitCaptionText(int32_t unit) {
    // By unit: etu_dT, etu_Minutes, etu_HHMM.
    static constexpr std::array<const char*, 3> kCaptions = {"20303::[dT]", "20304::[minutes]", "20305::[hh:mm]"};
    // The unit indexes the array directly, so the captions must stay in the order of the enum's
    // numbers.
    if (unit < etu_dT || unit > etu_HHMM) return QString();
    return QString::fromLatin1(kCaptions[static_cast<size_t>(unit)]);
}

QString MUtils::TimeUnitCaption(int32_t unit) {
    return translated(TimeUnitCaptionText(unit));
}
