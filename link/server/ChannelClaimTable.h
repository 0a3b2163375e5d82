#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <utility>

namespace linkserver {

// The analyzer channels the runs of this server's clients have taken, one holder each. The
// server takes one call at a time, so a take is one step that two runs cannot both pass, however
// close together they ask. A run is its client (the unique bus name) and a number the client
// gives it, so that two runs of one process are told apart too. A client that leaves the bus,
// however its process ended (a kill too), lets its channels go with it: nothing stays behind.
//
// A channel is known by the device its COM port maps to (its device numbers; a pseudo-terminal's
// also by the moment it was made, as its number goes to the next one made once it is gone) and
// the key, so that two COM names of one device meet at one claim.
class ChannelClaimTable {
public:
    // Empty when the run holds the channel now (also when it did before); else who holds it.
    QString take(const QString& peer, uint32_t run, int32_t comPort, int32_t key, const QString& who);
    void release(const QString& peer, uint32_t run, int32_t comPort, int32_t key);
    // Who holds the channel when another run does; empty when it is free or the run's own.
    QString heldByOther(const QString& peer, uint32_t run, int32_t comPort, int32_t key) const;
    // Every channel of the client's runs.
    void releasePeer(const QString& peer);
    void clear() { m_claims.clear(); }
    bool empty() const { return m_claims.empty(); }

    // The name a COM port's channel is known by.
    static QString channelName(int32_t comPort, int32_t key);

private:
    struct Holder {
        QString peer;
        uint32_t run = 0;
        QString who;
    };
    std::map<QString, Holder> m_claims; // channelName() to its holder
};

} // namespace linkserver
