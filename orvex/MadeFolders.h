#pragma once

#include <QString>

namespace orvex::app {

// The folders a run made for its outputs (--out and those above it that were missing), kept
// where a signal handler can read them without taking a lock or memory: a run that wrote
// nothing leaves none of them behind empty, whether it ended by itself or a second signal ended
// the program at once. A folder that holds anything, and one that was there before, stay.
class MadeFolders {
public:
    // Makes the folder and those above it that are missing, noting each it made; false when it
    // cannot be made, with the system's reason in `reason` (when given).
    static bool make(const QString& path, QString* reason = nullptr);
    // Removes the noted folders that hold nothing, the deepest first, and forgets them all.
    // Safe in a signal handler.
    static void removeEmpty() noexcept;
};

} // namespace orvex::app
