// A Flow test step with the real channel dialogs, offscreen, against the simulated analyzers:
// the channel selection and the priming window clicked as a user does, the graph page watched
// mid-run, the run to its volume stop, and the printed report of the step. Screenshots go to
// build/screenshots/element/, the report to build/review/element/.
#include "tests/e2e/ElementRunFixture.h"

#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestFilter.h"
#include "host/Limit.h"
#include "host/Report.h"
#include "host/XTgContentPane.h"
#include "host/XTgToolbar.h"
#include "platform/grid/GridControl.h"
#include "platform/registry/ComPortMap.h"
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/ReportText.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/dialogs/ChannelDialogs.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"
#include "vti/dialogs/XPrGBar.h"
#include "tests/support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;
using Toolbar = orvex::XTgToolbar;

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

QString outDir(const char* sub) {
    const QString dir = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/" + sub;
    QDir().mkpath(dir);
    return dir;
}

void screenshot(QWidget& window, const QString& name) { orvex::test::screenshot(window, "element", name); }

template <class T> T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// The elapsed seconds of a test channel's last record.
int elapsedOf(const TestElementFrame& e, int testChannel) {
    const auto run = e.vti() ? e.vti()->Channel(QString::number(testChannel), true) : nullptr;
    if (!run) return -1;
    const QString rec = TestElementFrame::lastRecord(run->StoreData());
    return rec.isEmpty() ? -1 : MUtils::TimeStringToSeconds(rec.section('|', 4, 4));
}

// The fixture's toolbar helpers for code outside a test body.
struct ElementRunFixtureAccess : ElementRunFixture {
    static bool enabled(FTestGuide& w, int id) { return buttonEnabled(w, id); }
    static void press(FTestGuide& w, int id) { click(w, id); }
};

class FlowOnScreen : public ElementRunFixture {
protected:
    void SetUp() override {
        ElementRunFixture::SetUp();
        // The real dialogs scan every COM port whose device exists: this machine's own serial
        // devices must not be asked, so their ports point where no device is.
        const QString nowhere = QFileInfo(simulator().registryPath()).absolutePath() + "/no-device";
        for (int com = 1; com <= 256; ++com)
            if (!comPorts().contains(com) && QFileInfo::exists(QString("/dev/ttyS%1").arg(com - 1)))
                orvex::ComPortMap::setDevicePath(com, nowhere);
        ChannelDialogs::install();
    }
};

} // namespace

TEST_F(FlowOnScreen, RunToTheVolumeStopThenPrint) {
    auto e = std::make_shared<CTestFlow>();
    e->Initialize("Quelo4", 100, 100);
    auto config = std::dynamic_pointer_cast<CConfigFlow>(e->Configuration());
    ASSERT_TRUE(config);
    config->setChannelSelect(2);
    config->setGridDetails(ConfigFrame::rowsOf({"1200#20#0#00:00:00", "1500#25#0#00:00:00"}));
    const auto standard = e->Limits()->CreateStandard("ISO", "ISO 28620");
    ASSERT_TRUE(standard);
    // Average flow within 1100 to 1600 ml/h: both channels pass.
    auto limit = std::make_shared<orvex::Limit>();
    limit->Initialize("MAVGFR", "ml/h", QString(), QString());
    limit->SetValue(0, 1600);
    limit->SetValue(1, 1100);
    standard->AddLimit(limit);
    auto setup = std::make_shared<orvex::TestSetup>();
    setup->setSelectedStandards(e->Limits()->Standards());

    bool selectionSeen = false, primingSeen = false;
    script
        .whenThenGoOn(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [](FTestGuide& w) { click(w, Toolbar::Start); })
        .whenThenGoOn(
            "channel selection",
            [](FTestGuide&) {
                auto* s = shownWindow<FSelectChannel>();
                return s && QApplication::activeModalWidget() == s && s->grid()->rows() > 0 &&
                       !s->searchBar() && s->okButton()->isEnabled();
            },
            [&](FTestGuide&) {
                auto* s = shownWindow<FSelectChannel>();
                selectionSeen = true;
                screenshot(*s, "flow-channel-selection");
                QTest::mouseClick(s->okButton(), Qt::LeftButton);
            })
        .whenThenGoOn(
            "priming",
            [](FTestGuide&) {
                auto* p = shownWindow<FPrime>();
                return p && p->startButton()->isEnabled();
            },
            [&](FTestGuide&) {
                auto* p = shownWindow<FPrime>();
                primingSeen = true;
                screenshot(*p, "flow-priming");
                QTest::mouseClick(p->startButton(), Qt::LeftButton);
            })
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [](FTestGuide& w) {
                // The first graph page: instantaneous flow against time.
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::FirstAddedPage),
                                  Qt::LeftButton);
            })
        .when(
            "mid-run", [&](FTestGuide&) { return elapsedOf(*e, 1) >= 20 && !e->tickBusy(); },
            [](FTestGuide& w) {
                QApplication::processEvents();
                screenshot(w, "flow-graph-running");
            })
        .when(
            "volume stop", [](FTestGuide& w) { return !running(w) && !w.stopTestFlag(); },
            [&](FTestGuide& w) {
                QApplication::processEvents();
                screenshot(w, "flow-graph-end");
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::ResultPageIndex),
                                  Qt::LeftButton);
                QApplication::processEvents();
                screenshot(w, "flow-result-end");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);

    EXPECT_TRUE(selectionSeen);
    EXPECT_TRUE(primingSeen);
    EXPECT_TRUE(boxTexts().contains("Test stopped due to the volume at Channel #1 is exceeded"));
    EXPECT_TRUE(boxTexts().contains("Test stopped due to the volume at Channel #2 is exceeded"));
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 1);
    ASSERT_TRUE(store(*e, 1));
    EXPECT_TRUE(store(*e, 1)->VolumeReached());

    // The printed step: configuration, limits and result rows on a PDF page.
    const QString pdf = outDir("review/element") + "/flow-report.pdf";
    {
        // Limits (2) and the curves (8).
        auto report = std::make_shared<orvex::Report>(pdf, 10, 0);
        e->PrintReport(report, setup);
        EXPECT_GT(report->CurrentY(), report->PageTop(0));
        EXPECT_TRUE(report->finish());
    }
    const QString text = orvex::test::pdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "the printed report holds no text";
    EXPECT_TRUE(text.contains("Average flow")) << text.toStdString();
    EXPECT_TRUE(text.contains("Volume"));
    EXPECT_TRUE(text.contains("ISO")) << text.toStdString();
    EXPECT_TRUE(text.contains("1100.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("1200"));
    if (const QString ppm = QStandardPaths::findExecutable("pdftoppm"); !ppm.isEmpty()) {
        QProcess png;
        png.start(ppm,
                  {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, outDir("review/element") + "/flow-report"});
        png.waitForFinished(120000);
    }

    // Without a report writer, or with the step's filter answering False, nothing is printed.
    e->PrintReport(nullptr, setup);
    e->Filter()->SetIncludeInReport(false);
    {
        auto report = std::make_shared<orvex::Report>(outDir("review/element") + "/flow-filtered.pdf", 8, 0);
        const long top = report->CurrentY();
        const int pages = report->pageCount();
        e->PrintReport(report, setup);
        EXPECT_EQ(report->CurrentY(), top);
        EXPECT_EQ(report->pageCount(), pages);
        EXPECT_TRUE(report->finish());
    }
}

namespace {

// The channel selection and, unless `priming` is false, the priming window, answered as a user
// does; then `then` once the run is in progress.
void startThroughTheDialogs(orvex::test::GuideScript& script, bool priming) {
    script
        .whenThenGoOn(
            "start", [](FTestGuide& w) { return ElementRunFixtureAccess::enabled(w, Toolbar::Start); },
            [](FTestGuide& w) { ElementRunFixtureAccess::press(w, Toolbar::Start); })
        .whenThenGoOn(
            "channel selection",
            [](FTestGuide&) {
                auto* s = shownWindow<FSelectChannel>();
                return s && QApplication::activeModalWidget() == s && s->grid()->rows() > 0 &&
                       !s->searchBar() && s->okButton()->isEnabled();
            },
            [](FTestGuide&) {
                QTest::mouseClick(shownWindow<FSelectChannel>()->okButton(), Qt::LeftButton);
            });
    if (priming)
        script.whenThenGoOn(
            "priming",
            [](FTestGuide&) {
                auto* p = shownWindow<FPrime>();
                return p && p->startButton()->isEnabled();
            },
            [](FTestGuide&) { QTest::mouseClick(shownWindow<FPrime>()->startButton(), Qt::LeftButton); });
}

} // namespace

// An occlusion step to its over pressure, its pressure graph page watched.
TEST_F(FlowOnScreen, OcclusionToItsOverPressure) {
    auto e = std::make_shared<CTestOcclusion>();
    e->Initialize("Quelo4", 200, 200);
    auto config = std::dynamic_pointer_cast<CConfigOcclusion>(e->Configuration());
    ASSERT_TRUE(config);
    config->setChannelSelect(1);
    config->setGridDetails(ConfigFrame::rowsOf({"60"}));
    auto setup = std::make_shared<orvex::TestSetup>();
    startThroughTheDialogs(script, false);
    script
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [](FTestGuide& w) {
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::FirstAddedPage),
                                  Qt::LeftButton);
            })
        .when(
            "pressure rising", [&](FTestGuide&) { return elapsedOf(*e, 1) >= 20 && !e->tickBusy(); },
            [](FTestGuide& w) {
                QApplication::processEvents();
                screenshot(w, "occlusion-graph-running");
            })
        .when(
            "over pressure", [](FTestGuide& w) { return !running(w) && !w.stopTestFlag(); },
            [](FTestGuide& w) {
                QApplication::processEvents();
                screenshot(w, "occlusion-graph-end");
                click(w, Toolbar::Next);
            },
            120);
    perform(e, setup);
    EXPECT_TRUE(boxTexts().contains(
        "Test Termination Notice: Over pressure detected (Channel #1). Please restart the test."));
    ASSERT_EQ(setup->committed().size(), 1u);
}

// A dual flow step through its phase change, its flow graph page watched; the user stops it.
TEST_F(FlowOnScreen, DualFlowThroughThePhaseChange) {
    auto e = std::make_shared<CTestDualFlow>();
    e->Initialize("Quelo4", 300, 300);
    auto config = std::dynamic_pointer_cast<CConfigDualFlow>(e->Configuration());
    ASSERT_TRUE(config);
    config->setChannelSelect(1);
    // 600 ml/h until the simulator's primary volume of 5 ml (30 s), then its 50 ml/h.
    config->setGridDetails(ConfigFrame::rowsOf({"600#50#5#15#0#00:00:00"}));
    auto setup = std::make_shared<orvex::TestSetup>();
    startThroughTheDialogs(script, true);
    script
        .when(
            "running", [](FTestGuide& w) { return running(w); },
            [](FTestGuide& w) {
                QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::FirstAddedPage),
                                  Qt::LeftButton);
            })
        .when(
            "second phase", [&](FTestGuide&) { return elapsedOf(*e, 1) >= 60 && !e->tickBusy(); },
            [](FTestGuide& w) {
                QApplication::processEvents();
                screenshot(w, "dualflow-graph-running");
                click(w, Toolbar::Stop);
            })
        .when(
            "stopped", [](FTestGuide& w) { return !running(w) && !w.stopTestFlag(); },
            [](FTestGuide& w) { click(w, Toolbar::Next); });
    perform(e, setup);
    ASSERT_EQ(setup->committed().size(), 1u);
}
