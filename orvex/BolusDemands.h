#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace orvex::app {

// The bolus demands of `orvex run --trigger` against the PCA row of the channel they reach.
class BolusDemands {
public:
    // The demands (clock seconds after the start) that come once the row's stop time has stopped
    // its channel, which no pump is there to take: a warning naming them, the channel and the
    // stop time; empty when every demand comes before it, or the row stops by no time.
    // The demands at seconds after the stop time count: a demand at the stop time's own second is
    // given in the channel's last second, before the record that stops it.
    static QString afterStopTime(const QString& pcaRow, const std::vector<int>& seconds, int testChannel);
    // The second (of the channel's run) the PCA row's stop time ends its channel's run in, with
    // the time as the row gives it; none where the row stops by no time.
    struct StopTime {
        int second = 0;
        QString text; // "00:02:00"
    };
    static std::optional<StopTime> stopTime(const QString& pcaRow);

    // Why a demand was never given: the run came to no moment to give it.
    struct Left {
        enum Kind {
            NotStarted,   // the run never measured
            Signal,       // a signal (`detail`: "SIGINT") stopped the run before its second
            BrokenOff,    // the run was broken off before it (a lost analyzer, a stall)
            Lost,         // its channel was lost before it
            ChannelEnded, // its channel had ended by its own rule (`detail`: "volume reached")
            RunEnded,     // the run had ended before it
            // The run fell behind (a program held up) past the demand's second, and by the time
            // it could give it its channel's run had ended (`endSecond`, -1 where not known; by
            // `detail`: "stop time 00:02:00", "volume reached"): a press then would reach the
            // analyzer after the channel's end.
            EndedMeanwhile,
        };
        Kind kind = RunEnded;
        int testChannel = 0;
        QString detail;
        int endSecond = -1;
    };
    // "channel 1 had ended before its second came (volume reached)", for "the bolus demand at
    // 5000 s was not given: ...".
    static QString notGivenWhy(const Left& left);

    // The run's channels that --trigger gives no demand to while it gives some their own
    // (CHANNEL:SECONDS and no demands for every channel): a warning naming them, empty when
    // every channel has demands or none has.
    static QString channelsWithout(const std::vector<int>& runChannels, const std::vector<int>& demanded);
};

} // namespace orvex::app
