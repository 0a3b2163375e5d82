// Cost of a graph page request in the test guide window over a 100-hour flow run at one sample a
// second (360,000 samples a buffer) with 12 channels: the graph panel is rebound to the chosen
// channel's buffer (which draws what it holds) and the chosen standard goes to both buffers of
// every channel. Run under the offscreen platform: QT_QPA_PLATFORM=offscreen.
#include "bench/support/BenchSupport.h"
#include "host/ELimitValue.h"
#include "host/Limit.h"
#include "host/XTgToolbar.h"
#include "platform/grid/Twips.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/plugin/GuideFixture.h"

#include <QApplication>
#include <QComboBox>
#include <benchmark/benchmark.h>

namespace {

constexpr int32_t RunSeconds = 100 * 3600;
constexpr int Channels = 12;

// The flow result's own handling of a standard: the instantaneous buffer shows the instant-flow
// band, the averaged one the average-flow limit.
class FlowResult : public guidetest::FakeResult {
public:
    FlowResult() : FakeResult(100) {}
    void UpdateFlowCurveLimit(const std::shared_ptr<orvex::IStandard>& standard) override {
        for (auto& [key, store] : stores) {
            store.inst->setInstantFlowLimits(true);
            store.inst->UpdatePeakLimits(standard);
            store.avg->UpdatePeakLimits(standard);
        }
    }
};

struct Window {
    Window() {
        OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
        auto flow = std::make_shared<FlowResult>();
        for (int ch = 1; ch <= Channels; ++ch)
            flow->addChannel(ch, QStringLiteral("Pump"), RunSeconds);
        element.base->SetResult(flow);
        for (const auto& standard : element.limits->standards->Items()) {
            for (const char* key : {"MIFR", "MAFR", "MAVGFR"}) {
                auto limit = std::make_shared<orvex::Limit>();
                limit->Initialize(QString::fromLatin1(key), QStringLiteral("ml/h"), QString(), QString());
                limit->SetValue(orvex::elvHigh, 5);
                limit->SetValue(orvex::elvLow, -5);
                standard->AddLimit(limit);
            }
        }
        window.Initialize(element.base, nullptr);
        window.show();
        QComboBox* selector = window.xtbToolbar()->standardSelector();
        selector->setCurrentIndex(selector->findText(QStringLiteral("ISO")));
        emit window.xtbToolbar()->StandardSelectionChange();
        QCoreApplication::processEvents();
    }
    guidetest::Element element{100};
    OrvexQuelo4::FTestGuide window;
};

// Channel after channel, the guide window rebinds the page `page` to the channel; `paint` draws
// it on screen after each rebinding.
void requestPageOfEachChannel(benchmark::State& state, int page, bool paint) {
    Window w;
    int32_t channel = 1;
    for (auto _ : state) {
        channel = channel % Channels + 1;
        w.window.setCurrentChannel(channel);
        QWidget* shown = nullptr;
        w.window.xcpContents_RequestPage(page, shown);
        if (paint)
            w.window.grab();
        else
            benchmark::DoNotOptimize(shown);
    }
}

void BM_FlowPageRequest(benchmark::State& state) {
    requestPageOfEachChannel(state, 4, false);
    state.counters["samples"] = RunSeconds;
}
BENCHMARK(BM_FlowPageRequest)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same request painted: the plot drawn on screen after the rebinding.
void BM_FlowPageRequestPainted(benchmark::State& state) {
    requestPageOfEachChannel(state, 5, true);
}
BENCHMARK(BM_FlowPageRequestPainted)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvex::twips::setPerPixelForTest(15);
    return orvex::bench::runBenchmarks(argc, argv);
}
