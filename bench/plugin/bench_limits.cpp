// Cost of judging a whole PCA result on one result tick: twelve channel stores of 1,000 boluses
// each (four rows a bolus and the five totals, about 48,000 measurements) against three standards
// through the limit data, as the result classes judge every measurement.
//
//   cmake -DORVEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release ... && build/bin/bench_plugin_limits
#include "host/BaseTestElement.h"
#include "host/IStandards.h"
#include "host/Limit.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/CMeasurement.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kStores = 12;
constexpr int kBoluses = 1000;

struct PcaResult {
    PcaResult() {
        element->Initialize(QStringLiteral("Quelo4"), 400, 400);
        element->SetLimits(limits);
        limits->Initialize(element);
        // The default PCA standard, and
        limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("IEC 60601-2-24"));
        // two with every PCA total limited, one of them so tightly that most totals fail.
        for (const auto& [name, high] : {std::pair{"House", 1000.0f}, std::pair{"Strict", 10.0f}}) {
            auto standard = limits->CreateStandard(QString::fromLatin1(name), QString::fromLatin1(name));
            for (const auto& limit : standard->Limits()) {
                limit->SetValue(0, high);
                limit->SetValue(1, 0);
            }
        }
        for (int store = 1; store <= kStores; ++store) {
            const QString channel = QString::number(store) + QStringLiteral("Pump");
            auto add = [&](const QString& key, const orvex::Variant& value, float preset) {
                auto m = std::make_shared<CMeasurement>();
                m->Initialize(key, key, QStringLiteral("ml"), 1);
                m->setValue(value);
                if (preset != 0) m->setPresetValue(preset);
                measurements.push_back(m);
            };
            add(QStringLiteral("MEBFR") + channel, 10.2f, 10);
            add(QStringLiteral("MEBTV") + channel, 55.5f, 50);
            add(QStringLiteral("MEBAVFR") + channel, 118.0f, 0);
            add(QStringLiteral("MEBV") + channel, 0.98f, 0);
            add(QStringLiteral("MEBD") + channel, QStringLiteral("00:00:21"), 0);
            for (int bolus = 1; bolus <= kBoluses; ++bolus) {
                const QString suffix = channel + QLatin1Char('_') + QString::number(bolus);
                add(QStringLiteral("MEBN") + suffix, bolus, 0);
                add(QStringLiteral("MEB-D") + suffix, QStringLiteral("00:00:20"), 0);
                add(QStringLiteral("MEB-V") + suffix, 0.95f + static_cast<float>(bolus % 7) / 100, 0);
                add(QStringLiteral("MEB-AVFR") + suffix, 120.0f - static_cast<float>(bolus % 5), 0);
            }
        }
    }
    std::shared_ptr<orvex::BaseTestElement> element = std::make_shared<orvex::BaseTestElement>();
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
    std::vector<std::shared_ptr<CMeasurement>> measurements;
};

void JudgeWholePcaResult(benchmark::State& state) {
    PcaResult result;
    int failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const auto& m : result.measurements) {
            const bool fails = result.limits->FindFailedStandards(m, nullptr) != nullptr;
            m->setStatus(fails ? 2 : 1);
            failed += fails;
        }
        benchmark::DoNotOptimize(failed);
    }
    state.counters["measurements"] = static_cast<double>(result.measurements.size());
    state.counters["failed"] = failed;
}
BENCHMARK(JudgeWholePcaResult)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
