/*
 * Keeps the entries in an intrusive doubly linked list, newest first, so reading recent changes
 * never visits the older rest.
 */
#include "plugin/foundation/MeasurementChanges.h"

namespace {
MeasurementChanges::Entry* gNewest = nullptr;
uint64_t gStamp = 0;
} // namespace

uint64_t MeasurementChanges::Now() {
    return gStamp;
}

std::vector<CMeasurement*> MeasurementChanges::Since(uint64_t since) {
    std::vector<CMeasurement*> changed;
    // Stamps fall along the list, so the first one not above `since` ends the walk: 9, 7, 4 with
    // since 4 yields two.
    for (Entry* e = gNewest; e && e->stamp > since; e = e->older)
        changed.push_back(e->measurement);
    return {changed.rbegin(), changed.rend()};
}

void MeasurementChanges::Changed(Entry& entry) {
    entry.stamp = ++gStamp;
    if (&entry == gNewest) return;
    // Must precede the relinking, which overwrites the links it needs; an entry not yet listed
    // passes through unchanged.
    Forget(entry);
    entry.older = gNewest;
    entry.newer = nullptr;
    if (gNewest) gNewest->newer = &entry;
    gNewest = &entry;
}

void MeasurementChanges::Forget(Entry& entry) {
    if (entry.newer) entry.newer->older = entry.older;
    if (entry.older) entry.older->newer = entry.newer;
    if (gNewest == &entry) gNewest = entry.older;
    entry.older = nullptr;
    entry.newer = nullptr;
}
