#include "plugin/result/StoreChanges.h"

#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MeasurementChanges.h"

#include <QString>
#include <algorithm>

namespace OrvexQuelo4 {

IResultChanges::Shape StoreChanges::shape() const {
    IResultChanges::Shape shape;
    for (const StorePtr& store : m_stores)
        if (store && !store->ArchivedData()) shape.emplace_back(store.get(), store->Count());
    return shape;
}

bool StoreChanges::liveStores(const IResultChanges::Shape& shape, std::vector<Live>& live) const {
    long before = 0;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData()) continue;
        const size_t s = live.size();
        const int count = store->Count();
        if (s >= shape.size() || shape[s].first != store.get() || count < shape[s].second) return false;
        live.push_back({store.get(), before, count - shape[s].second});
        before += count;
    }
    return live.size() == shape.size();
}

void StoreChanges::collect(uint64_t since, std::vector<Live>& live, Found& changed) {
    size_t hint = 0;
    for (CMeasurement* m : MeasurementChanges::Since(since)) {
        // Its store, looked for first where the one before was found: a tick changes a channel's
        // measurements together. A measurement of no store here (another result's, or one taken
        // out) is none of this result's.
        const QString key = m->Key();
        for (size_t tried = 0; tried < live.size(); ++tried) {
            const size_t s = (hint + tried) % live.size();
            const auto& rows = live[s].store->MeasurementColl();
            const int at = rows.IndexOf(key);
            if (at == 0 || rows.Item(at).get() != m) continue;
            hint = s;
            // Every measurement a store gained is new since: one older than that came in unseen.
            if (m->BornStamp() > since) --live[s].gained;
            changed.emplace_back(live[s].before + at, rows.Item(at));
            break;
        }
    }
}

bool StoreChanges::since(uint64_t since, const IResultChanges::Shape& shape, Found& changed) const {
    changed.clear();
    std::vector<Live> live;
    if (!liveStores(shape, live)) return false;
    collect(since, live, changed);
    for (const Live& l : live)
        if (l.gained != 0) return false;
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

} // namespace OrvexQuelo4
