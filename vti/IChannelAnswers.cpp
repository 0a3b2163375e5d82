/*
 * Holds the one process-wide factory that supplies answers to new access objects, and records a
 * cancelled channel choice in the shared globals.
 */
#include "vti/IChannelAnswers.h"

#include "common/Guard.h"
#include "link/client/CChannelInfo.h"
#include "vti/CQuelo4VTI.h"
#include "vti/VtiGlobals.h"

namespace {
IChannelAnswers::Factory& defaultFactory() {
    // Built on the first call, so even another file's static initializer can install a factory.
    static IChannelAnswers::Factory f;
    return f;
}
} // namespace

void IChannelAnswers::setDefaultFactory(Factory factory) {
    defaultFactory() = std::move(factory);
}

IChannelAnswers::Factory IChannelAnswers::defaultFactoryNow() {
    return defaultFactory();
}

std::shared_ptr<IChannelAnswers> IChannelAnswers::createDefault() {
    const auto& f = defaultFactory();
    // Calling an empty std::function would throw, so none installed gives null.
    return f ? f() : nullptr;
}

void IChannelAnswers::cancelSelection(CQuelo4VTI& vti, const char* where) {
    orvex::step(where, [&] {
        if (vti.ChannelsInfo()) vti.ChannelsInfo()->ResetStoredData();
    });
    auto& g = vti::globals();
    // A cancelled first choice leaves the stopped flag and remaining count untouched.
    if (g.gblnAgainRunTest) {
        g.gblnAgainRunTest = false;
        g.gblnTestStopped = true;
        g.glTotalChannelsRemaining = 0;
    }
    g.gblnSelectionCancelled = true;
    g.gblnTestCancelled = true;
}
