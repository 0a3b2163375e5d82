#pragma once

#include <cstdint>
#include <vector>

class CMeasurement;

// The order in which the measurements of this process last changed anything that a view or a
// judgement reads of them (value, status, texts, format, unit, preset), newest last, each change
// with a stamp that rises with every change. A result tick changes a few measurements of a result
// that may hold tens of thousands (a long PCA run's bolus rows): the views and the judgement of a
// tick go through the measurements changed since they last looked instead of through all of
// them. Only the UI thread changes measurements.
class MeasurementChanges {
public:
    // A measurement's place in the order; each measurement holds one.
    struct Entry {
        CMeasurement* measurement = nullptr;
        Entry* older = nullptr;
        Entry* newer = nullptr;
        // The stamp of the measurement's newest change, and of its making.
        uint64_t stamp = 0;
        uint64_t born = 0;
    };

    // The stamp of the newest change (0 before any).
    static uint64_t Now();
    // The measurements whose newest change came after `since`, oldest change first, each once.
    static std::vector<CMeasurement*> Since(uint64_t since);

    // The entry's measurement changed: it becomes the newest, with a new stamp.
    static void Changed(Entry& entry);
    // The entry's measurement goes: it leaves the order.
    static void Forget(Entry& entry);
};
