/*
 * Shares one proxy per server object within this process and passes its property reads, writes and
 * calls on to LinkConnection. Paths from the server go through adopt, which makes a proxy only
 * when the cache, keyed by server and path, has no live one of the wanted type. The cache holds
 * weak pointers, so the last holder's release runs the destructor, which drops the entry and gives
 * the server's reference back.
 */
#include "link/client/LinkRemoteObject.h"

#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"

#include <QCoreApplication>

namespace OrvexQueloLink {

// The interface name is kept as a bare pointer, so it must outlive the proxy, as a string literal
// does.
LinkRemoteObject::LinkRemoteObject(QString server, QString path, const char* interface)
    : m_server(std::move(server)), m_path(std::move(path)), m_interface(interface) {}

LinkRemoteObject::~LinkRemoteObject() {
    cache().erase({m_server, m_path});
    // Nobody waits for this: a server that has gone needs no release.
    if (QCoreApplication::instance()) releaseExtra(m_server, m_path);
}

// Also fills in `server`, which adopt needs for the cache key. If the reply's first value is no
// object path, the cast yields an empty one and adopt returns null.
QDBusObjectPath LinkRemoteObject::callFactory(const char* method, QString& server) {
    const QDBusMessage reply =
        LinkConnection::callServer(LinkBus::kFactoryPath, LinkBus::kFactoryInterface, method, {}, &server);
    return qvariant_cast<QDBusObjectPath>(LinkConnection::first(reply));
}

QDBusObjectPath LinkRemoteObject::pathOf(const LinkRemoteObject* object) {
    return QDBusObjectPath(object ? object->m_path : QString::fromLatin1(LinkBus::kNoObjectPath));
}

bool LinkRemoteObject::isNoObject(const QDBusObjectPath& path) {
    return path.path().isEmpty() || path.path() == QLatin1String(LinkBus::kNoObjectPath);
}

std::map<std::pair<QString, QString>, std::weak_ptr<QObject>>& LinkRemoteObject::cache() {
    // Never destroyed: a proxy held by an object that lives until the program ends (a run the
    // host keeps) leaves the cache in its destructor, which may come after the destructors of
    // the statics.
    static auto* proxies = new std::map<std::pair<QString, QString>, std::weak_ptr<QObject>>;
    return *proxies;
}

std::shared_ptr<QObject> LinkRemoteObject::cached(const QString& server, const QString& path) {
    auto it = cache().find({server, path});
    return it == cache().end() ? nullptr : it->second.lock();
}

// Assignment replaces an expired entry under the same key, where an insert would leave the dead
// one in place.
void LinkRemoteObject::remember(const QString& server, const QString& path,
                                const std::shared_ptr<QObject>& proxy) {
    cache()[{server, path}] = proxy;
}

// Each path handed out brings one reference, but a proxy keeps only one: for a path received
// twice, adopt releases one at once and the destructor the other.
void LinkRemoteObject::releaseExtra(const QString& server, const QString& path) {
    LinkConnection::post(server, QString::fromLatin1(LinkBus::kFactoryPath), LinkBus::kFactoryInterface,
                         "Release", {QVariant::fromValue(QDBusObjectPath(path))});
}

QVariant LinkRemoteObject::get(const char* name) const {
    return LinkConnection::property(m_server, m_path, m_interface, name);
}

void LinkRemoteObject::set(const char* name, const QVariant& value) const {
    LinkConnection::setProperty(m_server, m_path, m_interface, name, value);
}

QDBusMessage LinkRemoteObject::invoke(const char* method, const QVariantList& args, bool pumping,
                                      int timeoutMs) const {
    return LinkConnection::call(m_server, m_path, m_interface, method, args, pumping, timeoutMs);
}

QDBusPendingCall LinkRemoteObject::send(const char* method, const QVariantList& args) const {
    return LinkConnection::send(m_server, m_path, m_interface, method, args);
}

QDBusPendingCall LinkRemoteObject::sendGet(const char* name) const {
    return LinkConnection::sendPropertyGet(m_server, m_path, m_interface, name);
}

} // namespace OrvexQueloLink
