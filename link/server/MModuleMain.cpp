#include "link/server/MModuleMain.h"

#include "common/FTimer.h"
#include "common/Guard.h"
#include "common/Trace.h"
#include "link/server/CQuelo4Channel.h"
#include "link/server/ObjectDirectory.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace linkserver {

namespace {
constexpr const char* kModule = "OrvexQueloLink.MModuleMain.";
constexpr int kWatchdogMs = 100;
} // namespace

MModuleMain& MModuleMain::instance() {
    static MModuleMain* module = new MModuleMain; // lives until the process ends
    return *module;
}

void MModuleMain::Main() {
    orvex::guarded("OrvexQueloLink.MModuleMain.Main", [&] {
        QueloArray.clear();
        QueloArray.resize(1);
        mlRefCount = 0;
        QueloArray[0] = CQuelo4Channel::create();
    });
}

void MModuleMain::setConnection(const QDBusConnection& bus) {
    m_bus = bus;
    // The bus connection's own signal that the bus has gone (the bus daemon ended, e.g. with the
    // terminal's Ctrl-C that the server's own session kept from the server itself).
    m_bus->connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                   QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                   SLOT(busLost()));
    m_watcher = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        // Not inside whatever call is running now: the next pass of the event loop.
        QTimer::singleShot(0, this, [this, name] { peerGone(name); });
    });
}

void MModuleMain::setArrayCount(int32_t n) {
    orvex::guarded("OrvexQueloLink.GGlobals.ArrayCount", [&] {
        if (n < 0) orvex::raise(orvex::err::SubscriptOutOfRange);
        QueloArray.resize(static_cast<size_t>(n) + 1);
        for (size_t i = 1; i < QueloArray.size(); ++i)
            if (!QueloArray[i]) QueloArray[i] = CQuelo4Channel::create();
    });
}

void MModuleMain::IncRefCount() {
    orvex::guarded("OrvexQueloLink.MModuleMain.IncRefCount", [&] {
        ++mlRefCount;
        mTrace::Trace(QStringLiteral("IncRefCount :: ") + QString::number(mlRefCount));
    });
}

void MModuleMain::DecRefCount() {
    orvex::guarded("OrvexQueloLink.MModuleMain.DecRefCount", [&] {
        --mlRefCount;
        mTrace::Trace(QStringLiteral("DecRefCount :: ") + QString::number(mlRefCount));
        if (mlRefCount <= 0) TeriminateApplication();
    });
}

void MModuleMain::TeriminateApplication() {
    if (m_shuttingDown) return;
    m_shuttingDown = true;
    // Nobody would be left to stop the channels that run on the ports still in use.
    closeEveryOpen();
    mTrace::Trace(QStringLiteral("TeriminateApplication :: "));
    m_terminated = true;
    if (exitProcess)
        exitProcess();
    else
        ::_exit(0); // at once: no object clean-up and nothing more sent to the analyzers
}

uint32_t MModuleMain::createInstance(const QString& peer) {
    notePeer(peer);
    auto inst = std::make_unique<Instance>();
    inst->id = m_nextInstance++;
    inst->peer = peer;
    const uint32_t id = inst->id;
    m_instances.push_back(std::move(inst));
    IncRefCount();
    return id;
}

bool MModuleMain::releaseInstance(const QString& peer, uint32_t id) {
    auto it = std::find_if(m_instances.begin(), m_instances.end(),
                           [&](const auto& inst) { return inst->id == id && inst->peer == peer; });
    if (it == m_instances.end()) return false;
    std::unique_ptr<Instance> gone = std::move(*it);
    m_instances.erase(it);
    if (gone->watchdog) gone->watchdog->StopTimer();
    if (RefCount() <= 0)
        TeriminateApplication();
    else
        DecRefCount();
    return true;
}

int MModuleMain::instancesOf(const QString& peer) const {
    return static_cast<int>(std::count_if(m_instances.begin(), m_instances.end(),
                                          [&](const auto& inst) { return inst->peer == peer; }));
}

uint32_t MModuleMain::pidOf(const QString& peer) {
    Peer& p = m_peers[peer];
    if (!p.pidKnown) {
        if (peerPidLookup) {
            p.pid = peerPidLookup(peer);
        } else if (m_bus) {
            const QDBusReply<uint> reply = m_bus->interface()->servicePid(peer);
            p.pid = reply.isValid() ? reply.value() : 0;
        }
        p.pidKnown = true;
    }
    return p.pid;
}

void MModuleMain::notePeer(const QString& peer) {
    if (peer.isEmpty() || m_peers.count(peer)) return;
    m_peers[peer];
    if (m_watcher && m_bus) {
        m_watcher->addWatchedService(peer);
        // It may have left before the watch was set.
        if (!m_bus->interface()->isServiceRegistered(peer).value())
            QTimer::singleShot(0, this, [this, peer] { peerGone(peer); });
    }
}

void MModuleMain::RegisterInstances(const QString& peer, int32_t lPID, int32_t lHwnd, const QString& sPorts) {
    orvex::guarded("OrvexQueloLink.GGlobals.RegisterInstances", [&] {
        notePeer(peer);
        // The caller's process id is taken from the bus, whatever the caller says it is.
        const uint32_t pid = pidOf(peer);
        if (!peerPidLookup && m_bus && lPID != static_cast<int32_t>(pid))
            mTrace::Trace(QStringLiteral("RegisterInstances :: process id ") + QString::number(lPID) +
                          QStringLiteral(" replaced by the caller's ") + QString::number(pid));
        if (std::find(mcolPID.begin(), mcolPID.end(), pid) == mcolPID.end()) mcolPID.push_back(pid);
        // A window is known per client: window ids are the client's own.
        const bool known =
            std::any_of(m_registrations.begin(), m_registrations.end(),
                        [&](const Registration& r) { return r.peer == peer && r.hwnd == lHwnd; });
        if (!known) m_registrations.push_back(Registration{peer, lHwnd, sPorts, false});
        for (auto& inst : m_instances) {
            if (inst->peer == peer) {
                if (!inst->watchdog) startWatchdog(*inst);
                break;
            }
        }
    });
}

void MModuleMain::UnRegisterInstance(const QString& peer, int32_t lPID, int32_t lHwnd) {
    orvex::guarded("OrvexQueloLink.GGlobals.UnRegisterInstance", [&] {
        // Only the client that registered a window can take it back, and only its own process id.
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [&](const Registration& r) { return r.peer == peer && r.hwnd == lHwnd; });
        if (it != m_registrations.end()) m_registrations.erase(it);
        const uint32_t pid = pidOf(peer);
        if (!peerPidLookup && m_bus && lPID != static_cast<int32_t>(pid))
            mTrace::Trace(QStringLiteral("UnRegisterInstance :: process id ") + QString::number(lPID) +
                          QStringLiteral(" replaced by the caller's ") + QString::number(pid));
        auto p = std::find(mcolPID.begin(), mcolPID.end(), pid);
        if (p != mcolPID.end()) mcolPID.erase(p);
    });
}

void MModuleMain::WindowClosed(const QString& peer, int32_t lHwnd) {
    orvex::guarded("OrvexQueloLink.GGlobals.WindowClosed", [&] {
        bool marked = false;
        for (auto& r : m_registrations)
            if (r.peer == peer && r.hwnd == lHwnd) marked = r.closed = true;
        if (marked) armWatchdogs();
    });
}

bool MModuleMain::closedWindowPending() const {
    return std::any_of(m_registrations.begin(), m_registrations.end(),
                       [](const Registration& r) { return r.closed; });
}

bool MModuleMain::watchdogRunning() const {
    return std::any_of(m_instances.begin(), m_instances.end(),
                       [](const auto& inst) { return inst->watchdog && inst->watchdog->isRunning(); });
}

void MModuleMain::armWatchdogs() {
    for (const auto& inst : m_instances)
        if (inst->watchdog && !inst->watchdog->isRunning()) inst->watchdog->StartTimer();
}

// The watchdog runs only while a closed window waits for its pass: a pass finds nothing to do
// otherwise, and a server that wakes ten times a second for nothing costs its share of the
// machine for the whole of a run.
void MModuleMain::startWatchdog(Instance& inst) {
    inst.watchdog = std::make_unique<FTimer>();
    inst.watchdog->setTimeOut(kWatchdogMs);
    FTimer* timer = inst.watchdog.get();
    QObject::connect(timer, &FTimer::TimeOut, timer, [this, timer] {
        orvex::guarded("OrvexQueloLink.GGlobals.mfrmTimer_TimeOut", [&] {
            if (!m_registrations.empty()) UpdateHwnds();
        });
        // The pass may have released this instance (and its timer) on the way.
        if (!closedWindowPending()) return;
        for (const auto& i : m_instances)
            if (i->watchdog.get() == timer) {
                timer->StartTimer();
                break;
            }
    });
    if (closedWindowPending()) timer->StartTimer();
}

std::vector<int32_t> MModuleMain::portsOfText(const QString& sPorts) {
    std::vector<int32_t> ports;
    const int at = sPorts.indexOf(QLatin1Char('@'));
    const QString head = at < 0 ? sPorts : sPorts.left(at);
    const QStringList parts = orvex::rt::split(head, QStringLiteral(","));
    for (int k = 0; k + 1 < parts.size(); ++k)
        ports.push_back(static_cast<int32_t>(orvex::rt::leadingNumber(parts.at(k))));
    return ports;
}

void MModuleMain::UpdateHwnds() {
    orvex::guarded("OrvexQueloLink.MModuleMain.UpdateHwnds", [&] {
        auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                               [](const Registration& r) { return r.closed; });
        if (it == m_registrations.end()) return;
        const Registration gone = *it;
        m_registrations.erase(it);
        // Take the ports and the array once: closing pumps messages, and calls run meanwhile.
        const std::vector<int32_t> ports = portsOfText(gone.ports);
        std::vector<std::shared_ptr<CQuelo4Channel>> array(QueloArray.begin() + 1, QueloArray.end());
        for (const auto& port : array) {
            if (!port) continue;
            for (int32_t number : ports) {
                if (port->Port() == number && opensOf(gone.peer, port.get()) > 0)
                    closeHeldPort(gone.peer, port);
            }
        }
    });
}

void MModuleMain::noteOpen(const QString& peer, const std::shared_ptr<CQuelo4Channel>& port) {
    if (peer.isEmpty() || !port) return;
    auto& entry = m_peers[peer].opens[port.get()];
    entry.first = port;
    ++entry.second;
}

bool MModuleMain::takeOpen(const QString& peer, const CQuelo4Channel* port) {
    auto p = m_peers.find(peer);
    if (p == m_peers.end()) return false;
    auto it = p->second.opens.find(port);
    if (it == p->second.opens.end() || it->second.second <= 0) return false;
    if (--it->second.second == 0) p->second.opens.erase(it);
    return true;
}

int MModuleMain::opensOf(const QString& peer, const CQuelo4Channel* port) const {
    auto p = m_peers.find(peer);
    if (p == m_peers.end()) return 0;
    auto it = p->second.opens.find(port);
    return it == p->second.opens.end() ? 0 : it->second.second;
}

void MModuleMain::closeHeldPort(const QString& peer, const std::shared_ptr<CQuelo4Channel>& port) {
    if (takeOpen(peer, port.get()))
        orvex::step("OrvexQueloLink.MModuleMain.UpdateHwnds", [&] { port->closePort(); });
}

void MModuleMain::peerGone(const QString& peer) {
    orvex::guarded("OrvexQueloLink.MModuleMain.CheckProcess", [&] {
        auto p = m_peers.find(peer);
        if (p == m_peers.end() || p->second.gone) return;
        p->second.gone = true;
        const uint32_t pid = p->second.pid;
        // Its registrations go, with its process id.
        m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(),
                                             [&](const Registration& r) { return r.peer == peer; }),
                              m_registrations.end());
        if (p->second.pidKnown) {
            auto it = std::find(mcolPID.begin(), mcolPID.end(), pid);
            if (it != mcolPID.end()) mcolPID.erase(it);
        }
        // The ports it opened or shared, as often as it did: the last user's close says "[BYE]".
        closeOpensOf(peer);
        // The objects it held, and the channels its runs had taken.
        ObjectDirectory::instance().releasePeer(peer);
        claims.releasePeer(peer);
        // Its GGlobals instances, each once; the last one ends the server.
        std::vector<uint32_t> ids;
        for (const auto& inst : m_instances)
            if (inst->peer == peer) ids.push_back(inst->id);
        for (uint32_t id : ids)
            releaseInstance(peer, id);
        if (m_watcher) m_watcher->removeWatchedService(peer);
    });
}

void MModuleMain::closeOpensOf(const QString& peer) {
    auto p = m_peers.find(peer);
    if (p == m_peers.end()) return;
    std::vector<std::pair<std::shared_ptr<CQuelo4Channel>, int>> opens;
    for (auto& [key, entry] : p->second.opens)
        if (auto port = entry.first.lock()) opens.emplace_back(port, entry.second);
    for (auto& [port, count] : opens)
        for (int k = 0; k < count; ++k)
            closeHeldPort(peer, port);
}

void MModuleMain::closeEveryOpen() {
    orvex::guarded("OrvexQueloLink.MModuleMain.TeriminateApplication", [&] {
        // The peers are taken first: the closes pump messages, and calls may come in meanwhile.
        std::vector<QString> peers;
        for (const auto& [name, peer] : m_peers)
            if (!peer.gone) peers.push_back(name);
        for (const QString& peer : peers)
            closeOpensOf(peer);
    });
}

void MModuleMain::shutDown(const QString& reason) {
    if (m_shuttingDown) return;
    mTrace::Trace(QStringLiteral("ShutDown :: ") + reason);
    TeriminateApplication();
}

void MModuleMain::busLost() {
    shutDown(QStringLiteral("the bus has gone"));
}

void MModuleMain::resetForTest() {
    QueloArray.clear();
    mlRefCount = 0;
    m_terminated = false;
    m_shuttingDown = false;
    mcolPID.clear();
    m_registrations.clear();
    m_instances.clear();
    m_peers.clear();
    claims.clear();
    exitProcess = nullptr;
    peerPidLookup = nullptr;
}

} // namespace linkserver
