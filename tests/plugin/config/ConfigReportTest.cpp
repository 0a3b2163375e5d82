// The printed configuration tables: format, header and body texts as a recording report writer
// receives them, and the tables of the three types through the host's writer into a PDF.
#include "ConfigTestSupport.h"

#include "host/Report.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"

#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"

using namespace configtest;
using OrvexQuelo4::ConfigFrame;

namespace {

using ConfigReport = RegistryTest;

// The title table's only row: the empty text before the bar leaves the 560-wide margin column
// blank, and the semicolon ends the row.
const QString kTitleBody = "|{\\i\\b Configuration:};";

} // namespace

// A new configuration prints two tables of one format, the title and then the settings; the width
// of the report decides only the last stretch of the format.
TEST_F(ConfigReport, FlowTableAtWidth8000) {
    auto flow = std::make_shared<CConfigFlow>();
    TableRecorder report(8000);
    // The recorder lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a local object.
    flow->PrintReport(std::shared_ptr<orvex::IReport>(&report, [](orvex::IReport*) {}));
    ASSERT_EQ(report.tables.size(), 2);
    // The number after the exclamation mark is what the report width leaves over: 2240 + 3 * 1920
    // = 8000, so width 8000 leaves 0. The two 560 margins are not counted in.
    const QString format = "<+560|<_2240|>_1920|>_1920|>_1920|>+!0|<+560;";
    EXPECT_EQ(report.tables[0].format, format);
    EXPECT_EQ(report.tables[0].header, "");
    EXPECT_EQ(report.tables[0].body, kTitleBody);
    EXPECT_EQ(report.tables[1].format, format);
    EXPECT_EQ(report.tables[1].header,
              "|{\\i\\b Channel selected}|{\\i\\b Set flow rate[ml/h]}|{\\i\\b Total "
              "volume[ml]}|{\\i\\b Stop test when time reached[hh:mm]};");
    // Comes from the default row 500#20#0#00:00:00: the row number goes in front, the third field
    // is not printed, and zero seconds are cut from the time.
    EXPECT_EQ(report.tables[1].body, "|1|500|20|00:00;");
    EXPECT_EQ(report.calls, (QStringList{"TableStyle 7", "AddTable 0 0 0", "TableStyle 7", "TableMode 0",
                                         "TableLevel 1", "AddTable 0 0 0"}));
    // One unit more of width goes wholly to the remainder, 8001 - 8000 = 1, and the other columns
    // stay. The recorded tables are cleared first, or index 0 would still be the table of the
    // first print.
    report.width = 8001;
    report.tables.clear();
    flow->PrintReport(std::shared_ptr<orvex::IReport>(&report, [](orvex::IReport*) {}));
    EXPECT_EQ(report.tables[0].format, "<+560|<_2240|>_1920|>_1920|>_1920|>+!1|<+560;");
}

TEST_F(ConfigReport, BodiesByRowsAndByLabels) {
    // One table body to expect: rows are grid rows with fields split by #, and names are channel
    // labels. With no names, the rows are printed in order under their own numbers.
    struct Case {
        const char* what;
        int type;
        QStringList rows;
        QStringList names;
        QString body;
    };
    // The number after # in a label picks the row, so "Channel #2" prints the second row, 250#10,
    // even when it is listed first. Empty labels and labels whose row does not exist print
    // nothing. A row with too few fields is left out but keeps its number: after the short
    // "500#20" the next row is still printed as 2.
    const Case cases[] = {
        {"flow row", 100, {"250.5#10#1#01:30:00"}, {}, "|1|250.5|10|01:30;"},
        {"flow labels reorder",
         100,
         {"500#20#0#00:00:00", "250#10#1#01:30:00"},
         {"Channel #2", "Channel #1"},
         "|Channel #2|250|10|01:30;|Channel #1|500|20|00:00;"},
        {"flow label without a row",
         100,
         {"500#20#0#00:00:00"},
         {"Channel #5", "", "Channel #1"},
         "|Channel #1|500|20|00:00;"},
        // A stop time with seconds is shown whole: the run stops at 1:30, not at 1:00.
        {"flow seconds", 100, {"50#2#1#00:01:30", "50#2#1#00:02:00"}, {}, "|1|50|2|00:01:30;|2|50|2|00:02;"},
        {"dual seconds", 300, {"10#50#5#15#1#00:00:45"}, {}, "|1|10|50|5|15|00:00:45;"},
        {"flow short row", 100, {"500#20", "250#10#1#01:30:00"}, {}, "|2|250|10|01:30;"},
        {"occlusion rows", 200, {"100", "250"}, {}, "|1|100;|2|250;"},
        {"occlusion labels", 200, {"100", "250"}, {"Channel #2", ""}, "|Channel #2|250;"},
        {"occlusion first field", 200, {"12#5"}, {}, "|1|12;"},
        {"occlusion no row", 200, {"100", "250"}, {"Channel #5"}, ""},
        {"dual default", 300, {"10#50#5#15#0#00:00:00"}, {}, "|1|10|50|5|15|00:00;"},
        {"dual empty row", 300, {"", "10#50#5#15#1#00:00:00"}, {}, "|2|10|50|5|15|00:00;"},
        {"dual label",
         300,
         {"1#2#3#4#0#00:00:00", "10#50#5#15#0#01:00:00"},
         {"SN #2 pump", ""},
         "|SN #2 pump|10|50|5|15|01:00;"},
        {"dual short row", 300, {"10#50#5#15"}, {}, ""},
    };
    for (const Case& c : cases) {
        std::shared_ptr<ConfigFrame> config;
        if (c.type == 100)
            config = std::make_shared<CConfigFlow>();
        else if (c.type == 200)
            config = std::make_shared<CConfigOcclusion>();
        else
            config = std::make_shared<CConfigDualFlow>();
        SCOPED_TRACE(c.what);
        expectRowTable(*config, 8000, c.rows, c.names, c.body);
    }
}

// The same remainder rule with other columns: Occlusion has 2240 + 2 * 2880 = 8000, so 8001 leaves
// 1.
TEST_F(ConfigReport, OcclusionAndDualFlowFormats) {
    auto occl = std::make_shared<CConfigOcclusion>();
    auto report = std::make_shared<TableRecorder>(8001);
    occl->PrintReport(report);
    ASSERT_EQ(report->tables.size(), 2);
    EXPECT_EQ(report->tables[0].format, "<+560|<_2240|>_2880|>_2880|>+!1|<+560;");
    EXPECT_EQ(report->tables[0].body, kTitleBody + ";") << "the title and an empty row";
    EXPECT_EQ(report->tables[1].header, "|{\\i\\b Channel selected}|{\\i\\b Set flow rate[ml/h]};");
    EXPECT_EQ(report->tables[1].body, "|1|100;");

    auto dual = std::make_shared<CConfigDualFlow>();
    // Five value columns of 1600 and the 2240 one make 10240, so this width leaves 3.
    report = std::make_shared<TableRecorder>(10243);
    dual->PrintReport(report);
    ASSERT_EQ(report->tables.size(), 2);
    EXPECT_EQ(report->tables[1].format, "<+560|<_2240|>_1600|>_1600|>_1600|>_1600|>_1600|>+!3|<+560;");
    EXPECT_EQ(report->tables[0].body, kTitleBody);
    EXPECT_EQ(report->tables[1].header,
              "|{\\i\\b Channel selected}|{\\i\\b Pri. Flow[ml/hr]}|{\\i\\b Sec. Flow[ml/hr]}|{\\i\\b Pri. "
              "Volume[ml]}|{\\i\\b Sec. Volume[ml]}|{\\i\\b Stop test when time reached[hh:mm]};");

    // No report writer: nothing happens.
    EXPECT_NO_THROW(dual->PrintReport(nullptr));
}

TEST_F(ConfigReport, TablesThroughTheHostWriterIntoAPdf) {
    const QString pdf = orvex::test::screenshotDir("plugin") + "/config_tables.pdf";
    {
        auto report = std::make_shared<orvex::Report>(pdf);
        auto flow = std::make_shared<CConfigFlow>();
        flow->setGridDetails(ConfigFrame::rowsOf({"500#20#0#00:00:00", "250.5#10#1#01:30:00"}));
        flow->PrintReport(report);
        auto occl = std::make_shared<CConfigOcclusion>();
        occl->setGridDetails(ConfigFrame::rowsOf({"100", "250"}));
        occl->PrintReport(report);
        auto dual = std::make_shared<CConfigDualFlow>();
        // Only the number after # selects the row; the 12345 is part of the printed text, and the
        // single default row is found as row 1.
        dual->setChannelSNResult(labels({"Channel #1 SN 12345"}));
        dual->PrintReport(report);
        // The file is read back below, so the writer has to finish it and be released at the end
        // of this block first.
        ASSERT_TRUE(report->finish());
    }
    const QString text = orvex::test::pdfText(pdf);
    // Extracted text has the cells of a row side by side with one space between them, so a whole
    // row can be looked for as one string.
    for (const char* expected :
         {"Configuration:", "Set flow rate[ml/h]", "Total volume[ml]", "250.5", "01:30", "Pri. Flow[ml/hr]",
          "1 500 20 00:00", "2 250.5 10 01:30", "2 250", "Channel #1 SN 12345 10 50 5 15 00:00"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    // One title for each of the three configurations printed into the same document.
    EXPECT_EQ(text.count("Configuration:"), 3);
    orvex::test::reportPageShot(pdf, "plugin", "config_tables");
}
