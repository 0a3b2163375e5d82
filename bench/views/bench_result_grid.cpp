// Cost of one result tick in the PCA result grid: ShowTestResult over a PCA result of 12
// channels with 100 boluses each (about 5,000 rows), once with nothing new and once with a new
// bolus group on one channel, whose four rows are inserted inside that channel's block. Run under
// the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "graph/data/CDynamicArray.h"
#include "platform/listview/ListView.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XResultPCA.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int Channels = 12;
constexpr int Boluses = 100;

// A PCA result whose stores the benchmark lays out: header, the channel's summary rows and one
// group of four rows per bolus.
class BenchResult : public CResultPCA {
public:
    BenchResult() {
        for (int c = 1; c <= Channels; ++c) {
            auto store = std::make_shared<CChannelStore>();
            const QString suffix = QString::number(c) + "Pump";
            store->setChannelKey("CHNAME" + suffix);
            store->setName("Pump");
            add(*store, "CHNAME" + suffix, "Channel " + QString::number(c), {}, {});
            for (const char* code : {"MEBFR", "MEBTV", "MEBAV", "MEBD", "MEBAVFR", "MEBV"})
                add(*store, code + suffix, code, "ml/h", 12.5f);
            for (int b = 1; b <= Boluses; ++b)
                addGroup(*store, suffix, b);
            m_stores.push_back(store);
        }
    }
    static void add(CChannelStore& store, const QString& key, const QString& text, const QString& unit,
                    const orvex::Variant& value) {
        auto m = std::make_shared<CMeasurement>();
        m->Initialize(key, text, unit, CMeasurement::VtNumber);
        m->setValue(value);
        m->setValueFormat("# ##0.00");
        store.AddMeasurement(m);
    }
    static QStringList groupKeys(const QString& suffix, int bolus) {
        const QString n = QString::number(bolus);
        return {"MEBN" + suffix + n, "MEB-D" + suffix + n, "MEB-AVFR" + suffix + n, "MEB-V" + suffix + n};
    }
    static void addGroup(CChannelStore& store, const QString& suffix, int bolus) {
        for (const QString& key : groupKeys(suffix, bolus))
            add(store, key, "Bolus", "ml", 5.0f + float(bolus % 3));
    }
    std::shared_ptr<CChannelStore> store(int c) const { return m_stores[size_t(c)]; }
};

struct Grid {
    Grid() {
        grid.ShowTestResult(result);
        grid.ShowTestResult(result);
    }
    std::shared_ptr<BenchResult> result = std::make_shared<BenchResult>();
    OrvexQuelo4::XResultPCA grid;
};

Grid& grid() {
    static Grid* g = new Grid;
    return *g;
}

void BM_ShowUnchanged(benchmark::State& state) {
    Grid& g = grid();
    for (auto _ : state)
        g.grid.ShowTestResult(g.result);
    state.counters["rows"] = g.grid.lvwResult()->rowCount();
}

void BM_ShowWithNewBolusGroup(benchmark::State& state) {
    Grid& g = grid();
    const QString suffix = "6Pump";
    auto store = g.result->store(6);
    for (auto _ : state) {
        state.PauseTiming();
        BenchResult::addGroup(*store, suffix, Boluses + 1);
        state.ResumeTiming();
        g.grid.ShowTestResult(g.result);
        state.PauseTiming();
        for (const QString& key : BenchResult::groupKeys(suffix, Boluses + 1)) {
            store->MeasurementColl().Remove(key);
            g.grid.RemoveItems(key);
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = g.grid.lvwResult()->rowCount();
}

} // namespace

BENCHMARK(BM_ShowUnchanged)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShowWithNewBolusGroup)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
