#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>

namespace OrvexQueloLink {

// A proxy for one object of the link server. Each proxy holds one reference on the server's
// object and gives it back when the last holder in this process lets the proxy go. One path
// gives one proxy, so holders in this process share it as they would share the object.
class LinkRemoteObject : public QObject {
    Q_OBJECT
public:
    LinkRemoteObject(QString server, QString path, const char* interface);
    ~LinkRemoteObject() override;
    LinkRemoteObject(const LinkRemoteObject&) = delete;
    LinkRemoteObject& operator=(const LinkRemoteObject&) = delete;

    const QString& server() const { return m_server; }
    const QString& path() const { return m_path; }
    // The path to hand to the server for this object, "no object" for none.
    static QDBusObjectPath pathOf(const LinkRemoteObject* object);

    // The proxy for a path the server handed out (with one reference for this process).
    template <class T> static std::shared_ptr<T> adopt(const QString& server, const QDBusObjectPath& path) {
        if (isNoObject(path)) return nullptr;
        if (auto known = std::dynamic_pointer_cast<T>(cached(server, path.path()))) {
            releaseExtra(server, path.path());
            return known;
        }
        auto proxy = std::make_shared<T>(server, path.path());
        remember(server, path.path(), proxy);
        return proxy;
    }

protected:
    // A new object the server's factory makes with `factoryMethod` (starts the server when none
    // runs), with its proxy.
    template <class T> static std::shared_ptr<T> createInServer(const char* factoryMethod) {
        QString server;
        const QDBusObjectPath path = callFactory(factoryMethod, server);
        return adopt<T>(server, path);
    }

    QVariant get(const char* name) const;
    void set(const char* name, const QVariant& value) const;
    QDBusMessage invoke(const char* method, const QVariantList& args = {}, bool pumping = false,
                        int timeoutMs = -1) const;
    // A call, or a property read, sent without waiting for its reply (LinkConnection::send).
    QDBusPendingCall send(const char* method, const QVariantList& args = {}) const;
    QDBusPendingCall sendGet(const char* name) const;

private:
    // The path of the object the factory's method made; `server` is set to the server that made it.
    static QDBusObjectPath callFactory(const char* method, QString& server);
    static bool isNoObject(const QDBusObjectPath& path);
    static std::shared_ptr<QObject> cached(const QString& server, const QString& path);
    static void remember(const QString& server, const QString& path, const std::shared_ptr<QObject>& proxy);
    static void releaseExtra(const QString& server, const QString& path);
    static std::map<std::pair<QString, QString>, std::weak_ptr<QObject>>& cache();

    QString m_server;
    QString m_path;
    const char* m_interface;
};

} // namespace OrvexQueloLink
