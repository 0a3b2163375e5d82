#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvex {
class IMeasurement;
} // namespace orvex

namespace OrvexQuelo4 {

// A result that tells a view what changed in it since the view last looked (the stamps of
// MeasurementChanges), so that a view follows a tick at the cost of what the tick changed.
class IResultChanges {
public:
    // What the view last saw of the result's stores that are not archived: each store, and how
    // many measurements it held.
    using Shape = std::vector<std::pair<const void*, int>>;
    // A measurement and its 1-based index in the result, as Measurement(index) gives it.
    using Changed = std::vector<std::pair<long, std::shared_ptr<orvex::IMeasurement>>>;

    virtual ~IResultChanges() = default;

    // The result as it stands now.
    virtual Shape CurrentShape() const = 0;
    // The result's measurements that changed or were made after the stamp `since`, in the
    // result's order, when the result has only gained measurements since it had `shape` (the
    // same stores, none lost or moved); false otherwise, and the view walks the whole result.
    virtual bool ChangesSince(uint64_t since, const Shape& shape, Changed& changed) const = 0;

protected:
    IResultChanges() = default;
};

} // namespace OrvexQuelo4
