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
#include "plugin/config/CConfigDualFlow.h"
#include "plugin/config/CConfigFlow.h"
#include "plugin/config/CConfigOcclusion.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/guide/FTestGuide.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/dialogs/FPrime.h"
#include "vti/dialogs/FSelectChannel.h"
#include "vti/dialogs/XPrGBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace OrvexQuelo4;
using orvex::test::ElementRunFixture;

namespace {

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

// Which of the start's dialogs came up.
struct DialogsSeen {
    bool selection = false;
    bool priming = false;
};

// The user's start through the real dialogs: the channel selection and, when `priming`, the
// priming window, each answered as a user does (and kept as screenshot <shots>-channel-selection
// and <shots>-priming before, when `shots` is given); then, once the run is in progress, the first
// graph page opened.
void startThroughTheDialogs(orvex::test::GuideScript& script, bool priming, DialogsSeen* seen = nullptr,
                            const QString& shots = {}) {
    script.startThenGoOn().whenThenGoOn(
        "channel selection",
        [](FTestGuide&) {
            auto* s = shownWindow<FSelectChannel>();
            return s && QApplication::activeModalWidget() == s && s->grid()->rows() > 0 && !s->searchBar() &&
                   s->okButton()->isEnabled();
        },
        [seen, shots](FTestGuide&) {
            auto* s = shownWindow<FSelectChannel>();
            if (seen) seen->selection = true;
            if (!shots.isEmpty()) screenshot(*s, shots + "-channel-selection");
            QTest::mouseClick(s->okButton(), Qt::LeftButton);
        });
    if (priming)
        script.whenThenGoOn(
            "priming",
            [](FTestGuide&) {
                auto* p = shownWindow<FPrime>();
                return p && p->startButton()->isEnabled();
            },
            [seen, shots](FTestGuide&) {
                auto* p = shownWindow<FPrime>();
                if (seen) seen->priming = true;
                if (!shots.isEmpty()) screenshot(*p, shots + "-priming");
                QTest::mouseClick(p->startButton(), Qt::LeftButton);
            });
    script.when("running", orvex::test::ElementRunFixture::running, [](FTestGuide& w) {
        // The first graph page: instantaneous flow (or pressure) against time.
        QTest::mouseClick(w.xcpContents()->pageButton(orvex::XTgContentPane::FirstAddedPage), Qt::LeftButton);
    });
}

// Once test channel 1 has run `seconds`, the window (on its graph page) is kept as screenshot `name`.
template <class Element>
void screenshotAfter(orvex::test::GuideScript& script, QString label, const Element* e, int seconds,
                     const QString& name, const std::function<void(FTestGuide&)>& then = {}) {
    script.when(
        std::move(label), [e, seconds](FTestGuide&) { return elapsedOf(*e, 1) >= seconds && !e->tickBusy(); },
        [name, then](FTestGuide& w) {
            QApplication::processEvents();
            screenshot(w, name);
            if (then) then(w);
        });
}

class FlowOnScreen : public ElementRunFixture {
protected:
    void SetUp() override {
        ElementRunFixture::SetUp();
        useTheRealChannelDialogs();
    }
};

} // namespace

TEST_F(FlowOnScreen, RunToTheVolumeStopThenPrint) {
    auto e = element<CTestFlow, CConfigFlow>(100, {"1200#20#0#00:00:00", "1500#25#0#00:00:00"});
    ASSERT_TRUE(e);
    // Average flow within 1100 to 1600 ml/h: both channels pass.
    const auto setup = setupWithLimit(*e, "MAVGFR", "ml/h", 1600, 1100);
    ASSERT_TRUE(setup);

    DialogsSeen seen;
    startThroughTheDialogs(script, true, &seen, "flow");
    screenshotAfter(script, "mid-run", e.get(), 20, "flow-graph-running");
    script.when(
        "volume stop", idle,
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

    EXPECT_TRUE(seen.selection);
    EXPECT_TRUE(seen.priming);
    EXPECT_TRUE(boxTexts().contains("Test stopped due to the volume at Channel #1 is exceeded"));
    EXPECT_TRUE(boxTexts().contains("Test stopped due to the volume at Channel #2 is exceeded"));
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->Result());
    EXPECT_EQ(e->Result()->Status(), 1);
    ASSERT_TRUE(store(*e, 1));
    EXPECT_TRUE(store(*e, 1)->VolumeReached());

    // The printed step: configuration, limits and result rows on a PDF page.
    const QString pdf = orvex::test::reviewDir("element") + "/flow-report.pdf";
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
        png.start(ppm, {"-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                        orvex::test::reviewDir("element") + "/flow-report"});
        png.waitForFinished(120000);
    }

    // Without a report writer, or with the step's filter answering False, nothing is printed.
    e->PrintReport(nullptr, setup);
    e->Filter()->SetIncludeInReport(false);
    {
        auto report =
            std::make_shared<orvex::Report>(orvex::test::reviewDir("element") + "/flow-filtered.pdf", 8, 0);
        const long top = report->CurrentY();
        const int pages = report->pageCount();
        e->PrintReport(report, setup);
        EXPECT_EQ(report->CurrentY(), top);
        EXPECT_EQ(report->pageCount(), pages);
        EXPECT_TRUE(report->finish());
    }
}

// An occlusion step to its over pressure, its pressure graph page watched.
TEST_F(FlowOnScreen, OcclusionToItsOverPressure) {
    auto e = element<CTestOcclusion, CConfigOcclusion>(200, {"60"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    startThroughTheDialogs(script, false);
    screenshotAfter(script, "pressure rising", e.get(), 20, "occlusion-graph-running");
    script.when(
        "over pressure", idle,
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
    // 600 ml/h until the simulator's primary volume of 5 ml (30 s), then its 50 ml/h.
    auto e = element<CTestDualFlow, CConfigDualFlow>(300, {"600#50#5#15#0#00:00:00"});
    ASSERT_TRUE(e);
    auto setup = std::make_shared<orvex::TestSetup>();
    startThroughTheDialogs(script, true);
    screenshotAfter(script, "second phase", e.get(), 60, "dualflow-graph-running",
                    [](FTestGuide& w) { click(w, Toolbar::Stop); });
    script.nextWhen("stopped", idle);
    perform(e, setup);
    ASSERT_EQ(setup->committed().size(), 1u);
}
