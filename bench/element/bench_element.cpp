// Cost of the Flow test element's result tick on a long run: twelve channels on three analyzers,
// one new record each per tick (recorded live data of a steady run with some noise), early in
// the run and after 100 hours, with the test guide window and its live panel as a run has them.
// The tick stores and judges the records, shows them, counts the remaining times down and applies
// the stop rules (none fires). The second argument adds the four-pane view's detailed all-results
// page: its four grids each refresh their three columns once a tick, as their one-second timers do
// while the page is shown.
//
//   cmake -DORVEX_BENCH=ON -DORVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release ...
//   QT_QPA_PLATFORM=offscreen dbus-run-session --config-file=build-dir/dbus-session.conf --
//       build-dir/bin/bench_element
// (the instrument access object opens the link's record through the session bus).
#include "bench/support/BenchSupport.h"
#include "graph/data/CDynamicArray.h"
#include "host/TestSetup.h"
#include "platform/grid/GridControl.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/LivePanelFactory.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/result/CResultFlow.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <QWidget>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 12;

QString record(int second, double rate) {
    const double instant = rate + (second % 7) - 3;
    return QStringLiteral("0|%1|%2|m|%3|%4;")
        .arg(rate, 0, 'f', 2)
        .arg(second * rate / 3600.0, 0, 'f', 3)
        .arg(OrvexQuelo4::MUtils::SecondsToTimeString(second))
        .arg(instant, 0, 'f', 1);
}

// A Flow element in the middle of a run: its window open, its access object holding twelve
// channel runs, its result's waveforms holding `seconds` samples a channel.
class TickingFlow : public CTestFlow {
public:
    explicit TickingFlow(int seconds) : m_second(seconds) {}

    void prepare() {
        Initialize("Quelo4", 100, 100);
        QStringList rows;
        for (int n = 1; n <= kChannels; ++n)
            rows << QStringLiteral("%1#100000#1#999:00:00").arg(50 * n);
        auto config = std::dynamic_pointer_cast<CConfigFlow>(Configuration());
        config->setChannelSelect(kChannels);
        config->setTestTime(359999);
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        mitsSetup = std::make_shared<orvex::TestSetup>();
        CreateResultObject();

        mcIVTI = std::make_shared<CQuelo4VTI>();
        mcIVTI->InitializeTheChannel(0);
        QString running;
        for (int n = 1; n <= kChannels; ++n) {
            mcIVTI->InitializeTheChannel(n);
            auto run = mcIVTI->ChannelData(n);
            run->setOrgChnNumber(n);
            run->setInstrumentNumber((n - 1) / 4 + 1);
            run->setKey(QString::number((n - 1) % 4 + 1));
            // The detailed page reads the channel number after the name's "#".
            run->setName(QStringLiteral("Channel #%1 SN%2").arg(n).arg(1110 + n));
            m_runs.push_back(run);
            running += QString::number(n) + QLatin1Char(',');
        }
        OrvexQuelo4::MUtils::setGlobalVTIObj(mcIVTI);
        mcResult->ClearNAddInitailMeasurements(config);
        for (int n = 1; n <= kChannels; ++n) {
            const auto store = mcResult->ChannelStoreData(n);
            for (int s = 1; s <= m_second; ++s) {
                store->WaveData()->Add(static_cast<float>(50 * n + (s % 7) - 3), s);
                store->AVGWaveData()->Add(static_cast<float>(50 * n), s);
            }
        }
        m_snapshot->setRunningChannels(running);

        mfrmTestGuide = std::make_unique<OrvexQuelo4::FTestGuide>();
        OrvexQuelo4::MUtils::setGlobalTGObj(mfrmTestGuide.get());
        mfrmTestGuide->Initialize(shared_from_this(), mitsSetup);
        mfrmTestGuide->setTestChannels(config->TGCollection());
        mfrmTestGuide->ChannelSelected();
    }

    // The next second's record on every channel.
    void feed() {
        ++m_second;
        for (int n = 0; n < kChannels; ++n) {
            m_runs[size_t(n)]->setStoreData(record(m_second, 50 * (n + 1)));
            m_runs[size_t(n)]->setDataUpdated(true);
        }
    }
    void tick() { ResultTick(m_snapshot); }

    // The detailed all-results page in each of the four panes, its timers left to the ticks.
    void showDetailedPage() {
        for (auto& grid : m_grids) {
            grid = new OrvexQuelo4::XDetailedAllResults(&m_holder);
            grid->Initialize(shared_from_this(), nullptr);
            grid->DisableTimer();
        }
    }
    void refreshDetailedPage() {
        for (auto* grid : m_grids)
            if (grid) grid->Timer1_Timer();
    }
    // The rows the first grid shows (8 for Flow once it has data), to see that the page is live.
    int detailedRows() const { return m_grids[0] ? m_grids[0]->vbalGrid0()->rows() : 0; }

    void finish() {
        // The grids hold the element: they go first.
        for (auto*& grid : m_grids) {
            delete grid;
            grid = nullptr;
        }
        OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
        mfrmTestGuide.reset();
        mcIVTI.reset();
    }

private:
    int m_second;
    std::vector<std::shared_ptr<CChannelRun>> m_runs;
    std::shared_ptr<CQuelo4Result> m_snapshot = std::make_shared<CQuelo4Result>();
    QWidget m_holder;
    std::array<OrvexQuelo4::XDetailedAllResults*, 4> m_grids{};
};

void FlowResultTick(benchmark::State& state) {
    auto element = std::make_shared<TickingFlow>(static_cast<int>(state.range(0)) * 3600);
    element->prepare();
    if (state.range(1) != 0) element->showDetailedPage();
    for (auto _ : state) {
        state.PauseTiming();
        element->feed();
        state.ResumeTiming();
        element->tick();
        element->refreshDetailedPage();
    }
    state.counters["grid_rows"] = element->detailedRows();
    element->finish();
}
BENCHMARK(FlowResultTick)
    ->ArgNames({"hour", "detailed"})
    ->ArgsProduct({{1, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    OrvexQuelo4::installLivePanels();
    return orvex::bench::runBenchmarks(argc, argv);
}
