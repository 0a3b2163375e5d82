/*
 * Runs a test element's Perform against simulated analyzers with nobody at the screen. Steps
 * queued beforehand are polled on the event loop and act on the guide window while Perform blocks
 * in its modal show. Meanwhile the fixture hands out channel choices, answers and records message
 * boxes, and afterwards reads the stored results back by key. SetUp installs process-wide handlers
 * that point into the fixture, so TearDown has to take them out before the fixture goes. A test
 * queues its channel choices and script steps first and calls perform last.
 */
#include "tests/e2e/ElementRunFixture.h"

#include "common/Clock.h"
#include "common/FPeriodicTimer.h"
#include "host/HostEnvironment.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/Limit.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/registry/ComPortMap.h"
#include "plugin/element/TestElementFrame.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/LivePanelFactory.h"
#include "plugin/live/XTempResultsFlow.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/VtiGlobals.h"
#include "vti/dialogs/ChannelDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

namespace orvex::test {

namespace {

// The toolbar is asked for the button first, so a window without it counts as not enabled and Item
// is not reached.
bool enabledButton(OrvexQuelo4::FTestGuide& window, int buttonId) {
    return window.xtbToolbar()->hasButton(buttonId) && window.xtbToolbar()->Item(buttonId)->isEnabled();
}

// The button must exist on the toolbar. A disabled one is reported as a failure, but the helper
// carries on, since EXPECT does not leave the function.
void clickButton(OrvexQuelo4::FTestGuide& window, int buttonId) {
    orvex::TgButton* button = window.xtbToolbar()->Item(buttonId);
    EXPECT_TRUE(button->isEnabled()) << "button " << buttonId;
    QTest::mouseClick(button, Qt::LeftButton);
}

bool startEnabled(OrvexQuelo4::FTestGuide& window) {
    return enabledButton(window, orvex::XTgToolbar::Start);
}

void clickStart(OrvexQuelo4::FTestGuide& window) {
    clickButton(window, orvex::XTgToolbar::Start);
}

} // namespace

// ------------------------------------------------------------------ script

GuideScript::GuideScript() {
    // The interval is only set here; the timer starts with the first step added.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

// The step's time limit does not count from this call but from the first poll that finds the step
// current and the window visible.
GuideScript& GuideScript::when(QString label, Condition condition, Action action, int realSeconds) {
    m_steps.push_back({std::move(label), std::move(condition), std::move(action), realSeconds});
    if (!m_timer.isActive()) m_timer.start();
    return *this;
}

GuideScript& GuideScript::whenThenGoOn(QString label, Condition condition, Action action, int realSeconds) {
    when(std::move(label), std::move(condition), std::move(action), realSeconds);
    // Marking the step after it was added is in time: polls come only from the event loop, which
    // cannot run between these two lines.
    m_steps.back().detached = true;
    return *this;
}

GuideScript& GuideScript::waitFor(QString label, Condition condition, int realSeconds) {
    return when(
        std::move(label), std::move(condition), [](OrvexQuelo4::FTestGuide&) {}, realSeconds);
}

GuideScript& GuideScript::start() {
    return when(QStringLiteral("start"), startEnabled, clickStart);
}

GuideScript& GuideScript::startThenGoOn() {
    return whenThenGoOn(QStringLiteral("start"), startEnabled, clickStart);
}

GuideScript& GuideScript::nextWhen(QString label, Condition condition, int realSeconds) {
    return when(
        std::move(label), std::move(condition),
        [](OrvexQuelo4::FTestGuide& window) { clickButton(window, orvex::XTgToolbar::Next); }, realSeconds);
}

// Makes the script usable for another run within the same test. With no steps left, finished() is
// true at once; the timer keeps ticking, and the next steps reuse it.
void GuideScript::clear() {
    m_steps.clear();
    m_done = 0;
    m_stepSince = 0;
}

void GuideScript::poll() {
    // An action that pumps messages lets the timer fire again inside it; such nested polls must
    // not begin another step.
    if (m_busy) return;
    auto* window = dynamic_cast<OrvexQuelo4::FTestGuide*>(OrvexQuelo4::MUtils::GlobalTGObj());
    // Without a visible guide window no condition is tried and no time limit is checked.
    if (!window || !window->isVisible()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Zero means the clock of the current step has not started yet.
    if (m_stepSince == 0) m_stepSince = now;
    if (finished()) {
        // Every step is done but the window stays: the run did not end as the test expected.
        if (now - m_stepSince > 60000) {
            ADD_FAILURE() << "the window stays open after the script's last step";
            // Restarts the minute, so a window that still does not close is reported again only
            // after another 60 seconds.
            m_stepSince = 0;
            emit window->UserAction(2);
        }
        return;
    }
    Step& step = m_steps[size_t(m_done)];
    m_busy = true;
    if (step.condition(*window)) {
        // Counted before the action runs, so the next step is already current while a detached
        // action is still under way.
        ++m_done;
        m_stepSince = 0;
        if (step.detached) {
            // The window may be gone by the time the zero-delay timer fires, hence the guarded
            // pointer. The action is copied because the step list may have been cleared or have
            // grown by then.
            QPointer<OrvexQuelo4::FTestGuide> target(window);
            QTimer::singleShot(0, this, [target, action = step.action] {
                if (target) action(*target);
            });
        } else {
            // Runs with m_busy still set, so no later step can start until this action returns.
            step.action(*window);
        }
    } else if (now - m_stepSince > step.realSeconds * 1000LL) {
        ADD_FAILURE() << "script step not reached: " << step.label.toStdString();
        // Skips the remaining steps and makes finished() true, so perform does not add a second
        // failure for the same cause.
        m_done = static_cast<int>(m_steps.size());
        // Leaves the run the way the window's close does: the element stops and lets go.
        emit window->UserAction(2);
    }
    m_busy = false;
}

// ------------------------------------------------------------------ fixture

ElementRunFixture::ElementRunFixture() = default;
// Defined here because the header only forward-declares BeepRecorder, and destroying the
// unique_ptr to it needs the complete type.
ElementRunFixture::~ElementRunFixture() = default;

void ElementRunFixture::SetUpTestSuite() {
    bool ok = false;
    double scale = qEnvironmentVariable("ORVEX_TIME_SCALE").toDouble(&ok);
    // An unset variable, text that is no number, zero and negative values all fall back to 20.
    if (!ok || scale <= 0) scale = 20;
    startAnalyzers(2, scale, simulatorArguments);
}

void ElementRunFixture::SetUp() {
    ASSERT_TRUE(analyzers);
    // Run state is static and outlives a test, so it is reset here as well as in TearDown.
    OrvexQuelo4::MUtils::resetRunStateForTest();
    vti::VtiGlobals::resetForTest();
    OrvexQuelo4::installLivePanels();
    for (int com : comPorts())
        simulator().clearReceived(com);
    m_beeps = std::make_unique<orvex::BeepRecorder>();
    m_previousBoxes = orvex::msgbox::handler();
    orvex::msgbox::setHandler([this](const orvex::msgbox::Request& r) {
        // Recorded before it is answered, so hasBox already finds a box while answerBox is still
        // holding it open.
        m_boxes.append(r);
        return answerBox ? answerBox(r) : r.defaultAnswer();
    });
    orvex::HostEnvironment::setConfirmAbortHandler([] { return true; });
    IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
        // With the queue empty the previous choice stays in use. After two handed lists, the third
        // selection gets the second list again; if none was handed in, the channel list is empty.
        if (!m_selections.empty()) {
            m_lastSelection = m_selections.front();
            m_selections.pop_front();
        }
        ++selectionsMade;
        HandedInAnswers::Settings s;
        const QList<int> ports = comPorts();
        s.scanPorts.assign(ports.begin(), ports.end());
        s.channels = m_lastSelection;
        lastAnswers = std::make_shared<HandedInAnswers>(s);
        return lastAnswers;
    });
}

void ElementRunFixture::TearDown() {
    script.clear();
    lastAnswers.reset();
    // The factory and the box handler capture this fixture; left installed, they would be called
    // on a destroyed object.
    IChannelAnswers::setDefaultFactory(nullptr);
    orvex::HostEnvironment::setConfirmAbortHandler(nullptr);
    orvex::msgbox::setHandler(m_previousBoxes);
    m_beeps.reset();
    OrvexQuelo4::MUtils::resetRunStateForTest();
    vti::VtiGlobals::resetForTest();
}

void ElementRunFixture::useTheRealChannelDialogs() {
    const QString nowhere = QFileInfo(simulator().registryPath()).absolutePath() + "/no-device";
    // COM ports count from 1 and the ttyS devices from 0, so COM5 is looked up as /dev/ttyS4. The
    // simulator's own ports are left as they are.
    for (int com = 1; com <= 256; ++com)
        if (!comPorts().contains(com) && QFileInfo::exists(QString("/dev/ttyS%1").arg(com - 1)))
            orvex::ComPortMap::setDevicePath(com, nowhere);
    ChannelDialogs::install();
}

ElementRunFixture::Choice ElementRunFixture::choice(int analyzer, int key, int testChannel) {
    return {comPorts().at(analyzer), key, testChannel};
}

void ElementRunFixture::handChannels(std::vector<Choice> channels) {
    m_selections.push_back(std::move(channels));
}

QStringList ElementRunFixture::boxTexts() const {
    QStringList texts;
    for (const auto& r : m_boxes)
        texts << r.text;
    return texts;
}

// hasBox compares whole texts, so this must match the plug-in's message to the letter.
QString ElementRunFixture::volumeText(int testChannel) {
    return QStringLiteral("Test stopped due to the volume at Channel #%1 is exceeded").arg(testChannel);
}

const QList<std::pair<int, int>>& ElementRunFixture::tones() const {
    return m_beeps->tones();
}

void ElementRunFixture::perform(const std::shared_ptr<OrvexQuelo4::TestElementFrame>& element,
                                const std::shared_ptr<orvex::TestSetup>& setup) {
    element->Perform(setup);
    // Catches a Perform that returned before the script got to its last step.
    EXPECT_TRUE(script.finished()) << "script ended after step " << script.stepsDone();
}

void ElementRunFixture::click(OrvexQuelo4::FTestGuide& window, int buttonId) {
    clickButton(window, buttonId);
}

bool ElementRunFixture::buttonEnabled(OrvexQuelo4::FTestGuide& window, int buttonId) {
    return enabledButton(window, buttonId);
}

bool ElementRunFixture::running(OrvexQuelo4::FTestGuide& window) {
    return window.tmrResultTimer()->isRunning();
}

bool ElementRunFixture::idle(OrvexQuelo4::FTestGuide& window) {
    return !running(window) && !window.stopTestFlag();
}

bool ElementRunFixture::runOver(OrvexQuelo4::FTestGuide& window) {
    return idle(window) && buttonEnabled(window, orvex::XTgToolbar::Next);
}

OrvexQuelo4::XTempResultsFlow* ElementRunFixture::showOnPanel(OrvexQuelo4::FTestGuide& window, int testChannel) {
    auto* panel = qobject_cast<OrvexQuelo4::XTempResultsFlow*>(window.livePanel(100));
    if (!panel) return nullptr;
    QComboBox* combo = panel->lblChnnelSelected();
    const int i = combo->findText(QString::number(testChannel));
    if (i < 0) return nullptr;
    combo->setCurrentIndex(i);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit combo->activated(i);
    QApplication::processEvents();
    return panel;
}

std::shared_ptr<orvex::TestSetup>
ElementRunFixture::setupWithLimit(const OrvexQuelo4::TestElementFrame& element, const QString& key,
                                  const QString& unit, float high, float low) {
    const auto standard = element.Limits()->CreateStandard("ISO", "ISO 28620");
    if (!standard) {
        ADD_FAILURE() << "the element makes no standard";
        return nullptr;
    }
    auto limit = std::make_shared<orvex::Limit>();
    limit->Initialize(key, unit, QString(), QString());
    // Index 0 holds the upper bound and index 1 the lower.
    limit->SetValue(0, high);
    limit->SetValue(1, low);
    standard->AddLimit(limit);
    auto setup = std::make_shared<orvex::TestSetup>();
    setup->setSelectedStandards(element.Limits()->Standards());
    return setup;
}

// Stores are looked up as "CHNAME" plus the channel number, so channel 2 is "CHNAME2". Null before
// the element has a result.
std::shared_ptr<CChannelStore> ElementRunFixture::store(const OrvexQuelo4::TestElementFrame& element,
                                                        int testChannel) {
    const auto& result = element.result();
    return result ? result->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(testChannel))
                  : nullptr;
}

QString ElementRunFixture::headerCaption(const OrvexQuelo4::TestElementFrame& element, int testChannel) {
    const auto s = store(element, testChannel);
    if (!s) return QString();
    // The header row is the measurement whose key equals the store's own channel key; an empty
    // text means there is no store or no such row.
    for (const auto& m : s->MeasurementColl())
        if (m->Key() == s->ChannelKey()) return m->DescriptionText();
    return QString();
}

// Measurement keys are the code, the channel number and the store's name run together: "VOL" on
// channel 1 of a store named "A" would be "VOL1A". Since -1 stands for missing, check lower bounds
// as well as upper ones.
double ElementRunFixture::value(const OrvexQuelo4::TestElementFrame& element, int testChannel,
                                const QString& code) {
    const auto s = store(element, testChannel);
    if (!s) return -1;
    for (const auto& m : s->MeasurementColl())
        if (m->Key() == code + QString::number(testChannel) + s->Name())
            return OrvexQuelo4::MUtils::PercentTextToDouble(m->StoredValue().toString());
    return -1;
}

// Counts whole, case-sensitive matches: "[END,1]" is not found inside a longer line.
int ElementRunFixture::count(const QStringList& lines, const QString& line) {
    return static_cast<int>(lines.count(line));
}

} // namespace orvex::test
