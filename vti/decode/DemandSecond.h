#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace vti {

// The second of its channel's run in which a command reached the analyzer, read from what the
// link server had of the port's channels as it wrote the command (bus member RecordsAtSend:
// entries "record|ms" joined by ";", the channel's newest data line and how far its run was
// then by the timing of its records, in ms of the channel's own clock).
class DemandSecond {
public:
    // The second (1 is the run's first) of the analyzer channel `key` (1..4) in which the
    // command came: the one after the channel's newest record, or a later one where the timing
    // of its records shows that its clock had gone past that second's end. -1 where the entry
    // holds no record of that channel.
    // `trailMs`: how long the channel's records come after their second's end at least, which the
    // timing of its records leaves their clock behind the analyzer's by.
    static double atSend(const QString& channelsAtSend, int key, int64_t trailMs = 0);
    // How far the run of the analyzer channel `key` was (ms of its own clock) when the link
    // server read its channels (bus member ChannelClocks, the same form); none where the entry
    // holds no timed record of that channel.
    static std::optional<int64_t> clockMs(const QString& channelsAt, int key);
};

} // namespace vti
