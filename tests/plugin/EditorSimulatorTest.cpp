// End to end: configurations edited in their editor pages, saved as "PlugInData", loaded into a
// fresh configuration (the Flow one also printed into a PDF), then run headless against the
// analyzer simulator through the real link server: each channel's configure command carries its
// row's first field as the page left it.
#include "EditorPageFixture.h"

#include "host/Report.h"
#include "host/XmlDocument.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/config/CConfigPCA.h"
#include "tests/host/StoredXml.h"
#include "tests/plugin/AnalyzersSuite.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorFixture.h"

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using editortest::rowsOf;
using OrvexQuelo4::ConfigFrame;

class EditorSimulator : public plugintest::AnalyzersSuite<1, editortest::PageTest> {
protected:
    void SetUp() override {
        PageTest::SetUp();
        analyzers->simulator().clearReceived(com());
    }

    static int com() { return analyzers->comPorts().value(0); }

    // Saved as "PlugInData" and loaded into a fresh configuration of the same type.
    template <class Config> static std::shared_ptr<Config> storedAndLoaded(Config& edited) {
        auto doc = orvex::XmlDocument::create();
        auto element = edited.Save(doc);
        EXPECT_TRUE(element);
        doc->setDocumentElement(element);
        const QString xml = doc->xml();
        EXPECT_TRUE(xml.contains("PlugInData")) << xml.toStdString();
        auto loaded = std::make_shared<Config>();
        loaded->Load(orvex::test::storedElement(xml), nullptr);
        return loaded;
    }

    static void runWith(int testId, const ConfigFrame& config) {
        QString error;
        EXPECT_TRUE(runRows(testId, ConfigFrame::textsOf(config.GridDetails()), error))
            << error.toStdString();
    }
};

TEST_F(EditorSimulator, FlowRowEditedInThePageReachesTheAnalyzer) {
    auto cfg = std::make_shared<CConfigFlow>();
    XConfigFlow* page = open<XConfigFlow>("OrvexQuelo4.XConfigFlow", cfg);
    ASSERT_TRUE(page);
    clickCell(page, 1, 2);
    type(page, "12.5");
    clickCell(page, 1, 3);
    type(page, "20");
    clickCell(page, 1, 4); // the tick prefills 20 ml at 12 ml/h
    ASSERT_EQ(rowsOf(*cfg), QStringList{"12.5#20#1#01:40:00"});
    auto loaded = storedAndLoaded(*cfg);
    ASSERT_EQ(rowsOf(*loaded), QStringList{"12.5#20#1#01:40:00"});

    const QString pdf = orvex::test::screenshotDir("editors") + "/flow_page_edited.pdf";
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        loaded->PrintReport(report);
        ASSERT_TRUE(report->finish());
    }
    const QString text = orvex::test::pdfText(pdf);
    EXPECT_TRUE(text.contains("1 12.5 20 01:40")) << text.toStdString();

    runWith(100, *loaded);
    EXPECT_TRUE(configureCommands(com()).contains("[C1F,240512,Brenk,12.5]"))
        << configureCommands(com()).join(' ').toStdString();
}

TEST_F(EditorSimulator, DualFlowPcaAndOcclusionRowsReachTheAnalyzer) {
    {
        auto cfg = std::make_shared<CConfigDualFlow>();
        XConfigDualFlow* page = open<XConfigDualFlow>("OrvexQuelo4.XConfigDualFlow", cfg);
        ASSERT_TRUE(page);
        clickCell(page, 1, 2);
        type(page, "12.5");
        clickCell(page, 1, 1);
        ASSERT_EQ(rowsOf(*cfg), QStringList{"12.5#50#5#15#0#00:00:00"});
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), rowsOf(*cfg));
        analyzers->simulator().clearReceived(com());
        runWith(300, *loaded);
        const QStringList commands = configureCommands(com());
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_TRUE(commands.first().endsWith(",Brenk,12.5]")) << commands.join(' ').toStdString();
    }
    {
        auto cfg = std::make_shared<CConfigPCA>();
        XConfigPCA* page = open<XConfigPCA>("OrvexQuelo4.XConfigPCA", cfg);
        ASSERT_TRUE(page);
        clickCell(page, 1, 2);
        type(page, "2.5");
        clickCell(page, 1, 1);
        ASSERT_EQ(rowsOf(*cfg).value(0).section('#', 0, 0), "2.5");
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), rowsOf(*cfg));
        analyzers->simulator().clearReceived(com());
        runWith(400, *loaded);
        EXPECT_EQ(configureCommands(com()), QStringList{"[C1PCA,240512,Brenk,2.5]"});
    }
    {
        auto cfg = std::make_shared<CConfigOcclusion>();
        XConfigOcclusion* page = open<XConfigOcclusion>("OrvexQuelo4.XConfigOcclusion", cfg);
        ASSERT_TRUE(page);
        clickCell(page, 1, 2);
        type(page, "150");
        clickCell(page, 1, 1);
        ASSERT_EQ(rowsOf(*cfg), QStringList{"150"});
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), QStringList{"150"});
        analyzers->simulator().clearReceived(com());
        runWith(200, *loaded);
        const QStringList commands = configureCommands(com());
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_TRUE(commands.first().endsWith(",Brenk,150]")) << commands.join(' ').toStdString();
    }
}

} // namespace
