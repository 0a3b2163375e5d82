// The plug-in as a host loads it: the library opened, the entry object created by its ProgID
// through the exported class factory and used through IPlugIn alone. This program links the
// host's services and exports them, so the library reports its errors to them.
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IPlugIn.h"
#include "host/ISetup.h"
#include "host/ITestCollection.h"
#include "host/ITestElement.h"
#include "host/ITestInfo.h"
#include "platform/registry/RegistryKey.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/LoadedPlugIn.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the plug-in object's contract in the two phases a host takes it through: what it answers
// before Initialize and what it offers after. The fixture gives each test its own registry file
// and plug-in object, and sends every host error reported after creation into one vector. Tests
// that provoke errors go through expectOneError, which checks and empties that vector, so reports
// from one call cannot be counted for the next.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

// The parts of a HostError the tests compare, copied out while the reporter runs so that they
// outlive the error object passed to it.
struct Reported {
    uint32_t code;
    long flags;
    QString source;
    QString module;
};

class LoadedPlugIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Comes before the first registry access below, so that the preset written here and
        // whatever the plug-in reads are kept in this test's own temporary directory.
        qputenv("ORVEX_REGISTRY", m_dir.filePath("registry.ini").toUtf8());
        // One trumpet-curve preset, as a machine set up for flow tests has: the configurations
        // of new flow tests take it as their default.
        orvex::RegistryKey key;
        key.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                      "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings\\1");
        key.SetValue("Name", "Fast");
        key.SetValue("Description", "");
        key.SetValue("TimeUnit", 1);
        key.SetValue("TimeSpans", "1,5");
        QString error;
        plugIn = orvex::test::createPlugIn(&error);
        ASSERT_NE(plugIn, nullptr) << error.toStdString();
        // Errors raised while the plug-in was being created are dropped here, and the reporter is
        // installed afterwards, so each test starts with an empty vector.
        orvex::HostErrorService::clear();
        orvex::HostErrorService::setReporter([this](const orvex::HostError& e) {
            reported.push_back({e.code(), e.flags(), e.source(), e.moduleKey()});
        });
    }
    void TearDown() override {
        // The reporter captures this fixture, so it is removed before anything else. Errors
        // reported while the plug-in is destroyed then no longer reach the vector, and no callback
        // outlives the fixture.
        orvex::HostErrorService::setReporter({});
        plugIn.reset();
        qunsetenv("ORVEX_REGISTRY");
    }

    std::shared_ptr<orvex::IPlugIn> plugIn;
    std::vector<Reported> reported;

private:
    QTemporaryDir m_dir;
};

// The ASSERT guards the index below but leaves just this helper, not the calling test. With a
// wrong count the vector is not cleared, so a following call fails as well.
void expectOneError(std::vector<Reported>& reported, uint32_t code, long flags) {
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, code);
    EXPECT_EQ(reported[0].flags, flags);
    EXPECT_EQ(reported[0].source, "CPlugInQuelo4");
    EXPECT_EQ(reported[0].module, "Quelo4");
    reported.clear();
}

} // namespace

// These getters answer null without reporting anything, unlike Tests and CreateTest, which report
// an error when called this early.
TEST_F(LoadedPlugIn, AnswersItsIdentityBeforeInitialize) {
    EXPECT_EQ(plugIn->ID(), "Quelo4");
    EXPECT_EQ(plugIn->Name(), "Quelo4 PLUS Infusion Pump Analyzer");
    EXPECT_EQ(plugIn->Version(), "1.0.1");
    EXPECT_EQ(plugIn->Flags(), 0);
    EXPECT_EQ(plugIn->Setup(), nullptr);
    EXPECT_EQ(plugIn->ControlPanel(), nullptr);
    EXPECT_EQ(plugIn->PlugInMenu(), nullptr);
    EXPECT_EQ(plugIn->CreateDUTData(), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(LoadedPlugIn, PicturesBySizeAndTestType) {
    struct Case {
        long testId;
        int size;
        QSize expected; // empty: no picture
    };
    // Size 0 gives 16x16 for id 0 and the four test types, size 1 gives 32x16 for the test types
    // alone, and size 2 gives 32x32 for id 0 alone. Other combinations, such as {150, 1}, give a
    // null picture.
    const Case cases[] = {
        {0, 0, {16, 16}},   {100, 0, {16, 16}}, {200, 0, {16, 16}}, {300, 0, {16, 16}}, {400, 0, {16, 16}},
        {100, 1, {32, 16}}, {200, 1, {32, 16}}, {300, 1, {32, 16}}, {400, 1, {32, 16}}, {0, 2, {32, 32}},
        {0, 1, {}},         {100, 2, {}},       {400, 2, {}},       {500, 0, {}},       {150, 1, {}},
        {-100, 0, {}},      {0, 3, {}},
    };
    for (const Case& c : cases) {
        for (int colours : {0, 1, 7}) {
            SCOPED_TRACE(testing::Message() << c.testId << " size " << c.size << " colours " << colours);
            const QPixmap picture = plugIn->Icon(c.testId, c.size, colours);
            // A default QSize is -1 by -1, which counts as empty, so {} in the table stands for a
            // null picture.
            EXPECT_EQ(picture.isNull(), c.expected.isEmpty());
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(picture.size(), c.expected);
                EXPECT_EQ(picture.toImage().pixelColor(0, 0), QColor(192, 192, 192));
            }
        }
    }
    // The test pictures differ from each other.
    EXPECT_NE(plugIn->Icon(100, 0, 0).toImage(), plugIn->Icon(400, 0, 0).toImage());
    EXPECT_TRUE(reported.empty());
}

TEST_F(LoadedPlugIn, TestsAndCreateTestBeforeInitializeReportNotInitialised) {
    EXPECT_EQ(plugIn->Tests(), nullptr);
    expectOneError(reported, orvex::hosterr::PlugInNotInitialized, 8);
    EXPECT_EQ(plugIn->CreateTest(100), nullptr);
    expectOneError(reported, orvex::hosterr::PlugInNotInitialized, 8);
}

TEST_F(LoadedPlugIn, TemplatesAfterInitializeAndNewTestsAsClones) {
    plugIn->Initialize(nullptr);
    ASSERT_NE(plugIn->Setup(), nullptr);
    EXPECT_TRUE(plugIn->Setup()->HasDialog());
    const auto tests = plugIn->Tests();
    ASSERT_NE(tests, nullptr);
    const std::pair<long, QString> expected[] = {{100, "Flow test"},
                                                 {200, "Occlusion Pressure test"},
                                                 {300, "Dual Flow rate test"},
                                                 {400, "PCA test"}};
    // Item counts from 1 while the expected array counts from 0. The ASSERT keeps expected[i - 1]
    // inside the array, and the number is used again below to show that CreateTest adds nothing to
    // the templates.
    const int present = tests->Count();
    ASSERT_EQ(present, 4);
    for (int i = 1; i <= present; ++i) {
        const auto element = tests->Item(i);
        SCOPED_TRACE(expected[i - 1].second.toStdString());
        EXPECT_EQ(element->TestID(), expected[i - 1].first);
        EXPECT_EQ(element->ID(), expected[i - 1].first);
        EXPECT_EQ(element->PlugInID(), "Quelo4");
        ASSERT_NE(element->Info(), nullptr);
        EXPECT_EQ(element->Info()->Name(), expected[i - 1].second);
        EXPECT_EQ(element->Info()->AltName(), expected[i - 1].second);
    }
    // Starts afresh, so that the check for no errors further down covers the CreateTest calls
    // alone.
    reported.clear();

    const auto first = plugIn->CreateTest(100);
    const auto second = plugIn->CreateTest(100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (const auto& made : {first, second}) {
        EXPECT_NE(made, tests->Item(1));
        EXPECT_EQ(made->TestID(), 100);
        EXPECT_EQ(made->Info()->Name(), "Flow test");
        EXPECT_EQ(made->Configuration() != nullptr, true);
    }
    EXPECT_EQ(plugIn->CreateTest(300)->TestID(), 300);
    EXPECT_EQ(plugIn->CreateTest(400)->TestID(), 400);
    EXPECT_EQ(tests->Count(), present);
    EXPECT_TRUE(reported.empty());

    for (long unknown : {500L, 0L, -1L}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(plugIn->CreateTest(unknown), nullptr);
        expectOneError(reported, orvex::hosterr::NoTemplateForTestType, 1);
    }
}

TEST_F(LoadedPlugIn, ASecondInitializeReplacesPreferencesAndTemplates) {
    plugIn->Initialize(nullptr);
    // Holding the old object keeps its address from being reused, so a different pointer after the
    // second Initialize really means a new object.
    const auto setup = plugIn->Setup();
    const auto tests = plugIn->Tests();
    plugIn->Initialize(nullptr);
    EXPECT_NE(plugIn->Setup(), setup);
    EXPECT_NE(plugIn->Tests(), tests);
    // The previous templates were let go without being cleared.
    EXPECT_EQ(tests->Count(), plugIn->Tests()->Count());
}
