/*
 * Converts between counts of seconds and colon-separated time texts by plain arithmetic, with no
 * state shared between the functions.
 */
#include "common/TimeTexts.h"

#include <QStringList>

QString PrependZero(int64_t n) {
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString StopTimeText(const QString& hhmmss) {
    const QString text = hhmmss.trimmed();
    const qsizetype lastColon = text.lastIndexOf(QLatin1Char(':'));
    // Only "hh:mm:ss" has seconds of its own: a text with one colon is "hh:mm" already.
    if (text.count(QLatin1Char(':')) < 2) return text;
    bool ok = false;
    const int seconds = text.mid(lastColon + 1).toInt(&ok);
    // A last part that is no number leaves the text whole: "08:30:00" becomes "08:30", while
    // "08:30:15" and "08:30:xx" stay as they are.
    return ok && seconds == 0 ? text.left(lastColon) : text;
}

QString SecondsToTimeString(int64_t seconds) {
    // 64-bit, so the most negative 32-bit count has an absolute value too.
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    // Adding 1 before the negation keeps it in range for the smallest 64-bit value, whose absolute
    // value int64_t cannot hold; the 1 is put back in unsigned arithmetic.
    const uint64_t s = seconds < 0 ? static_cast<uint64_t>(-(seconds + 1)) + 1 : static_cast<uint64_t>(seconds);
    const auto hours = static_cast<int64_t>(s / 3600);
    const auto minutes = static_cast<int64_t>((s % 3600) / 60);
    const auto secs = static_cast<int64_t>(s % 60);
    return sign + PrependZero(hours) + QLatin1Char(':') + PrependZero(minutes) + QLatin1Char(':') + PrependZero(secs);
}

std::optional<int> TimeTextSeconds(const QString& hhmmss) {
    const QStringList parts = hhmmss.split(u':');
    if (parts.size() != 3) return std::nullopt;
    int total = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0) return std::nullopt;
        // Each further part moves the earlier ones up by a factor of 60: "01:02:03" gives 1, 62,
        // 3723.
        total = total * 60 + n;
    }
    return total;
}
