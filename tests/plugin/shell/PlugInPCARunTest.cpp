// End to end: the plug-in loaded as a host loads it, a pre-trigger time saved in its
// preferences, and a PCA test made by CreateTest(400) run against quelo4-sim through the real
// link server: started and stopped from the test guide window's toolbar, then left with Next, so
// that the judged result is committed to the host.
#include "graph/data/CDynamicArray.h"
#include "host/IConfigData.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/TestSetup.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/TestElementFrame.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/result/ResultFrame.h"
#include "plugin/shell/CPlugInPrefs.h"
#include "tests/plugin/AnalyzersSuite.h"
#include "tests/plugin/element/ElementTestSupport.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/LoadedPlugIn.h"
#include "vti/HandedInAnswers.h"

#include "common/Wait.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using OrvexQuelo4::FTestGuide;

void clickButton(FTestGuide& guide, int id) {
    orvex::TgButton* button = guide.xtbToolbar()->Item(id);
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

class PlugInOnSimulator : public plugintest::AnalyzersSuite<1> {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        vti::VtiGlobals::resetForTest();
        const QList<int> ports = analyzers->comPorts();
        IChannelAnswers::setDefaultFactory([ports] {
            HandedInAnswers::Settings s;
            s.scanPorts = std::vector<int>(ports.begin(), ports.end());
            s.channels = orvex::test::HeadlessRun::channelsInOrder(ports, 1);
            s.primeAnswer = IChannelAnswers::PrimeAnswer::Start;
            return std::make_shared<HandedInAnswers>(s);
        });
    }
    void TearDown() override {
        IChannelAnswers::setDefaultFactory(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
        vti::VtiGlobals::resetForTest();
    }
};

} // namespace

TEST_F(PlugInOnSimulator, PCATestMadeByThePlugInRunsAndCommitsItsResult) {
    QString error;
    const auto plugIn = orvex::test::createPlugIn(&error);
    ASSERT_NE(plugIn, nullptr) << error.toStdString();
    plugIn->Initialize(nullptr);

    // The pre-trigger time saved in the preferences is the default of every new PCA test.
    const auto prefs = std::dynamic_pointer_cast<CPlugInPrefs>(plugIn->Setup());
    ASSERT_NE(prefs, nullptr);
    prefs->SetPCAPreTrigTime("7");
    prefs->RegSave(0, QString());

    const auto test = plugIn->CreateTest(400);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->TestID(), 400);
    const auto config = std::dynamic_pointer_cast<CConfigPCA>(test->Configuration());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->PreTriggTime(), 7);
    ASSERT_EQ(config->GridDetails()->Count(), 1);
    EXPECT_EQ(config->GridDetails()->Item(1).split('#').value(5), "7");

    orvex::msgbox::MessageBoxRecorder boxes;
    orvex::BeepRecorder beeps;
    auto setup = std::make_shared<orvex::TestSetup>();
    int samples = 0;
    elementtest::GuideScript script({
        [](FTestGuide& g) { clickButton(g, orvex::XTgToolbar::Start); },
        [&](FTestGuide& g) {
            // The run until the channel has delivered ten seconds of flow, as the result timer
            // takes them in (a loaded machine may need longer than ten clock seconds for it).
            auto* element = dynamic_cast<OrvexQuelo4::TestElementFrame*>(test.get());
            auto sampleCount = [&] {
                const auto store = element && element->result()
                                       ? element->result()->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"))
                                       : nullptr;
                return store && store->WaveData() ? store->WaveData()->Count() : 0;
            };
            orvex::waitUntilReal([&] { return sampleCount() >= 10; }, 60000);
            samples = sampleCount();
            clickButton(g, orvex::XTgToolbar::Stop);
        },
        [](FTestGuide& g) { clickButton(g, orvex::XTgToolbar::Next); },
    });
    test->Perform(setup);

    EXPECT_EQ(script.stepsDone(), 3);
    // The channel delivered its flow: a sample a second, less the start.
    EXPECT_GE(samples, 10);
    EXPECT_EQ(setup->UserAction(), 0);
    ASSERT_EQ(setup->committed().size(), 1u);
    EXPECT_EQ(setup->committed()[0], test);
    ASSERT_NE(test->Result(), nullptr);
    // Judged: passed or failed, not left open or aborted.
    EXPECT_TRUE(test->Result()->Status() == 1 || test->Result()->Status() == 2) << test->Result()->Status();
    for (const auto& r : boxes.requests())
        ADD_FAILURE() << "message: " << r.text.toStdString();
}
