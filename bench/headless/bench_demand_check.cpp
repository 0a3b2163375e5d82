// Cost of the demand check of a headless PCA run: at each result tick of the test guide window
// (and at the look it may bring) the driver asks whether a bolus demand still to give has come
// due, by the clocks of the demands' channels, each the elapsed time of the channel's newest
// record. Two channels, each record carrying the channel's whole list of completed boluses;
// 100 / 1,000 / 3,000 boluses a channel, and as many demands still to give (none of them due
// yet). The clock is read as the headless run reads it: the run's channel list, then the
// channel's live data; with the third argument 1 the driver also has each channel's position as
// the link reckons it (here a fixed instant before the next demand's aim, as the bus read would
// give it), so each look aims the next demand of each channel by a timer. A tick here is the
// timer's signal and the events it leaves.
// Run under the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "common/FPeriodicTimer.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "orvex/DemandWatch.h"
#include "orvex/GuideDriver.h"
#include "orvex/RunProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using orvex::XTgToolbar;
using orvex::app::GuideDriver;
using orvex::app::RunProgress;

constexpr int kChannels = 2;

// A channel's live data as a collection pass leaves it: its last two records, the newest at
// `seconds`, each with the list of its `boluses` completed boluses.
QString liveData(int boluses, int seconds) {
    QString list;
    for (int n = 1; n <= boluses; ++n)
        list += QStringLiteral("%1@0.1%2@2@180##").arg(n).arg(n % 7);
    QString data;
    for (int s : {seconds - 1, seconds})
        data += QStringLiteral("0|1.234|%1|m|%2|%3^^%4^^%4|1.000|%5|%1|%6;")
                    .arg(s / 3600.0, 0, 'f', 2)
                    .arg(QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QLatin1Char('0'))
                             .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(s % 60, 2, 10, QLatin1Char('0')))
                    .arg(list)
                    .arg(boluses)
                    .arg(s)
                    .arg(seconds - 20);
    return data;
}

struct Channel {
    int testChannel = 0;
    QString data;
};

struct GuideWindow {
    QDialog window;
    XTgToolbar* toolbar = new XTgToolbar(&window);
    QComboBox* channels = new QComboBox(&window);
    FPeriodicTimer* ticks = new FPeriodicTimer(&window);

    GuideWindow() {
        toolbar->InitButtons(XTgToolbar::MaskReset, XTgToolbar::StyleCaptions);
        toolbar->AddButton(GuideDriver::kPcaTriggerButton, QStringLiteral("PCA Trigger"));
        channels->setObjectName(QStringLiteral("lblChnnelSelected"));
        for (int c = 1; c <= kChannels; ++c)
            channels->addItem(QString::number(c));
        ticks->setObjectName(QStringLiteral("tmrResultTimer"));
        QObject::connect(toolbar, &XTgToolbar::ButtonClick, [this](orvex::TgButton* button, bool) {
            if (button->ID() == XTgToolbar::Start) toolbar->SetRunState(1);
        });
    }
};

// Arguments: boluses a channel, demands still to give (over both channels), whether the driver
// reads the channels' positions.
void BM_DemandCheck(benchmark::State& state) {
    const int boluses = static_cast<int>(state.range(0));
    const int pending = static_cast<int>(state.range(1));
    const bool aimed = state.range(2) != 0;
    const int now = 10 * boluses + 100;
    std::vector<Channel> run;
    for (int c = 1; c <= kChannels; ++c)
        run.push_back({c, liveData(boluses, now)});

    GuideWindow w;
    GuideDriver driver;
    std::vector<GuideDriver::Demand> demands;
    for (int n = 0; n < pending; ++n)
        demands.push_back({now + 10 + 10 * (n / kChannels), 1 + n % kChannels});
    driver.setTriggers(demands);
    long long reads = 0;
    driver.setChannelClock([&](int testChannel) -> std::optional<int> {
        ++reads;
        // The run's channels as the headless run has them at each read.
        const std::vector<Channel> channels = run;
        for (const Channel& c : channels)
            if (c.testChannel == testChannel) return RunProgress::clockSeconds(c.data, 400);
        return std::nullopt;
    });
    long long positions = 0;
    if (aimed)
        driver.setChannelPosition([&](int) -> std::optional<int64_t> {
            ++positions;
            return static_cast<int64_t>(now) * 1000 + 200;
        });
    w.window.show();
    driver.start();
    QElapsedTimer waited;
    waited.start();
    while (!driver.sawRunning() && waited.elapsed() < 10'000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    if (!driver.sawRunning()) {
        state.SkipWithError("the driver did not start the run");
        return;
    }
    QApplication::processEvents();
    reads = 0;
    positions = 0;
    long long ticks = 0;
    for (auto _ : state) {
        emit w.ticks->Timer();
        QApplication::processEvents();
        ++ticks;
    }
    driver.stop();
    state.counters["boluses"] = boluses;
    state.counters["pending"] = pending;
    state.counters["reads_per_tick"] = ticks ? static_cast<double>(reads) / static_cast<double>(ticks) : 0;
    state.counters["positions_per_tick"] = ticks ? static_cast<double>(positions) / static_cast<double>(ticks) : 0;
    state.counters["record_chars"] = static_cast<double>(run.front().data.size() / 2);
}
BENCHMARK(BM_DemandCheck)
    ->ArgsProduct({{100, 1000, 3000}, {100, 1000, 3000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.3);

// The demands' accounts reading one collection pass of a headless PCA run: both channels' live
// data, each pass a second newer, each record carrying the channel's `boluses` completed boluses.
// The run reads every pass so (each pass's records replace the one before's); a run that read
// them only at its looks read them once a second. Passes are made beforehand: a round of them
// is read, and the accounts begin again for the next round, outside the timing.
void BM_DemandWatchPass(benchmark::State& state) {
    const int boluses = static_cast<int>(state.range(0));
    constexpr int kPasses = 200;
    const int first = 10 * boluses + 100;
    std::vector<std::vector<orvex::app::RunAnswers::Channel>> passes(kPasses);
    for (int p = 0; p < kPasses; ++p)
        for (int c = 1; c <= kChannels; ++c) {
            orvex::app::RunAnswers::Channel channel;
            channel.testChannel = c;
            channel.data = liveData(boluses, first + p);
            passes[static_cast<size_t>(p)].push_back(std::move(channel));
        }
    auto watch = std::make_unique<orvex::app::DemandWatch>();
    size_t next = 0;
    for (auto _ : state) {
        if (next == passes.size()) {
            state.PauseTiming();
            watch = std::make_unique<orvex::app::DemandWatch>();
            next = 0;
            state.ResumeTiming();
        }
        watch->seen(passes[next++]);
    }
    state.counters["boluses"] = boluses;
    state.counters["record_chars"] = static_cast<double>(passes.front().front().data.size() / 2);
}
BENCHMARK(BM_DemandWatchPass)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
