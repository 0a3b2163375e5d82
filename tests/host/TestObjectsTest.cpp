/*
 * Exercises the host-side objects that surround a plug-in test: the test element, its collection
 * and setup, guide settings, the callback and the environment. The fakes append a name to one
 * shared log when certain methods are called, and a helper wires them into a test element. A test
 * then drives the element and compares the log, which shows both which parts were reached and in
 * what order. The remaining tests need little or no faking and check returned values, refused
 * input and state left unchanged after a refusal.
 */
#include "HostErrorOf.h"
#include "host/BaseTestElement.h"
#include "host/CallBack.h"
#include "host/HostEnvironment.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostPictures.h"
#include "host/IConfigData.h"
#include "host/IHostSettings.h"
#include "host/ILimitData.h"
#include "host/IMtiProperties.h"
#include "host/IResultData.h"
#include "host/ITestFilter.h"
#include "host/ITestInfo.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/MtiList.h"
#include "host/MtiRecord.h"
#include "host/ProgressLog.h"
#include "host/TestCollection.h"
#include "host/TestGuideSettings.h"
#include "host/TestSetup.h"
#include "host/XmlDocument.h"
#include "platform/messagebox/MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace orvex;

namespace {
// Stand-ins for the plug-in's objects: they record what the base element asks of them.
struct Calls {
    // Entries stay in call order, and the tests compare the whole list, so an extra, missing or
    // reordered call fails them.
    QStringList log;
};

// Clone, Load and PrintReport leave a trace in the log; Save does not, so saving an element adds
// no configuration entry.
class FakeConfig : public IConfigData {
public:
    explicit FakeConfig(std::shared_ptr<Calls> calls, QString data = "500#20") : m_calls(calls), data(data) {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<IConfigData> Clone() override {
        m_calls->log << "config.Clone";
        // The clone gets the same log pointer, so calls on the copy and on the original land in
        // one list.
        return std::make_shared<FakeConfig>(m_calls, data);
    }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<IXmlElement>& e, const std::shared_ptr<IProgressLog>&) override {
        // The Data child must exist, since the result of FindChild is used unchecked. The log
        // entry comes after the read, so it stands for a completed load.
        data = e->FindChild("Data")->Text();
        m_calls->log << "config.Load";
    }
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& doc) override {
        // Data is the child name that Load looks up, so the two must change together.
        auto e = doc->CreateElement("PlugInData");
        e->AddTextChild("Data", data);
        return e;
    }
    void PrintReport(const std::shared_ptr<IReport>&) override { m_calls->log << "config.PrintReport"; }
    std::shared_ptr<Calls> m_calls;
    QString data;
};

// Carries no limit values of its own; it only shows whether the element reaches its limits object
// for cloning, loading or printing.
class FakeLimits : public ILimitData {
public:
    explicit FakeLimits(std::shared_ptr<Calls> calls) : m_calls(calls) {}
    QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<IStandards> Standards() const override { return nullptr; }
    std::shared_ptr<ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<ILimitData> Clone() override {
        m_calls->log << "limits.Clone";
        return std::make_shared<FakeLimits>(m_calls);
    }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    std::shared_ptr<IStandard> CreateStandard(const QString&, const QString&) override { return nullptr; }
    void Load(const std::shared_ptr<IXmlElement>&, const std::shared_ptr<IProgressLog>&) override {
        m_calls->log << "limits.Load";
    }
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& doc) override {
        // An empty element is enough here: the round trip only needs something stored that leads
        // the loading element to call Load on its limits.
        return doc->CreateElement("ExpectedResult");
    }
    void PrintReport(const std::shared_ptr<IReport>&, const std::shared_ptr<ITestSetup>&) override {
        m_calls->log << "limits.PrintReport";
    }
    void UpdateLimits(const std::shared_ptr<IProgressLog>&) override {}
    std::shared_ptr<IStandards> FindFailedStandards(const std::shared_ptr<IMeasurement>&,
                                                    const std::shared_ptr<IStandards>&) override {
        return nullptr;
    }
    std::shared_ptr<Calls> m_calls;
};

// The comment is the only state that is saved and loaded; the status is fixed at 1 and there are
// no measurements.
class FakeResult : public IResultData {
public:
    explicit FakeResult(std::shared_ptr<Calls> calls) : m_calls(calls) {}
    QString Comment() const override { return comment; }
    void SetComment(const QString& c) override { comment = c; }
    bool HasDialog() const override { return false; }
    long Status() const override { return 1; }
    std::shared_ptr<IMeasurement> Measurement(const Variant&) override { return nullptr; }
    long MeasurementCount() const override { return 0; }
    HostObjectPtr ServiceRecord() const override { return nullptr; }
    long MTIID() const override { return 0; }
    std::shared_ptr<IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<IXmlElement>& e, const std::shared_ptr<IProgressLog>&) override {
        // Unlike the configuration fake, a missing child is tolerated and gives a null string
        // instead of a null dereference.
        comment = e->FindChild("Comment") ? e->FindChild("Comment")->Text() : QString();
        m_calls->log << "result.Load";
    }
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& doc) override {
        auto e = doc->CreateElement("ResultItem");
        e->AddTextChild("Comment", comment);
        return e;
    }
    void PrintReport(const std::shared_ptr<IReport>&, const std::shared_ptr<ITestSetup>&) override {
        m_calls->log << "result.PrintReport";
    }
    std::shared_ptr<Calls> m_calls;
    QString comment;
};

// Builds the common fixture, an element with plug-in ID Quelo4 and test ID 100. Name and
// alternative name differ on purpose in their text, so a test can tell which one came back.
// Without withResult no result object is set, which the log message case relies on.
std::shared_ptr<BaseTestElement> element(const std::shared_ptr<Calls>& calls, bool withResult) {
    auto e = std::make_shared<BaseTestElement>();
    e->Initialize("Quelo4", 100, 100);
    e->Info()->SetName("Flow test", "");
    e->Info()->SetAltName("Flow test 1");
    e->SetConfiguration(std::make_shared<FakeConfig>(calls));
    e->SetLimits(std::make_shared<FakeLimits>(calls));
    if (withResult)
        e->SetResult(std::make_shared<FakeResult>(calls));
    return e;
}
} // namespace

TEST(BaseTestElement, SaveAndLoadRoundTripThroughItsParts) {
    auto calls = std::make_shared<Calls>();
    auto source = element(calls, true);
    std::dynamic_pointer_cast<FakeResult>(source->Result())->comment = "kept";
    source->Filter()->SetIncludeInReport(false);
    auto doc = XmlDocument::create();
    doc->setDocumentElement(source->Save(doc, 0));
    // Going through text and parsing it again means the target sees only what was really written,
    // not the live element objects of the source.
    auto stored = XmlDocument::parse(doc->xml());

    // The target is never initialized, so its plug-in ID, test ID and names can only come from the
    // stored document. It has its own log, which keeps calls made on the source out of the
    // comparison.
    auto target = std::make_shared<BaseTestElement>();
    auto calls2 = std::make_shared<Calls>();
    // The parts are set before Load because the element hands stored data to the objects it
    // already holds.
    target->SetConfiguration(std::make_shared<FakeConfig>(calls2, ""));
    target->SetLimits(std::make_shared<FakeLimits>(calls2));
    target->SetResult(std::make_shared<FakeResult>(calls2));
    target->Load(stored->documentElement(), nullptr);
    EXPECT_EQ(target->PlugInID(), "Quelo4");
    EXPECT_EQ(target->TestID(), 100);
    EXPECT_EQ(target->Info()->Name(), "Flow test");
    EXPECT_EQ(target->Info()->AltName(), "Flow test 1");
    EXPECT_FALSE(target->Filter()->IncludeInReport());
    // Pins the order as well as the calls: configuration first, then limits, then result.
    EXPECT_EQ(calls2->log, (QStringList{"config.Load", "limits.Load", "result.Load"}));
    EXPECT_EQ(std::dynamic_pointer_cast<FakeConfig>(target->Configuration())->data, "500#20");
    EXPECT_EQ(target->Result()->Comment(), "kept");
}

TEST(BaseTestElement, LoadTakesAResultItemAndRefusesOtherTags) {
    auto calls = std::make_shared<Calls>();
    auto e = element(calls, true);
    // The root here is a bare result, not a whole test element. Load passes it to the result
    // alone, so configuration and limits leave no entry in the log.
    auto doc = XmlDocument::parse("<ResultItem><Comment>c</Comment></ResultItem>");
    e->Load(doc->documentElement(), nullptr);
    EXPECT_EQ(calls->log, QStringList{"result.Load"});
    EXPECT_EQ(e->Result()->Comment(), "c");

    // The lower-case tag shows that the comparison is case-sensitive, and PlugInData shows that a
    // tag that is valid inside an element is still refused as the root.
    for (const char* tag : {"testelement", "PlugInData", "Foo"}) {
        auto bad = XmlDocument::parse(QString("<%1/>").arg(tag));
        EXPECT_EQ(hostErrorOf([&] { e->Load(bad->documentElement(), nullptr); }), hosterr::BadTestElementDocument)
            << tag;
    }
    // Still the single entry from the accepted load: a refused document is turned away before it
    // reaches a part.
    EXPECT_EQ(calls->log, QStringList{"result.Load"});

    // A stored result without a result object is told to the log, not lost silently.
    auto noResult = element(calls, false);
    auto log = std::make_shared<ProgressLog>();
    noResult->Load(doc->documentElement(), log);
    EXPECT_EQ(log->entries().size(), 1u);
}

TEST(BaseTestElement, CloneCopiesConfigurationAndLimitsButNoResult) {
    auto calls = std::make_shared<Calls>();
    auto e = element(calls, true);
    auto clone = std::dynamic_pointer_cast<BaseTestElement>(e->Clone());
    ASSERT_TRUE(clone);
    // One entry per part, and none for a result, as the clone starts without one.
    EXPECT_EQ(calls->log, (QStringList{"config.Clone", "limits.Clone"}));
    EXPECT_NE(clone->Configuration(), e->Configuration());
    EXPECT_EQ(clone->Result(), nullptr);
    EXPECT_EQ(clone->Info()->AltName(), "Flow test 1");
    // Changing the clone must not show in the original, which proves that the info object is
    // copied and not shared.
    clone->Info()->SetAltName("changed");
    EXPECT_EQ(e->Info()->AltName(), "Flow test 1");

    // Removes the two clone entries so that the next check sees only what PrintReport does. With a
    // null report no part is asked to print, although all three fakes would log it.
    calls->log.clear();
    e->PrintReport(nullptr, nullptr);
    EXPECT_TRUE(calls->log.isEmpty());
    // Terminate lets go of the configuration, so callers must not expect the parts to be there
    // afterwards.
    e->Terminate();
    EXPECT_EQ(e->Configuration(), nullptr);
    EXPECT_TRUE(e->terminated());
}

TEST(TestCollection, AddFindAndPositions) {
    auto calls = std::make_shared<Calls>();
    TestCollection c;
    auto flow = element(calls, false);
    auto occl = std::make_shared<BaseTestElement>();
    occl->Initialize("Quelo4", 200, 200);
    auto pca = std::make_shared<BaseTestElement>();
    pca->Initialize("Quelo4", 400, 400);
    c.Add(flow, nullptr, 1);
    c.Add(pca, nullptr, 1);
    // Added last but with flow as the reference element, so it lands beside flow and not at an
    // end. With three elements that is position 2, between flow and pca.
    c.Add(occl, flow, 1);
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(2), occl);
    EXPECT_EQ(c.FindTest(400), pca);
    // An unknown test ID gives null, whereas a position out of range throws.
    EXPECT_EQ(c.FindTest(300), nullptr);
    // Positions count from 1, so with three elements 1 to 3 are valid, and both 0 and 4 are
    // refused.
    EXPECT_THROW(c.Item(0), RuntimeError);
    EXPECT_THROW(c.Item(4), RuntimeError);
    EXPECT_THROW(c.Add(nullptr, nullptr, 1), RuntimeError);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(TestSetup, RunContextAndAnalyzerRecords) {
    TestSetup setup;
    EXPECT_TRUE(setup.MayRun(nullptr));
    setup.SetUserAction(3);
    EXPECT_EQ(setup.UserAction(), 3);
    auto record = std::make_shared<MtiRecord>();
    record->SetIdentity("Quelo-4 Plus #1", "12345", "1.02");
    record->SetOwner("Quelo4", 2);
    record->SetProperty("WORKCHA", "SN #00001,");
    record->SetProperty("workcha", "SN #00002,"); // same name: replaced in place
    record->SetProperty("RUNCHA", "12345");
    setup.Mtis()->Add(record);
    ASSERT_EQ(setup.Mtis()->Count(), 1);
    auto props = setup.Mtis()->Items()[0]->Properties();
    // Three SetProperty calls leave two properties, because the second spelling of WORKCHA
    // replaced the first value.
    EXPECT_EQ(props->Count(), 2);
    // Lookup ignores case too: a third spelling finds the property and returns the later value.
    EXPECT_EQ(props->Item("WorkCha")->Value(), "SN #00002,");
    // Clone gives a detached copy, so editing it leaves the stored property at 12345.
    auto copy = props->Item("RUNCHA")->Clone();
    copy->SetValue("other");
    EXPECT_EQ(props->Item("RUNCHA")->Value(), "12345");
    props->Remove("runcha");
    // Removing an unknown name is silently accepted; only runcha counts, taking the list from 2 to
    // 1.
    props->Remove("missing");
    EXPECT_EQ(props->Count(), 1);
    EXPECT_EQ(record->ID(), 2);
    EXPECT_EQ(record->Owner(), "Quelo4");

    auto e = std::make_shared<BaseTestElement>();
    setup.CommitResult(e);
    EXPECT_EQ(setup.committed().size(), 1u);
}

TEST(TestGuideSettings, StoresTheButtonMaskAndRefusesAWrongTag) {
    TestGuideSettings settings;
    // 3 | 16 sets bits 0, 1 and 4, which gives the 19 expected below.
    settings.SetButtonMask(3 | 16);
    auto doc = XmlDocument::create();
    auto element = settings.Save(doc);
    auto clone = settings.Clone();
    // The mask is reset after Save and Clone, so the 19 read from both proves they hold their own
    // value and do not follow the original.
    settings.SetButtonMask(0);
    EXPECT_EQ(clone->ButtonMask(), 19);

    TestGuideSettings loaded;
    loaded.Load(element, nullptr);
    EXPECT_EQ(loaded.ButtonMask(), 19);
    EXPECT_EQ(hostErrorOf([&] { loaded.Load(doc->CreateElement("PlugInData"), nullptr); }),
              hosterr::BadTestGuideSettingsTag);
    // A null element is reported with the same error code as a wrong tag.
    EXPECT_EQ(hostErrorOf([&] { loaded.Load(nullptr, nullptr); }), hosterr::BadTestGuideSettingsTag);
    // Both refused loads must leave the earlier mask in place, so the tag is checked before
    // anything is overwritten.
    EXPECT_EQ(loaded.ButtonMask(), 19);
}

TEST(CallBack, EventsBothWays) {
    auto cb = std::make_shared<CallBack>();
    QSignalSpy sent(cb.get(), &CallBack::EventSent);
    QSignalSpy received(cb.get(), &ICallBack::ReceivedEvent);
    cb->SendEvent("Change", {});
    auto owner = std::make_shared<BaseTestElement>();
    cb->raiseEvent("StandardSelectionChange", {"ISO", "IEC 60601-2-24", hostArg(owner)});
    // SendEvent triggers both signals while raiseEvent triggers only ReceivedEvent, hence one sent
    // against two received.
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "Change");
    // The page's own event reaches the listeners of the object too.
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(0).at(0).toString(), "Change");
    // Second emission, second argument: the event's data list. Its third entry must unwrap to the
    // very same object that hostArg wrapped, not to a copy.
    const QVariantList data = received.at(1).at(1).toList();
    EXPECT_EQ(hostArgObject<ITestElement>(data.at(2)), owner);
}

TEST(HostEnvironment, SettingsTitleAndTestGuideValue) {
    QTemporaryDir dir;
    // Must come before the first settings call, so that values are read from and written to a file
    // in the temporary folder. It is unset again below to keep later tests from using a folder
    // that is gone.
    qputenv("ORVEX_REGISTRY", dir.filePath("registry.ini").toLocal8Bit());
    EXPECT_EQ(HostEnvironment::testGuideSettings(), 0);
    HostEnvironment::setTestGuideSettings(9);
    EXPECT_EQ(HostEnvironment::testGuideSettings(), 9);
    HostEnvironment::setInstallPath(dir.path());
    auto settings = HostEnvironment::Settings();
    // The install path is handed out with a trailing slash, even though it was set without one.
    EXPECT_EQ(settings->Value("Path").toString(), dir.path() + "/");
    EXPECT_EQ(settings->Value("GUI").toString(), "English");
    // The value stored through setTestGuideSettings is also visible under this name in the general
    // settings.
    EXPECT_EQ(settings->Value("Test guide settings").toLong(), 9);
    EXPECT_TRUE(settings->Value("Other").isEmpty());
    qunsetenv("ORVEX_REGISTRY");

    auto calls = std::make_shared<Calls>();
    auto e = element(calls, false);
    // The alternative name wins while there is one; otherwise the plain name is the title. A null
    // element is accepted as well.
    EXPECT_EQ(HostEnvironment::TestTitle(e), "Flow test 1");
    e->Info()->SetAltName("");
    EXPECT_EQ(HostEnvironment::TestTitle(e), "Flow test");
    EXPECT_EQ(HostEnvironment::TestTitle(nullptr), "");
    HostEnvironment::setConfirmAbortHandler([] { return true; });
    EXPECT_TRUE(HostEnvironment::ConfirmAbort());
    // The handler is shared by the whole process, so it has to be cleared before the message box
    // path can be reached.
    HostEnvironment::setConfirmAbortHandler(nullptr);
    {
        // Without a handler the question is a message box; its default is No.
        msgbox::MessageBoxRecorder boxes;
        // No answer is queued yet, so the recorder gives the default and the abort is not
        // confirmed. The queued Yes then applies to the second question.
        EXPECT_FALSE(HostEnvironment::ConfirmAbort());
        boxes.queueAnswer(msgbox::Yes);
        EXPECT_TRUE(HostEnvironment::ConfirmAbort());
        // An assertion that stops the test, because the lines below index into the list.
        ASSERT_EQ(boxes.requests().size(), 2);
        EXPECT_EQ(boxes.requests().at(0).icon(), msgbox::Question);
        EXPECT_EQ(boxes.requests().at(0).buttons(), msgbox::YesNo);
    }
    EXPECT_FALSE(HostPictures::Picture(101).isNull());
    // An unknown picture number yields a null picture and no error.
    EXPECT_TRUE(HostPictures::Picture(1).isNull());
}
