// Cost of the four-pane view on a long run: its Initialize with four channels whose waveforms
// hold 100 hours at one sample a second (360,000 samples each), which binds the four graph
// panels (each draws its whole buffer), alone and painted; and one refresh of the four detailed
// grids on a 12-channel Flow run (each grid copies every channel's live data string and rewrites
// its three columns from the last record and the channel's measurements), with all channels
// measuring and with the first six waiting for their pumps without a record (argument 6).
//
//   cmake -DORVEX_BENCH=ON -DORVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release ...
//   QT_QPA_PLATFORM=offscreen dbus-run-session --config-file=build-dir/dbus-session.conf --
//       build-dir/bin/bench_fullscreen
// (the instrument access object opens the link's record through the session bus).
#include "bench/support/BenchChannels.h"
#include "bench/support/BenchSupport.h"
#include "graph/data/CDynamicArray.h"
#include "host/BaseTestElement.h"
#include "platform/grid/Twips.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/live/XDetailedAllResults.h"
#include "plugin/live/XFullscreenView.h"
#include "plugin/result/CResultFlow.h"
#include "tests/plugin/GuideFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <array>
#include <memory>

namespace {

constexpr int32_t RunSeconds = 100 * 3600;

// The test guide window as the view and the grids reach it.
class Guide : public OrvexQuelo4::ITestGuide {
public:
    QWidget* guideWindow() override { return &window; }
    void UpdateResultItem(const QString&, const QString&) override {}
    void RemoveResultItem(const QString&) override {}
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return nullptr; }
    OrvexQuelo4::MUtils::TextCollectionPtr TestChannels() const override { return channels; }
    QWidget window;
    OrvexQuelo4::MUtils::TextCollectionPtr channels = std::make_shared<OrvexQuelo4::MUtils::TextCollection>();
};

void BM_ViewInitializeFourLongChannels(benchmark::State& state) {
    const bool painted = state.range(0) != 0;
    Guide guide;
    OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
    guidetest::Element element(100);
    for (int k = 1; k <= 4; ++k) {
        const QString name = QStringLiteral("Channel #%1 SN%2").arg(k).arg(300 + k);
        element.result->addChannel(k, name, RunSeconds);
        guide.channels->Add(name + QStringLiteral("%") + QString::number(k), QString::number(k));
    }
    OrvexQuelo4::XFullscreenView view;
    orvex::twips::place(&view, QRect(0, 0, 19200, 10800));
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.Initialize(element.base, nullptr, false, guide.channels, nullptr);
        if (painted) view.grab();
    }
    state.counters["samples"] = RunSeconds;
    OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
}
BENCHMARK(BM_ViewInitializeFourLongChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FourGridsRefreshTwelveChannels(benchmark::State& state) {
    constexpr int channels = 12;
    Guide guide;
    OrvexQuelo4::MUtils::setGlobalTGObj(&guide);
    QStringList rows;
    for (int n = 1; n <= channels; ++n)
        rows << QStringLiteral("%1#5000#0#00:00:00").arg(50 * n);
    auto config = std::make_shared<CConfigFlow>();
    config->setChannelSelect(channels);
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    const auto runs = orvex::bench::freshChannelRuns(
        channels, [](int n) { return QStringLiteral("Channel #%1 SN%2").arg(n).arg(1110 + n); });
    // The first `waiting` channels have no record yet and wait for their pumps: their columns
    // say "no reading" after asking the access object how each stands.
    const int waiting = static_cast<int>(state.range(0));
    for (int n = 1; n <= channels; ++n) {
        if (n <= waiting) {
            runs[size_t(n - 1)]->setWaitingForPump(true);
            continue;
        }
        // A pass of five seconds' records, as after a short stall of the link.
        QString records;
        for (int s = 3596; s <= 3600; ++s)
            records += QStringLiteral("3|%1|%2|m|01:00:%3|%4;")
                           .arg(50.0 * n, 0, 'f', 3)
                           .arg(0.0139 * n * s, 0, 'f', 2)
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                           .arg(50.0 * n + (s % 7) - 3, 0, 'f', 1);
        runs[size_t(n - 1)]->setStoreData(records);
    }
    OrvexQuelo4::MUtils::setGlobalVTIObj(orvex::bench::accessObject());
    result->ClearNAddInitailMeasurements(config);
    guide.channels = config->TGCollection();
    auto element = std::make_shared<orvex::BaseTestElement>();
    element->Initialize(QStringLiteral("Quelo4"), 100, 1);
    element->SetResult(result);

    QWidget holder;
    std::array<OrvexQuelo4::XDetailedAllResults*, 4> grids{};
    for (int i = 0; i < 4; ++i) {
        grids[size_t(i)] = new OrvexQuelo4::XDetailedAllResults(&holder);
        grids[size_t(i)]->Initialize(element, nullptr);
        grids[size_t(i)]->DisableTimer();
        grids[size_t(i)]->Timer1_Timer();
    }
    for (auto _ : state) {
        for (auto* grid : grids)
            grid->Timer1_Timer();
    }
    state.counters["channels"] = channels;
    state.counters["waiting"] = waiting;
    OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
}
BENCHMARK(BM_FourGridsRefreshTwelveChannels)->Arg(0)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvex::twips::setPerPixelForTest(15);
    return orvex::bench::runBenchmarks(argc, argv);
}
