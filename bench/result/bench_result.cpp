// Cost of the result classes on a long run: the live data intake of one record per channel on
// twelve Flow channels early in the run and after 100 hours, a batch of an hour's records of one
// channel after a stalled link, and storing and reloading a 12-channel 100-hour Flow result
// against storing and reloading its 24 waveforms alone; a tick of twelve Dual Flow channels in
// their primary phase (the intake and the check that judges on from the last, which asks each
// channel whether it has read its secondary phase).
//
//   cmake -DORVEX_BENCH=ON -DORVEX_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release ...
//   dbus-run-session --config-file=build-dir/dbus-session.conf -- build-dir/bin/bench_result
// (the instrument access object opens the link's record through the session bus).
#include "bench/support/BenchChannels.h"
#include "bench/support/BenchSupport.h"
#include "graph/data/CDynamicArray.h"
#include "host/XmlDocument.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultPCA.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 12;

QString record(int second, double rate) {
    return QStringLiteral("0|%1|%2|m|%3|%4;")
        .arg(rate, 0, 'f', 2)
        .arg(second * rate / 3600.0, 0, 'f', 3)
        .arg(OrvexQuelo4::MUtils::SecondsToTimeString(second))
        .arg(rate + (second % 7) - 3, 0, 'f', 1);
}

// Twelve channels of one test type's run: the configuration with the channel rows `row(n)`
// gives, the result initialised on it, and the instrument's channel runs the result reads from.
template <class Config, class Result>
struct TwelveChannelRun {
    template <class Row>
    explicit TwelveChannelRun(Row row) {
        QStringList rows;
        for (int n = 1; n <= kChannels; ++n)
            rows << row(n);
        config->setChannelSelect(kChannels);
        config->setTestTime(359999);
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        result->Initialize(0, config);
        runs = orvex::bench::freshChannelRuns(kChannels,
                                              [](int n) { return QStringLiteral("SN #0%1").arg(1110 + n); });
        OrvexQuelo4::MUtils::setGlobalVTIObj(orvex::bench::accessObject());
        result->ClearNAddInitailMeasurements(config);
        snapshot->setRunningChannels(QStringLiteral("1,"));
    }

    // An hour of channel 1's records, `recordAt(second)` each, handed over at once as after a
    // stalled link; only the storing of them is timed.
    template <class RecordAt> void storeAnHoursBatchOfOneChannel(benchmark::State& state, RecordAt recordAt) {
        for (auto _ : state) {
            state.PauseTiming();
            QString batch;
            for (int s = 1; s <= 3600; ++s)
                batch += recordAt(second + s);
            second += 3600;
            runs[0]->setStoreData(batch);
            runs[0]->setDataUpdated(true);
            state.ResumeTiming();
            result->StoreValues(snapshot, true);
        }
    }

    std::shared_ptr<Config> config = std::make_shared<Config>();
    std::shared_ptr<Result> result = std::make_shared<Result>();
    std::vector<std::shared_ptr<CChannelRun>> runs;
    std::shared_ptr<CQuelo4Result> snapshot = std::make_shared<CQuelo4Result>();
    int second = 0;
};

// A Flow run of twelve channels whose waveforms already hold `seconds` samples.
struct FlowRun : TwelveChannelRun<CConfigFlow, CResultFlow> {
    explicit FlowRun(int seconds)
        : TwelveChannelRun([](int n) { return QStringLiteral("%1#5000#0#00:00:00").arg(50 * n); }) {
        for (int n = 1; n <= kChannels; ++n) {
            const auto store = result->ChannelStoreData(n);
            for (int s = 1; s <= seconds; ++s) {
                store->WaveData()->Add(static_cast<float>(50 * n + (s % 7) - 3), s);
                store->AVGWaveData()->Add(static_cast<float>(50 * n), s);
            }
        }
        second = seconds;
    }
};

// Ten seconds of records per channel and tick, so that the pauses around the preparation weigh
// little; the rate counter is per record.
void IntakeOneRecordPerChannel(benchmark::State& state) {
    constexpr int kSeconds = 10;
    FlowRun run(static_cast<int>(state.range(0)) * 3600);
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < kChannels; ++n) {
            QString batch;
            for (int s = 1; s <= kSeconds; ++s)
                batch += record(run.second + s, 50 * (n + 1));
            run.runs[static_cast<size_t>(n)]->setStoreData(batch);
            run.runs[static_cast<size_t>(n)]->setDataUpdated(true);
        }
        run.second += kSeconds;
        state.ResumeTiming();
        run.result->StoreValues(run.snapshot, true);
    }
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kChannels * kSeconds),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(IntakeOneRecordPerChannel)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void IntakeAnHoursBatchOfOneChannel(benchmark::State& state) {
    FlowRun run(3600);
    run.storeAnHoursBatchOfOneChannel(state, [](int second) { return record(second, 50); });
}
BENCHMARK(IntakeAnHoursBatchOfOneChannel)->Unit(benchmark::kMillisecond)->Iterations(5);

// Save and Load of the whole result, or of its 24 waveforms alone (the same buffer calls).
void SaveAndLoad(benchmark::State& state) {
    const bool whole = state.range(0) == 1;
    FlowRun run(100 * 3600);
    for (auto _ : state) {
        auto doc = orvex::XmlDocument::create();
        if (whole) {
            auto element = run.result->Save(doc);
            auto fresh = std::make_shared<CResultFlow>();
            fresh->Initialize(0, run.config);
            fresh->Load(element, nullptr);
            benchmark::DoNotOptimize(fresh);
        } else {
            std::vector<std::shared_ptr<orvex::IXmlElement>> waves;
            for (int n = 1; n <= kChannels; ++n) {
                waves.push_back(run.result->ChannelStoreData(n)->WaveData()->Save(doc));
                waves.push_back(run.result->ChannelStoreData(n)->AVGWaveData()->SaveAnother(doc));
            }
            for (size_t i = 0; i < waves.size(); ++i) {
                // As a reloaded Flow store does: the instant buffer computes its trumpet curve.
                CDynamicArray target;
                target.setCalculateTC(i % 2 == 0);
                target.Initialize(50, 1, 359999, run.config->TrumpetCurveSetting());
                if (i % 2 == 0)
                    target.Load(waves[i], nullptr);
                else
                    target.LoadAnother(waves[i], nullptr);
                benchmark::DoNotOptimize(target.Count());
            }
        }
    }
}
BENCHMARK(SaveAndLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A PCA run of twelve channels with a bolus every ten minutes up to `hours`: every record
// carries the list of all boluses so far.
struct PcaRun : TwelveChannelRun<CConfigPCA, CResultPCA> {
    explicit PcaRun(int hours)
        : TwelveChannelRun([](int n) { return QStringLiteral("1#%1#10:00#50#5#0#0#00:00:00").arg(5 * n); }) {
        // One record per completed bolus, so that every block is added after the one before.
        for (int b = 1; b <= hours * 6; ++b) {
            second = b * 600;
            list += QStringLiteral("%1@0.5@60@30##").arg(b);
            for (const auto& run : runs) {
                run->setStoreData(record(second));
                run->setDataUpdated(true);
            }
            result->StoreValues(snapshot, true);
        }
    }
    QString record(int s) const {
        return QStringLiteral("0|10.2|%1|m|%2|%3^^%4^^%4|10.1|%5;")
            .arg(s * 10.0 / 3600 + list.count(QLatin1Char('#')) / 4.0, 0, 'f', 3)
            .arg(OrvexQuelo4::MUtils::SecondsToTimeString(s), list)
            .arg(list.count(QLatin1Char('#')) / 2)
            .arg(s);
    }

    QString list;
};

void PcaTickOfTwelveChannels(benchmark::State& state) {
    PcaRun run(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ++run.second;
        const QString r = run.record(run.second);
        for (const auto& channel : run.runs) {
            channel->setStoreData(r);
            channel->setDataUpdated(true);
        }
        state.ResumeTiming();
        run.result->StoreValues(run.snapshot, true);
    }
}
BENCHMARK(PcaTickOfTwelveChannels)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void PcaHoursBatchOfOneChannel(benchmark::State& state) {
    PcaRun run(100);
    run.storeAnHoursBatchOfOneChannel(state, [&run](int second) { return run.record(second); });
}
BENCHMARK(PcaHoursBatchOfOneChannel)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Dual Flow run of twelve channels in their primary phase (it ends after 5,000 mL).
struct DualFlowRun : TwelveChannelRun<CConfigDualFlow, CResultDualFlow> {
    DualFlowRun()
        : TwelveChannelRun([](int n) { return QStringLiteral("%1#%2#5000#5000#0#00:00:00").arg(10 * n).arg(20 * n); }) {}
    static QString record(int s, double rate) {
        const QString r = QString::number(rate, 'f', 3);
        const QString volume = QString::number(s * rate / 3600, 'f', 2);
        return QStringLiteral("0|||m|%1|%2|%3|%2|%3|True|%2;")
            .arg(OrvexQuelo4::MUtils::SecondsToTimeString(s), r, volume);
    }
};

void DualFlowTickInThePrimaryPhase(benchmark::State& state) {
    DualFlowRun run;
    for (auto _ : state) {
        state.PauseTiming();
        ++run.second;
        for (size_t n = 0; n < run.runs.size(); ++n) {
            run.runs[n]->setStoreData(DualFlowRun::record(run.second, 10.0 * static_cast<double>(n + 1)));
            run.runs[n]->setDataUpdated(true);
        }
        state.ResumeTiming();
        run.result->StoreValues(run.snapshot, true);
        run.result->CheckLimits(nullptr, nullptr);
    }
}
BENCHMARK(DualFlowTickInThePrimaryPhase)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return orvex::bench::runBenchmarks(argc, argv);
}
