#pragma once

#include "host/IPlugIn.h"

#include <QString>
#include <memory>

namespace orvex::test {

// A new entry object of the plug-in, made as the host program makes it: the plug-in library of
// the build tree loaded (and kept loaded for the rest of the test program) and the object
// created by its ProgID through the library's class factory. Not initialised. None, with *error
// saying why, when it cannot be made. For test programs that link test_support_plugin.
std::shared_ptr<orvex::IPlugIn> createPlugIn(QString* error = nullptr);

// One entry object for the whole test program, made by createPlugIn and initialised.
std::shared_ptr<orvex::IPlugIn> loadedPlugIn();

} // namespace orvex::test
