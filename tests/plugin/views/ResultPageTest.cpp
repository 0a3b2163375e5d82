// The four detailed result pages on results built in memory, offscreen: entries, ticks, texts,
// Tags, report flags, "Change", the comment, the host's standard choice, the layout, and the
// exact channel look-up behind each entry.
#include "ViewsFixture.h"

#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "graph/ui/XGraphLegend.h"
#include "host/CallBack.h"
#include "host/IDialog.h"
#include "host/Limit.h"
#include "host/XmlDocument.h"
#include "platform/automation/ClassFactory.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/listview/CheckList.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "plugin/views/XDetailedResultDualFlow.h"
#include "plugin/views/XDetailedResultFlow.h"
#include "plugin/views/XDetailedResultOccl.h"
#include "plugin/views/XDetailedResultPCA.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TextFit.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace viewstest;
using OrvexQuelo4::XDetailedResultPage;

namespace {

// A result of a test type whose stores a test lays out as it likes.
template <class Result> class Built : public Result {
public:
    using Store = std::shared_ptr<CChannelStore>;
    // A store keyed "CHNAME<number><name>" whose header row carries the caption; `samples`
    // seconds in its waveform(s), or no waveform at all for -1.
    Store addStore(const QString& number, const QString& name, const QString& caption, int samples,
                   bool average) {
        // The header row gets the same key as the store, so number "1" with name "Pump A" gives
        // "CHNAME1Pump A" for both. The name also stays separate from the caption, which lets a
        // test tell which of the two a page prints.
        auto store = std::make_shared<CChannelStore>();
        store->setChannelKey("CHNAME" + number + name);
        store->setName(name);
        auto header = std::make_shared<CMeasurement>();
        header->Initialize(store->ChannelKey(), caption, QString(), CMeasurement::VtText);
        store->AddMeasurement(header);
        // Zero and -1 are different cases. With 0 the waveform objects exist but hold no samples;
        // with -1 WaveObjInitialize is never called and WaveData() stays null, as the dual-flow
        // and PCA tests check. AVGWaveData() may be used only when `average` is set.
        if (samples >= 0) {
            store->WaveObjInitialize(average, false);
            for (int t = 0; t < samples; ++t) {
                // The instant waveform climbs from 100 to 106 and starts again, so second 6 holds
                // 106 and second 7 holds 100. The average waveform stays flat at 100.
                store->WaveData()->Add(100.0f + float(t % 7), t);
                if (average) store->AVGWaveData()->Add(100.0f, t);
            }
        }
        // The list and the caller share one store. What a page writes to it can therefore be read
        // back through the returned pointer. The base class depends on the template parameter, so
        // the member has to be reached through `this->`.
        this->m_stores.push_back(store);
        return store;
    }
};

// List rows are numbered from 1, hence the inclusive upper bound. The keys come back in display
// order, so comparing them with a list also checks the order of the entries.
QStringList entryKeys(const XDetailedResultPage& page) {
    QStringList keys;
    for (int i = 1; i <= page.lvwMenu()->rowCount(); ++i)
        keys << page.lvwMenu()->rowAt(i)->key();
    return keys;
}

// Callers use the row without checking it, so pass only a key that the page is expected to have;
// test for an absent entry with entryKeys() instead.
orvex::ListRow* entry(const XDetailedResultPage& page, const QString& key) {
    return page.lvwMenu()->row(key);
}

// The user's tick: the space bar on the entry, as the list takes it from the keyboard.
void userToggle(XDetailedResultPage& page, const QString& key) {
    // The key press goes to the list as a whole and names no row. The list therefore needs the
    // focus, and the wanted row must be selected before the space bar is sent.
    auto* list = page.lvwMenu();
    list->setFocus();
    list->setSelectedRow(entry(page, key));
    QTest::keyClick(list, Qt::Key_Space);
}

// The user's click on the entry's text.
void userClick(XDetailedResultPage& page, const QString& key) {
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself. Four pixels in from the right edge keeps the click on the text, away
    // from the tick box at the start of the row, so the entry is chosen without its tick changing.
    auto* list = page.lvwMenu();
    const QRect rect = list->visualItemRect(entry(page, key));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
}

// A null element becomes an empty QVariant as the third argument, which is how a test raises the
// event with its element missing.
QVariantList standardEvent(const QString& alpha, const QString& complete,
                           const std::shared_ptr<orvex::ITestElement>& element) {
    return {alpha, complete, element ? orvex::hostArg(element) : QVariant()};
}

// A test element whose standard "IEC" has a limit for each waveform band the pages set.
std::shared_ptr<orvex::BaseTestElement> elementWithBands() {
    auto element = elementWithStandard(100);
    // The cast result is used unchecked, so the fixture's element must carry a StandardsLimits.
    // Each limit is added to the standard already inside it, which keeps "IEC" as the one name to
    // look up. The tests check only whether a waveform received a limit, not the values 5 and -5.
    auto limits = std::dynamic_pointer_cast<StandardsLimits>(element->Limits());
    for (const char* key : {"MAVGFR", "PKPR"}) {
        auto limit = std::make_shared<orvex::Limit>();
        limit->Initialize(key, "", "", "");
        limit->SetValue(0, 5);
        limit->SetValue(1, -5);
        limits->standard->AddLimit(limit);
    }
    return element;
}

// gtest builds a new fixture object for each test, so the callback object and its count start
// afresh every time.
class ResultPage : public ::testing::Test {
protected:
    // A fixed 15 twips per pixel makes the geometry checks independent of the screen: a page 900
    // pixels wide is 13500 twips. The scale is not held in the fixture object, so TearDown sets it
    // back to 0 rather than leaving 15 in force for later tests.
    void SetUp() override { orvex::twips::setPerPixelForTest(15); }
    void TearDown() override { orvex::twips::setPerPixelForTest(0); }

    // The page on its own, shown, with a callback object that counts what it sends.
    template <class Page> std::unique_ptr<Page> open(const orvex::HostObjectPtr& result) {
        // The callback is set before Initialize, so anything sent during set-up would be counted.
        // That is what gives meaning to the checks for zero changes after opening. The caller owns
        // the page, while all pages opened in one test share the same callback object and add to
        // the same count.
        auto page = std::make_unique<Page>();
        page->SetCallBack(callBack);
        page->Initialize(result);
        page->resize(900, 420);
        page->show();
        return page;
    }
    // Counts what the pages send to the host. Events that a test raises towards the pages with
    // raiseEvent are not part of it.
    int changes() const { return callBack->sentCount(); }

    std::shared_ptr<orvex::CallBack> callBack = std::make_shared<orvex::CallBack>();
};

} // namespace

// Three channels with 30, 20 and 0 samples show the whole rule for entries: each channel with
// samples gets instant flow, average flow and trumpet curve, in that order, and the comment comes
// last.
TEST_F(ResultPage, FlowPageEntriesAndFirstGraph) {
    auto result = std::make_shared<Built<CResultFlow>>();
    auto s1 = result->addStore("1", "Pump A", "Pump A", 30, true);
    auto s2 = result->addStore("2", "", "Channel 2", 20, true);
    auto s3 = result->addStore("3", "", "Channel 3", 0, true);
    result->SetComment("Checked by T. Lab");
    auto page = open<OrvexQuelo4::XDetailedResultFlow>(result);

    // The digit in a key is the channel's place in the result, counted from 1. Channel 3 has
    // waveforms but no samples, so no key ends in 3.
    EXPECT_EQ(entryKeys(*page), QStringList({"flc1", "flv1", "trc1", "flc2", "flv2", "trc2", "cmt"}));
    EXPECT_EQ(entry(*page, "flc1")->text(), "Pump A Instant flow vs Time");
    EXPECT_EQ(entry(*page, "flv2")->text(), "Channel 2 Average flow vs Time");
    EXPECT_EQ(entry(*page, "trc2")->text(), "Channel 2 Trumpet Curve");
    EXPECT_EQ(entry(*page, "cmt")->text(), "Comment");
    // Nothing has changed the report flags of the filled channels or of the comment, so every
    // entry starts ticked.
    for (const QString& key : entryKeys(*page))
        EXPECT_TRUE(entry(*page, key)->checked()) << key.toStdString();
    // The Tag holds the channel's place, the same number that ends the key. The comment belongs to
    // no channel and has no Tag.
    EXPECT_EQ(entry(*page, "trc1")->tagAs<int32_t>(0), 1);
    EXPECT_EQ(entry(*page, "flv2")->tagAs<int32_t>(0), 2);
    EXPECT_FALSE(entry(*page, "cmt")->tag().has_value());

    // The first entry is selected and shown: channel 1's instant flow, no channel label.
    EXPECT_EQ(page->lvwMenu()->selectedRow(), entry(*page, "flc1"));
    // The graph must hold the very waveform object of the store, not one with equal values, so the
    // pointers are compared.
    EXPECT_EQ(page->xgrGraph()->Buffer(), s1->WaveData());
    EXPECT_EQ(page->xgrGraph()->GraphType(), egtFlowTime);
    EXPECT_EQ(page->xgrGraph()->TitleLabel()->text(), "Instant flow vs Time");
    EXPECT_EQ(page->xgrGraph()->ChannelLabel()->text(), "");
    EXPECT_EQ(page->frontControl(), page->xgrGraph());
    EXPECT_EQ(page->backColor(), XDetailedResultPage::kGraphBackColor);
    EXPECT_EQ(page->txtComment()->toPlainText(), "Checked by T. Lab");
    EXPECT_TRUE(page->txtComment()->isReadOnly());
    EXPECT_FALSE(page->busy());
    // Opening fills the list and ticks its entries from code, and none of that may reach the host
    // as a change.
    EXPECT_EQ(changes(), 0);

    // A channel without samples gets no entries and prints nothing.
    EXPECT_FALSE(s3->WaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s3->AVGWaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s3->AVGWaveData()->TrumpetCurveOnReport());
    EXPECT_FALSE(s3->AVGWaveData()->AvgFlowCurveOnReport());
    EXPECT_TRUE(s2->WaveData()->FlowCurveOnReport());

    orvex::test::screenshot(*page, "views", "flow_page_graph");

    // Clicks: the trumpet curve of channel 1, then the comment in front.
    userClick(*page, "trc1");
    // The trumpet curve is drawn from the instant waveform; the average waveform serves only the
    // "flv" entries. Both "flc1" and "trc1" therefore show the same buffer and differ in graph
    // type and title.
    EXPECT_EQ(page->xgrGraph()->GraphType(), egtTrumpetCurve);
    EXPECT_EQ(page->xgrGraph()->Buffer(), s1->WaveData());
    EXPECT_EQ(page->xgrGraph()->TitleLabel()->text(), "Trumpet Curve");
    userClick(*page, "flv2");
    EXPECT_EQ(page->xgrGraph()->Buffer(), s2->AVGWaveData());
    userClick(*page, "cmt");
    EXPECT_EQ(page->frontControl(), page->txtComment());
    EXPECT_EQ(page->backColor(), orvex::ole::SysButtonFace);
    orvex::test::screenshot(*page, "views", "flow_page_comment");
    userClick(*page, "flc2");
    EXPECT_EQ(page->frontControl(), page->xgrGraph());
    EXPECT_EQ(page->xgrGraph()->Buffer(), s2->WaveData());
    // Choosing entries changes only what is shown. Five clicks later the host has still been told
    // nothing.
    EXPECT_EQ(changes(), 0);
}

TEST_F(ResultPage, FlowTicksSetTheReportFlags) {
    auto result = std::make_shared<Built<CResultFlow>>();
    auto s1 = result->addStore("1", "", "Channel 1", 10, true);
    auto s2 = result->addStore("2", "", "Channel 2", 10, true);
    result->SetComment("note");
    auto page = open<OrvexQuelo4::XDetailedResultFlow>(result);

    // `after` is the state expected of both the tick and the stored flag once the key has been
    // pressed. `changes` is the running total since the page opened, not the number for this one
    // step, so the cases depend on their order.
    struct Case {
        const char* key;
        std::function<bool()> flag;
        bool after;
        int changes;
    };
    // "trc1" appears twice to go off and on again, and each of the two sends a change. The
    // comment's tick stores its state in DisplayComment but sends nothing, so the total runs 1, 2,
    // 3, 4, 4.
    const Case cases[] = {
        {"flv2", [&] { return s2->AVGWaveData()->FlowCurveOnReport(); }, false, 1},
        {"trc1", [&] { return s1->WaveData()->TrumpetCurveOnReport(); }, false, 2},
        {"trc1", [&] { return s1->WaveData()->TrumpetCurveOnReport(); }, true, 3},
        {"flc2", [&] { return s2->WaveData()->FlowCurveOnReport(); }, false, 4},
        {"cmt", [&] { return result->DisplayComment; }, false, 4},
    };
    // The flag is read through a lambda after the toggle, so it gives the stored value at that
    // moment and not the one from when the table was built.
    for (const Case& c : cases) {
        userToggle(*page, c.key);
        EXPECT_EQ(entry(*page, c.key)->checked(), c.after) << c.key;
        EXPECT_EQ(c.flag(), c.after) << c.key;
        EXPECT_EQ(changes(), c.changes) << c.key;
    }
    // The other flags are as they were.
    EXPECT_TRUE(s1->WaveData()->FlowCurveOnReport());
    // The average waveform keeps its own flow flag, so unticking "flv2" must leave channel 1's
    // average flag alone.
    EXPECT_TRUE(s1->AVGWaveData()->FlowCurveOnReport());
    EXPECT_TRUE(s2->WaveData()->TrumpetCurveOnReport());

    // Without its comment the result gives none out: a later page shows no comment. The comment
    // itself stays and is saved.
    EXPECT_EQ(result->Comment(), "");
    // Comment() gives an empty string at this point, so only the saved XML can show that the text
    // itself is still held.
    auto doc = orvex::XmlDocument::create();
    doc->setDocumentElement(result->Save(doc));
    EXPECT_TRUE(doc->xml().contains(">note<")) << doc->xml().toStdString();
    auto later = open<OrvexQuelo4::XDetailedResultFlow>(result);
    EXPECT_FALSE(entryKeys(*later).contains("cmt"));
    // isHidden() reports that the box itself was hidden. isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(later->txtComment()->isHidden());
}

// Channel 1 has the flags off, on, on and channel 2 the exact opposite. If set-up swapped the
// channels, mixed up the two waveforms or wrote a default back, at least one check would fail.
TEST_F(ResultPage, OpeningLeavesMixedReportFlagsAsStored) {
    auto result = std::make_shared<Built<CResultFlow>>();
    auto s1 = result->addStore("1", "", "Channel 1", 10, true);
    auto s2 = result->addStore("2", "", "Channel 2", 10, true);
    s1->WaveData()->setFlowCurveOnReport(false);
    s1->AVGWaveData()->setFlowCurveOnReport(true);
    s1->WaveData()->setTrumpetCurveOnReport(true);
    s2->WaveData()->setFlowCurveOnReport(true);
    s2->AVGWaveData()->setFlowCurveOnReport(false);
    s2->WaveData()->setTrumpetCurveOnReport(false);
    result->SetComment("kept");

    // The host's way: the result's dialog, then the callback object.
    auto dialog = result->CreateDialog();
    ASSERT_TRUE(dialog);
    // Unlike open(), the callback comes after the dialog has been made. Nothing sent while the
    // dialog was created would be counted here, which is why the test initialises the page once
    // more further down.
    dialog->SetCallBack(callBack);
    auto* page = dynamic_cast<OrvexQuelo4::XDetailedResultFlow*>(
        std::dynamic_pointer_cast<FDialogWrapper>(dialog)->page());
    ASSERT_TRUE(page);
    // Each tick has its own source: "flc" reads the flow flag of the instant waveform, "flv" the
    // flow flag of the average one, and "trc" the trumpet flag of the instant one.
    const std::pair<const char*, bool> ticks[] = {{"flc1", false}, {"flv1", true},  {"trc1", true},
                                                  {"flc2", true},  {"flv2", false}, {"trc2", false}};
    for (const auto& [key, ticked] : ticks)
        EXPECT_EQ(entry(*page, key)->checked(), ticked) << key;
    EXPECT_FALSE(s1->WaveData()->FlowCurveOnReport());
    EXPECT_TRUE(s1->AVGWaveData()->FlowCurveOnReport());
    EXPECT_TRUE(s1->WaveData()->TrumpetCurveOnReport());
    EXPECT_TRUE(s2->WaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s2->AVGWaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s2->WaveData()->TrumpetCurveOnReport());
    EXPECT_TRUE(result->DisplayComment);
    // Initialising again, with the callback in place, sends nothing either.
    page->Initialize(result);
    EXPECT_EQ(changes(), 0);
    EXPECT_FALSE(s1->WaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s2->WaveData()->TrumpetCurveOnReport());
    // A Tag set by code is no tick either.
    entry(*page, "flc2")->setTag(int32_t(2));
    // Changing the tick from code leaves the row unticked while the flag stays true. Only the
    // user's own toggle writes to the store and tells the host, so code that must change the
    // report has to set the flag itself.
    entry(*page, "flc2")->setChecked(false);
    EXPECT_TRUE(s2->WaveData()->FlowCurveOnReport());
    EXPECT_EQ(changes(), 0);
}

TEST_F(ResultPage, EntriesFindTheirChannelExactly) {
    // Channel 10 comes first: its key holds "CHNAME1", which must not pass for channel 1.
    auto result = std::make_shared<Built<CResultFlow>>();
    auto ten = result->addStore("10", "", "Channel 10", 10, true);
    // The two keys are "CHNAME10" and "CHNAME1". Looking for the second as a part of the first
    // would stop at channel 10, because it is stored first.
    auto one = result->addStore("1", "", "Channel 1", 12, true);
    auto page = open<OrvexQuelo4::XDetailedResultFlow>(result);
    // Channel 1 is second in the result, so its entries end in 2 and carry Tag 2. Neither number
    // is the channel number in the store's key.
    EXPECT_EQ(entry(*page, "flc2")->tagAs<int32_t>(0), 2);
    userClick(*page, "flc2");
    EXPECT_EQ(page->xgrGraph()->Buffer(), one->WaveData());
    // A click looks up the channel to draw it and a toggle looks it up to set its flag. Both paths
    // are tried, and channel 10 must keep its flag.
    userToggle(*page, "trc2");
    EXPECT_FALSE(one->WaveData()->TrumpetCurveOnReport());
    EXPECT_TRUE(ten->WaveData()->TrumpetCurveOnReport());

    auto pca = std::make_shared<Built<CResultPCA>>();
    auto pcaTen = pca->addStore("10", "", "Channel 10", 10, false);
    auto pcaOne = pca->addStore("1", "", "Channel 1", 12, false);
    auto pcaPage = open<OrvexQuelo4::XDetailedResultPCA>(pca);
    EXPECT_EQ(entry(*pcaPage, "flc2")->tagAs<int32_t>(0), 2);
    userToggle(*pcaPage, "flc2");
    EXPECT_FALSE(pcaOne->WaveData()->FlowCurveOnReport());
    EXPECT_TRUE(pcaTen->WaveData()->FlowCurveOnReport());
}

TEST_F(ResultPage, StandardChoiceBecomesTheWaveformBand) {
    // All three pages listen to the one callback object, so each event raised below reaches every
    // one of them. Channel 2 of the flow result has empty waveforms: it gets no entry, but it
    // still has to receive a band.
    auto element = elementWithBands();
    auto flow = std::make_shared<Built<CResultFlow>>();
    auto f1 = flow->addStore("1", "", "Channel 1", 10, true);
    auto f2 = flow->addStore("2", "", "Channel 2", 0, true);
    auto flowPage = open<OrvexQuelo4::XDetailedResultFlow>(flow);
    auto pca = std::make_shared<Built<CResultPCA>>();
    auto p1 = pca->addStore("1", "", "Channel 1", 10, true);
    auto pcaPage = open<OrvexQuelo4::XDetailedResultPCA>(pca);
    auto occl = std::make_shared<Built<CResultOcclusion>>();
    auto o1 = occl->addStore("1", "", "Channel 1", 10, false);
    auto occlPage = open<OrvexQuelo4::XDetailedResultOccl>(occl);

    // The order is flow channel 1 instant and average, flow channel 2 instant, PCA instant and
    // average, occlusion instant. The lambda reads the limits afresh at each call, so it serves
    // both before and after the choice.
    auto bands = [&] {
        return QList<bool>{f1->WaveData()->Limit() != nullptr,    f1->AVGWaveData()->Limit() != nullptr,
                           f2->WaveData()->Limit() != nullptr,    p1->WaveData()->Limit() != nullptr,
                           p1->AVGWaveData()->Limit() != nullptr, o1->WaveData()->Limit() != nullptr};
    };
    const QList<bool> none{false, false, false, false, false, false};
    // Names that find no standard, an element missing, another event: nothing changes.
    callBack->raiseEvent("StandardSelectionChange", standardEvent("ISO", "ISO 1", element));
    // The names would match here, but the element is null, so there are no limits to take a band
    // from.
    callBack->raiseEvent("StandardSelectionChange", standardEvent("IEC", "IEC 60601-2-24", nullptr));
    callBack->raiseEvent("Refresh", standardEvent("IEC", "IEC 60601-2-24", element));
    EXPECT_EQ(bands(), none);
    // The flow page sets both waveforms of every channel, the PCA page only the instant one.
    callBack->raiseEvent("StandardSelectionChange", standardEvent("IEC", "IEC 60601-2-24", element));
    // The only false is the fifth value, the average waveform of the PCA result. That waveform
    // exists, since the store was built with `average` set, so the page leaves it out by its own
    // rule and not because it is absent.
    EXPECT_EQ(bands(), QList<bool>({true, true, true, true, false, true}));
    // Taking up the host's choice is not a change by the user, so nothing is sent back.
    EXPECT_EQ(changes(), 0);

    // A flow page that holds no result ignores the event.
    auto stray = std::make_shared<Built<CResultFlow>>();
    auto s = stray->addStore("1", "", "Channel 1", 5, true);
    auto wrongPage = open<OrvexQuelo4::XDetailedResultFlow>(std::make_shared<Built<CResultPCA>>());
    // The page was given a PCA result, which is not of its kind. It stays busy and makes no
    // entries.
    EXPECT_TRUE(wrongPage->busy());
    EXPECT_EQ(wrongPage->lvwMenu()->rowCount(), 0);
    callBack->raiseEvent("StandardSelectionChange", standardEvent("IEC", "IEC 60601-2-24", element));
    EXPECT_EQ(s->WaveData()->Limit(), nullptr);
}

TEST_F(ResultPage, OcclusionPageEdgeCases) {
    auto result = std::make_shared<Built<CResultOcclusion>>();
    // Names and captions differ on purpose here. "Line C Pressure vs Time" can only have come from
    // the store's name.
    auto s1 = result->addStore("1", "Line A", "Channel 1 caption", 8, false);
    auto s2 = result->addStore("2", "Line B", "Channel 2 caption", 0, false);
    auto s3 = result->addStore("3", "Line C", "Channel 3 caption", 8, false);
    result->SetComment("pressure note");
    auto page = open<OrvexQuelo4::XDetailedResultOccl>(result);
    // Channel 2 is skipped, but channel 3 keeps its number: the keys are "flc1" and "flc3", not
    // "flc1" and "flc2". The number follows the place in the result, so gaps are normal. This page
    // has one curve for each channel.
    EXPECT_EQ(entryKeys(*page), QStringList({"flc1", "flc3", "cmt"}));
    // The occlusion page names a channel by its store's name.
    EXPECT_EQ(entry(*page, "flc3")->text(), "Line C Pressure vs Time");
    EXPECT_EQ(page->lvwMenu()->selectedRow(), entry(*page, "flc1"));
    EXPECT_EQ(page->xgrGraph()->Buffer(), s1->WaveData());
    EXPECT_EQ(page->xgrGraph()->TitleLabel()->text(), "Pressure vs Time");
    EXPECT_EQ(page->xgrGraph()->ChannelLabel()->text(), "");
    // As on the flow page, opening switches the report flag off for a channel that has a waveform
    // but no samples.
    EXPECT_FALSE(s2->WaveData()->FlowCurveOnReport());
    orvex::test::screenshot(*page, "views", "occlusion_page_graph");

    userToggle(*page, "flc3");
    EXPECT_FALSE(s3->WaveData()->FlowCurveOnReport());
    EXPECT_EQ(changes(), 1);
    userToggle(*page, "flc3");
    EXPECT_TRUE(s3->WaveData()->FlowCurveOnReport());
    EXPECT_EQ(changes(), 2);
    userClick(*page, "cmt");
    EXPECT_EQ(page->frontControl(), page->txtComment());
    userClick(*page, "flc3");
    EXPECT_EQ(page->xgrGraph()->Buffer(), s3->WaveData());
    EXPECT_EQ(page->backColor(), XDetailedResultPage::kGraphBackColor);
    userToggle(*page, "cmt");
    EXPECT_FALSE(result->DisplayComment);
    // The two toggles of "flc3" account for both changes; the comment's tick adds none.
    EXPECT_EQ(changes(), 2);

    // Only a comment: it is the one entry, selected and shown.
    auto bare = std::make_shared<Built<CResultOcclusion>>();
    // The channel has no samples, so the comment is the first entry there is, and the page opens
    // with the text box in front instead of the graph.
    bare->addStore("1", "", "Channel 1", 0, false);
    bare->SetComment("only words");
    auto commentPage = open<OrvexQuelo4::XDetailedResultOccl>(bare);
    EXPECT_EQ(entryKeys(*commentPage), QStringList({"cmt"}));
    EXPECT_EQ(commentPage->frontControl(), commentPage->txtComment());
    // Nothing at all: list and comment hidden, the graph under its title.
    auto nothing = std::make_shared<Built<CResultOcclusion>>();
    nothing->addStore("1", "", "Channel 1", 0, false);
    auto emptyPage = open<OrvexQuelo4::XDetailedResultOccl>(nothing);
    EXPECT_TRUE(emptyPage->lvwMenu()->isHidden());
    EXPECT_TRUE(emptyPage->txtComment()->isHidden());
    EXPECT_EQ(emptyPage->xgrGraph()->Caption(), "Pressure vs Time");
    // A result of the right kind with nothing to show leaves the page idle. This differs from a
    // result of the wrong kind, after which the page stays busy.
    EXPECT_FALSE(emptyPage->busy());
}

TEST_F(ResultPage, DualFlowPageEdgeCases) {
    auto result = std::make_shared<Built<CResultDualFlow>>();
    auto s1 = result->addStore("1", "", "Channel 1", 10, false);
    auto s2 = result->addStore("2", "", "Channel 2", 10, false);
    // Channels 3 and 4 are the two kinds of empty: channel 3 has a waveform without samples,
    // channel 4 has no waveform at all. Code that walks the channels has to test for null before
    // it asks for samples or sets a flag.
    auto s3 = result->addStore("3", "", "Channel 3", 0, false);
    auto s4 = result->addStore("4", "", "Channel 4", -1, false);
    result->SetComment("two phases");
    auto page = open<OrvexQuelo4::XDetailedResultDualFlow>(result);
    // This page offers flow and trumpet curve for each channel and no average entry.
    EXPECT_EQ(entryKeys(*page), QStringList({"flc1", "trc1", "flc2", "trc2", "cmt"}));
    EXPECT_EQ(entry(*page, "flc2")->text(), "Channel 2 Flow vs Time");
    EXPECT_EQ(entry(*page, "trc2")->text(), "Channel 2 Trumpet Curve");
    EXPECT_EQ(page->lvwMenu()->selectedRow(), entry(*page, "flc1"));
    // The closing click draws under the instant-flow title.
    EXPECT_EQ(page->xgrGraph()->TitleLabel()->text(), "Instant flow vs Time");
    EXPECT_EQ(page->xgrGraph()->Buffer(), s1->WaveData());
    EXPECT_EQ(page->backColor(), XDetailedResultPage::kGraphBackColor);
    EXPECT_FALSE(s3->WaveData()->FlowCurveOnReport());
    EXPECT_FALSE(s3->WaveData()->TrumpetCurveOnReport());
    // Opening the page must neither create a waveform for channel 4 nor fail on the null.
    EXPECT_EQ(s4->WaveData(), nullptr);
    orvex::test::screenshot(*page, "views", "dualflow_page_graph");

    userClick(*page, "trc2");
    EXPECT_EQ(page->xgrGraph()->GraphType(), egtTrumpetCurve);
    EXPECT_EQ(page->xgrGraph()->Buffer(), s2->WaveData());
    userToggle(*page, "flc2");
    EXPECT_FALSE(s2->WaveData()->FlowCurveOnReport());
    userToggle(*page, "trc2");
    userToggle(*page, "trc2");
    EXPECT_TRUE(s2->WaveData()->TrumpetCurveOnReport());
    // The three changes are "flc2" off, "trc2" off and "trc2" on. The last two cancel out in the
    // flag, yet each was sent.
    EXPECT_EQ(changes(), 3);
    userToggle(*page, "cmt");
    EXPECT_FALSE(result->DisplayComment);
    EXPECT_EQ(changes(), 3);

    auto element = elementWithBands();
    auto limits = std::dynamic_pointer_cast<StandardsLimits>(element->Limits());
    auto band = std::make_shared<orvex::Limit>();
    // elementWithBands() supplies only "MAVGFR" and "PKPR". "DSFR" is added to the same standard
    // before the event is raised, so that it is there when the page handles the choice.
    band->Initialize("DSFR", "", "", "");
    limits->standard->AddLimit(band);
    callBack->raiseEvent("StandardSelectionChange", standardEvent("IEC", "IEC 60601-2-24", element));
    EXPECT_TRUE(s1->WaveData()->Limit());
    // Channel 3 gets the band although it has no samples. The same event also has to pass over
    // channel 4, whose waveform is null.
    EXPECT_TRUE(s3->WaveData()->Limit());

    // Nothing to show: list and comment box hidden.
    auto nothing = std::make_shared<Built<CResultDualFlow>>();
    nothing->addStore("1", "", "Channel 1", 0, false);
    auto emptyPage = open<OrvexQuelo4::XDetailedResultDualFlow>(nothing);
    EXPECT_TRUE(emptyPage->lvwMenu()->isHidden());
    EXPECT_TRUE(emptyPage->txtComment()->isHidden());
}

TEST_F(ResultPage, PcaPageEdgeCases) {
    auto result = std::make_shared<Built<CResultPCA>>();
    auto s1 = result->addStore("1", "", "Channel 1", 10, false);
    auto s2 = result->addStore("2", "", "Channel 2", 0, false);
    auto s3 = result->addStore("3", "", "Channel 3", 10, false);
    auto s4 = result->addStore("4", "", "Channel 4", -1, false);
    // The flag is cleared before the page opens, so "flc3" must start unticked while "flc1" starts
    // ticked.
    s3->WaveData()->setFlowCurveOnReport(false);
    result->SetComment("boluses fine");
    auto page = open<OrvexQuelo4::XDetailedResultPCA>(result);
    EXPECT_EQ(entryKeys(*page), QStringList({"flc1", "flc3", "cmt"}));
    EXPECT_EQ(entry(*page, "flc1")->text(), "Channel 1 Instant flow vs Time");
    EXPECT_TRUE(entry(*page, "flc1")->checked());
    EXPECT_FALSE(entry(*page, "flc3")->checked());
    EXPECT_TRUE(entry(*page, "cmt")->checked());
    EXPECT_EQ(page->xgrGraph()->Buffer(), s1->WaveData());
    EXPECT_EQ(page->xgrGraph()->TitleLabel()->text(), "Instant flow vs Time");
    EXPECT_FALSE(s2->WaveData()->FlowCurveOnReport());
    EXPECT_EQ(s4->WaveData(), nullptr);
    orvex::test::screenshot(*page, "views", "pca_page_graph");

    userToggle(*page, "flc3");
    EXPECT_TRUE(s3->WaveData()->FlowCurveOnReport());
    userToggle(*page, "flc3");
    EXPECT_FALSE(s3->WaveData()->FlowCurveOnReport());
    // "flc3" goes from off to on and back to off. The flag ends where it began, but both steps
    // count as changes.
    EXPECT_EQ(changes(), 2);
    userClick(*page, "cmt");
    EXPECT_EQ(page->frontControl(), page->txtComment());
    EXPECT_EQ(page->backColor(), orvex::ole::SysButtonFace);
    userClick(*page, "flc3");
    EXPECT_EQ(page->xgrGraph()->Buffer(), s3->WaveData());
    userToggle(*page, "cmt");
    EXPECT_FALSE(result->DisplayComment);
    EXPECT_EQ(changes(), 2);
    auto later = open<OrvexQuelo4::XDetailedResultPCA>(result);
    // The two kinds of switch work differently. Channel 3's flag is off at this point and its
    // entry is still listed, only unticked, whereas a comment that was switched off loses its
    // entry on the next page.
    EXPECT_EQ(entryKeys(*later), QStringList({"flc1", "flc3"}));
    EXPECT_TRUE(later->txtComment()->isHidden());
}

// The entries of one channel differ only at their ends ("... Instant flow vs Time", "... Average
// flow vs Time"): at the page's designed size each graph name shows whole in the list.
TEST_F(ResultPage, GraphNamesShowWholeInTheList) {
    auto result = std::make_shared<Built<CResultFlow>>();
    result->addStore("1", "Pump A", "Pump A", 10, true);
    result->addStore("2", "", "Channel 2", 10, true);
    auto page = open<OrvexQuelo4::XDetailedResultFlow>(result);
    // open() has sized the page to 900 by 420 pixels. This replaces that with the designed size,
    // since a wider list could hide a name that would be cut.
    orvex::twips::place(page.get(),
                        QRect(0, 0, XDetailedResultPage::kWidthTwips, XDetailedResultPage::kHeightTwips));
    // The list is measured only once the window is on screen and the new size has been laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    orvex::test::screenshot(*page, "views", "flow_page_designed_size");
    // Two channels with three graphs each give six rows. There is no comment, so every row is a
    // graph name.
    EXPECT_EQ(page->lvwMenu()->rowCount(), 6);
    const QStringList cut = orvex::test::cellsNotShownWhole(page->lvwMenu());
    // The helper returns the cells that are cut, so a failure prints their texts, one to a line.
    EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
}

TEST_F(ResultPage, LayoutAndHostMembers) {
    auto result = std::make_shared<Built<CResultFlow>>();
    result->addStore("1", "", "Channel 1", 10, true);
    auto page = open<OrvexQuelo4::XDetailedResultFlow>(result);
    orvex::twips::place(page.get(), QRect(0, 0, 10000, 5000));
    EXPECT_EQ(orvex::twips::geometryOf(page->lvwMenu()), QRect(0, 0, 2200, 5000));
    // The column is set in whole pixels.
    EXPECT_NEAR(page->lvwMenu()->columnWidthTwips(1), 2200, 15);
    EXPECT_EQ(page->dividerTwips(), QLine(2200, 0, 2200, 5000));
    // The right-hand area starts 60 twips after the divider, at 2200 + 60 = 2260, and takes the
    // rest of the width: 10000 - 2260 = 7740. Comment and graph share this one rectangle, so which
    // of them the user sees depends on which is in front.
    EXPECT_EQ(orvex::twips::geometryOf(page->txtComment()), QRect(2260, 0, 7740, 5000));
    EXPECT_EQ(orvex::twips::geometryOf(page->xgrGraph()), QRect(2260, 0, 7740, 5000));

    EXPECT_FALSE(page->Locked());
    page->SetLocked(true);
    // Setting Locked has no effect: the page goes on answering false. Visible, by contrast, does
    // follow what is set.
    EXPECT_FALSE(page->Locked());
    EXPECT_TRUE(page->Visible());
    page->SetVisible(false);
    EXPECT_FALSE(page->Visible());
    EXPECT_EQ(page->CallBack(), callBack);
    EXPECT_EQ(page->hWnd(), page.get());
}

TEST_F(ResultPage, PagesAreMadeByTheirProgIds) {
    const std::pair<const char*, const char*> pages[] = {
        {"OrvexQuelo4.XDetailedResultFlow", "OrvexQuelo4::XDetailedResultFlow"},
        {"OrvexQuelo4.XDetailedResultOccl", "OrvexQuelo4::XDetailedResultOccl"},
        {"OrvexQuelo4.XDetailedResultDualFlow", "OrvexQuelo4::XDetailedResultDualFlow"},
        {"OrvexQuelo4.XDetailedResultPCA", "OrvexQuelo4::XDetailedResultPCA"},
    };
    for (const auto& [progId, className] : pages) {
        // The control is created without a parent, so the unique_ptr is its only owner and deletes
        // it at the end of each round.
        std::unique_ptr<QWidget> control(orvex::ClassFactory::instance().createControl(progId, nullptr));
        ASSERT_TRUE(control) << progId;
        // The program id has a dot where the class name has "::". The name is read from the
        // meta-object, which shows that the right class was built and not just some widget.
        EXPECT_STREQ(control->metaObject()->className(), className);
        // The control also has to offer the ICustomControl interface, and the factory's return
        // type does not promise that.
        EXPECT_TRUE(dynamic_cast<orvex::ICustomControl*>(control.get()));
    }
}

// The graph panel's own changes (here the user's click on its set-rate key) reach the host as
// "Change" through the dialog wrapper the host holds; what the panel reports while the page is
// busy (setting itself up, or for its whole life when it found no result of its kind) is not
// sent.
TEST_F(ResultPage, GraphPanelChangesReachTheHostOnlyWhenThePageIsIdle) {
    auto result = std::make_shared<Built<CResultFlow>>();
    result->addStore("1", "Pump A", "Pump A", 30, true);
    const auto dialog = std::dynamic_pointer_cast<FDialogWrapper>(result->CreateDialog());
    ASSERT_TRUE(dialog);
    // This test uses its own callback object and records the names of the events, because a count
    // alone could not show that "Change" was what arrived.
    auto host = std::make_shared<orvex::CallBack>();
    QStringList sent;
    QObject::connect(host.get(), &orvex::CallBack::EventSent,
                     [&](const QString& name, const QVariantList&) { sent << name; });
    dialog->SetCallBack(host);
    auto* page = dynamic_cast<XDetailedResultPage*>(dialog->page());
    ASSERT_TRUE(page);
    // Docked into the host's window, as the host shows a result.
    QWidget hostWindow;
    hostWindow.resize(900, 420);
    dialog->Dock(&hostWindow);
    // Move takes twips: 900 by 420 pixels at the fixture's 15 twips per pixel, or 13500 by 6300,
    // fills the host window.
    dialog->Move(0, 0, 900 * 15, 420 * 15);
    dialog->Show(1);
    hostWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hostWindow));
    ASSERT_TRUE(page->isVisible());
    // A busy page would swallow the panel's report, so idle is a precondition for the click below.
    // The same goes for the flow graph being shown, as its legend is what gets clicked.
    ASSERT_FALSE(page->busy());
    ASSERT_EQ(page->xgrGraph()->GraphType(), egtFlowTime);
    EXPECT_TRUE(sent.isEmpty());

    QTest::mouseClick(page->xgrGraph()->Legend(0), Qt::LeftButton);
    EXPECT_EQ(sent, QStringList{"Change"});

    // A click on an entry sets the panel up anew inside the page's busy time.
    QSignalSpy panelChanges(page->xgrGraph(), &XGraph::Change);
    // The list is emptied so that the next check covers only the two clicks on entries. The spy
    // does not decide the result; it only adds to the failure text how often the panel itself
    // reported.
    sent.clear();
    userClick(*page, "trc1");
    EXPECT_EQ(page->xgrGraph()->GraphType(), egtTrumpetCurve);
    // Going back to the flow graph sets the panel up in the other direction, so both changes of
    // graph type are covered.
    userClick(*page, "flc1");
    EXPECT_TRUE(sent.isEmpty()) << panelChanges.count() << " changes of the panel were sent";
    // hostWindow is declared after the dialog and is therefore destroyed before it. The dialog is
    // unloaded while the window it is docked in still exists.
    dialog->Unload();

    // A page that found no flow result stays busy: its panel's reports go nowhere.
    auto emptyPage = open<OrvexQuelo4::XDetailedResultFlow>(orvex::HostObjectPtr());
    ASSERT_TRUE(emptyPage->busy());
    // The signal is emitted by hand, as this page has no curve to click on. open() gave the page
    // the fixture's callback object, which nothing else in this test uses, so a count of 0 speaks
    // for this page alone.
    emit emptyPage->xgrGraph()->Change();
    EXPECT_EQ(changes(), 0);
}
