#pragma once

#include "orvex/RunAnswers.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orvex::app {

// The progress lines of a headless run: one line per channel of the run with the elapsed time of
// its last record, its volume (its pressure in an occlusion test) and whether it still runs, waits
// for its pump to be started (auto-start), has stopped or was lost (its analyzer or the link
// server gone).
class RunProgress {
public:
    // The lines for the run's channels now; none without channels.
    static QStringList lines(const std::vector<RunAnswers::Channel>& channels, long testId);
    // One channel's line from its live data string (records ended by ";", fields by "|").
    static QString line(int testChannel, const QString& storeData, long testId, bool stopped,
                        bool lost = false, bool waiting = false);
    // What a channel's last record says it measured: "00:05:10, volume 10.35 ml" (for Occlusion
    // "00:05:10, pressure 15 mmHg").
    static QString measured(const QString& storeData, long testId);
    // Whether a channel's live data holds no reading: no record, or only the one a channel has
    // before it begins (at 00:00:00), as the plug-in counts it.
    static bool noReading(const QString& storeData, long testId);
    // The channel's own clock: the elapsed seconds of its last record; none without a record.
    static std::optional<int> clockSeconds(const QString& storeData, long testId);
    // Whether a PCA channel's record of `second` (its elapsed seconds) shows a bolus under way,
    // more starts than ends; none where the data holds no record of that second or it says
    // nothing of a bolus.
    static std::optional<bool> bolusUnderWayAt(const QString& storeData, int second);
};

} // namespace orvex::app
