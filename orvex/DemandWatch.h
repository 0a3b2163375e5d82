#pragma once

#include "orvex/RunAnswers.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace orvex::app {

// The bolus demands a PCA run gave its channels, and whether a bolus answered each. Each bolus
// start a channel's records count answers the earliest demand given to that channel before it
// that no start answered yet (a start the bolus walk takes back answers nothing again).
class DemandWatch {
public:
    // A demand: the test channel it was given to, and the clock second.
    struct Demand {
        int testChannel = 0;
        int second = 0;
        bool operator==(const Demand&) const = default;
    };

    // The newest records of the run's channels.
    void seen(const std::vector<RunAnswers::Channel>& channels);
    // A demand given to the test channel at the clock second.
    void given(int testChannel, int second);
    // The demands no bolus start answered, in the order they were given.
    std::vector<Demand> unanswered() const;
    // How many test channels demands were given to.
    int channelsDemanded() const;

    // The bolus starts counted by the last record of a channel's live data string; -1 without one.
    static int64_t bolusStarts(const QString& data);

private:
    struct Given {
        int second = 0;
        bool answered = false;
    };
    struct Channel {
        std::vector<Given> given;
        std::vector<size_t> answeredInOrder; // the demands answered, in the order of their starts
        int64_t starts = -1;
    };
    std::map<int, Channel> m_channels; // by test channel
    std::vector<Demand> m_order;        // every demand, in the order given
};

} // namespace orvex::app
