#include "tests/support/LoadedPlugIn.h"

#include "host/IPlugIn.h"
#include "host/ProgressLog.h"
#include "orvex/PlugInLoader.h"

namespace orvex::test {

std::shared_ptr<orvex::IPlugIn> createPlugIn(QString* error) {
    // One loader for the program: the library it loads stays loaded, as objects and widgets the
    // plug-in made may outlive any test.
    static orvex::app::PlugInLoader loader;
    auto made = loader.create();
    if (error) *error = loader.errorText();
    return made;
}

std::shared_ptr<orvex::IPlugIn> loadedPlugIn() {
    static std::shared_ptr<orvex::IPlugIn> plugIn = [] {
        auto created = createPlugIn();
        if (created) created->Initialize(std::make_shared<orvex::ProgressLog>());
        return created;
    }();
    return plugIn;
}

} // namespace orvex::test
