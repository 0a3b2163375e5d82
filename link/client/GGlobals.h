#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace OrvexQueloLink {

class CQuelo4Channel;

// The link server's global object. A client calls its members without naming an object: the
// first call creates this process's instance in the server (it counts as one client there),
// and the instance is released when this process leaves the bus. Every member is a call into
// the server; a failed call raises the runtime's error 462.
class GGlobals {
public:
    GGlobals() = delete;

    // The port object at index lIndex, none outside 0 to ArrayCount.
    static std::shared_ptr<CQuelo4Channel> QueloChannel(int32_t lIndex);
    // The shared port array, indexes 0 to ArrayCount.
    static std::vector<std::shared_ptr<CQuelo4Channel>> QueloArray();
    static int32_t ArrayCount();
    static void ArrayCount(int32_t n);
    // The server takes the process id from the bus; lHwnd is a window id of this process
    // (QWindow::winId), whose closing this process reports to the server.
    static void RegisterInstances(int32_t lPID, int32_t lHwnd, const QString& sPorts);
    static void UnRegisterInstance(int32_t lPID, int32_t lHwnd);
    // The analyzer channels the runs of the server's clients take, one run each: `run` tells this
    // process's runs apart, `who` names the run to another one that finds the channel taken.
    // ClaimChannel answers empty when the run holds the channel now, else who holds it.
    static QString ClaimChannel(int32_t comPort, int32_t key, uint32_t run, const QString& who);
    // Sent without waiting for the answer; calls after it reach the server after it.
    static void ReleaseChannel(int32_t comPort, int32_t key, uint32_t run);
    // Who holds the channel when another run does; empty when it is free or the run's own.
    static QString ChannelHolder(int32_t comPort, int32_t key, uint32_t run);

    // The server this process's instance lives in (made at the first call).
    static QString server();
    // Whether the server this process's instance lives in has gone (ended, killed, or the bus
    // itself has gone); false before the first call. The proxies of its objects fail from then on.
    static bool serverGone();
    // This process gives up its instance in a server that has gone and makes one in the server
    // that now serves the bus name, which the bus starts when none runs, within `timeoutMs`.
    // Counted there, this process keeps that server until it leaves the bus. Raises error 462
    // when no server answers.
    static void renewServer(int timeoutMs);
};

} // namespace OrvexQueloLink
