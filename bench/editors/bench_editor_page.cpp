// Cost of opening the Flow editor page: Initialize with the registry's "Channels" at the page's
// cap (32767 list entries) and a configuration of 64 rows. Run under the offscreen platform:
// QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/editors/XConfigFlow.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 64;

std::shared_ptr<CConfigFlow> configuration() {
    auto cfg = std::make_shared<CConfigFlow>();
    QStringList rows;
    // Odd rows get 1 in the third field and even rows 0, so r = 1 gives "10#20#1#01:30:00" and r =
    // 64 gives "640#20#0#01:30:00".
    for (int r = 1; r <= Rows; ++r)
        rows << QString::number(r * 10) + "#20#" + QString::number(r % 2) + "#01:30:00";
    cfg->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    cfg->setChannelSelect(Rows);
    return cfg;
}

void BM_FlowPageInitialize(benchmark::State& state) {
    const auto cfg = configuration();
    for (auto _ : state) {
        // A new page each pass, so the time includes its construction and destruction; the
        // configuration is built once, outside the timing.
        XConfigFlow page;
        page.Initialize(cfg);
        benchmark::DoNotOptimize(page.cmbChannel()->count());
        // A shorter list would cost less, so a count off the cap fails the benchmark.
        if (page.cmbChannel()->count() != XConfigPage::MaxChannels)
            state.SkipWithError("list not at the cap");
    }
}
BENCHMARK(BM_FlowPageInitialize)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the key below is created; the directory is deleted when main returns.
    qputenv("ORVEX_REGISTRY", dir.filePath("registry.ini").toUtf8());
    orvex::RegistryKey key;
    key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, "Software\\Brenk\\Orvex\\Quelo4\\Settings");
    // The largest 32-bit int, far above 32767, so the page's cap decides the list's length.
    key.SetValue("Channels", 2147483647);
    return orvex::bench::runBenchmarks(argc, argv);
}
