#include "vti/decode/DemandSecond.h"

#include "vti/decode/LiveRecord.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vti {

double DemandSecond::atSend(const QString& channelsAtSend, int key, int64_t trailMs) {
    const QString digit = QString::number(key - 1);
    double second = -1;
    for (const QString& entry : channelsAtSend.split(u';', Qt::SkipEmptyParts)) {
        const QString line = entry.section(u'|', 0, 0);
        const auto record = LiveRecord::parse(line);
        if (!record || !line.startsWith(digit)) continue;
        // The analyzer sends each second's records as the second ends: the command came in the
        // second after the newest one it had sent.
        second = std::round(static_cast<double>(record->time) / 256) + 1;
        // Records may come later than their second's end (an analyzer busy elsewhere): the
        // channel's clock then stood further on than its newest record shows.
        bool timed = false;
        const qint64 ranMs = entry.section(u'|', 1, 1).toLongLong(&timed);
        if (timed && ranMs >= 0)
            second = std::max(second, std::floor(static_cast<double>(ranMs + trailMs) / 1000) + 1);
    }
    return second;
}

std::optional<int64_t> DemandSecond::clockMs(const QString& channelsAt, int key) {
    const QString digit = QString::number(key - 1);
    std::optional<int64_t> ran;
    for (const QString& entry : channelsAt.split(u';', Qt::SkipEmptyParts)) {
        const QString line = entry.section(u'|', 0, 0);
        if (!line.startsWith(digit) || !LiveRecord::parse(line)) continue;
        bool timed = false;
        const qint64 ms = entry.section(u'|', 1, 1).toLongLong(&timed);
        if (timed && ms >= 0) ran = ms;
    }
    return ran;
}

} // namespace vti
