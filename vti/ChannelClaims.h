#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace vti {

// The analyzer channels a run has taken, each held as an exclusive lock on a file of its own that
// names the channel by its device and key. Taking a channel is one step that two runs cannot both
// pass, whichever process they run in (two runs of one process too) and however close together
// they start: the system grants the lock to one of them. The run that finds it held is refused.
// A lock is the holder's for as long as it keeps it open: a run that ends, however it ends (a
// kill too), lets its channels go with its process.
class ChannelClaims {
public:
    ChannelClaims() = default;
    ~ChannelClaims();
    ChannelClaims(const ChannelClaims&) = delete;
    ChannelClaims& operator=(const ChannelClaims&) = delete;

    // Takes the channel for this run; true when this run holds it now (also when it did before),
    // false when another run holds it. A lock that cannot be made at all (no folder for it) does
    // not hold a run up: that is traced, and the channel is taken as the run's.
    bool take(int32_t comPort, int32_t key);
    void release(int32_t comPort, int32_t key);
    void releaseAll();
    // Lets go of every channel held but these.
    void keepOnly(const std::set<std::pair<int32_t, int32_t>>& channels);
    bool holds(int32_t comPort, int32_t key) const;

    // The lock file of a channel: the device the COM port is mapped to (the device itself, so
    // that two names of one device meet at one lock) and the key.
    static QString lockPath(int32_t comPort, int32_t key);

private:
    struct Held {
        int fd = -1;
        QByteArray path;
    };
    static void letGo(const Held& held);
    std::map<std::pair<int32_t, int32_t>, Held> m_held; // (COM port, key) to the open lock file
};

} // namespace vti
