#pragma once

// A whole test step against the simulated analyzers: a test element's Perform through the real
// link server, with the host's stand-in objects, the channel choice and priming handed in, the
// message boxes and beeps recorded, and a script that acts on the test guide window while its
// modal show runs (toolbar clicks through QTest, the live panel's re-test request).

#include "host/TestSetup.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/MessageBox.h"
#include "plugin/config/ConfigFrame.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"
#include "vti/HandedInAnswers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class CChannelStore;
class CQuelo4VTI;

namespace orvex {
class BeepRecorder;
class ITestElement;
} // namespace orvex

namespace OrvexQuelo4 {
class FTestGuide;
class TestElementFrame;
class XTempResultsFlow;
} // namespace OrvexQuelo4

// Texts in failure messages as texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace orvex::test {

// Steps that run in order, each when its condition holds, polled on the event loop (so inside
// the modal show and inside the run's own waits). A step does not start while another step is
// still running (its action may pump messages). A step whose condition does not hold within its
// time (real seconds) fails the test and ends the window's run with the abort code, so that
// Perform returns.
class GuideScript : public QObject {
public:
    using Condition = std::function<bool(OrvexQuelo4::FTestGuide&)>;
    using Action = std::function<void(OrvexQuelo4::FTestGuide&)>;

    GuideScript();
    // Adds a step; `label` names it in a failure.
    GuideScript& when(QString label, Condition condition, Action action, int realSeconds = 60);
    // A step whose action opens modal windows that later steps answer: it runs from a zero-delay
    // timer, and the next step's condition is watched meanwhile, also inside those windows' loops.
    GuideScript& whenThenGoOn(QString label, Condition condition, Action action, int realSeconds = 60);
    // A step that only waits for the condition.
    GuideScript& waitFor(QString label, Condition condition, int realSeconds = 60);
    // The user's click on Start once it is enabled; the second form goes on while the start's
    // modal windows are open, for later steps to answer them.
    GuideScript& start();
    GuideScript& startThenGoOn();
    // The user's click on Next once the condition holds.
    GuideScript& nextWhen(QString label, Condition condition, int realSeconds = 60);
    int stepsDone() const { return m_done; }
    bool finished() const { return m_done == static_cast<int>(m_steps.size()); }
    void clear();

private:
    struct Step {
        QString label;
        Condition condition;
        Action action;
        int realSeconds;
        bool detached = false;
    };
    void poll();
    std::vector<Step> m_steps;
    QTimer m_timer;
    int m_done = 0;
    bool m_busy = false;
    qint64 m_stepSince = 0;
};

class ElementRunFixture : public SimulatorSuite<> {
public:
    using Choice = HandedInAnswers::Choice;
    using Toolbar = orvex::XTgToolbar;

    // Helpers for scripts, also for steps a test program adds from outside a test.
    static void click(OrvexQuelo4::FTestGuide& window, int buttonId);
    static bool buttonEnabled(OrvexQuelo4::FTestGuide& window, int buttonId);
    // The window's run is in progress (the result timer runs).
    static bool running(OrvexQuelo4::FTestGuide& window);
    // No run in progress and none stopping.
    static bool idle(OrvexQuelo4::FTestGuide& window);
    // Idle, and Next offered: the run is over.
    static bool runOver(OrvexQuelo4::FTestGuide& window);
    // The Flow test's live panel showing test channel n, as the user picks it in its combo; none
    // when the window shows no such panel or the combo lacks the channel.
    static OrvexQuelo4::XTempResultsFlow* showOnPanel(OrvexQuelo4::FTestGuide& window, int testChannel);

protected:
    ElementRunFixture();
    ~ElementRunFixture() override;

    // Two simulated analyzers (COM3, COM4) at ORVEX_TIME_SCALE (20 when not set).
    static void SetUpTestSuite();
    // Further simulator options of the suite (e.g. the PCA pump's bolus), set before SetUpTestSuite.
    static inline QStringList simulatorArguments;
    void SetUp() override;
    void TearDown() override;

    // Test channels in order on analyzer `analyzer` (0-based) and its keys.
    static Choice choice(int analyzer, int key, int testChannel);
    // The start through the real channel dialogs, clicked offscreen. They scan every COM port whose
    // device exists: this machine's own serial devices must not be asked, so their ports point
    // where no device is.
    static void useTheRealChannelDialogs();

    // A new element of the test type whose configuration (a Config) holds the settings rows, one
    // a test channel; none, with a failure, when its configuration is of another class.
    template <class Element, class Config = OrvexQuelo4::ConfigFrame>
    static std::shared_ptr<Element> element(long testId, const QStringList& rows) {
        auto e = std::make_shared<Element>();
        e->Initialize("Quelo4", testId, testId);
        auto config = std::dynamic_pointer_cast<Config>(e->Configuration());
        if (!config) {
            ADD_FAILURE() << "the configuration of test type " << testId << " is not the expected class";
            return nullptr;
        }
        config->setChannelSelect(static_cast<int32_t>(rows.size()));
        config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
        return e;
    }
    // A standard "ISO" on the element with one limit (the key's values between `low` and `high`)
    // and a setup that selects the element's standards; none, with a failure, when the element
    // makes no standard.
    static std::shared_ptr<orvex::TestSetup> setupWithLimit(const OrvexQuelo4::TestElementFrame& element,
                                                            const QString& key, const QString& unit,
                                                            float high, float low);

    // The channel choices of the coming channel selections, one list a selection, in order; the
    // last one serves every later selection too.
    void handChannels(std::vector<Choice> channels);
    // How message boxes are answered (default: the box's default button); every box is recorded.
    std::function<int(const orvex::msgbox::Request&)> answerBox;
    const QList<orvex::msgbox::Request>& boxes() const { return m_boxes; }
    // The texts of the boxes so far.
    QStringList boxTexts() const;
    bool hasBox(const QString& text) const { return boxTexts().contains(text); }
    // The message of a Flow channel's stop at its volume.
    static QString volumeText(int testChannel);
    const QList<std::pair<int, int>>& tones() const;

    // Perform of the element with the setup while the script acts on its window.
    void perform(const std::shared_ptr<OrvexQuelo4::TestElementFrame>& element,
                 const std::shared_ptr<orvex::TestSetup>& setup);

    // The store of a test channel in the element's result.
    static std::shared_ptr<CChannelStore> store(const OrvexQuelo4::TestElementFrame& element,
                                                int testChannel);
    // The caption of a test channel's header row ("CHNAME<n><name>").
    static QString headerCaption(const OrvexQuelo4::TestElementFrame& element, int testChannel);
    // A test channel's stored value of the measurement code, read as a number (a percentage as
    // its number); -1 when the channel or the measurement is missing.
    static double value(const OrvexQuelo4::TestElementFrame& element, int testChannel, const QString& code);
    // How often the line is among the lines.
    static int count(const QStringList& lines, const QString& line);

    GuideScript script;
    int selectionsMade = 0;
    // The handed-in answers of the latest access object (priming and stop requests).
    std::shared_ptr<HandedInAnswers> lastAnswers;

private:
    std::deque<std::vector<Choice>> m_selections;
    std::vector<Choice> m_lastSelection;
    QList<orvex::msgbox::Request> m_boxes;
    orvex::msgbox::Handler m_previousBoxes;
    std::unique_ptr<orvex::BeepRecorder> m_beeps;
};

} // namespace orvex::test
