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

    // The first cell of a new configuration's page typed into and left; none when the page
    // does not open.
    template <class Config, class Page>
    std::shared_ptr<Config> typedIntoFirstCell(const char* progId, const QString& text) {
        auto cfg = std::make_shared<Config>();
        Page* page = open<Page>(progId, cfg);
        if (!page) return nullptr;
        clickCell(page, 1, 2);
        type(page, text);
        clickCell(page, 1, 1);
        return cfg;
    }

    // The configure commands the analyzer receives in a run of the configuration.
    static QStringList commandsOfRun(int testId, const ConfigFrame& config) {
        analyzers->simulator().clearReceived(com());
        runWith(testId, config);
        return configureCommands(com());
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
        auto cfg =
            typedIntoFirstCell<CConfigDualFlow, XConfigDualFlow>("OrvexQuelo4.XConfigDualFlow", "12.5");
        ASSERT_TRUE(cfg);
        ASSERT_EQ(rowsOf(*cfg), QStringList{"12.5#50#5#15#0#00:00:00"});
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), rowsOf(*cfg));
        const QStringList commands = commandsOfRun(300, *loaded);
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_TRUE(commands.first().endsWith(",Brenk,12.5]")) << commands.join(' ').toStdString();
    }
    {
        auto cfg = typedIntoFirstCell<CConfigPCA, XConfigPCA>("OrvexQuelo4.XConfigPCA", "2.5");
        ASSERT_TRUE(cfg);
        ASSERT_EQ(rowsOf(*cfg).value(0).section('#', 0, 0), "2.5");
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), rowsOf(*cfg));
        EXPECT_EQ(commandsOfRun(400, *loaded), QStringList{"[C1PCA,240512,Brenk,2.5]"});
    }
    {
        auto cfg =
            typedIntoFirstCell<CConfigOcclusion, XConfigOcclusion>("OrvexQuelo4.XConfigOcclusion", "150");
        ASSERT_TRUE(cfg);
        ASSERT_EQ(rowsOf(*cfg), QStringList{"150"});
        auto loaded = storedAndLoaded(*cfg);
        ASSERT_EQ(rowsOf(*loaded), QStringList{"150"});
        const QStringList commands = commandsOfRun(200, *loaded);
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_TRUE(commands.first().endsWith(",Brenk,150]")) << commands.join(' ').toStdString();
    }
}

} // namespace
