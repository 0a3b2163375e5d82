// The "PlugInData" element of the Flow, Occlusion and Dual Flow configurations: the children
// each type writes and their order, the rows joined by "XX", and what Load makes of each child,
// wrong tags and short or odd texts included.
#include "ConfigTestSupport.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "host/HostErrorService.h"
#include "host/ITestGuideSettings.h"
#include "host/IXmlNodeList.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "tests/host/StoredXml.h"

using namespace configtest;
using OrvexQuelo4::ConfigFrame;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

using ConfigStorage = RegistryTest;

// The child tags of an element in order, with their texts ("Data=100").
QStringList children(const std::shared_ptr<orvex::IXmlElement>& element) {
    QStringList out;
    auto list = element->ChildNodes();
    for (int i = 0; i < list->Count(); ++i) {
        auto child = list->Item(i);
        // A child with children of its own shows as "<>", so the content of TCSettings is not
        // compared here. Attributes do not show either: TestGuideSettings keeps its ButtonMask in
        // one and appears with an empty text.
        out << child->TagName() + "=" + (child->HasChildNodes() ? QString("<>") : child->Text());
    }
    return out;
}

QString xmlOf(const std::shared_ptr<orvex::IXmlDocument>& doc, const std::shared_ptr<orvex::IXmlElement>& e) {
    auto d = std::dynamic_pointer_cast<orvex::XmlDocument>(doc);
    // The element has to become the document's root first, because xml() gives the text of the
    // document and not of a single element.
    d->setDocumentElement(e);
    return d->xml();
}

std::shared_ptr<ConfigFrame> make(int type) {
    // The numbers are the test types the loops below run through; 300 has no case of its own and
    // reaches Dual Flow by the default.
    switch (type) {
    case 100:
        return std::make_shared<CConfigFlow>();
    case 200:
        return std::make_shared<CConfigOcclusion>();
    default:
        return std::make_shared<CConfigDualFlow>();
    }
}

} // namespace

TEST_F(ConfigStorage, NewConfigurationsSaveTheirChildrenInTheTypesOrder) {
    auto doc = orvex::XmlDocument::create();
    // The configuration is a temporary that is gone after this statement, so the element must hold
    // its texts without it.
    auto flow = std::make_shared<CConfigFlow>()->Save(doc);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->TagName(), "PlugInData");
    EXPECT_EQ(flow->GetAttribute("PlugIn"), "Quelo4");
    // The lists are compared in order, so a child that moves fails as surely as one that is
    // missing. PressureUnit shows the difference between the types: first in Flow, after
    // SelectedChSNs in Occlusion, absent in Dual Flow.
    EXPECT_EQ(children(flow),
              (QStringList{"PressureUnit=1", "TotalChannels=1", "AllowFewer=0",
                           "SelectedChSNs=", "BackPressure=", "Data=500#20#0#00:00:00", "AutoAdvance=False",
                           "AutoStart=True", "ChannelSerNo=0", "TestGuideSettings=", "TCSettings=<>"}));
    auto occl = std::make_shared<CConfigOcclusion>()->Save(doc);
    EXPECT_EQ(children(occl),
              (QStringList{"TotalChannels=1", "AllowFewer=0", "Data=100", "AutoAdvance=False",
                           "SelectedChSNs=", "PressureUnit=1", "BackPressure=", "TestGuideSettings="}));
    auto dual = std::make_shared<CConfigDualFlow>()->Save(doc);
    EXPECT_EQ(children(dual), (QStringList{"TotalChannels=1", "AllowFewer=0", "Data=10#50#5#15#0#00:00:00",
                                           "AutoAdvance=False", "AutoStart=True", "SelectedChSNs=",
                                           "BackPressure=", "TestGuideSettings=", "TCSettings=<>"}));
    // No document: no element, and no failure towards the host.
    EXPECT_FALSE(std::make_shared<CConfigFlow>()->Save(nullptr));
}

TEST_F(ConfigStorage, RowsAreJoinedByXXAndTotalChannelsCountsThem) {
    auto doc = orvex::XmlDocument::create();
    auto flow = std::make_shared<CConfigFlow>();
    // Two rows against a channel selection of 4: the saved count of 2 can then have come from the
    // rows alone.
    flow->setGridDetails(ConfigFrame::rowsOf({"500#20#0#00:00:00", "250#10#1#01:30:00"}));
    flow->setChannelSelect(4); // not what is written
    auto e = flow->Save(doc);
    EXPECT_EQ(e->FindChild("Data")->Text(), "500#20#0#00:00:00XX250#10#1#01:30:00");
    EXPECT_EQ(e->FindChild("TotalChannels")->Text(), "2");

    // With no rows the count and the text must agree on nothing, and loading them must give an
    // empty collection and not one empty row.
    flow->setGridDetails(ConfigFrame::rowsOf({}));
    e = flow->Save(doc);
    EXPECT_EQ(e->FindChild("Data")->Text(), "");
    EXPECT_EQ(e->FindChild("TotalChannels")->Text(), "0");
    auto back = std::make_shared<CConfigFlow>();
    back->Load(e, nullptr);
    EXPECT_EQ(back->GridDetails()->Count(), 0);
    EXPECT_EQ(back->ChannelSelect(), 0);

    // One empty row: "TotalChannels" 1, an empty "Data", and back as no row.
    flow->setGridDetails(ConfigFrame::rowsOf({""}));
    e = flow->Save(doc);
    EXPECT_EQ(e->FindChild("TotalChannels")->Text(), "1");
    // The joined text of one empty row equals that of no rows, so only TotalChannels tells them
    // apart. Load makes no row of it but still takes the count: the same object had 0 channels
    // after the load before and now has 1.
    back->Load(e, nullptr);
    EXPECT_EQ(back->GridDetails()->Count(), 0);
    EXPECT_EQ(back->ChannelSelect(), 1);
}

TEST_F(ConfigStorage, SaveLoadSaveGivesTheSameText) {
    for (int type : {100, 200, 300}) {
        auto source = make(type);
        source->setGridDetails(ConfigFrame::rowsOf(
            type == 200   ? QStringList{"100", "250.5"}
            : type == 100 ? QStringList{"500#20#0#00:00:00", "250#10#1#01:30:00"}
                          : QStringList{"10#50#5#15#0#00:00:00", "20#40#5#10#1#00:30:00"}));
        // These values differ from those of a new configuration (AllowFewer 0, AutoAdvance False,
        // AutoStart True, PressureUnit 1). A child that Load passed over would fall back to its
        // default and show up in the second text.
        source->setAllowFewerch(1);
        source->setAutoAdvance(true);
        source->setAutoStart(false);
        source->setPressureUnit(2);
        source->TestGuideConfig()->SetButtonMask(3);
        // The check is for a type without curve settings; Occlusion saves no TCSettings child.
        if (source->TrumpetCurveSetting()) source->TrumpetCurveSetting()->setName("Kept");
        auto doc = orvex::XmlDocument::create();
        const QString first = xmlOf(doc, source->Save(doc));

        auto loaded = make(type);
        auto doc2 = orvex::XmlDocument::create();
        // The text is parsed again instead of handing over the saved element, so the round trip
        // covers writing and reading the XML as well.
        loaded->Load(orvex::XmlDocument::parse(first)->documentElement(), nullptr);
        EXPECT_EQ(rowsOf(*loaded), rowsOf(*source)) << type;
        EXPECT_EQ(loaded->ChannelSelect(), 2) << type;
        EXPECT_EQ(loaded->AllowFewerch(), 1) << type;
        EXPECT_TRUE(loaded->AutoAdvance()) << type;
        EXPECT_EQ(loaded->TestGuideConfig()->ButtonMask(), 3) << type;
        // This last comparison covers what has no check of its own above, such as the curve name
        // and the pressure unit.
        EXPECT_EQ(xmlOf(doc2, loaded->Save(doc2)).toStdString(), first.toStdString()) << type;
    }
}

TEST_F(ConfigStorage, LoadReadsEachTypesChildren) {
    // One element serves all three types, so it holds children that some of them do not write. Its
    // PlugIn attribute is not the "Quelo4" that Save writes, and the children are read all the
    // same.
    const QString xml =
        R"(<PlugInData PlugIn="x"><PressureUnit>3</PressureUnit><TotalChannels>2</TotalChannels>
        <AllowFewer>1</AllowFewer><Data>12-5XX7</Data><AutoAdvance>true</AutoAdvance><AutoStart>0</AutoStart>
        <ChannelSerNo>17abc</ChannelSerNo><TCSettings><Name>Stored</Name><Unit>1</Unit><TimeSpans>2,5</TimeSpans></TCSettings>
        <TestGuideSettings ButtonMask="2"/></PlugInData>)";
    auto flow = std::make_shared<CConfigFlow>();
    flow->Load(orvex::test::storedElement(xml), nullptr);
    EXPECT_EQ(flow->PressureUnit(), 3);
    EXPECT_EQ(rowsOf(*flow), (QStringList{"12-5", "7"})) << "Flow leaves the dash";
    EXPECT_EQ(flow->AllowFewerch(), 1);
    EXPECT_TRUE(flow->AutoAdvance());
    EXPECT_FALSE(flow->AutoStart());
    // The serial number keeps its leading digits and drops what follows: "17abc" gives "17".
    EXPECT_EQ(flow->ChannelSerNum(), "17");
    EXPECT_EQ(flow->TrumpetCurveSetting()->Name(), "Stored");
    EXPECT_EQ(flow->TrumpetCurveSetting()->TimeSpansString(), "2,5");
    EXPECT_EQ(flow->TestGuideConfig()->ButtonMask(), 2);

    auto occl = std::make_shared<CConfigOcclusion>();
    // The flow rate has no child in the element, so a value set beforehand shows whether Load
    // resets what it does not find.
    occl->setFlowRate(77);
    occl->Load(orvex::test::storedElement(xml), nullptr);
    EXPECT_EQ(rowsOf(*occl), (QStringList{"12#5", "7"})) << "Occlusion reads a dash as #";
    EXPECT_EQ(occl->PressureUnit(), 3);
    EXPECT_TRUE(occl->AutoStart()) << "not read by Occlusion";
    EXPECT_EQ(occl->FlowRate(), 77) << "not stored";

    // Dual Flow applies a "PressureUnit" it does not write itself.
    auto dual = std::make_shared<CConfigDualFlow>();
    dual->Load(orvex::test::storedElement(xml), nullptr);
    EXPECT_EQ(dual->PressureUnit(), 3);
    EXPECT_EQ(rowsOf(*dual), (QStringList{"12-5", "7"}));
    EXPECT_FALSE(dual->AutoStart());
    EXPECT_EQ(dual->TrumpetCurveSetting()->Name(), "Stored");
}

TEST_F(ConfigStorage, LoadNumbersFlagsAndRowCounts) {
    struct Case {
        const char* unit;
        int32_t expected;
    };
    // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; ordinary rounding up
    // would give 3 for the first. A leading blank is ignored, and a text without a number gives 0,
    // not the previous unit.
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}, Case{"7", 7}, Case{" 2", 2}, Case{"x", 0}}) {
        for (int type : {100, 200, 300}) {
            auto config = make(type);
            config->Load(orvex::test::storedElement(
                             QString("<PlugInData><PressureUnit>%1</PressureUnit></PlugInData>").arg(c.unit)),
                         nullptr);
            EXPECT_EQ(config->PressureUnit(), c.expected) << c.unit << " " << type;
        }
    }
    // A number beyond 32 bits leaves the member as it was.
    auto big = std::make_shared<CConfigFlow>();
    // Starting from 1 tells a member left alone from one set to 0 by the failed conversion.
    big->setAllowFewerch(1);
    big->Load(orvex::test::storedElement("<PlugInData><AllowFewer>99999999999</AllowFewer></PlugInData>"),
              nullptr);
    EXPECT_EQ(big->AllowFewerch(), 1);

    struct Flag {
        const char* text;
        bool start, expected;
    };
    // Each text that is understood starts from the opposite value, so the flag has to change.
    // "yes" is tried from both values to show that an unknown text changes nothing, and an empty
    // one likewise keeps the true it started from.
    for (const Flag& f : {Flag{"true", false, true}, Flag{"1", false, true}, Flag{"0", true, false},
                          Flag{"FALSE", true, false}, Flag{"yes", true, true}, Flag{"yes", false, false},
                          Flag{"", true, true}}) {
        auto config = std::make_shared<CConfigDualFlow>();
        config->setAutoAdvance(f.start);
        config->Load(orvex::test::storedElement(
                         QString("<PlugInData><AutoAdvance>%1</AutoAdvance></PlugInData>").arg(f.text)),
                     nullptr);
        EXPECT_EQ(config->AutoAdvance(), f.expected) << f.text;
    }

    struct Rows {
        const char* total;
        const char* data;
        QStringList rows;
        int32_t channels;
    };
    // The smaller of the count and the number of pieces limits the rows: 3 with "aXXb" gives two
    // rows, 1 with "aXXbXXc" gives one. The channels follow the count up to 32767; from 32768 on
    // they follow the rows found. The separator is upper case, so "axxb" stays one piece.
    for (const Rows& r :
         {Rows{"3", "aXXb", {"a", "b"}, 3}, Rows{"1", "aXXbXXc", {"a"}, 1}, Rows{"2", "axxb", {"axxb"}, 2},
          Rows{nullptr, "a", {}, 0}, Rows{"32767", "aXXb", {"a", "b"}, 32767},
          // A count no editor writes is damaged: the load ends when the pieces
          // end, and the rows that are there are the channels.
          Rows{"2000000000", "a", {"a"}, 1}, Rows{"32768", "aXXb", {"a", "b"}, 2}}) {
        auto config = std::make_shared<CConfigFlow>();
        // A null total leaves the child out altogether, which is not the same as an empty one:
        // without a count no row is read, even though Data has a piece.
        const QString total = r.total ? QString("<TotalChannels>%1</TotalChannels>").arg(r.total) : QString();
        config->Load(orvex::test::storedElement(
                         QString("<PlugInData>%1<Data>%2</Data></PlugInData>").arg(total, r.data)),
                     nullptr);
        EXPECT_EQ(rowsOf(*config), r.rows) << r.data;
        EXPECT_EQ(config->ChannelSelect(), r.channels) << r.data;
    }
}

TEST_F(ConfigStorage, LoadSetsNewRowsAndLeavesTheSharedOnesToTheClone) {
    auto source = std::make_shared<CConfigOcclusion>();
    auto clone = std::dynamic_pointer_cast<CConfigOcclusion>(source->Clone());
    const auto shared = source->GridDetails();
    // Clone hands on the same collection, not a copy. If Load emptied and refilled it in place,
    // the source's "100" would turn into "250" as well.
    ASSERT_EQ(clone->GridDetails(), shared);
    clone->Load(orvex::test::storedElement(
                    "<PlugInData><TotalChannels>1</TotalChannels><Data>250</Data></PlugInData>"),
                nullptr);
    EXPECT_EQ(rowsOf(*clone), QStringList{"250"});
    EXPECT_EQ(source->GridDetails(), shared);
    EXPECT_EQ(rowsOf(*source), QStringList{"100"});
}

TEST_F(ConfigStorage, SelectedSerialsPerTypeAndTheGraphLists) {
    struct Case {
        int type;
        const char* serials;
        QStringList labels;
    };
    const QStringList both{"A", "B"};
    // Occlusion and Dual Flow drop the last piece for their labels, so "A,B" gives only A and the
    // closing comma of "A,B," is needed to keep B. Flow takes both either way.
    for (const Case& c : {Case{100, "A,B", both}, Case{200, "A,B", {"A"}}, Case{300, "A,B", {"A"}},
                          Case{100, "A,B,", both}, Case{200, "A,B,", both}, Case{300, "A,B,", both}}) {
        // The selected serials and graph types are plug-in-wide lists, so without a reset one case
        // could pass on what the previous one left.
        MUtils::resetRunStateForTest();
        auto config = make(c.type);
        config->Load(
            orvex::test::storedElement(
                QString("<PlugInData><SelectedChSNs>%1</SelectedChSNs></PlugInData>").arg(c.serials)),
            nullptr);
        EXPECT_EQ(texts(config->ChannelSNResult()), c.labels) << c.type << " " << c.serials;
        EXPECT_EQ(config->ReturnChannelSNs(), c.serials);
        // The plug-in-wide list gets both serials even where the configuration's own labels lack
        // the last.
        EXPECT_EQ(texts(MUtils::mcolSelectedSNs), both) << c.type << " " << c.serials;
        const QStringList captions =
            c.type == 100   ? QStringList{"20550::Instant flow vs Time", "29503::Average flow vs Time",
                                        "20570::Trumpet Curve"}
            : c.type == 200 ? QStringList{"20526::Pressure vs Time"}
                            : QStringList{"29536::Flow Vs Time", "20570::Trumpet Curve"};
        EXPECT_EQ(texts(MUtils::mcolGraphTypes), captions);
    }
    // An empty list: a new empty label collection, the plug-in-wide lists untouched.
    MUtils::mcolSelectedSNs = std::make_shared<MUtils::TextCollection>();
    MUtils::mcolSelectedSNs->Add("kept");
    const auto before = MUtils::mcolSelectedSNs;
    auto config = std::make_shared<CConfigFlow>();
    const auto labels = config->ChannelSNResult();
    // The old collection is filled and still held here, so its address cannot be reused. The
    // checks below then prove that a new one took its place and that "old" did not come along.
    labels->Add("old");
    config->Load(orvex::test::storedElement("<PlugInData><SelectedChSNs></SelectedChSNs></PlugInData>"),
                 nullptr);
    EXPECT_NE(config->ChannelSNResult(), labels);
    EXPECT_EQ(config->ChannelSNResult()->Count(), 0);
    EXPECT_EQ(MUtils::mcolSelectedSNs, before);
}

TEST_F(ConfigStorage, BackPressurePiecesNeverTakeTheLast) {
    struct Case {
        int type;
        QStringList pieces;
    };
    // The text splits into "1.5", "", "2" and "3". All three types leave out the closing 3; Flow
    // and Dual Flow also skip the empty piece, while Occlusion keeps it in its position.
    for (const Case& c : {Case{100, {"1.5", "2"}}, Case{300, {"1.5", "2"}}, Case{200, {"1.5", "", "2"}}}) {
        auto config = make(c.type);
        config->Load(
            orvex::test::storedElement("<PlugInData><BackPressure>1.5,,2,3</BackPressure></PlugInData>"),
            nullptr);
        auto lists = std::dynamic_pointer_cast<OrvexQuelo4::BackPressureLists>(config);
        ASSERT_TRUE(lists);
        // The text itself is kept whole, with the piece that the list leaves out.
        EXPECT_EQ(lists->ReturnBackPressure(), "1.5,,2,3");
        EXPECT_EQ(texts(lists->BackPressureResult()), c.pieces) << c.type;
    }
}

TEST_F(ConfigStorage, WrongTagIsRaisedAndStillRead) {
    for (int type : {100, 200, 300}) {
        // The last error is shared by the whole process, so it is cleared for each type; otherwise
        // the error of the type before could satisfy the check.
        orvex::HostErrorService::clear();
        auto config = make(type);
        config->Load(orvex::test::storedElement(
                         "<Settings><TotalChannels>1</TotalChannels><Data>42</Data></Settings>"),
                     nullptr);
        ASSERT_TRUE(orvex::HostErrorService::lastError()) << type;
        EXPECT_EQ(orvex::HostErrorService::lastError()->code(), 0x8004A3C2u);
        EXPECT_EQ(orvex::HostErrorService::lastError()->source(), type == 100   ? "CConfigFlow"
                                                                  : type == 200 ? "CConfigOcclusion"
                                                                                : "CConfigDualFlow");
        // The error does not end the load: the row is there although the tag was wrong.
        EXPECT_EQ(rowsOf(*config), QStringList{"42"}) << type;
    }
}

TEST_F(ConfigStorage, LoadWithoutElementOnlyRenewsTheTestGuideSettings) {
    auto config = std::make_shared<CConfigFlow>();
    // Holding the old settings and rows makes the pointer comparisons below meaningful: the
    // settings must be another object with its mask back at 0, the rows the very same collection.
    const auto settings = config->TestGuideConfig();
    settings->SetButtonMask(3);
    const auto rows = config->GridDetails();
    config->Load(nullptr, nullptr);
    EXPECT_NE(config->TestGuideConfig(), settings);
    EXPECT_EQ(config->TestGuideConfig()->ButtonMask(), 0);
    EXPECT_EQ(config->GridDetails(), rows);
}
