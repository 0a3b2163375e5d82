/*
 * Creates objects for bus clients and takes them back, under the caller's bus name. GGlobals
 * instances are counted by MModuleMain and known by a number, ports and records by the path
 * ObjectDirectory hands out. Creating anything notes the peer, so that what it still holds is
 * released when it leaves the bus.
 */
#include "link/server/LinkFactory.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "link/server/CChannelInfo.h"
#include "link/server/CQuelo4Channel.h"
#include "link/server/MModuleMain.h"
#include "link/server/ObjectDirectory.h"

#include <QDBusMessage>

namespace linkserver {

LinkFactory::LinkFactory(QObject* parent) : QObject(parent) {}

QString LinkFactory::caller() const {
    return calledFromDBus() ? message().service() : QString();
}

uint LinkFactory::CreateGGlobals() {
    const QString peer = caller();
    return orvex::guarded(
        "OrvexQueloLink.GGlobals.Class_Initialize",
        [&] { return MModuleMain::instance().createInstance(peer); }, 0u);
}

void LinkFactory::ReleaseGGlobals(uint id) {
    const QString peer = caller();
    // Releasing the last instance closes the ports still open and, unless exitProcess is set, ends
    // the process inside this call.
    orvex::guarded("OrvexQueloLink.GGlobals.Class_Terminate",
                   [&] { MModuleMain::instance().releaseInstance(peer, id); });
}

QDBusObjectPath LinkFactory::CreateCQuelo4Channel() {
    const QString peer = caller();
    MModuleMain::instance().notePeer(peer);
    return ObjectDirectory::instance().hand(peer, CQuelo4Channel::create());
}

QDBusObjectPath LinkFactory::CreateCChannelInfo() {
    const QString peer = caller();
    MModuleMain::instance().notePeer(peer);
    return ObjectDirectory::instance().hand(peer, CChannelInfo::create());
}

void LinkFactory::Release(const QDBusObjectPath& object) {
    const QString peer = caller();
    ObjectDirectory::instance().release(peer, object.path());
}

double LinkFactory::TimeScale() {
    return orvex::Clock::scale();
}

} // namespace linkserver
