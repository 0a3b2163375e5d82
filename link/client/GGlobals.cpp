/*
 * Gives the process its access to the link server's global object without a visible instance. The
 * first member that needs the server has the factory create an instance and remembers the unique
 * bus name that answered; later calls go to that name, so they stay with one server even if
 * another takes over the well-known name. When that server ends, calls fail until renewServer
 * replaces the instance, and serverGone is the test for it. Instances are kept per bus name in a
 * map that all members share.
 */
#include "link/client/GGlobals.h"

#include "link/client/CQuelo4Channel.h"
#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"
#include "link/client/LinkWindowWatch.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <map>

namespace OrvexQueloLink {

namespace {
// An empty `server` marks an instance that is not made yet; `id` is the number the factory
// answered.
struct Instance {
    QString server;
    uint id = 0;
};

// This process's implicit instances, one for each bus name the process uses.
std::map<QString, Instance>& instances() {
    // A std::map keeps its elements in place, so a reference to one instance stays valid when
    // another bus name is added.
    static std::map<QString, Instance> made;
    return made;
}

// The instance is filled only after the call and its value have both succeeded. A failure raises
// before that and leaves `server` empty, so the next use tries again.
void makeInstance(Instance& instance, int timeoutMs) {
    QString server;
    const QDBusMessage reply = LinkConnection::callServer(LinkBus::kFactoryPath, LinkBus::kFactoryInterface,
                                                          "CreateGGlobals", {}, &server, timeoutMs);
    instance.id = LinkConnection::first(reply).toUInt();
    instance.server = server;
}

// The instance of the bus name in use, made at the first use of a member.
const Instance& implicitInstance() {
    // The bus name is read anew each time, and a name not seen before gets an empty entry here,
    // which the next line fills.
    Instance& instance = instances()[LinkBus::serviceName()];
    if (instance.server.isEmpty()) makeInstance(instance, LinkConnection::kStartTimeoutMs);
    return instance;
}

// The first call may take the long start time-out while the instance is made; the call itself then
// has the bus's default one.
QDBusMessage call(const char* method, const QVariantList& args = {}) {
    return LinkConnection::call(implicitInstance().server, QString::fromLatin1(LinkBus::kGGlobalsPath),
                                LinkBus::kGGlobalsInterface, method, args);
}
} // namespace

QString GGlobals::server() {
    return implicitInstance().server;
}

bool GGlobals::serverGone() {
    // Looks up with find rather than through implicitInstance, so that asking does not start a
    // server.
    const auto it = instances().find(LinkBus::serviceName());
    if (it == instances().end() || it->second.server.isEmpty()) return false;
    QDBusConnection bus = LinkConnection::bus();
    if (!bus.isConnected() || !bus.interface()) return true;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(it->second.server);
    // A question the bus cannot answer counts as gone. The test is on the unique name, which a bus
    // does not hand out again, so a new server is not mistaken for the old one.
    return !owned.isValid() || !owned.value();
}

void GGlobals::renewServer(int timeoutMs) {
    Instance& instance = instances()[LinkBus::serviceName()];
    // The old name is dropped first. If makeInstance then raises, the entry stays empty:
    // serverGone answers false, and the next member that needs the server makes the instance.
    instance = Instance{};
    makeInstance(instance, timeoutMs);
}

std::shared_ptr<CQuelo4Channel> GGlobals::QueloChannel(int32_t lIndex) {
    const QDBusMessage reply = call("QueloChannel", {static_cast<int>(lIndex)});
    return LinkRemoteObject::adopt<CQuelo4Channel>(
        implicitInstance().server, qvariant_cast<QDBusObjectPath>(LinkConnection::first(reply)));
}

std::vector<std::shared_ptr<CQuelo4Channel>> GGlobals::QueloArray() {
    const QDBusMessage reply = call("QueloArray");
    QList<QDBusObjectPath> paths;
    const QVariant value = LinkConnection::first(reply);
    // The list may arrive still marshalled, as a QDBusArgument that has to be streamed out, or
    // already converted to a list of paths.
    if (value.canConvert<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> paths;
    else
        paths = qvariant_cast<QList<QDBusObjectPath>>(value);
    std::vector<std::shared_ptr<CQuelo4Channel>> ports;
    ports.reserve(static_cast<size_t>(paths.size()));
    // The server's order is kept, so a position in the result is the index QueloChannel takes.
    for (const QDBusObjectPath& path : paths)
        ports.push_back(LinkRemoteObject::adopt<CQuelo4Channel>(implicitInstance().server, path));
    return ports;
}

int32_t GGlobals::ArrayCount() {
    return LinkConnection::property(implicitInstance().server, QString::fromLatin1(LinkBus::kGGlobalsPath),
                                    LinkBus::kGGlobalsInterface, "ArrayCount")
        .toInt();
}

void GGlobals::ArrayCount(int32_t n) {
    LinkConnection::setProperty(implicitInstance().server, QString::fromLatin1(LinkBus::kGGlobalsPath),
                                LinkBus::kGGlobalsInterface, "ArrayCount", static_cast<int>(n));
}

// The window is watched only once the server has accepted the registration; a failed call raises
// before that.
void GGlobals::RegisterInstances(int32_t lPID, int32_t lHwnd, const QString& sPorts) {
    call("RegisterInstances", {static_cast<int>(lPID), static_cast<int>(lHwnd), sPorts});
    LinkWindowWatch::instance().watch(implicitInstance().server, lHwnd);
}

// If the call fails, the window stays watched.
void GGlobals::UnRegisterInstance(int32_t lPID, int32_t lHwnd) {
    call("UnRegisterInstance", {static_cast<int>(lPID), static_cast<int>(lHwnd)});
    LinkWindowWatch::instance().forget(lHwnd);
}

QString GGlobals::ClaimChannel(int32_t comPort, int32_t key, uint32_t run, const QString& who) {
    return LinkConnection::first(
               call("ClaimChannel", {static_cast<int>(comPort), static_cast<int>(key), static_cast<uint>(run), who}))
        .toString();
}

// Goes around implicitInstance, which would start a server just to release something in it.
void GGlobals::ReleaseChannel(int32_t comPort, int32_t key, uint32_t run) {
    const auto it = instances().find(LinkBus::serviceName());
    // No server was ever asked: nothing was taken there.
    if (it == instances().end() || it->second.server.isEmpty()) return;
    // Nobody reads the reply, so a release that fails raises nothing here.
    LinkConnection::post(it->second.server, QString::fromLatin1(LinkBus::kGGlobalsPath), LinkBus::kGGlobalsInterface,
                         "ReleaseChannel", {static_cast<int>(comPort), static_cast<int>(key), static_cast<uint>(run)});
}

QString GGlobals::ChannelHolder(int32_t comPort, int32_t key, uint32_t run) {
    return LinkConnection::first(
               call("ChannelHolder", {static_cast<int>(comPort), static_cast<int>(key), static_cast<uint>(run)}))
        .toString();
}

} // namespace OrvexQueloLink
