#pragma once

#include "host/IPlugIn.h"
#include "host/ProgressLog.h"
#include "orvex/PlugInLoader.h"

#include <memory>

namespace orvex::test {

// The plug-in, loaded into the test program through its class factory as the host program loads
// it, and initialised; once for the whole test program. For test programs that link the host
// program's library.
inline std::shared_ptr<orvex::IPlugIn> loadedPlugIn() {
    static orvex::app::PlugInLoader loader;
    static std::shared_ptr<orvex::IPlugIn> plugIn = [] {
        auto created = loader.create();
        if (created) created->Initialize(std::make_shared<orvex::ProgressLog>());
        return created;
    }();
    return plugIn;
}

} // namespace orvex::test
