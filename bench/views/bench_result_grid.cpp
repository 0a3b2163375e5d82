// Cost of one result tick in the PCA result grid as a run grows: a PCA result of 12 channels with
// 100 to 1,000 boluses each (about 4,900 to 48,000 rows; the argument is the boluses a channel),
//  - BM_ShowUnchanged: ShowTestResult with nothing new;
//  - BM_ShowWithNewBolusGroup: ShowTestResult after a new bolus group on one channel, whose four
//    rows go inside that channel's block (each iteration one more group);
//  - BM_PcaTick: a live tick at which one channel's bolus ends, on a result built record by
//    record as a run builds it (100 to 3,000 boluses a channel): a record of every channel
//    stored (StoreValues: the new bolus block and the earlier volumes, every channel's totals),
//    the result judged against three standards (CheckLimits) and shown.
//  - BM_PcaTickShown: the same with the grid on screen and the tick's events handled (the
//    view's layout and painting).
// A tick should cost what it brought, the same at 100 boluses as at 3,000. Run under the
// offscreen platform and a session bus (the instrument access object opens the link's record):
//   QT_QPA_PLATFORM=offscreen dbus-run-session --config-file=build-dir/dbus-session.conf --
//       build-dir/bin/bench_result_grid   (one line)
#include "bench/support/BenchChannels.h"
#include "bench/support/BenchSupport.h"
#include "host/BaseTestElement.h"
#include "host/IStandards.h"
#include "host/Limit.h"
#include "platform/listview/ListView.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XResultPCA.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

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

// A PCA run of twelve channels made as a live run makes it: the result initialised on the
// configuration's rows, its stores made at the start, and the channels' records stored through
// StoreValues, every record carrying the list of all its channel's boluses so far.
struct LivePcaRun {
    explicit LivePcaRun(int boluses) {
        QStringList rows;
        for (int c = 1; c <= Channels; ++c)
            rows << QStringLiteral("1#%1#00:02#0#0.1#0#0#00:00:00").arg(c);
        config->setChannelSelect(Channels);
        config->setTestTime(359999);
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        result->Initialize(0, config);
        runs = orvex::bench::freshChannelRuns(Channels, [](int) { return QStringLiteral("Pump"); });
        OrvexQuelo4::MUtils::setGlobalVTIObj(orvex::bench::accessObject());
        result->ClearNAddInitailMeasurements(config);
        snapshot->setRunningChannels(QStringLiteral("1,"));
        // One record per channel at each bolus end, so that every block follows the one before.
        for (int b = 1; b <= boluses; ++b) {
            for (int c = 0; c < Channels; ++c)
                endBolus(c);
            tick();
        }
    }
    // The next bolus of channel c (0-based) has ended by the next tick.
    void endBolus(int c) {
        Channel& channel = channels[size_t(c)];
        ++channel.boluses;
        channel.list += QStringLiteral("%1@0.1%2@2@180##").arg(channel.boluses).arg(channel.boluses % 7);
    }
    // Ten seconds later: one record of every channel, stored. The records are made untimed:
    // the instrument access object makes them, not the tick.
    void tick(benchmark::State* state = nullptr) {
        if (state) state->PauseTiming();
        second += 10;
        for (int c = 0; c < Channels; ++c) {
            const Channel& channel = channels[size_t(c)];
            runs[size_t(c)]->setStoreData(QStringLiteral("0|1.2|%1|m|%2|%3^^%4^^%4|1.1|%5;")
                                              .arg(second / 3600.0 + channel.boluses * 0.1, 0, 'f', 3)
                                              .arg(OrvexQuelo4::MUtils::SecondsToTimeString(second), channel.list)
                                              .arg(channel.boluses)
                                              .arg(second));
            runs[size_t(c)]->setDataUpdated(true);
        }
        if (state) state->ResumeTiming();
        result->StoreValues(snapshot, true);
    }

    struct Channel {
        QString list;
        int boluses = 0;
    };
    std::shared_ptr<CConfigPCA> config = std::make_shared<CConfigPCA>();
    std::shared_ptr<CResultPCA> result = std::make_shared<CResultPCA>();
    std::vector<std::shared_ptr<CChannelRun>> runs;
    std::shared_ptr<CQuelo4Result> snapshot = std::make_shared<CQuelo4Result>();
    std::vector<Channel> channels = std::vector<Channel>(Channels);
    int second = 0;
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

// `shown`: the grid on screen, the events of each tick handled as the run's loop handles them
// (the view lays its rows out again after rows went in, and paints).
void pcaTick(benchmark::State& state, bool shown) {
    static Limits limits;
    LivePcaRun run(static_cast<int>(state.range(0)));
    OrvexQuelo4::XResultPCA grid;
    if (shown) grid.show();
    // The run's ticks so far: every verdict given, the grid showing it.
    run.result->CheckLimits(limits.limits, limits.standards);
    grid.ShowTestResult(run.result);
    if (shown) QCoreApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        // A demand reaches one channel: its bolus ends at this tick, the others' lists go on.
        run.endBolus(tick++ % Channels);
        run.tick(&state);
        run.result->CheckLimits(limits.limits, limits.standards);
        grid.ShowTestResult(run.result);
        if (shown) QCoreApplication::processEvents();
    }
    state.counters["rows"] = grid.lvwResult()->rowCount();
}

void BM_PcaTick(benchmark::State& state) {
    pcaTick(state, false);
}

void BM_PcaTickShown(benchmark::State& state) {
    pcaTick(state, true);
}

} // namespace

// The boluses a channel: 100, 250, 500 and 1,000.
void boluses(benchmark::internal::Benchmark* b) {
    for (const int n : {100, 250, 500, 1000})
        b->Arg(n);
}

BENCHMARK(BM_ShowUnchanged)->Apply(boluses)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ShowWithNewBolusGroup)->Apply(boluses)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PcaTick)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_PcaTickShown)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
