// Costs of the waveform buffer over a 100-hour run at one sample a second (360,000 samples):
// one Add early and late in the run, a full trumpet-curve recalculation, and saving and loading
// the stored waveform. Two time-span settings: 100 windows of 1 to 100 samples, and the five
// windows 2, 5, 11, 19 and 31 minutes.
#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/IXmlElement.h"
#include "host/XmlDocument.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int32_t SecondsPerHour = 3600;
constexpr int32_t RunSeconds = 100 * SecondsPerHour;

std::shared_ptr<CTrumpetCurveSetting> setting(int which) {
    auto s = std::make_shared<CTrumpetCurveSetting>();
    if (which == 0) {
        s->setUnit(etu_dT);
        s->Parse("1-100");
    } else {
        s->setUnit(etu_Minutes);
        s->Parse("2,5,11,19,31");
    }
    return s;
}

// A flow around 100 ml/h with two decimals of noise, as the analyzer reports it.
float sample(int32_t i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    return 100.0f + float(static_cast<int>(h >> 20) % 401 - 200) / 100.0f;
}

std::shared_ptr<CDynamicArray> buffer(int which, int32_t seconds) {
    auto b = std::make_shared<CDynamicArray>();
    b->Initialize(100, 1, RunSeconds, setting(which));
    b->setCalculateTC(true);
    for (int32_t i = 0; i < seconds; ++i)
        b->Add(sample(i), i);
    return b;
}

const char* settingName(int which) {
    return which == 0 ? "dT 1-100" : "minutes 2,5,11,19,31";
}

// One Add a second for the next hour, starting at the given hour of the run.
void BM_AddAtHour(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const int32_t start = static_cast<int32_t>(state.range(1)) * SecondsPerHour;
    auto b = buffer(which, start);
    int32_t t = start;
    for (auto _ : state)
        b->Add(sample(t), t), ++t;
    state.SetLabel(settingName(which));
}
BENCHMARK(BM_AddAtHour)
    ->ArgsProduct({{0, 1}, {1, 100}})
    ->Iterations(SecondsPerHour)
    ->Repetitions(15)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_RecalculateTrumpetCurve(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    auto b = buffer(which, RunSeconds);
    for (auto _ : state)
        b->RecalculateTrumpetCurve(nullptr);
    state.SetLabel(settingName(which));
}
BENCHMARK(BM_RecalculateTrumpetCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveWaveformData(benchmark::State& state) {
    auto b = buffer(1, RunSeconds);
    for (auto _ : state) {
        auto document = orvex::XmlDocument::create();
        benchmark::DoNotOptimize(b->Save(document));
    }
}
BENCHMARK(BM_SaveWaveformData)->Unit(benchmark::kMillisecond);

// Loading feeds the trumpet curve as the plug-in's buffers do (CalculateTC set).
void BM_LoadWaveformData(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    auto source = buffer(which, RunSeconds);
    auto document = orvex::XmlDocument::create();
    document->setDocumentElement(source->Save(document));
    const auto stored = orvex::XmlDocument::parse(document->xml())->documentElement();
    auto b = buffer(which, 0);
    for (auto _ : state)
        b->Load(stored, nullptr);
    state.SetLabel(settingName(which));
}
BENCHMARK(BM_LoadWaveformData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both together, through the document text as a stored result goes.
void BM_SaveAndLoadThroughText(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    auto source = buffer(which, RunSeconds);
    auto b = buffer(which, 0);
    for (auto _ : state) {
        auto document = orvex::XmlDocument::create();
        document->setDocumentElement(source->Save(document));
        const QString text = document->xml();
        b->Load(orvex::XmlDocument::parse(text)->documentElement(), nullptr);
    }
    state.SetLabel(settingName(which));
}
BENCHMARK(BM_SaveAndLoadThroughText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
