#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace linkserver {

// The server's objects as clients see them: each object gets an object path on the bus, and
// every path handed to a client counts as one reference of that client, released by the client
// (or when it leaves the bus). An object lives while the server or any client holds it.
class ObjectDirectory {
public:
    static ObjectDirectory& instance();

    // What every server object shows on the bus, the directory's objects and the fixed ones alike.
    static constexpr QDBusConnection::RegisterOptions kExports = QDBusConnection::ExportAllSlots |
                                                                 QDBusConnection::ExportAllSignals |
                                                                 QDBusConnection::ExportAllProperties;

    // The connection objects are exported on; without one (unit tests) nothing is exported.
    void setConnection(const QDBusConnection& bus);
    std::optional<QDBusConnection> connection() const { return m_bus; }

    // Gives a new object its path ("<prefix><n>") and exports it.
    QString add(const std::shared_ptr<QObject>& object, const char* prefix);
    // Called by an object's destructor.
    void remove(const QString& path);

    std::shared_ptr<QObject> find(const QString& path) const;
    template <class T> std::shared_ptr<T> find(const QString& path) const {
        return std::dynamic_pointer_cast<T>(find(path));
    }

    // A reference for a client; "no object" for an empty pointer.
    QDBusObjectPath hand(const QString& peer, const std::shared_ptr<QObject>& object);
    // Returns false when the client holds no reference on that path.
    bool release(const QString& peer, const QString& path);
    // Everything a client still holds (it has left the bus).
    void releasePeer(const QString& peer);
    int referencesOf(const QString& peer) const;

    void resetForTest();

private:
    struct Held {
        std::shared_ptr<QObject> object;
        int count = 0;
    };
    std::optional<QDBusConnection> m_bus;
    std::map<QString, std::weak_ptr<QObject>> m_objects;
    std::map<const QObject*, QString> m_paths;
    std::map<QString, std::map<QString, Held>> m_references; // peer -> path -> held
    quint64 m_nextId = 1;
};

} // namespace linkserver
