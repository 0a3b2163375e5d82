// Stored configurations driving a headless run against the analyzer simulator through the real
// link server: the rows of a loaded "PlugInData" element become the configure commands the
// analyzer receives, and a row that is not a number never reaches it.
#include "host/XmlDocument.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/MUtils.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"

#include <gtest/gtest.h>

using orvex::test::HeadlessRun;
using OrvexQuelo4::ConfigFrame;

namespace {

class ConfigSimulator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        analyzers = new orvex::test::SimulatedAnalyzers(1);
        ASSERT_TRUE(analyzers->start()) << analyzers->errorText().toStdString();
    }
    static void TearDownTestSuite() {
        delete analyzers;
        analyzers = nullptr;
    }
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        analyzers->simulator().clearReceived(com());
    }
    void TearDown() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }

    static int com() { return analyzers->comPorts().value(0); }

    // The configure commands the analyzer received ("[C" followed by the channel key).
    static QStringList configureCommands() {
        QStringList out;
        for (const auto& line : analyzers->simulator().received(com()))
            if (line.line.startsWith(QStringLiteral("[C")) && line.line.contains(QStringLiteral(",240512,")))
                out << line.line;
        return out;
    }

    // A headless run of the test type with the configuration's rows, one channel per row.
    static bool runWith(int testId, const ConfigFrame& config, QString& error) {
        HeadlessRun::Options o;
        o.testId = testId;
        o.rows = ConfigFrame::textsOf(config.GridDetails());
        o.channels = HeadlessRun::channelsInOrder(analyzers->comPorts(), static_cast<int>(o.rows.size()));
        HeadlessRun run(analyzers->comPorts(), o);
        const bool started = run.start();
        error = run.errorText();
        if (started) run.takePasses(2);
        run.stop();
        return started;
    }

    static std::shared_ptr<orvex::IXmlElement> stored(const QString& xml) {
        static std::vector<std::shared_ptr<orvex::XmlDocument>> keep;
        keep.push_back(orvex::XmlDocument::parse(xml));
        return keep.back()->documentElement();
    }

    static inline orvex::test::SimulatedAnalyzers* analyzers = nullptr;
};

} // namespace

TEST_F(ConfigSimulator, LoadedFlowRowsBecomeTheConfigureCommands) {
    auto config = std::make_shared<CConfigFlow>();
    config->Load(stored("<PlugInData PlugIn=\"Quelo4\"><TotalChannels>2</TotalChannels>"
                        "<Data>250#10#0#00:00:00XX120.5#5#0#00:00:00</Data></PlugInData>"),
                 nullptr);
    ASSERT_EQ(config->GridDetails()->Count(), 2);
    QString error;
    ASSERT_TRUE(runWith(100, *config, error)) << error.toStdString();
    const QStringList commands = configureCommands();
    EXPECT_TRUE(commands.contains("[C1F,240512,Brenk,250]")) << commands.join(' ').toStdString();
    EXPECT_TRUE(commands.contains("[C2F,240512,Brenk,120.5]")) << commands.join(' ').toStdString();
}

TEST_F(ConfigSimulator, RowBeginningWithABracketLoadsAsTextAndIsNeverSent) {
    auto config = std::make_shared<CConfigFlow>();
    config->Load(stored("<PlugInData PlugIn=\"Quelo4\"><TotalChannels>1</TotalChannels>"
                        "<Data>][END,1]#10#0#00:00:00</Data></PlugInData>"),
                 nullptr);
    ASSERT_EQ(ConfigFrame::textsOf(config->GridDetails()), QStringList{"][END,1]#10#0#00:00:00"});
    QString error;
    runWith(100, *config, error);
    EXPECT_TRUE(configureCommands().isEmpty()) << configureCommands().join(' ').toStdString();
}

TEST_F(ConfigSimulator, LoadedPcaRowSendsItsLoadingDose) {
    auto config = std::make_shared<CConfigPCA>();
    config->Load(stored("<PlugInData PlugIn=\"Quelo4\"><TotalChannels>1</TotalChannels>"
                        "<Data>2#10#01:00#10#5#0#0#00:00:00</Data><BolusCount>0,</BolusCount></PlugInData>"),
                 nullptr);
    ASSERT_EQ(ConfigFrame::textsOf(config->GridDetails()), QStringList{"2#10#01:00#10#5#0#0#00:00:00"});
    QString error;
    ASSERT_TRUE(runWith(400, *config, error)) << error.toStdString();
    EXPECT_EQ(configureCommands(), QStringList{"[C1PCA,240512,Brenk,2]"});
}
