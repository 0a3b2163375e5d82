#pragma once

#include "plugin/interfaces/IResultChanges.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CChannelStore;
class CMeasurement;

namespace OrvexQuelo4 {

// What changed in a result's stores that are not archived since a view or a judgement last
// looked: their shape (each store and how many measurements it held) and the measurements the
// stamps of MeasurementChanges name since then. A tick changes a few measurements of a result
// that may hold tens of thousands: who follows it reads those instead of the whole result.
class StoreChanges {
public:
    using StorePtr = std::shared_ptr<CChannelStore>;
    using MeasurementPtr = std::shared_ptr<CMeasurement>;
    // A measurement and its 1-based index in the result.
    using Found = std::vector<std::pair<long, MeasurementPtr>>;

    explicit StoreChanges(const std::vector<StorePtr>& stores) : m_stores(stores) {}

    // The stores that are not archived as they stand now.
    IResultChanges::Shape shape() const;
    // The measurements of those stores that changed or were made after `since`, with their
    // indexes in the result, in its order; false when the result did more than gain
    // measurements since it had `shape`.
    bool since(uint64_t since, const IResultChanges::Shape& shape, Found& changed) const;

private:
    // A store that counts, with the index before its first measurement and how many
    // measurements it gained.
    struct Live {
        const CChannelStore* store;
        long before;
        int gained;
    };
    // The stores that count against `shape`; false when they are not the stores it saw, each
    // holding at least what it held.
    bool liveStores(const IResultChanges::Shape& shape, std::vector<Live>& live) const;
    // The changed measurements of those stores, each counted off its store's gain when it is
    // one the store gained.
    static void collect(uint64_t since, std::vector<Live>& live, Found& changed);

    const std::vector<StorePtr>& m_stores;
};

} // namespace OrvexQuelo4
