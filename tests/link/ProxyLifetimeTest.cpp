// The client proxies' lifetime at the end of a program: no application object and no bus, so
// that only the proxies' own bookkeeping is at work.
#include "link/client/CChannelInfo.h"

#include <QDBusObjectPath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::LinkRemoteObject;

namespace {

// Made before any proxy, so it ends after whatever the proxies set up at their first use.
std::shared_ptr<CChannelInfo> proxyKeptUntilExit;

// A proxy that an object of static lifetime holds until the program ends (the run a host keeps
// when it cannot start) is destroyed after the other statics: the program still ends cleanly
// (under the sanitizer a use after free ended it with an error).
TEST(LinkProxyLifetime, AProxyHeldUntilTheProgramEndsEndsCleanly) {
    EXPECT_EXIT(
        {
            proxyKeptUntilExit = LinkRemoteObject::adopt<CChannelInfo>(
                QStringLiteral("org.example.NoServer"), QDBusObjectPath(QStringLiteral("/kept/1")));
            std::exit(proxyKeptUntilExit ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
