// Stored configurations driving a headless run against the analyzer simulator through the real
// link server: the rows of a loaded "PlugInData" element become the configure commands the
// analyzer receives, and a row that is not a number never reaches it.
#include "host/XmlDocument.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/MUtils.h"
#include "tests/host/StoredXml.h"
#include "tests/plugin/AnalyzersSuite.h"
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"

#include <gtest/gtest.h>

using OrvexQuelo4::ConfigFrame;

namespace {

// The plug-in's run state lives in MUtils and not in the fixture, so it is reset before and after
// each test. The commands recorded for the port are emptied beforehand too, so that
// configureCommands(com()) shows what the test's own run sent.
class ConfigSimulator : public plugintest::AnalyzersSuite<1> {
protected:
    void SetUp() override {
        OrvexQuelo4::MUtils::resetRunStateForTest();
        analyzers->simulator().clearReceived(com());
    }
    void TearDown() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }

    static int com() { return analyzers->comPorts().value(0); }

    // A headless run of the test type with the configuration's rows, one channel per row.
    static bool runWith(int testId, const ConfigFrame& config, QString& error) {
        // The rows are read back from the configuration as texts, so a run shows what Load made of
        // the XML and not the XML itself.
        return runRows(testId, ConfigFrame::textsOf(config.GridDetails()), error);
    }
};

} // namespace

TEST_F(ConfigSimulator, LoadedFlowRowsBecomeTheConfigureCommands) {
    auto config = std::make_shared<CConfigFlow>();
    config->Load(
        orvex::test::storedElement("<PlugInData PlugIn=\"Quelo4\"><TotalChannels>2</TotalChannels>"
                                   "<Data>250#10#0#00:00:00XX120.5#5#0#00:00:00</Data></PlugInData>"),
        nullptr);
    ASSERT_EQ(config->GridDetails()->Count(), 2);
    QString error;
    // A row's first field ends its channel's command: 250 from row 1 goes into the C1F command,
    // 120.5 from row 2 into the C2F command.
    ASSERT_TRUE(runWith(100, *config, error)) << error.toStdString();
    const QStringList commands = configureCommands(com());
    EXPECT_TRUE(commands.contains("[C1F,240512,Brenk,250]")) << commands.join(' ').toStdString();
    EXPECT_TRUE(commands.contains("[C2F,240512,Brenk,120.5]")) << commands.join(' ').toStdString();
}

TEST_F(ConfigSimulator, RowBeginningWithABracketLoadsAsTextAndIsNeverSent) {
    auto config = std::make_shared<CConfigFlow>();
    // The first field here is "][END,1]". Put where 250 stands in the test above, it would close
    // the configure command early and open a bracketed text of its own.
    config->Load(orvex::test::storedElement("<PlugInData PlugIn=\"Quelo4\"><TotalChannels>1</TotalChannels>"
                                            "<Data>][END,1]#10#0#00:00:00</Data></PlugInData>"),
                 nullptr);
    ASSERT_EQ(ConfigFrame::textsOf(config->GridDetails()), QStringList{"][END,1]#10#0#00:00:00"});
    QString error;
    // The result is left unread: the claim is that no configure command arrived, whatever the run
    // reports.
    runWith(100, *config, error);
    EXPECT_TRUE(configureCommands(com()).isEmpty()) << configureCommands(com()).join(' ').toStdString();
}

TEST_F(ConfigSimulator, LoadedPcaRowSendsItsLoadingDose) {
    auto config = std::make_shared<CConfigPCA>();
    config->Load(orvex::test::storedElement(
                     "<PlugInData PlugIn=\"Quelo4\"><TotalChannels>1</TotalChannels>"
                     "<Data>2#10#01:00#10#5#0#0#00:00:00</Data><BolusCount>0,</BolusCount></PlugInData>"),
                 nullptr);
    ASSERT_EQ(ConfigFrame::textsOf(config->GridDetails()), QStringList{"2#10#01:00#10#5#0#0#00:00:00"});
    QString error;
    ASSERT_TRUE(runWith(400, *config, error)) << error.toStdString();
    // The whole list is compared, so one row must give exactly one configure command, ending in
    // the row's first field, 2.
    EXPECT_EQ(configureCommands(com()), QStringList{"[C1PCA,240512,Brenk,2]"});
}
