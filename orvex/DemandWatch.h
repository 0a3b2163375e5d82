#pragma once

#include "orvex/RunAnswers.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace orvex::app {

// The bolus demands a PCA run gave its channel, and whether a bolus answered each. Each bolus
// start the channel's records count answers the earliest demand given before it that no start
// answered yet (a start the bolus walk takes back answers nothing again). A pump whose bolus rate
// is at most twice its basal rate gives boluses the bolus walk cannot tell from the basal flow:
// their volume then counts as basal flow, and the demands left unanswered say so.
class DemandWatch {
public:
    // The newest records of the run's channels; the demands reach the lowest test channel.
    void seen(const std::vector<RunAnswers::Channel>& channels);
    // A demand given at the clock second.
    void given(int second);
    // The demands no bolus start answered, in order.
    QList<int> unanswered() const;

    // The bolus starts counted by the last record of a channel's live data string; -1 without one.
    static int64_t bolusStarts(const QString& data);

private:
    struct Demand {
        int second = 0;
        bool answered = false;
    };
    std::vector<Demand> m_given;
    std::vector<size_t> m_answeredInOrder; // the demands answered, in the order of their starts
    int64_t m_starts = -1;
};

} // namespace orvex::app
