// The Dual Flow test element on an offscreen test guide window with recording views, the real
// configuration and result, and a scripted access object: the volume rule of its tick in both
// phases.
#include "host/TestSetup.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/result/ResultFrame.h"
#include "tests/plugin/GuideFixture.h"
#include "tests/plugin/element/ElementTestSupport.h"
#include "tests/plugin/element/ScriptedAccess.h"

#include <QTimer>

namespace {

using OrvexQuelo4::FTestGuide;
using elementtest::ScriptedAccess;

using ScriptedDualFlow = elementtest::ScriptedElement<CTestDualFlow>;

class DualFlowElement : public elementtest::ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        fresh();
    }
    // A new element, window views, setup and analyzers, and the run state as at load.
    void fresh() {
        elementtest::freshRunState();
        vti::VtiGlobals::resetForTest();
        guidetest::callLog().clear();
        OrvexQuelo4::setGuideViewFactory(std::make_shared<guidetest::RecordingFactory>());
        element = std::make_shared<ScriptedDualFlow>();
        element->Initialize(QStringLiteral("Quelo4"), 300, 300);
        setup = std::make_shared<orvex::TestSetup>();
        access = std::make_shared<ScriptedAccess>();
        boxes.clear();
        beeps.clear();
    }
    void TearDown() override {
        OrvexQuelo4::setGuideViewFactory(nullptr);
        ElementTest::TearDown();
    }
    void rows(const QStringList& texts) {
        auto config = std::dynamic_pointer_cast<CConfigDualFlow>(element->Configuration());
        ASSERT_TRUE(config);
        config->setChannelSelect(static_cast<int32_t>(texts.size()));
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(texts));
    }
    // Perform with the body run inside the window's modal show; the window is then left.
    void perform(const std::function<void(FTestGuide&)>& body) {
        elementtest::performWithin(*element, setup, body, 2);
    }
    std::shared_ptr<CChannelStore> store(int testChannel) const {
        return element->result()->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(testChannel));
    }

    std::shared_ptr<ScriptedDualFlow> element;
    std::shared_ptr<orvex::TestSetup> setup;
    std::shared_ptr<ScriptedAccess> access;
    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;
};

} // namespace

// The volume rule adds the primary volume (field 6) and the volume of the phase after the change
// (field 2): in the primary phase field 2 is empty, so the primary volume alone must stop a
// channel whose limit it passes.
TEST_F(DualFlowElement, VolumeRuleStopsInEitherPhase) {
    struct Case {
        const char* name;
        const char* record;
        bool stops;
    };
    const Case cases[] = {
        {"primary phase past the limit", "0|||m|02:03:00|10|20.50|10|20.50|True|10;", true},
        {"primary phase at the limit", "0|||m|02:00:00|10|20.00|10|20.00|True|10;", true},
        {"primary phase below the limit", "0|||m|01:30:00|10|15.00|10|15.00|True|10;", false},
        {"secondary phase past the limit", "0|50|20.10|m|00:44:00|0|0|50|20.10|False|50;", true},
        {"secondary phase below the limit", "0|50|19.90|m|00:43:50|0|0|50|19.90|False|50;", false},
    };
    for (const Case& c : cases) {
        fresh();
        // Volume limit 5 + 15 ml on both channels; channel 1 runs on, so one stop ends no run.
        rows({"10#50#5#15#0#00:00:00", "10#50#5#15#0#00:00:00"});
        access->addRun(1, 1);
        auto run2 = access->addRun(2, 2);
        perform([&](FTestGuide& w) {
            element->useAccess(access);
            w.StartTest(false);
            ASSERT_TRUE(store(2)) << c.name;
            EXPECT_FLOAT_EQ(store(2)->Volume(), 20.0f);
            access->calls.clear();
            ScriptedAccess::deliver(run2, c.record);
            access->queuePass(QStringLiteral("2,"));
            emit w.ResultTimerTick();
            QStringList texts;
            for (const auto& r : boxes.requests())
                texts << r.text;
            EXPECT_EQ(texts, c.stops ? QStringList{"Test stopped due to the volume at Channel #2 is exceeded"}
                                     : QStringList{})
                << c.name;
            EXPECT_EQ(access->calls.contains("StopTestOnCondition(2,2)"), c.stops)
                << c.name << ": " << access->calls.join(' ').toStdString();
            EXPECT_EQ(store(2)->VolumeReached(), c.stops) << c.name;
            EXPECT_TRUE(w.stopTestFlag()) << c.name;
        });
    }
}
