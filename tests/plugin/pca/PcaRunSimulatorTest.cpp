// A whole PCA test step against the simulated analyzers through the real link server: boluses
// triggered from the toolbar, the lockout of each channel, a bolus within a lockout that stops its
// channel and fails the result, and a channel that runs to its stop time. The analyzers' side is
// checked on the wire (what the simulator received); the window after the run is kept as a
// screenshot and the printed report as PDF and PNG.
#include "common/FPeriodicTimer.h"
#include "host/HostEnvironment.h"
#include "host/IResultData.h"
#include "host/IXmlElement.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "host/XmlDocument.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/ILivePanel.h"
#include "plugin/live/LivePanelFactory.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/HandedInAnswers.h"
#include "vti/VtiGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace OrvexQuelo4;
using Toolbar = orvex::XTgToolbar;

namespace {

const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

constexpr int kTrigger = FTestGuide::kPcaTriggerButton;

// Steps that run in order inside the window's modal show, each once its condition holds; a step
// that waits longer than its time ends the run with the abort code, so Perform returns.
class Script : public QObject {
public:
    using Condition = std::function<bool(FTestGuide&)>;
    using Action = std::function<void(FTestGuide&)>;
    explicit Script(std::function<FTestGuide*()> window) : m_window(std::move(window)) {
        connect(&m_timer, &QTimer::timeout, this, &Script::poll);
        m_timer.start(20);
    }
    Script& when(const char* label, Condition c, Action a, int realSeconds = 60) {
        m_steps.push_back({label, std::move(c), std::move(a), realSeconds});
        return *this;
    }
    Script& waitFor(const char* label, Condition c, int realSeconds = 60) {
        return when(
            label, std::move(c), [](FTestGuide&) {}, realSeconds);
    }
    bool finished() const { return m_done == m_steps.size(); }
    QString failedStep() const { return m_failed; }

private:
    struct Step {
        const char* label;
        Condition condition;
        Action action;
        int realSeconds;
    };
    void poll() {
        FTestGuide* w = m_window();
        if (m_busy || finished() || !w || !w->isVisible()) return;
        if (!m_since.isValid()) m_since.start();
        Step& s = m_steps[m_done];
        if (s.condition(*w)) {
            m_busy = true;
            ++m_done;
            m_since.restart();
            s.action(*w);
            m_busy = false;
        } else if (m_since.elapsed() > s.realSeconds * 1000) {
            m_failed = QString::fromLatin1(s.label);
            m_timer.stop();
            emit w->UserAction(2);
        }
    }
    std::function<FTestGuide*()> m_window;
    std::vector<Step> m_steps;
    size_t m_done = 0;
    bool m_busy = false;
    QElapsedTimer m_since;
    QTimer m_timer;
    QString m_failed;
};

class PcaRun : public ::testing::Test {
protected:
    // Short boluses (0.5 ml at the simulator's bolus rate: six seconds) and a pause of five
    // seconds after each, which a collection pass sees however slowly the ticks come, so a second
    // bolus fits into a lockout of twenty seconds after the pump's pause.
    static void SetUpTestSuite() {
        bool ok = false;
        double scale = qEnvironmentVariable("ORVEX_TIME_SCALE").toDouble(&ok);
        if (!ok || scale <= 0) scale = 5;
        analyzers =
            new orvex::test::SimulatedAnalyzers(1, scale, {"--pca-bolus-volume", "0.5", "--pca-pause", "5"});
        ASSERT_TRUE(analyzers->start()) << analyzers->errorText().toStdString();
    }
    static void TearDownTestSuite() {
        delete analyzers;
        analyzers = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(analyzers);
        MUtils::resetRunStateForTest();
        vti::VtiGlobals::resetForTest();
        installLivePanels();
        com = analyzers->comPorts().at(0);
        analyzers->simulator().clearReceived(com);
        orvex::msgbox::setHandler([this](const orvex::msgbox::Request& r) {
            boxes.append(r);
            return r.defaultAnswer();
        });
        orvex::HostEnvironment::setConfirmAbortHandler([] { return true; });
        IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
            HandedInAnswers::Settings s;
            s.scanPorts = {com};
            s.channels = {{com, 1, 1}, {com, 2, 2}};
            return std::make_shared<HandedInAnswers>(s);
        });
    }
    void TearDown() override {
        IChannelAnswers::setDefaultFactory(nullptr);
        orvex::HostEnvironment::setConfirmAbortHandler(nullptr);
        orvex::msgbox::setHandler(nullptr);
        MUtils::resetRunStateForTest();
        vti::VtiGlobals::resetForTest();
    }

    static std::shared_ptr<CTestPCA> pcaElement(const QStringList& rows) {
        auto e = std::make_shared<CTestPCA>();
        e->Initialize("Quelo4", 400, 400);
        auto config = std::dynamic_pointer_cast<CConfigPCA>(e->Configuration());
        EXPECT_TRUE(config);
        config->setChannelSelect(static_cast<int32_t>(rows.size()));
        config->setGridDetails(ConfigFrame::rowsOf(rows));
        return e;
    }
    static void click(FTestGuide& w, int id) {
        orvex::TgButton* button = w.xtbToolbar()->Item(id);
        EXPECT_TRUE(button->isEnabled()) << "button " << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool buttonEnabled(FTestGuide& w, int id) {
        return w.xtbToolbar()->hasButton(id) && w.xtbToolbar()->Item(id)->isEnabled();
    }
    static bool running(FTestGuide& w) { return w.tmrResultTimer()->isRunning(); }
    static std::shared_ptr<CChannelStore> store(const CTestPCA& e, int testChannel) {
        return e.result() ? e.result()->ReturnChannelDataFMKey(QStringLiteral("CHNAME") +
                                                               QString::number(testChannel))
                          : nullptr;
    }
    QStringList boxTexts() const {
        QStringList t;
        for (const auto& r : boxes)
            t << r.text;
        return t;
    }
    QStringList wire() const {
        QStringList lines;
        for (const auto& line : analyzers->simulator().received(com))
            lines << line.line;
        return lines;
    }
    // The user picks a channel in the live panel's list.
    static void view(FTestGuide& w, int index) {
        auto* combo = w.livePanel(400)->findChild<QComboBox*>();
        ASSERT_TRUE(combo);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static QString tool(const char* name) {
        return QStandardPaths::findExecutable(QString::fromLatin1(name));
    }

    static inline orvex::test::SimulatedAnalyzers* analyzers = nullptr;
    int com = 0;
    QList<orvex::msgbox::Request> boxes;
    orvex::BeepRecorder beeps;
};

const QString kLockoutStop =
    QStringLiteral("Bolus detected in the Lockout time of Channel #2, so the test is stopped.");

} // namespace

// Channel 1: one bolus, its lockout runs out and the trigger comes back; it ends at its stop time.
// Channel 2: a bolus, then another one after the pump's pause but within the lockout: stopped and
// failed.
TEST_F(PcaRun, BolusInTheLockoutFailsItsChannel) {
    auto e = pcaElement({"1#10#00:20#0#0.5#0#1#00:01:30", "1#10#00:20#0#0.5#0#0#00:00:00"});
    auto setup = std::make_shared<orvex::TestSetup>();
    bool triggerBackOn1 = false;
    bool channel1RanOn = false;
    Script script([&] { return e->window(); });
    script
        .when(
            "start", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Start); },
            [](FTestGuide& w) { click(w, Toolbar::Start); })
        .when(
            "running", [](FTestGuide& w) { return running(w) && buttonEnabled(w, kTrigger); },
            [](FTestGuide& w) {
                EXPECT_EQ(w.CurrentChannel(), 1);
                click(w, kTrigger);
            })
        .when(
            "lockout 1 counting",
            [&](FTestGuide&) { return store(*e, 1) && store(*e, 1)->StartLockOutTime(); },
            [](FTestGuide& w) { w.xtbToolbar()->Item(kTrigger)->setEnabled(false); })
        .when(
            "lockout 1 over",
            [&](FTestGuide& w) { return store(*e, 1)->LockOutTimeFinished() && buttonEnabled(w, kTrigger); },
            [&](FTestGuide& w) {
                triggerBackOn1 = true;
                EXPECT_FALSE(store(*e, 1)->BolusDetectedInLockout());
                view(w, 1);
                EXPECT_EQ(w.CurrentChannel(), 2);
            })
        .when(
            "trigger 2", [](FTestGuide& w) { return buttonEnabled(w, kTrigger); },
            [](FTestGuide& w) { click(w, kTrigger); })
        // The pump's pause is over a few seconds into the lockout; the pump takes the demand.
        .when(
            "lockout 2 counting",
            [&](FTestGuide& w) {
                return store(*e, 2)->StartLockOutTime() && store(*e, 2)->LockOutTime() >= 8 &&
                       buttonEnabled(w, kTrigger);
            },
            [](FTestGuide& w) { click(w, kTrigger); })
        .when(
            "channel 2 stopped", [&](FTestGuide&) { return boxTexts().contains(kLockoutStop); },
            [&](FTestGuide& w) {
                channel1RanOn = running(w) && e->vti() && !e->vti()->Channel("1", true)->EndTest();
            })
        .waitFor(
            "run over", [](FTestGuide& w) { return !running(w) && !w.stopTestFlag(); }, 240)
        .when(
            "judged", [](FTestGuide& w) { return buttonEnabled(w, Toolbar::Next); },
            [&](FTestGuide& w) {
                const QString shots = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) +
                                      QStringLiteral("/screenshots/element");
                QDir().mkpath(shots);
                // The window shows the run as failed before the user moves on.
                EXPECT_EQ(w.xtbToolbar()->StatusPanel()->Result(), 2);
                EXPECT_TRUE(w.grab().save(shots + QStringLiteral("/pca_after_run.png")));
                click(w, Toolbar::Next);
            });
    e->Perform(setup);
    EXPECT_TRUE(script.finished()) << "stopped waiting at: " << script.failedStep().toStdString();

    EXPECT_TRUE(triggerBackOn1);
    EXPECT_TRUE(channel1RanOn);
    EXPECT_EQ(boxTexts().count(kLockoutStop), 1);
    for (const auto& r : boxes)
        EXPECT_EQ(r.title, QStringLiteral("Orvex Quelo-4 Plus Plug-In"));
    // Channel 1 ended at its stop time, without a message.
    EXPECT_EQ(boxTexts().size(), 1) << boxTexts().join('\n').toStdString();

    // The committed result: failed, with the failed lockout row and channel 1's bolus block.
    ASSERT_EQ(setup->committed().size(), 1u);
    ASSERT_TRUE(e->result());
    EXPECT_EQ(e->result()->Status(), 2);
    const auto lock = store(*e, 2)->MeasurementData(QStringLiteral("BolusLock2"), false);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->Status(), 2);
    bool bolusBlock = false;
    for (const auto& m : store(*e, 1)->MeasurementColl())
        if (m->Key().startsWith(QStringLiteral("MEBN1"))) bolusBlock = true;
    EXPECT_TRUE(bolusBlock);

    // As saved: the same.
    auto doc = orvex::XmlDocument::create();
    const auto saved = e->Save(doc, 0);
    ASSERT_TRUE(saved);
    doc->setDocumentElement(saved);
    const QString xml = doc->xml();
    EXPECT_TRUE(xml.contains(QStringLiteral("BolusLock2")));
    EXPECT_TRUE(xml.contains(QStringLiteral("MEBN1")));

    // On the wire: the triggers of both channels and the stops.
    const QStringList lines = wire();
    EXPECT_EQ(lines.filter(QStringLiteral("[PCATRIG,1]")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("[PCATRIG,2]")).size(), 2);
    EXPECT_FALSE(lines.filter(QStringLiteral("[END,")).isEmpty());

    // The printed report, and its first page as a picture for review.
    const QString review =
        qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/review/element");
    QDir().mkpath(review);
    const QString pdf = review + QStringLiteral("/pca_report.pdf");
    {
        auto report = std::make_shared<orvex::Report>(pdf, 8, 0);
        e->PrintReport(report, setup);
        ASSERT_TRUE(report->finish());
    }
    EXPECT_GT(QFile(pdf).size(), 0);
    if (!tool("pdftoppm").isEmpty()) {
        EXPECT_EQ(
            QProcess::execute(tool("pdftoppm"), {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf,
                                                 review + QStringLiteral("/pca_report")}),
            0);
    }
}
