// The PCA configuration: registry defaults (the pre-trigger time held to what the editor
// allows), clamps, clones with rows of their own, the stored element with its bolus counts, and
// the seven-column table.
#include "ConfigTestSupport.h"

#include "host/HostErrorService.h"
#include "host/ITestGuideSettings.h"
#include "host/IXmlNodeList.h"
#include "host/Report.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "tests/host/StoredXml.h"

#include "tests/support/PdfFit.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"

using namespace configtest;
using OrvexQuelo4::ConfigFrame;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

using ConfigPCA = RegistryTest;

} // namespace

// Creates the configuration first without any setting, then with stored ones, and checks that the
// members and the default row agree.
TEST_F(ConfigPCA, CreationWithAndWithoutTheRegistry) {
    auto bare = std::make_shared<CConfigPCA>();
    EXPECT_EQ(bare->PreTriggTime(), 0);
    EXPECT_EQ(bare->PressureUnit(), 1);
    // The eight fields are loading dose, basal flow rate, lockout time, total volume, bolus
    // volume, pre-trigger time, the flag for the time limit and that limit. They repeat the
    // members checked below: a lockout of 60 seconds appears as 01:00.
    EXPECT_EQ(rowsOf(*bare), QStringList{"1#10#01:00#10#5#0#0#00:00:00"});
    EXPECT_EQ(bare->ChannelSelect(), 1);
    EXPECT_EQ(bare->TestTime(), 3600);
    EXPECT_EQ(bare->InterrogationTime(), 1);
    EXPECT_EQ(bare->LockoutTiime(), 60);
    EXPECT_EQ(bare->LoadingDose(), 1);
    EXPECT_EQ(bare->BasalFlowRate(), 10);
    EXPECT_EQ(bare->TotalVloume(), 10);
    EXPECT_EQ(bare->BolusVloume(), 5);
    EXPECT_EQ(bare->VolumeReached(), 10);
    EXPECT_EQ(bare->VolumeReachedChecked(), 0);
    EXPECT_TRUE(bare->AutoStart());
    EXPECT_FALSE(bare->AutoAdvance());
    EXPECT_TRUE(bare->HasDialog());
    EXPECT_FALSE(bare->TrumpetCurveSetting());
    EXPECT_FALSE(bare->BolusCount());
    EXPECT_FALSE(bare->TGCollection());
    EXPECT_EQ(bare->ChannelSNResult()->Count(), 0);

    setSetting("PCAPreTriggTime", 30);
    setSetting("PressureUnit", 2);
    auto config = std::make_shared<CConfigPCA>();
    EXPECT_EQ(config->PreTriggTime(), 30);
    EXPECT_EQ(config->PressureUnit(), 2);
    // Only the sixth field differs from the row above, because the pre-trigger time is the one
    // registry value that enters the default row.
    EXPECT_EQ(rowsOf(*config), QStringList{"1#10#01:00#10#5#30#0#00:00:00"});
    // At creation a unit of 0 or 4 is refused and becomes 1, the same value as with no setting.
    // Cloning and loading do not apply this check.
    for (int unit : {0, 4}) {
        setSetting("PressureUnit", unit);
        EXPECT_EQ(std::make_shared<CConfigPCA>()->PressureUnit(), 1) << unit;
    }
}

// Runs each stored value through a new configuration and checks both the member and the row built
// from it, which must not disagree.
TEST_F(ConfigPCA, PreTriggerTimeIsAWholeNumberTheEditorAllowsOrAbsent) {
    // A text such as "5#7" would shift every later field of the default row, and with it what
    // the analyzer is told; anything but a whole number 0 ... 300 counts as absent.
    struct Case {
        orvex::Variant stored;
        int32_t expected;
    };
    // The bounds are inclusive: 300 is kept and 301 gives 0. A number stored as text counts, so
    // "45" gives 45, while "2.5" is not whole and gives 0.
    const Case cases[] = {{30, 30}, {"45", 45}, {0, 0},     {300, 300}, {"5#7", 0},
                          {301, 0}, {-1, 0},    {"2.5", 0}, {"", 0},    {"abc", 0}};
    for (const Case& c : cases) {
        setSetting("PCAPreTriggTime", c.stored);
        auto config = std::make_shared<CConfigPCA>();
        EXPECT_EQ(config->PreTriggTime(), c.expected) << c.stored.toString().toStdString();
        const QStringList fields = rowsOf(*config).value(0).split('#');
        // Rows are split at '#', so a stored "5#7" copied into the row as it stands would give
        // nine fields instead of eight.
        EXPECT_EQ(fields.size(), 8) << c.stored.toString().toStdString();
        EXPECT_EQ(fields.value(5), QString::number(c.expected));
    }
    // At cloning an unusable value leaves the copied time.
    setSetting("PCAPreTriggTime", 20);
    // The source has to be created while the setting is still 20, so that the clone has a usable
    // time to fall back on.
    auto source = std::make_shared<CConfigPCA>();
    setSetting("PCAPreTriggTime", "5#7");
    auto clone = std::dynamic_pointer_cast<CConfigPCA>(source->Clone());
    EXPECT_EQ(clone->PreTriggTime(), 20);
    EXPECT_EQ(rowsOf(*clone), QStringList{"1#10#01:00#10#5#20#0#00:00:00"});
}

// Each pair holds the value set and the value read back; out-of-range input moves to the nearest
// bound and raises no error.
TEST_F(ConfigPCA, SettersClamp) {
    struct Case {
        int32_t in, out;
    };
    auto config = std::make_shared<CConfigPCA>();
    // Loading dose and basal flow rate are held to 0 ... 1000: -3 becomes 0 and 1001 becomes 1000.
    for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{1000, 1000}, Case{1001, 1000}}) {
        config->setLoadingDose(c.in);
        EXPECT_EQ(config->LoadingDose(), c.out) << c.in;
        config->setBasalFlowRate(c.in);
        EXPECT_EQ(config->BasalFlowRate(), c.out) << c.in;
    }
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{50, 50}, Case{1001, 1000}}) {
        config->setTotalVloume(c.in);
        EXPECT_EQ(config->TotalVloume(), c.out) << c.in;
        config->setBolusVloume(c.in);
        EXPECT_EQ(config->BolusVloume(), c.out) << c.in;
    }
    // The test time is held to 30 ... 359999 seconds, and the upper bound is 99:59:59.
    for (const Case& c : {Case{10, 30}, Case{400000, 359999}}) {
        config->setTestTime(c.in);
        EXPECT_EQ(config->TestTime(), c.out);
    }
    // The lower bound is 1 here and not 0 as for the doses, so an interrogation time is never
    // zero.
    for (const Case& c : {Case{0, 1}, Case{1000, 999}}) {
        config->setInterrogationTime(c.in);
        EXPECT_EQ(config->InterrogationTime(), c.out);
    }
    config->setLockoutTiime(-7);
    // The lockout time is stored without a clamp, so even a negative value comes back unchanged.
    EXPECT_EQ(config->LockoutTiime(), -7);
    auto run = std::make_shared<MUtils::TextCollection>();
    config->ReturnSNFinal(run);
    // ReturnSNFinal keeps the collection it is given, not a copy; later changes by the caller show
    // in the configuration.
    EXPECT_EQ(config->ChannelSNResult(), run);
}

// Follows a chain of clones. The first clone of a configuration that has not yet taken the
// registry at cloning does so; a clone made from that one only copies.
TEST_F(ConfigPCA, CloneHasRowsOfItsOwnAndTakesTheRegistryOnce) {
    setSetting("PCAPreTriggTime", 30);
    auto source = std::make_shared<CConfigPCA>();
    // The single row differs from the default in every field but the pre-trigger time and the
    // bolus volume, so a reset to the default row is plain to see.
    source->setGridDetails(ConfigFrame::rowsOf({"2#20#02:00#15#5#30#1#01:30:00"}));
    source->setLoadingDose(2);
    source->setLockoutTiime(90);
    source->setAutoAdvance(true);
    source->setAllowFewerch(1);
    source->TestGuideConfig()->SetButtonMask(3);
    source->setChannelSNResult(labels({"Channel #1"}));

    // The first clone: a single row is the default row again, with the registry's time now.
    setSetting("PCAPreTriggTime", 45);
    setSetting("PressureUnit", 7);
    auto first = std::dynamic_pointer_cast<CConfigPCA>(source->Clone());
    ASSERT_TRUE(first);
    // The row is built anew with fixed defaults and the registry's 45. The members are copied,
    // which is why LoadingDose below is 2 while the row's first field is 1.
    EXPECT_EQ(rowsOf(*first), QStringList{"1#10#01:00#10#5#45#0#00:00:00"});
    EXPECT_EQ(first->PreTriggTime(), 45);
    // Cloning takes the stored unit without the range check made at creation, so 7 is accepted.
    EXPECT_EQ(first->PressureUnit(), 7);
    // This flag travels with the clone and keeps the next Clone from reading the registry again.
    EXPECT_TRUE(first->RegistryRead());
    EXPECT_EQ(first->LoadingDose(), 2);
    EXPECT_EQ(first->LockoutTiime(), 90);
    EXPECT_TRUE(first->AutoAdvance());
    EXPECT_EQ(first->AllowFewerch(), 1);
    // The clone has a settings object of its own holding the same values, so a later change to one
    // does not reach the other.
    EXPECT_NE(first->TestGuideConfig(), source->TestGuideConfig());
    EXPECT_EQ(first->TestGuideConfig()->ButtonMask(), 3);
    // Serial numbers of a run belong to the source and are not carried over, although the source
    // had one.
    EXPECT_EQ(first->ChannelSNResult()->Count(), 0);
    EXPECT_FALSE(first->TGCollection());

    // Three rows stay as they are.
    const QStringList three{"1#10#01:00#10#5#30#0#00:00:00", "2#20#02:00#15#5#30#1#01:30:00",
                            "3#30#03:00#20#5#30#0#00:00:00"};
    source->setGridDetails(ConfigFrame::rowsOf(three));
    auto threeRows = std::dynamic_pointer_cast<CConfigPCA>(source->Clone());
    EXPECT_EQ(rowsOf(*threeRows), three);
    // The source itself never took the registry at cloning, so this clone gets the unit 7 even
    // though its three rows are left alone.
    EXPECT_EQ(threeRows->PressureUnit(), 7);
    EXPECT_NE(threeRows->GridDetails(), source->GridDetails());

    // A clone of a clone keeps what it copies, rows and all, in a collection of its own.
    first->setGridDetails(ConfigFrame::rowsOf({"4#40#04:00#10#5#45#0#00:00:00"}));
    setSetting("PCAPreTriggTime", 60);
    setSetting("PressureUnit", 3);
    auto second = std::dynamic_pointer_cast<CConfigPCA>(first->Clone());
    // The row is single again but is not reset to the default, because the first clone had already
    // taken the registry. The new settings 60 and 3 are ignored for the same reason.
    EXPECT_EQ(rowsOf(*second), QStringList{"4#40#04:00#10#5#45#0#00:00:00"});
    EXPECT_NE(second->GridDetails(), first->GridDetails());
    EXPECT_EQ(second->PressureUnit(), 7);
    EXPECT_EQ(second->PreTriggTime(), 45);
}

TEST_F(ConfigPCA, CreateDialogHostsThePcaPage) {
    const PageStandIn page("OrvexQuelo4.XConfigPCA", false);
    auto config = std::make_shared<CConfigPCA>();
    auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(config->CreateDialog());
    ASSERT_TRUE(dialog);
    auto* stand = dynamic_cast<StandInPage*>(dialog->page());
    ASSERT_TRUE(stand);
    // The page receives the configuration object itself, so edits in the dialog act on it directly
    // and not on a copy.
    EXPECT_EQ(std::dynamic_pointer_cast<CConfigPCA>(stand->data), config);
}

// Checks the exact child order and texts, then that saving, loading and saving again gives the
// same document.
TEST_F(ConfigPCA, NewConfigurationSavesItsChildrenInOrder) {
    setSetting("PCAPreTriggTime", 30);
    auto config = std::make_shared<CConfigPCA>();
    auto doc = orvex::XmlDocument::create();
    auto e = config->Save(doc);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->TagName(), "PlugInData");
    EXPECT_EQ(e->GetAttribute("PlugIn"), "Quelo4");
    QStringList children;
    auto list = e->ChildNodes();
    for (int i = 0; i < list->Count(); ++i)
        children << list->Item(i)->TagName() + "=" + list->Item(i)->Text();
    // The order is part of the check, since the whole list is compared. "0," is a list with one
    // entry, each entry being followed by a comma.
    EXPECT_EQ(children, (QStringList{"TotalChannels=1", "AllowFewer=0", "SelectedChSNs=", "BolusCount=0,",
                                     "Data=1#10#01:00#10#5#30#0#00:00:00", "AutoAdvance=False",
                                     "AutoStart=True", "TestGuideSettings="}));
    EXPECT_EQ(config->ReturnBolusCount(), "0,");

    // Three rows back and forth; a second save writes the same text.
    config->setGridDetails(ConfigFrame::rowsOf(
        {"1#10#01:00#10#5#30#0#00:00:00", "2#10#01:00#10#5#30#0#00:00:00", "3#10#01:00#10#5#30#0#00:00:00"}));
    // AutoStart is true by default, so storing false shows that Load really reads it.
    config->setAutoStart(false);
    e = config->Save(doc);
    // Rows are joined with "XX" between them and none after the last.
    EXPECT_EQ(e->FindChild("Data")->Text(),
              "1#10#01:00#10#5#30#0#00:00:00XX2#10#01:00#10#5#30#0#00:00:00XX3#10#01:00#10#5#30#0#00:00:00");
    doc->setDocumentElement(e);
    const QString first = doc->xml();
    auto loaded = std::make_shared<CConfigPCA>();
    loaded->Load(orvex::XmlDocument::parse(first)->documentElement(), nullptr);
    EXPECT_EQ(rowsOf(*loaded), rowsOf(*config));
    EXPECT_EQ(loaded->ChannelSelect(), 3);
    EXPECT_FALSE(loaded->AutoStart());
    auto doc2 = orvex::XmlDocument::create();
    doc2->setDocumentElement(loaded->Save(doc2));
    // Comparing the whole text also catches changed order or a lost child, which the checks on
    // single values would miss.
    EXPECT_EQ(doc2->xml().toStdString(), first.toStdString());
}

// Goes through stored elements that are incomplete, contradictory or wrongly named; Load has to
// cope with each one without failing.
TEST_F(ConfigPCA, LoadEdgeCases) {
    struct Rows {
        const char* xml;
        QStringList rows;
        int32_t channels;
    };
    // TotalChannels limits how many parts of Data are read: with 2 the third part "c" is dropped,
    // and without it no row is read. A count of 3 with two parts gives two rows and stays 3, but
    // 2000000000 is cut to the 2 parts present.
    const Rows rows[] = {
        {"<PlugInData><Data>a</Data></PlugInData>", {}, 0},
        {"<PlugInData><TotalChannels>2</TotalChannels></PlugInData>", {}, 2},
        {"<PlugInData><TotalChannels>2</TotalChannels><Data>aXXbXXc</Data></PlugInData>", {"a", "b"}, 2},
        {"<PlugInData><TotalChannels>3</TotalChannels><Data>aXXb</Data></PlugInData>", {"a", "b"}, 3},
        {"<PlugInData><TotalChannels>2000000000</TotalChannels><Data>aXXb</Data></PlugInData>",
         {"a", "b"},
         2},
    };
    for (const Rows& r : rows) {
        auto config = std::make_shared<CConfigPCA>();
        config->Load(orvex::test::storedElement(r.xml), nullptr);
        EXPECT_EQ(rowsOf(*config), r.rows) << r.xml;
        EXPECT_EQ(config->ChannelSelect(), r.channels) << r.xml;
    }

    auto config = std::make_shared<CConfigPCA>();
    // Set to the opposite of the default before loading, so that a kept value can be told from a
    // reset one.
    config->setAutoStart(false);
    config->setPressureUnit(2);
    config->Load(orvex::test::storedElement(
                     "<PlugInData><BolusCount>0,</BolusCount><PressureUnit>9</PressureUnit></PlugInData>"),
                 nullptr);
    EXPECT_FALSE(config->AutoStart()) << "no child: kept";
    EXPECT_EQ(config->PressureUnit(), 9) << "read, not checked";
    EXPECT_EQ(config->ReturnBolusCount(), "0,");
    EXPECT_EQ(texts(config->BolusCount()), QStringList{"0"});

    struct Serials {
        const char* text;
        QStringList labels;
    };
    for (const Serials& s : {Serials{"SN1,SN2,", {"SN1", "SN2"}}, Serials{"SN1,SN2", {"SN1"}}}) {
        // Load also fills the plug-in-wide lists, so they are cleared before each case; otherwise
        // the serial numbers of the first would still be there in the second.
        MUtils::resetRunStateForTest();
        auto c = std::make_shared<CConfigPCA>();
        c->Load(orvex::test::storedElement(
                    QString("<PlugInData><SelectedChSNs>%1</SelectedChSNs></PlugInData>").arg(s.text)),
                nullptr);
        EXPECT_EQ(texts(c->ChannelSNResult()), s.labels) << s.text;
        // The text is kept as it was stored, with or without the final comma.
        EXPECT_EQ(c->ReturnChannelSNs(), s.text);
        EXPECT_EQ(c->ChannelSerNum(), s.text);
        EXPECT_EQ(texts(MUtils::mcolSelectedSNs), (QStringList{"SN1", "SN2"})) << s.text;
        EXPECT_EQ(texts(MUtils::mcolGraphTypes), QStringList{"20550::Instant flow vs Time"});
    }
    // An empty list leaves the plug-in-wide lists untouched.
    const auto before = MUtils::mcolSelectedSNs;
    auto empty = std::make_shared<CConfigPCA>();
    empty->Load(orvex::test::storedElement("<PlugInData><SelectedChSNs/></PlugInData>"), nullptr);
    // Compares the collection objects themselves: an empty serial list must not even replace the
    // shared one with an equal copy.
    EXPECT_EQ(MUtils::mcolSelectedSNs, before);
    EXPECT_EQ(empty->ChannelSNResult()->Count(), 0);

    // Clears the last error so that the one read below can only come from this load.
    orvex::HostErrorService::clear();
    auto wrongTag = std::make_shared<CConfigPCA>();
    wrongTag->Load(
        orvex::test::storedElement(
            "<TestElement><TotalChannels>1</TotalChannels><Data>5#10#01:00#10#5#0#0#00:00:00</Data>"
            "</TestElement>"),
        nullptr);
    ASSERT_TRUE(orvex::HostErrorService::lastError());
    EXPECT_EQ(orvex::HostErrorService::lastError()->code(), 0x8004A3C2u);
    EXPECT_EQ(orvex::HostErrorService::lastError()->source(), "CConfigPCA");
    // A wrong tag name is reported but does not stop the load; the row has been read all the same.
    EXPECT_EQ(rowsOf(*wrongTag), QStringList{"5#10#01:00#10#5#0#0#00:00:00"});

    // No element: only a new test-guide settings object.
    const auto settings = wrongTag->TestGuideConfig();
    // Loading null replaces the test-guide settings and leaves the rows of the previous load in
    // place.
    wrongTag->Load(nullptr, nullptr);
    EXPECT_NE(wrongTag->TestGuideConfig(), settings);
    EXPECT_EQ(rowsOf(*wrongTag), QStringList{"5#10#01:00#10#5#0#0#00:00:00"});
}

// Records the calls PrintReport makes, so that formats, texts and their order can be compared
// without writing a report.
TEST_F(ConfigPCA, TableAtWidth10000) {
    setSetting("PCAPreTriggTime", 30);
    auto config = std::make_shared<CConfigPCA>();
    auto report = std::make_shared<TableRecorder>(10000);
    config->PrintReport(report);
    ASSERT_EQ(report->tables.size(), 2);
    // The widths follow from the report width of 10000: the first caption column of 2240 and seven
    // of 1108 make 9996, and the column of 4 completes 10000.
    const QString format = "<+560|<_2240|>_1108|>_1108|>_1108|>_1108|>_1108|>+1108|>+1108|>+!4|<+560;";
    EXPECT_EQ(report->tables[0].format, format);
    EXPECT_EQ(report->tables[0].body, "|{\\i\\b Configuration:};");
    EXPECT_EQ(report->tables[1].format, format);
    EXPECT_EQ(
        report->tables[1].header,
        "|{\\i\\b Channel selected}|{\\i\\b Loading dose[ml]}|{\\i\\b Basal flow rate[ml/h]}|{\\i\\b Lockout "
        "time[mm:ss]}|{\\i\\b Total volume[ml]}|{\\i\\b Bolus volume[ml]}|{\\i\\b PCA pre trigg "
        "time[sec]}|{\\i\\b Stop test when time reached[hh:mm]};");
    // The first cell is the row's number, then come the row's fields. The flag in the seventh
    // field is not printed, and 00:00:00 is shortened to 00:00 to match the caption's hh:mm.
    EXPECT_EQ(report->tables[1].body, "|1|1|10|01:00|10|5|30|00:00;");
    // The style is set again before the second table, and mode and level come after it but before
    // AddTable, so the whole sequence is compared.
    EXPECT_EQ(report->calls, (QStringList{"TableStyle 7", "AddTable 0 0 0", "TableStyle 7", "TableMode 0",
                                          "TableLevel 1", "AddTable 0 0 0"}));
}

// Without names each usable row is printed under its position. With names, the number after '#'
// picks the row and the name replaces the position.
TEST_F(ConfigPCA, BodiesByLabelsAndShortRows) {
    struct Case {
        const char* what;
        QStringList rows;
        QStringList names;
        QString body;
    };
    const QString r1 = "1#10#01:00#10#5#0#0#00:00:00";
    const QString r3 = "3#30#03:00#20#5#15#1#01:30:00";
    // "Channel #3" and "Pump #3 left" both pick row 3, so it prints twice. A row with fewer than
    // eight fields is left out without renumbering: after a short second row the third still
    // prints as 3. A name whose number has no row, or an empty name, prints nothing.
    const Case cases[] = {
        {"row 3 twice",
         {r1, r1, r3},
         {"Channel #3", "Pump #3 left"},
         "|Channel #3|3|30|03:00|20|5|15|01:30;|Pump #3 left|3|30|03:00|20|5|15|01:30;"},
        {"short row in between",
         {r1, "2#20#02:00#10#5#0#0", r3},
         {},
         "|1|1|10|01:00|10|5|0|00:00;|3|3|30|03:00|20|5|15|01:30;"},
        {"short row named", {"2#20#02:00"}, {"Channel #1"}, ""},
        {"empty row", {"", r1}, {}, "|2|1|10|01:00|10|5|0|00:00;"},
        {"no row for the name",
         {r1},
         {"Channel #4", "", "Channel #1"},
         "|Channel #1|1|10|01:00|10|5|0|00:00;"},
    };
    for (const Case& c : cases) {
        // Adds the case's description to any failure reported inside the shared helper, which
        // otherwise could not tell which case failed.
        SCOPED_TRACE(c.what);
        expectRowTable(*std::make_shared<CConfigPCA>(), 10000, c.rows, c.names, c.body);
    }
}

// Prints through the real report writer and reads the finished PDF back, which the recorder used
// above cannot cover.
TEST_F(ConfigPCA, TableThroughTheHostWriterIntoAPdf) {
    const QString pdf = orvex::test::screenshotDir("plugin") + "/config_pca_table.pdf";
    // The writer keeps its layout record, so that the report check can read the cells.
    const QByteArray layoutWas = qgetenv(orvex::test::kReportLayoutSetting);
    qputenv(orvex::test::kReportLayoutSetting, "1");
    {
        // The report lives only in this block, so it is finished and destroyed before the file is
        // read.
        auto report = std::make_shared<orvex::Report>(pdf);
        auto config = std::make_shared<CConfigPCA>();
        // The second row has its own value in nearly every field, so a cell printed in the wrong
        // column changes the expected text.
        config->setGridDetails(
            ConfigFrame::rowsOf({"1#10#01:00#10#5#30#0#00:00:00", "2#20#02:30#15#5#30#1#01:30:00"}));
        config->PrintReport(report);
        ASSERT_TRUE(report->finish());
    }
    const QString text = orvex::test::pdfText(pdf);
    // Each expected line starts with the row's position, followed by the row's fields; the second
    // row's 01:30:00 appears as 01:30.
    for (const char* expected :
         {"Configuration:", "1 1 10 01:00 10 5 30 00:00", "2 2 20 02:30 15 5 30 01:30"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    orvex::test::reportPageShot(pdf, "plugin", "config_pca_table");
    // The eight captions in their narrow columns wrap over more lines rather than shrink below
    // 6 pt: every word whole, none under the least type size.
    orvex::test::expectPdfFits(pdf, "config_pca_table");
    // A variable that was not set before is removed again and not left behind as an empty one, so
    // later tests see the same environment as earlier ones.
    if (layoutWas.isNull())
        qunsetenv(orvex::test::kReportLayoutSetting);
    else
        qputenv(orvex::test::kReportLayoutSetting, layoutWas);
}
