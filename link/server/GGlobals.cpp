/*
 * Puts the process-wide state of MModuleMain on the bus: each slot finds out who is calling and
 * passes the call on with that bus name as the peer. Ports go out as object paths that
 * ObjectDirectory hands to that peer, and channel claims are kept under the peer and its run
 * number. No state is held here, so clients share one array and one claim table.
 */
#include "link/server/GGlobals.h"

#include "common/Guard.h"
#include "link/server/CQuelo4Channel.h"
#include "link/server/MModuleMain.h"
#include "link/server/ObjectDirectory.h"
#include "platform/automation/RuntimeError.h"

#include <QDBusMessage>

namespace linkserver {

GGlobals::GGlobals(QObject* parent) : QObject(parent) {}

// Empty for a call made inside the process; notePeer() ignores an empty name.
QString GGlobals::caller() const {
    return calledFromDBus() ? message().service() : QString();
}

int GGlobals::ArrayCount() const {
    return orvex::guarded(
        "OrvexQueloLink.GGlobals.ArrayCount", [&] { return MModuleMain::instance().ArrayCount(); }, 0);
}

void GGlobals::setArrayCount(int n) {
    MModuleMain::instance().setArrayCount(n);
}

QDBusObjectPath GGlobals::QueloChannel(int lIndex) {
    const QString peer = caller();
    // The fallback is an ordinary argument, so hand(peer, nullptr) runs on each call, before the
    // body does.
    return orvex::guarded(
        "OrvexQueloLink.GGlobals.QueloChannel",
        [&] {
            auto& module = MModuleMain::instance();
            module.notePeer(peer);
            // The upper bound is inclusive: setArrayCount(4) leaves five slots, 0 to 4.
            if (lIndex < 0 || lIndex > module.ArrayCount()) orvex::raise(orvex::err::SubscriptOutOfRange);
            return ObjectDirectory::instance().hand(peer, module.QueloArray[static_cast<size_t>(lIndex)]);
        },
        ObjectDirectory::instance().hand(peer, nullptr));
}

QList<QDBusObjectPath> GGlobals::QueloArray() {
    const QString peer = caller();
    return orvex::guarded(
        "OrvexQueloLink.GGlobals.QueloArray",
        [&] {
            auto& module = MModuleMain::instance();
            module.notePeer(peer);
            QList<QDBusObjectPath> paths;
            for (const auto& port : module.QueloArray)
                paths.push_back(ObjectDirectory::instance().hand(peer, port));
            return paths;
        },
        QList<QDBusObjectPath>());
}

void GGlobals::RegisterInstances(int lPID, int lHwnd, const QString& sPorts) {
    MModuleMain::instance().RegisterInstances(caller(), lPID, lHwnd, sPorts);
}

void GGlobals::UnRegisterInstance(int lPID, int lHwnd) {
    MModuleMain::instance().UnRegisterInstance(caller(), lPID, lHwnd);
}

void GGlobals::WindowClosed(int lHwnd) {
    MModuleMain::instance().WindowClosed(caller(), lHwnd);
}

QString GGlobals::ClaimChannel(int lComPort, int lKey, uint lRun, const QString& sWho) {
    const QString peer = caller();
    // A noted peer is watched on the bus, and peerGone() drops its claims; without this, a client
    // that only claims channels could leave them held.
    MModuleMain::instance().notePeer(peer);
    return MModuleMain::instance().claims.take(peer, lRun, lComPort, lKey, sWho);
}

void GGlobals::ReleaseChannel(int lComPort, int lKey, uint lRun) {
    MModuleMain::instance().claims.release(caller(), lRun, lComPort, lKey);
}

QString GGlobals::ChannelHolder(int lComPort, int lKey, uint lRun) {
    return MModuleMain::instance().claims.heldByOther(caller(), lRun, lComPort, lKey);
}

} // namespace linkserver
