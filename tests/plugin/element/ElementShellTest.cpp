// The test elements as the host sees them: measurement lists, loading, cloning, the hand-over of
// the result by user action, and Perform around the test guide window (offscreen, its toolbar
// clicked).
#include "tests/plugin/element/ElementTestSupport.h"
#include "graph/data/CDynamicArray.h"

#include "host/BaseTestElement.h"
#include "host/HostErrorCodes.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestFilter.h"
#include "host/IXmlElement.h"
#include "host/TestSetup.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "host/XmlDocument.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "tests/support/AppEnvironment.h"

#include <QTest>
#include <functional>

using namespace OrvexQuelo4;
using elementtest::ElementTest;
using elementtest::GuideScript;

namespace {

// The result's channels measured: a channel with no reading is judged on none of its zeros.
template <class Result> void giveReadings(Result& result) {
    for (int32_t i = 1; i <= result.ChnMeasurementCount(); ++i)
        if (const auto store = result.ChannelStoreData(i); store && store->WaveData())
            for (int32_t t = 1; t <= 2; ++t)
                store->WaveData()->Add(100.0f, t);
}

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

// An element of a type with the frame's protected members reachable, and a start handler the
// test chooses.
template <class Type> class Exposed : public Type {
public:
    using TestElementFrame::CreateResultObject;
    using TestElementFrame::NextTest;
    using TestElementFrame::UpdateResult;
    std::function<void(Exposed&)> start;

protected:
    void onStartTest() override {
        if (start)
            start(*this);
        else
            Type::onStartTest();
    }
};

struct TypeCase {
    const char* className;
    long testType;
    std::function<std::shared_ptr<TestElementFrame>()> make;
};

std::vector<TypeCase> allTypes() {
    return {{"CTestFlow", 100, [] { return std::make_shared<CTestFlow>(); }},
            {"CTestOcclusion", 200, [] { return std::make_shared<CTestOcclusion>(); }},
            {"CTestDualFlow", 300, [] { return std::make_shared<CTestDualFlow>(); }}};
}

std::shared_ptr<TestElementFrame> initialized(const TypeCase& t) {
    auto e = t.make();
    e->Initialize("Quelo4", t.testType, t.testType);
    return e;
}

void clickButton(FTestGuide& guide, int id) {
    orvex::TgButton* button = guide.xtbToolbar()->Item(id);
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST_F(ElementTest, MeasurementListsPerType) {
    const std::map<long, QList<QStringList>> expected = {
        {100,
         {{"MAVGFR", "Average flow", "1"},
          {"MIFR", "Min instant flow", "1"},
          {"MAFR", "Max instant flow", "1"},
          {"VOL", "Volume", "1"}}},
        {200, {{"PKPR", "Peak pressure", "1"}, {"TIMPEAK", "Time of Peak", "1"}}},
        {300,
         {{"DPFR", "Primary Flow", "1"},
          {"DSFR", "Secondary Flow", "1"},
          {"DPVOL", "Primary Volume", "1"},
          {"DSVOL", "Secondary Volume", "1"}}}};
    for (const TypeCase& t : allTypes()) {
        SCOPED_TRACE(t.className);
        // Also a fresh element without Initialize lists its rows: the list is the type's.
        EXPECT_EQ(t.make()->GetMeasurementList(), expected.at(t.testType));
        auto e = initialized(t);
        EXPECT_EQ(e->PlugInID(), "Quelo4");
        EXPECT_EQ(e->TestID(), t.testType);
        EXPECT_TRUE(e->QuerySetParent(nullptr));
    }
}

TEST_F(ElementTest, LoadTakesTestElementAndResultItemOnly) {
    for (const TypeCase& t : allTypes()) {
        SCOPED_TRACE(t.className);
        // A stored element loads into the base element.
        auto source = initialized(t);
        source->SetID(4711);
        auto doc = orvex::XmlDocument::create();
        auto stored = source->Save(doc, 0);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->TagName(), "TestElement");
        auto target = initialized(t);
        target->Load(stored, nullptr);
        EXPECT_EQ(target->ID(), 4711);

        // A result item alone attaches a result of the element's type first.
        std::shared_ptr<TestElementFrame> holder = initialized(t);
        auto resultDoc = orvex::XmlDocument::create();
        auto item = resultDoc->CreateElement("ResultItem");
        ASSERT_FALSE(holder->Result());
        holder->Load(item, nullptr);
        const auto result = holder->Result();
        ASSERT_TRUE(result);
        const bool ofType = (t.testType == 100 && std::dynamic_pointer_cast<CResultFlow>(result)) ||
                            (t.testType == 200 && std::dynamic_pointer_cast<CResultOcclusion>(result)) ||
                            (t.testType == 300 && std::dynamic_pointer_cast<CResultDualFlow>(result));
        EXPECT_TRUE(ofType);

        // Any other tag, small letters included, is the host error with the class as source.
        orvex::HostErrorService::clear();
        auto bad = doc->CreateElement("testelement");
        auto fresh = initialized(t);
        fresh->Load(bad, nullptr);
        const orvex::HostError* error = orvex::HostErrorService::lastError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), orvex::hosterr::BadTestElementTag);
        EXPECT_EQ(error->source(), t.className);
        EXPECT_FALSE(fresh->Result());
    }
}

TEST_F(ElementTest, CloneOwnsItsLimits) {
    for (const TypeCase& t : allTypes()) {
        SCOPED_TRACE(t.className);
        auto source = initialized(t);
        ASSERT_TRUE(source->Limits());
        EXPECT_EQ(source->Limits()->Owner(), source);
        auto clone = std::dynamic_pointer_cast<TestElementFrame>(source->Clone());
        ASSERT_TRUE(clone);
        EXPECT_NE(clone, source);
        EXPECT_EQ(clone->TestID(), t.testType);
        ASSERT_TRUE(clone->Limits());
        EXPECT_NE(clone->Limits(), source->Limits());
        EXPECT_EQ(clone->Limits()->Owner(), clone);
        EXPECT_EQ(source->Limits()->Owner(), source);
        EXPECT_NE(clone->Configuration(), source->Configuration());
        // A clone starts without result, run and window.
        EXPECT_FALSE(clone->Result());
        EXPECT_FALSE(clone->vti());
        if (t.testType == 200) {
            auto occlusion = std::dynamic_pointer_cast<CTestOcclusion>(clone);
            EXPECT_EQ(occlusion->limitData(), clone->Limits());
            auto config = std::dynamic_pointer_cast<CConfigOcclusion>(clone->Configuration());
            ASSERT_TRUE(config);
            EXPECT_EQ(config->Owner(), clone->base());
        }
        clone->UpdateReferences();
        // Without limits nothing happens.
        auto bare = t.make();
        bare->UpdateReferences();
    }
}

TEST_F(ElementTest, TerminatedElementAnswersEmpty) {
    auto e = initialized(allTypes()[0]);
    e->Terminate();
    EXPECT_FALSE(e->base());
    EXPECT_EQ(e->TestID(), 0);
    EXPECT_EQ(e->ID(), 0);
    EXPECT_FALSE(e->Configuration());
    EXPECT_FALSE(e->Limits());
    EXPECT_FALSE(e->Result());
    EXPECT_FALSE(e->Save(orvex::XmlDocument::create(), 0));
    EXPECT_EQ(e->PlugInID(), "Quelo4");
    e->Terminate(); // a second time raises nothing
}

// The hand-over after the window has closed, by the setup's user action; a run the host broke
// off is handed over aborted, whatever the window closed with, unless the window dropped it.
TEST_F(ElementTest, UpdateResultByUserAction) {
    struct Case {
        int action;
        long statusBefore;
        bool committed;
        bool resultKept;
        long statusAfter;
        bool brokenOff = false;
    };
    const Case cases[] = {
        {0, 1, true, true, 1}, // judged again: no standards selected, every row passes
        {0, 0, true, true, 0}, // never judged stays so
        {1, 3, true, true, 3}, // aborted stays aborted
        {1, 2, true, true, 1}, // judged again from the rows, not from the old status
        {2, 1, false, false, 0},       {3, 2, false, false, 0},
        {4, 1, true, true, 3},  // skipped: always aborted
        {7, 2, false, true, 2}, // unknown codes change nothing
        {0, 1, true, true, 3, true},   {1, 2, true, true, 3, true},
        {0, 0, true, true, 3, true},   {2, 1, false, false, 0, true},
        {3, 1, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << (c.brokenOff ? " broken off" : ""));
        auto e = std::make_shared<Exposed<CTestFlow>>();
        e->Initialize("Quelo4", 100, 100);
        e->CreateResultObject();
        ASSERT_TRUE(e->result());
        EXPECT_EQ(e->Result(), e->result());
        e->result()->setStatus(c.statusBefore);
        giveReadings(*e->result());
        auto setup = std::make_shared<orvex::TestSetup>();
        setup->SetUserAction(c.action);
        setup->setHandOverAborted(c.brokenOff);
        e->UpdateResult(setup);
        EXPECT_EQ(setup->committed().size(), c.committed ? 1u : 0u);
        if (c.committed) {
            EXPECT_EQ(setup->committed().front(), e);
        }
        EXPECT_EQ(bool(e->Result()), c.resultKept);
        if (c.resultKept) {
            EXPECT_EQ(e->Result()->Status(), c.statusAfter);
        }
    }
}

TEST_F(ElementTest, PerformThatMayNotRunOpensNothing) {
    auto e = initialized(allTypes()[0]);
    auto setup = std::make_shared<orvex::TestSetup>();
    setup->setMayRun(false);
    setup->SetUserAction(9);
    GuideScript watch({[](FTestGuide& g) { g.hide(); }});
    e->Perform(setup);
    EXPECT_EQ(watch.stepsDone(), 0);
    EXPECT_FALSE(MUtils::GlobalTGObj());
    EXPECT_FALSE(e->Result());
    EXPECT_EQ(setup->UserAction(), 9);
    EXPECT_TRUE(setup->committed().empty());
}

TEST_F(ElementTest, PerformShowsTheWindowAndHandsOverTheUserAction) {
    for (const TypeCase& t : allTypes()) {
        SCOPED_TRACE(t.className);
        auto e = initialized(t);
        auto setup = std::make_shared<orvex::TestSetup>();
        bool resultBeforeShow = false;
        ITestGuide* globalDuring = nullptr;
        GuideScript script({[&](FTestGuide& g) {
            resultBeforeShow = bool(e->Result());
            globalDuring = MUtils::GlobalTGObj();
            EXPECT_EQ(globalDuring, &g);
            EXPECT_EQ(e->window(), &g);
            clickButton(g, orvex::XTgToolbar::Back);
        }});
        e->Perform(setup);
        EXPECT_EQ(script.stepsDone(), 1);
        EXPECT_TRUE(resultBeforeShow);
        EXPECT_EQ(e->userAction(), 1);
        EXPECT_EQ(setup->UserAction(), 1);
        ASSERT_EQ(setup->committed().size(), 1u);
        // The window is gone, and so is the plug-in-wide reference to it.
        EXPECT_FALSE(e->window());
        EXPECT_FALSE(MUtils::GlobalTGObj());
        EXPECT_FALSE(elementtest::shownGuide());
    }
}

TEST_F(ElementTest, PerformOfAJudgedResultOpensOnChannelOne) {
    auto e = std::make_shared<Exposed<CTestFlow>>();
    e->Initialize("Quelo4", 100, 100);
    e->CreateResultObject();
    e->result()->setStatus(2);
    int channel = -1;
    GuideScript script({[&](FTestGuide& g) {
        channel = g.CurrentChannel();
        clickButton(g, orvex::XTgToolbar::Back);
    }});
    e->Perform(std::make_shared<orvex::TestSetup>());
    EXPECT_EQ(channel, 1);
}

// After an auto advance Perform arms the next window's automatic start once; a result value
// the host asked for in between blocks it.
TEST_F(ElementTest, PerformArmsTheAutomaticStart) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        MDeclares::mlAutoStartStage = 1;
        MDeclares::mfResultValueAsked = blocked;
        auto e = std::make_shared<Exposed<CTestFlow>>();
        e->Initialize("Quelo4", 100, 100);
        int started = 0;
        e->start = [&](Exposed<CTestFlow>& self) {
            ++started;
            self.window()->SetStopTestFlag(false);
        };
        // The window may be running by now, so the script leaves through the event itself.
        GuideScript script({[&](FTestGuide& g) { emit g.UserAction(1); }});
        e->Perform(std::make_shared<orvex::TestSetup>());
        EXPECT_EQ(started, blocked ? 0 : 1);
        EXPECT_EQ(MDeclares::mlAutoStartStage, blocked ? 1 : 0);
        EXPECT_TRUE(MDeclares::mfResultValueAsked);
    }
}

// The automatic advance records 0 for the hand-over: a later run of the same element that
// advances must not hand on the code the earlier run closed with (2 and 3 would discard the
// passed result).
TEST_F(ElementTest, AutomaticAdvanceHandsOverUserActionZero) {
    auto e = std::make_shared<Exposed<CTestFlow>>();
    e->Initialize("Quelo4", 100, 100);
    auto first = std::make_shared<orvex::TestSetup>();
    GuideScript closeWithNA({[&](FTestGuide& g) { emit g.UserAction(3); }});
    e->Perform(first);
    ASSERT_EQ(first->UserAction(), 3);
    ASSERT_FALSE(e->Result());

    e->start = [](Exposed<CTestFlow>& self) {
        self.result()->setStatus(1);
        giveReadings(*self.result());
        self.window()->SetStopTestFlag(false);
        self.NextTest();
    };
    auto second = std::make_shared<orvex::TestSetup>();
    GuideScript start({[&](FTestGuide& g) { clickButton(g, orvex::XTgToolbar::Start); }});
    e->Perform(second);
    EXPECT_EQ(e->userAction(), 0);
    EXPECT_EQ(second->UserAction(), 0);
    ASSERT_EQ(second->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 1);
}
