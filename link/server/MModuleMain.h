#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/FTimer.h"
#include "link/server/ChannelClaimTable.h"
class QDBusServiceWatcher;

namespace linkserver {

class CQuelo4Channel;

// The server's process-wide state, shared by every client: the port array, the application
// reference count, the client registrations and the watchdog.
//
// Clients are told apart by their unique bus names. Everything a client holds (its GGlobals
// instances, its uses of ports, its object references) is recorded per client, so that each is
// given back exactly once: by the client itself, or when it leaves the bus or closes its window.
class MModuleMain : public QObject {
    Q_OBJECT
public:
    static MModuleMain& instance();

    // Start-up: the array with bounds 0 to 0 and the spare port object at index 0, count 0.
    void Main();
    // The bus the server serves on; watches its clients from then on.
    void setConnection(const QDBusConnection& bus);

    // The shared port array, indexes 0 to ArrayCount.
    std::vector<std::shared_ptr<CQuelo4Channel>> QueloArray;
    int32_t ArrayCount() const { return static_cast<int32_t>(QueloArray.size()) - 1; }
    void setArrayCount(int32_t n);
    // The analyzer channels the clients' runs have taken; a client's go when it leaves the bus.
    ChannelClaimTable claims;

    // The application reference count.
    void IncRefCount();
    void DecRefCount();
    int32_t RefCount() const { return mlRefCount; }
    // Ends the process. Whatever ends it (the last client gone, a signal, the bus gone), the
    // channels its clients started stop first: every port a client still uses is closed as
    // often as the client uses it, so the last close of each says "[BYE]", which stops every
    // channel of that analyzer. Asked again while those closes pump messages, it does nothing.
    void TeriminateApplication();
    // How the process ends; tests replace it.
    std::function<void()> exitProcess;
    bool terminated() const { return m_terminated; }

    // GGlobals instances: one counts for each client instance.
    uint32_t createInstance(const QString& peer);
    // False when the client holds no such instance (it is never released twice).
    bool releaseInstance(const QString& peer, uint32_t id);
    int instancesOf(const QString& peer) const;

    // Client registration. The process id is the client's own, from the bus.
    void RegisterInstances(const QString& peer, int32_t lPID, int32_t lHwnd, const QString& sPorts);
    void UnRegisterInstance(const QString& peer, int32_t lPID, int32_t lHwnd);
    // The client's platform layer reports that its registered window has closed.
    void WindowClosed(const QString& peer, int32_t lHwnd);

    // Uses of a port by a client: every open or share counts one, every close gives one back.
    void noteOpen(const QString& peer, const std::shared_ptr<CQuelo4Channel>& port);
    bool takeOpen(const QString& peer, const CQuelo4Channel* port);
    int opensOf(const QString& peer, const CQuelo4Channel* port) const;

    // The client's process id from the bus (0 when unknown); tests replace the lookup.
    uint32_t pidOf(const QString& peer);
    std::function<uint32_t(const QString&)> peerPidLookup;
    // A client was seen: watch it leave the bus.
    void notePeer(const QString& peer);
    // A client left the bus: give back everything it held, each thing once.
    void peerGone(const QString& peer);
    // The server is ended from outside (`reason` names why: a signal, the bus gone): traced,
    // then TeriminateApplication. A second call while the first closes ports does nothing.
    void shutDown(const QString& reason);

    // One watchdog pass: drops the first registration whose window closed and closes the ports
    // its client opened or shared among those its text lists.
    void UpdateHwnds();

    struct Registration {
        QString peer;
        int32_t hwnd = 0;
        QString ports;
        bool closed = false;
    };
    const std::vector<uint32_t>& registeredPids() const { return mcolPID; }
    const std::vector<Registration>& registrations() const { return m_registrations; }
    // Whether a watchdog pass is due (some instance's timer runs).
    bool watchdogRunning() const;

    // The COM port numbers of a registration text: the part before "@", split at ",", the
    // element after the last "," left out.
    static std::vector<int32_t> portsOfText(const QString& sPorts);

    void resetForTest();

public slots:
    // The bus the server serves on has gone (the bus daemon ended): no client can reach it any
    // more, so it ends, stopping its clients' channels first.
    void busLost();

private:
    MModuleMain() = default;
    struct Instance {
        uint32_t id = 0;
        QString peer;
        std::unique_ptr<FTimer> watchdog;
    };
    struct Peer {
        uint32_t pid = 0;
        bool pidKnown = false;
        bool gone = false;
        std::map<const CQuelo4Channel*, std::pair<std::weak_ptr<CQuelo4Channel>, int>> opens;
    };
    void startWatchdog(Instance& instance);
    bool closedWindowPending() const;
    // Starts every instance's watchdog that is not running.
    void armWatchdogs();
    void closeHeldPort(const QString& peer, const std::shared_ptr<CQuelo4Channel>& port);
    // Every use of a port the client still holds, as often as it holds it.
    void closeOpensOf(const QString& peer);
    // Every use of a port that any client still holds.
    void closeEveryOpen();

    int32_t mlRefCount = 0;
    bool m_terminated = false;
    bool m_shuttingDown = false;
    std::vector<uint32_t> mcolPID;
    std::vector<Registration> m_registrations;
    std::vector<std::unique_ptr<Instance>> m_instances;
    uint32_t m_nextInstance = 1;
    std::map<QString, Peer> m_peers;
    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace linkserver
