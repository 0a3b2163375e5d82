// Cost of one result tick in the PCA result grid as a run grows: a PCA result of 12 channels with
// 100 to 1,000 boluses each (about 4,900 to 48,000 rows; the argument is the boluses a channel),
//  - BM_ShowUnchanged: ShowTestResult with nothing new;
//  - BM_ShowWithNewBolusGroup: ShowTestResult after a new bolus group on one channel, whose four
//    rows go inside that channel's block (each iteration one more group);
//  - BM_PcaTick: what a live tick does once the records are stored: every channel's totals
//    written (six rows each), the result judged against three standards (CheckLimits) and shown.
// A tick should cost what it brought, the same at 100 boluses as at 1,000. Run under the
// offscreen platform: QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "host/BaseTestElement.h"
#include "host/IStandards.h"
#include "host/Limit.h"
#include "platform/listview/ListView.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XResultPCA.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int Channels = 12;
const char* const kTotals[] = {"MEBFR", "MEBTV", "MEBAV", "MEBD", "MEBAVFR", "MEBV"};

// A PCA result whose stores the benchmark lays out: header, the channel's summary rows and one
// group of four rows per bolus.
class BenchResult : public CResultPCA {
public:
    explicit BenchResult(int boluses) {
        for (int c = 1; c <= Channels; ++c) {
            auto store = std::make_shared<CChannelStore>();
            const QString suffix = QString::number(c) + "Pump";
            store->setChannelKey("CHNAME" + suffix);
            store->setName("Pump");
            add(*store, "CHNAME" + suffix, "Channel " + QString::number(c), {}, {});
            for (const char* code : kTotals)
                add(*store, code + suffix, code, "ml/h", 12.5f);
            for (int b = 1; b <= boluses; ++b)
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

// Three standards, as bench_plugin_limits judges with: the default PCA one and two that limit
// every PCA total, one of them so tightly that most totals fail.
struct Limits {
    Limits() {
        element->Initialize(QStringLiteral("Quelo4"), 400, 400);
        element->SetLimits(limits);
        limits->Initialize(element);
        limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("IEC 60601-2-24"));
        for (const auto& [name, high] : {std::pair{"House", 1000.0f}, std::pair{"Strict", 10.0f}}) {
            auto standard = limits->CreateStandard(QString::fromLatin1(name), QString::fromLatin1(name));
            for (const auto& limit : standard->Limits()) {
                limit->SetValue(0, high);
                limit->SetValue(1, 0);
            }
        }
        standards = limits->Standards();
    }
    std::shared_ptr<orvex::BaseTestElement> element = std::make_shared<orvex::BaseTestElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
    std::shared_ptr<orvex::IStandards> standards;
};

struct Grid {
    explicit Grid(int boluses) : boluses(boluses), result(std::make_shared<BenchResult>(boluses)) {
        grid.ShowTestResult(result);
        grid.ShowTestResult(result);
    }
    int boluses;
    std::shared_ptr<BenchResult> result;
    OrvexQuelo4::XResultPCA grid;
};

// The grid of a benchmark and size, made afresh for each (the first show of a result reads it
// whole); one at a time, since the largest holds some 48,000 rows.
Grid& grid(const char* name, int boluses) {
    static std::unique_ptr<Grid> g;
    static std::string made;
    const std::string wanted = std::string(name) + '/' + std::to_string(boluses);
    if (!g || made != wanted) {
        g.reset();
        g = std::make_unique<Grid>(boluses);
        made = wanted;
    }
    return *g;
}

void BM_ShowUnchanged(benchmark::State& state) {
    Grid& g = grid("unchanged", static_cast<int>(state.range(0)));
    for (auto _ : state)
        g.grid.ShowTestResult(g.result);
    state.counters["rows"] = g.grid.lvwResult()->rowCount();
}

void BM_ShowWithNewBolusGroup(benchmark::State& state) {
    Grid& g = grid("group", static_cast<int>(state.range(0)));
    const QString suffix = "6Pump";
    auto store = g.result->store(6);
    for (auto _ : state) {
        state.PauseTiming();
        BenchResult::addGroup(*store, suffix, ++g.boluses);
        state.ResumeTiming();
        g.grid.ShowTestResult(g.result);
    }
    state.counters["rows"] = g.grid.lvwResult()->rowCount();
}

void BM_PcaTick(benchmark::State& state) {
    Grid& g = grid("tick", static_cast<int>(state.range(0)));
    static Limits limits;
    // The run's ticks so far: every verdict given, the grid showing it.
    g.result->CheckLimits(limits.limits, limits.standards);
    g.grid.ShowTestResult(g.result);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int c = 1; c <= Channels; ++c) {
            const QString suffix = QString::number(c) + "Pump";
            auto& rows = g.result->store(c)->MeasurementColl();
            for (const char* code : kTotals)
                rows.Item(code + suffix)->setValue(orvex::Variant(10.0f + float((tick + c) % 5)));
        }
        g.result->CheckLimits(limits.limits, limits.standards);
        g.grid.ShowTestResult(g.result);
    }
    state.counters["rows"] = g.grid.lvwResult()->rowCount();
}

} // namespace

// The boluses a channel: 100, 250, 500 and 1,000.
void boluses(benchmark::internal::Benchmark* b) {
    for (const int n : {100, 250, 500, 1000})
        b->Arg(n);
}

BENCHMARK(BM_ShowUnchanged)->Apply(boluses)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShowWithNewBolusGroup)->Apply(boluses)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PcaTick)->Apply(boluses)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
