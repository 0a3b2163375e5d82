#include "link/client/GGlobals.h"

#include "link/client/CQuelo4Channel.h"
#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"
#include "link/client/LinkWindowWatch.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <map>

namespace OrvexQueloLink {

namespace {
struct Instance {
    QString server;
    uint id = 0;
};

// This process's implicit instance, made at the first use of a member (one for each bus name
// the process uses).
const Instance& implicitInstance() {
    static std::map<QString, Instance> instances;
    Instance& instance = instances[LinkBus::serviceName()];
    if (instance.server.isEmpty()) {
        QString server;
        const QDBusMessage reply = LinkConnection::callServer(
            LinkBus::kFactoryPath, LinkBus::kFactoryInterface, "CreateGGlobals", {}, &server);
        instance.id = LinkConnection::first(reply).toUInt();
        instance.server = server;
    }
    return instance;
}

QDBusMessage call(const char* method, const QVariantList& args = {}) {
    return LinkConnection::call(implicitInstance().server, QString::fromLatin1(LinkBus::kGGlobalsPath),
                                LinkBus::kGGlobalsInterface, method, args);
}
} // namespace

QString GGlobals::server() {
    return implicitInstance().server;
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
    if (value.canConvert<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> paths;
    else
        paths = qvariant_cast<QList<QDBusObjectPath>>(value);
    std::vector<std::shared_ptr<CQuelo4Channel>> ports;
    ports.reserve(static_cast<size_t>(paths.size()));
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

void GGlobals::RegisterInstances(int32_t lPID, int32_t lHwnd, const QString& sPorts) {
    call("RegisterInstances", {static_cast<int>(lPID), static_cast<int>(lHwnd), sPorts});
    LinkWindowWatch::instance().watch(implicitInstance().server, lHwnd);
}

void GGlobals::UnRegisterInstance(int32_t lPID, int32_t lHwnd) {
    call("UnRegisterInstance", {static_cast<int>(lPID), static_cast<int>(lHwnd)});
    LinkWindowWatch::instance().forget(lHwnd);
}

} // namespace OrvexQueloLink
