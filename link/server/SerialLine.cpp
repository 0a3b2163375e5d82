/*
 * Decides which serial line a caller gets: one from the factory set through factoryForTest,
 * otherwise a new PlatformSerialLine owned by the caller.
 */
#include "link/server/SerialLine.h"

#include "link/server/PlatformSerialLine.h"

namespace linkserver {

std::function<std::unique_ptr<SerialLine>()>& SerialLine::factoryForTest() {
    static std::function<std::unique_ptr<SerialLine>()> factory;
    return factory;
}

std::unique_ptr<SerialLine> SerialLine::create() {
    if (factoryForTest()) return factoryForTest()();
    return std::make_unique<PlatformSerialLine>();
}

} // namespace linkserver
