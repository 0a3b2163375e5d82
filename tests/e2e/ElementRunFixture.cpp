#include "tests/e2e/ElementRunFixture.h"

#include "common/Clock.h"
#include "common/FPeriodicTimer.h"
#include "host/HostEnvironment.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"
#include "platform/messagebox/BeepRecorder.h"
#include "plugin/element/TestElementFrame.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/guide/FTestGuide.h"
#include "plugin/live/LivePanelFactory.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/SimulatorFixture.h"
#include "vti/VtiGlobals.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>

namespace orvex::test {

// ------------------------------------------------------------------ script

GuideScript::GuideScript() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

GuideScript& GuideScript::when(QString label, Condition condition, Action action, int realSeconds) {
    m_steps.push_back({std::move(label), std::move(condition), std::move(action), realSeconds});
    if (!m_timer.isActive()) m_timer.start();
    return *this;
}

GuideScript& GuideScript::whenThenGoOn(QString label, Condition condition, Action action, int realSeconds) {
    when(std::move(label), std::move(condition), std::move(action), realSeconds);
    m_steps.back().detached = true;
    return *this;
}

GuideScript& GuideScript::waitFor(QString label, Condition condition, int realSeconds) {
    return when(
        std::move(label), std::move(condition), [](OrvexQuelo4::FTestGuide&) {}, realSeconds);
}

void GuideScript::clear() {
    m_steps.clear();
    m_done = 0;
    m_stepSince = 0;
}

void GuideScript::poll() {
    if (m_busy) return;
    auto* window = dynamic_cast<OrvexQuelo4::FTestGuide*>(OrvexQuelo4::MUtils::GlobalTGObj());
    if (!window || !window->isVisible()) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_stepSince == 0) m_stepSince = now;
    if (finished()) {
        // Every step is done but the window stays: the run did not end as the test expected.
        if (now - m_stepSince > 60000) {
            ADD_FAILURE() << "the window stays open after the script's last step";
            m_stepSince = 0;
            emit window->UserAction(2);
        }
        return;
    }
    Step& step = m_steps[size_t(m_done)];
    m_busy = true;
    if (step.condition(*window)) {
        ++m_done;
        m_stepSince = 0;
        if (step.detached) {
            QPointer<OrvexQuelo4::FTestGuide> target(window);
            QTimer::singleShot(0, this, [target, action = step.action] {
                if (target) action(*target);
            });
        } else {
            step.action(*window);
        }
    } else if (now - m_stepSince > step.realSeconds * 1000LL) {
        ADD_FAILURE() << "script step not reached: " << step.label.toStdString();
        m_done = static_cast<int>(m_steps.size());
        // Leaves the run the way the window's close does: the element stops and lets go.
        emit window->UserAction(2);
    }
    m_busy = false;
}

// ------------------------------------------------------------------ fixture

ElementRunFixture::ElementRunFixture() = default;
ElementRunFixture::~ElementRunFixture() = default;

void ElementRunFixture::SetUpTestSuite() {
    bool ok = false;
    double scale = qEnvironmentVariable("ORVEX_TIME_SCALE").toDouble(&ok);
    if (!ok || scale <= 0) scale = 20;
    s_analyzers = new SimulatedAnalyzers(2, scale, simulatorArguments);
    ASSERT_TRUE(s_analyzers->start()) << s_analyzers->errorText().toStdString();
}

void ElementRunFixture::TearDownTestSuite() {
    delete s_analyzers;
    s_analyzers = nullptr;
}

void ElementRunFixture::SetUp() {
    ASSERT_TRUE(s_analyzers);
    OrvexQuelo4::MUtils::resetRunStateForTest();
    vti::VtiGlobals::resetForTest();
    OrvexQuelo4::installLivePanels();
    for (int com : comPorts())
        simulator().clearReceived(com);
    m_beeps = std::make_unique<orvex::BeepRecorder>();
    m_previousBoxes = orvex::msgbox::handler();
    orvex::msgbox::setHandler([this](const orvex::msgbox::Request& r) {
        m_boxes.append(r);
        return answerBox ? answerBox(r) : r.defaultAnswer();
    });
    orvex::HostEnvironment::setConfirmAbortHandler([] { return true; });
    IChannelAnswers::setDefaultFactory([this]() -> std::shared_ptr<IChannelAnswers> {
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
    IChannelAnswers::setDefaultFactory(nullptr);
    orvex::HostEnvironment::setConfirmAbortHandler(nullptr);
    orvex::msgbox::setHandler(m_previousBoxes);
    m_beeps.reset();
    OrvexQuelo4::MUtils::resetRunStateForTest();
    vti::VtiGlobals::resetForTest();
}

QList<int> ElementRunFixture::comPorts() {
    return s_analyzers ? s_analyzers->comPorts() : QList<int>();
}

SimulatorFixture& ElementRunFixture::simulator() {
    return s_analyzers->simulator();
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

const QList<std::pair<int, int>>& ElementRunFixture::tones() const {
    return m_beeps->tones();
}

void ElementRunFixture::perform(const std::shared_ptr<OrvexQuelo4::TestElementFrame>& element,
                                const std::shared_ptr<orvex::TestSetup>& setup) {
    element->Perform(setup);
    EXPECT_TRUE(script.finished()) << "script ended after step " << script.stepsDone();
}

void ElementRunFixture::click(OrvexQuelo4::FTestGuide& window, int buttonId) {
    orvex::TgButton* button = window.xtbToolbar()->Item(buttonId);
    EXPECT_TRUE(button->isEnabled()) << "button " << buttonId;
    QTest::mouseClick(button, Qt::LeftButton);
}

bool ElementRunFixture::buttonEnabled(OrvexQuelo4::FTestGuide& window, int buttonId) {
    return window.xtbToolbar()->hasButton(buttonId) && window.xtbToolbar()->Item(buttonId)->isEnabled();
}

bool ElementRunFixture::running(OrvexQuelo4::FTestGuide& window) {
    return window.tmrResultTimer()->isRunning();
}

std::shared_ptr<CChannelStore> ElementRunFixture::store(const OrvexQuelo4::TestElementFrame& element,
                                                        int testChannel) {
    const auto& result = element.result();
    return result ? result->ReturnChannelDataFMKey(QStringLiteral("CHNAME") + QString::number(testChannel))
                  : nullptr;
}

QString ElementRunFixture::headerCaption(const OrvexQuelo4::TestElementFrame& element, int testChannel) {
    const auto s = store(element, testChannel);
    if (!s) return QString();
    for (const auto& m : s->MeasurementColl())
        if (m->Key() == s->ChannelKey()) return m->DescriptionText();
    return QString();
}

QStringList ElementRunFixture::wire(int com) {
    QStringList lines;
    for (const auto& line : simulator().received(com))
        lines << line.line;
    return lines;
}

} // namespace orvex::test
