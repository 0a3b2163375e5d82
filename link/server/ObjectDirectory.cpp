/*
 * Keeps the server's objects reachable by bus path and counts, per client, the paths handed out.
 * An object must go through add first, since hand only looks up the path recorded for its address.
 * The directory's own entries are weak; the strong holds sit in the clients' counts, which release
 * and releasePeer give back.
 */
#include "link/server/ObjectDirectory.h"

#include "link/client/LinkBus.h"

namespace linkserver {

ObjectDirectory& ObjectDirectory::instance() {
    static ObjectDirectory directory;
    return directory;
}

void ObjectDirectory::setConnection(const QDBusConnection& bus) {
    m_bus = bus;
    // Objects made before the bus was there (the spare port object of start-up) are exported now.
    for (const auto& [path, weak] : m_objects)
        if (auto object = weak.lock()) m_bus->registerObject(path, object.get(), kExports);
}

QString ObjectDirectory::add(const std::shared_ptr<QObject>& object, const char* prefix) {
    const QString path = QString::fromLatin1(prefix) + QString::number(m_nextId++);
    m_objects[path] = object;
    m_paths[object.get()] = path;
    if (m_bus) m_bus->registerObject(path, object.get(), kExports);
    return path;
}

void ObjectDirectory::remove(const QString& path) {
    if (m_bus) m_bus->unregisterObject(path);
    auto it = m_objects.find(path);
    if (it == m_objects.end()) return;
    // In an object's destructor its weak pointer has already expired and cannot give the address,
    // so the entry is searched by its path. Left behind, it would give the old path to a new
    // object at the same address that was never added.
    for (auto p = m_paths.begin(); p != m_paths.end(); ++p)
        if (p->second == path) {
            m_paths.erase(p);
            break;
        }
    m_objects.erase(it);
}

std::shared_ptr<QObject> ObjectDirectory::find(const QString& path) const {
    auto it = m_objects.find(path);
    return it == m_objects.end() ? nullptr : it->second.lock();
}

QDBusObjectPath ObjectDirectory::hand(const QString& peer, const std::shared_ptr<QObject>& object) {
    if (!object) return QDBusObjectPath(QString::fromLatin1(OrvexQueloLink::LinkBus::kNoObjectPath));
    auto it = m_paths.find(object.get());
    if (it == m_paths.end())
        return QDBusObjectPath(QString::fromLatin1(OrvexQueloLink::LinkBus::kNoObjectPath));
    // A first hand creates the entry with count 0. Handing the same object twice gives the same
    // path with count 2, so the client must release it twice.
    Held& held = m_references[peer][it->second];
    held.object = object;
    ++held.count;
    return QDBusObjectPath(it->second);
}

bool ObjectDirectory::release(const QString& peer, const QString& path) {
    auto peerIt = m_references.find(peer);
    if (peerIt == m_references.end()) return false;
    auto it = peerIt->second.find(path);
    if (it == peerIt->second.end()) return false;
    std::shared_ptr<QObject> keep; // the object may go here: let it go after the maps are consistent
    if (--it->second.count <= 0) {
        keep = std::move(it->second.object);
        peerIt->second.erase(it);
        if (peerIt->second.empty()) m_references.erase(peerIt);
    }
    return true;
}

void ObjectDirectory::releasePeer(const QString& peer) {
    auto peerIt = m_references.find(peer);
    if (peerIt == m_references.end()) return;
    // The peer's entry leaves the map before its holds drop, because a destructor run by clear can
    // call back into the directory.
    std::map<QString, Held> held = std::move(peerIt->second);
    m_references.erase(peerIt);
    held.clear(); // objects nobody else holds end here
}

int ObjectDirectory::referencesOf(const QString& peer) const {
    auto it = m_references.find(peer);
    if (it == m_references.end()) return 0;
    int n = 0;
    for (const auto& [path, held] : it->second)
        n += held.count;
    return n;
}

// The id counter runs on, so paths given out earlier are not used again.
void ObjectDirectory::resetForTest() {
    m_references.clear();
    m_objects.clear();
    m_paths.clear();
    m_bus.reset();
}

} // namespace linkserver
