// A Flow test step in the test guide window with a volume limit, against the simulated analyzers
// through the real link server: the user presses Stop while the channel runs, then Next. The
// volume the Stop cut short is no failure of the pump: the window's verdict, the result handed to
// the host and its row say so, as they judge the rates measured until then. A run that goes to
// its volume is judged on it.
#include "tests/e2e/ElementRunFixture.h"

#include "host/IResultData.h"
#include "host/ResultStatus.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/support/Screenshot.h"

#include <QApplication>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
namespace rs = orvex::resultstatus;

namespace {

class CutShortWindow : public ElementRunFixture, public ::testing::WithParamInterface<bool> {};

} // namespace

// false: Stop while the channel runs; true: the channel runs to its volume, then Next.
TEST_P(CutShortWindow, AVolumeTheStopCutShortIsNotJudgedTheRatesAre) {
    const bool stopped = !GetParam();
    handChannels({choice(0, 1, 1)});
    // 120 ml/h until 1 ml: half a simulated minute; its volume within 0.95 to 1.05 ml.
    auto e = element<CTestFlow, CConfigFlow>(100, {"120#1#0#00:00:00"});
    ASSERT_TRUE(e);
    const auto setup = setupWithLimit(*e, "VOL", "ml", 1.05f, 0.95f);
    ASSERT_TRUE(setup);
    long verdict = -1;
    script.start();
    if (stopped)
        script.when(
            "a third of the volume",
            [&](FTestGuide& w) { return running(w) && value(*e, 1, "VOL") >= 0.3 && !e->tickBusy(); },
            [&](FTestGuide& w) { click(w, Toolbar::Stop); });
    script.when(
        "run over", runOver,
        [&](FTestGuide& w) {
            QApplication::processEvents();
            verdict = w.xtbToolbar()->StatusPanel()->Result();
            orvex::test::screenshot(w, "element", stopped ? "cut-short-stopped" : "cut-short-to-its-end");
            click(w, Toolbar::Next);
        },
        120);
    perform(e, setup);

    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    const auto s = store(*e, 1);
    ASSERT_TRUE(s);
    const auto volume = s->MeasurementData("VOL1" + s->Name(), false);
    const auto rate = s->MeasurementData("MAVGFR1" + s->Name(), false);
    ASSERT_TRUE(volume && rate);
    if (stopped) {
        EXPECT_LT(value(*e, 1, "VOL"), 0.95);
        EXPECT_EQ(volume->Status(), rs::kNotJudged);
        EXPECT_EQ(rate->Status(), rs::kPassed);
        EXPECT_EQ(e->Result()->Status(), rs::kPassed);
        EXPECT_EQ(verdict, rs::kPassed);
    } else {
        EXPECT_NE(volume->Status(), rs::kNotJudged);
        EXPECT_EQ(verdict, e->Result()->Status());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CutShortWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ToItsVolume") : std::string("StoppedByTheUser");
                         });
