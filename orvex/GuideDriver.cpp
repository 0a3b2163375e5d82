#include "orvex/GuideDriver.h"

#include "common/Clock.h"
#include "host/ResultStatus.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <iterator>

namespace orvex::app {

namespace {
// Polls after Next (or Abort) before the driver closes a window that stays up by itself.
constexpr int kClosePolls = 50;
} // namespace

GuideDriver::GuideDriver(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &GuideDriver::poll);
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &GuideDriver::poll);
    m_triggerTimer.setSingleShot(true);
    // A demand is aimed at an instant inside a second: a coarse timer may be off by a twentieth
    // of its interval.
    m_triggerTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_triggerTimer, &QTimer::timeout, this, &GuideDriver::poll);
}

void GuideDriver::start() {
    m_window.clear();
    m_toolbar.clear();
    m_startClicked = m_sawRunning = m_ended = m_closing = m_stopRequested = m_forced = false;
    m_closePolls = m_triggered = m_stopClicks = 0;
    m_handled.assign(m_triggers.size(), false);
    m_waitingSince.assign(m_triggers.size(), -1);
    m_readWaitSince.assign(m_triggers.size(), -1);
    m_firstOpen = 0;
    m_resultTicks = 0;
    m_guideShot = QImage();
    m_abortedText.clear();
    m_sincePoll.start();
    m_sinceStart.start();
    m_timer.start(kPollMs);
}

void GuideDriver::stop() {
    m_timer.stop();
    m_soon.stop();
    m_triggerTimer.stop();
}

void GuideDriver::pollSoon() {
    if (m_timer.isActive() && !m_soon.isActive()) m_soon.start();
}

void GuideDriver::countResultTick() {
    ++m_resultTicks;
    renewPressAllowance();
    // The tick has brought the run's new values: a look now sees them as soon as they are there,
    // and at once when they bring a channel to a demand's second.
    if (runGoesOn() && (m_sincePoll.elapsed() >= kPollMs || anyDue())) pollSoon();
}

void GuideDriver::pace() {
    if (!m_timer.isActive()) return;
    if (!runGoesOn()) {
        if (m_timer.interval() != kPollMs) m_timer.start(kPollMs);
        m_triggerTimer.stop();
        return;
    }
    // From this look on: while ticks come, the next look follows a tick and this one never fires.
    m_timer.start(kRunningPollMs);
    armTrigger();
}

std::optional<int64_t> GuideDriver::Clocks::position(int testChannel) {
    if (!m_driver.m_position) return std::nullopt;
    auto& positions = m_driver.m_positions;
    // A tick brings the records of the pass: what was read before it is read again once.
    if (m_driver.m_positionsTick != m_driver.m_resultTicks) {
        positions.clear();
        m_driver.m_positionsTick = m_driver.m_resultTicks;
    }
    const qint64 now = Clock::elapsedMs();
    auto read = std::find_if(positions.begin(), positions.end(),
                             [&](const Position& p) { return p.testChannel == testChannel; });
    if (read == positions.end()) {
        positions.push_back({testChannel, m_driver.m_position(testChannel), now});
        read = std::prev(positions.end());
    } else if (now - read->readAtMs > kReadingMaxAgeMs) {
        // No tick for longer than a pass takes: the link is asked again rather than run on.
        *read = {testChannel, m_driver.m_position(testChannel), now};
    }
    if (!read->ms) return std::nullopt;
    return *read->ms + std::max<qint64>(0, now - read->readAtMs);
}

int64_t GuideDriver::aimMsOf(int second, int together, int place, double pressMs, double trailMs) {
    // The channel's second s runs from s - 1 to s on its clock. A demand alone is aimed at its
    // middle; the presses of several are spread about it, a press's time apart. A press aimed at
    // an instant of the clock reckoned from the records reaches the analyzer the records' trail
    // later in its second: the spread ends that much earlier, where the middle would take its
    // last press past the end.
    const double latest = std::max<double>(1000 - kEarliestMs - std::max(0.0, trailMs), kEarliestMs);
    const double centred = std::max<double>(kAimMs - pressMs * (together - 1) / 2, kEarliestMs);
    const double first = std::max<double>(std::min(centred, latest - pressMs * (together - 1)), kEarliestMs);
    const double at = std::clamp<double>(first + pressMs * place, kEarliestMs, latest);
    return static_cast<int64_t>(second - 1) * 1000 + static_cast<int64_t>(at);
}

int64_t GuideDriver::aimMs(size_t index) const {
    const Demand& demand = m_triggers.at(index);
    return aimMsOf(demand.second, m_together.at(index), m_place.at(index), m_pressRealMs * Clock::scale(),
                   m_trail ? static_cast<double>(m_trail(demand.testChannel)) : 0.0);
}

bool GuideDriver::Clocks::due(size_t index) {
    const Demand& demand = m_driver.m_triggers.at(index);
    if (const auto at = position(demand.testChannel)) return *at >= m_driver.aimMs(index);
    if (!m_driver.m_clock) return (Clock::elapsedMs() - m_driver.m_runStartMs) / 1000 >= demand.second;
    const std::optional<int> seconds = read(demand.testChannel);
    return seconds && *seconds >= demand.second - 1;
}

std::optional<int> GuideDriver::Clocks::read(int testChannel) {
    if (!m_driver.m_clock) return std::nullopt;
    auto read =
        std::find_if(m_read.begin(), m_read.end(), [&](const auto& r) { return r.first == testChannel; });
    if (read == m_read.end()) {
        m_read.emplace_back(testChannel, m_driver.m_clock(testChannel));
        read = std::prev(m_read.end());
    }
    return read->second;
}

std::optional<size_t> GuideDriver::nextDue(Clocks& clocks, size_t from, std::vector<int>& waiting) const {
    for (size_t i = from; i < m_triggers.size(); ++i) {
        if (m_handled.at(i)) continue;
        const Demand& demand = m_triggers.at(i);
        if (std::find(waiting.begin(), waiting.end(), demand.testChannel) != waiting.end()) continue;
        if (clocks.due(i)) return i;
        // Without the channels' clocks every demand counts on the one clock of the run.
        if (!m_clock) return std::nullopt;
        waiting.push_back(demand.testChannel);
        if (waiting.size() >= m_channelCount) return std::nullopt;
    }
    return std::nullopt;
}

void GuideDriver::renewPressAllowance() {
    m_pressedMs = 0;
    m_sinceAllowance.start();
}

bool GuideDriver::mayPress() {
    if (!m_resultTimer || !m_resultTimer->property("running").toBool()) return true;
    if (!m_sinceAllowance.isValid() || m_sinceAllowance.elapsed() >= kAllowanceRenewRealMs) renewPressAllowance();
    // Before the next tick is due the presses hold nothing off.
    if (!m_resultTimer->property("ticking").toBool() && m_resultTimer->property("remainingRealMs").toInt() > 0)
        return true;
    // A tick that is due, or under way (its pass lets the event loop run), waits for no more
    // presses since the last one ended than the timer's interval.
    const double intervalRealMs = Clock::toRealMs(m_resultTimer->property("interval").toInt());
    return m_pressedMs < std::min<double>(intervalRealMs, kLookBudgetRealMs);
}

bool GuideDriver::anyDue() const {
    Clocks clocks(*this);
    std::vector<int> waiting;
    return nextDue(clocks, m_firstOpen, waiting).has_value();
}

void GuideDriver::armTrigger() {
    // No channel's clock runs ahead of the one that started with the run: the next demand is due
    // at that clock's second at the earliest, and then each tick tells whether its channel is
    // there. Past that time the ticks alone bring the looks.
    // A demand that waits for the window's button is looked at with the ticks, which bring the
    // records it waits for: no timer of its own.
    size_t first = m_firstOpen;
    while (first < m_triggers.size() && (m_handled.at(first) || heldForTheWindow(first)))
        ++first;
    if (first >= m_triggers.size()) {
        m_triggerTimer.stop();
        return;
    }
    const int second = m_triggers.at(first).second;
    const qint64 dueMs = static_cast<qint64>(m_clock ? second - 1 : second) * 1000;
    qint64 left = dueMs - (Clock::elapsedMs() - m_runStartMs);
    bool timed = left > 0 || !m_clock;
    // Where the link reckons the channels' clocks, the first open demand of each channel is
    // aimed at its instant: the look comes then, not at the next tick.
    if (m_position) {
        Clocks clocks(*this);
        std::vector<int> seen;
        for (size_t i = m_firstOpen; i < m_triggers.size() && seen.size() < m_channelCount; ++i) {
            if (m_handled.at(i)) continue;
            const Demand& demand = m_triggers.at(i);
            if (std::find(seen.begin(), seen.end(), demand.testChannel) != seen.end()) continue;
            seen.push_back(demand.testChannel);
            if (heldForTheWindow(i)) continue;
            const auto at = clocks.position(demand.testChannel);
            if (!at) continue;
            const qint64 aimLeft = aimMs(i) - *at;
            left = timed ? std::min(left, aimLeft) : aimLeft;
            timed = true;
        }
    }
    if (!timed) {
        m_triggerTimer.stop();
        return;
    }
    // While a click of ours is being handled a look only watches: the demand waits for its end.
    // Presses that have had their time until the next tick ends wait for it (the tick's end
    // brings a look), or for their time to come again where no tick ends.
    if (left > 0)
        m_triggerTimer.start(std::max(1, Clock::toRealMs(left)));
    else if (!mayPress())
        m_triggerTimer.start(static_cast<int>(
            std::max<qint64>(1, kAllowanceRenewRealMs - m_sinceAllowance.elapsed())));
    else
        m_triggerTimer.start(m_inClick ? kPollMs : 0);
}

void GuideDriver::setTriggers(std::vector<Demand> demands) {
    std::stable_sort(demands.begin(), demands.end(), [](const Demand& a, const Demand& b) {
        return a.second != b.second ? a.second < b.second : a.testChannel < b.testChannel;
    });
    m_triggers = std::move(demands);
    m_handled.assign(m_triggers.size(), false);
    m_waitingSince.assign(m_triggers.size(), -1);
    m_readWaitSince.assign(m_triggers.size(), -1);
    m_together.assign(m_triggers.size(), 1);
    m_place.assign(m_triggers.size(), 0);
    for (size_t from = 0; from < m_triggers.size();) {
        size_t to = from;
        while (to < m_triggers.size() && m_triggers.at(to).second == m_triggers.at(from).second)
            ++to;
        for (size_t i = from; i < to; ++i) {
            m_together[i] = static_cast<int>(to - from);
            m_place[i] = static_cast<int>(i - from);
        }
        from = to;
    }
    m_positions.clear();
    m_positionsTick = -1;
    m_firstOpen = 0;
    std::vector<int> channels;
    for (const Demand& d : m_triggers)
        if (std::find(channels.begin(), channels.end(), d.testChannel) == channels.end())
            channels.push_back(d.testChannel);
    m_channelCount = channels.size();
}

bool GuideDriver::showChannel(QWidget* window, int testChannel) {
    // The window's channel list names each channel by its test channel number first.
    auto* list = window->findChild<QComboBox*>(QStringLiteral("lblChnnelSelected"));
    if (!list) return false;
    const auto numberOf = [&](int index) {
        static const QRegularExpression lead(QStringLiteral("^\\D*(\\d+)"));
        const auto m = lead.match(list->itemText(index));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    if (list->currentIndex() >= 0 && numberOf(list->currentIndex()) == testChannel) return true;
    for (int i = 0; i < list->count(); ++i) {
        if (numberOf(i) != testChannel) continue;
        list->setCurrentIndex(i);
        emit list->activated(i);
        return true;
    }
    return false;
}

void GuideDriver::requestStop() {
    if (m_stopRequested) return;
    m_stopRequested = true;
    m_stopRequestClockMs = Clock::elapsedMs();
    m_sinceStopRequest.start();
    // The stop is followed up at the watching pace.
    pace();
}

void GuideDriver::setStopFollowUp(int againRealMs, int giveUpClockMs, int giveUpFloorRealMs) {
    m_stopAgainRealMs = againRealMs;
    m_giveUpClockMs = giveUpClockMs;
    m_giveUpFloorRealMs = giveUpFloorRealMs;
}

QWidget* GuideDriver::guideWindow(XTgToolbar** toolbar) {
    // The window of the last poll while it stays up: a search through every widget of the
    // program ten times a second would cost more than the rest of a run's display.
    if (m_window && m_toolbar && m_window->isVisible() && m_toolbar->window() == m_window) {
        *toolbar = m_toolbar;
        return m_window;
    }
    // Any visible top-level window with the host's toolbar in it: a message box or another
    // dialog on top of the test guide window does not hide it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* bar = top->findChild<XTgToolbar*>()) {
            *toolbar = bar;
            m_toolbar = bar;
            return top;
        }
    }
    return nullptr;
}

void GuideDriver::click(XTgToolbar* toolbar, int id) {
    if (!toolbar->hasButton(id)) return;
    TgButton* button = toolbar->Item(id);
    if (!button || !button->isEnabled()) return;
    // The click's handler may run a whole start with nested waits; polls meanwhile only watch.
    m_inClick = true;
    QPointer<QObject> alive(this);
    button->click();
    if (alive) m_inClick = false;
}

void GuideDriver::poll() {
    m_sincePoll.start();
    QPointer<QObject> alive(this);
    look();
    if (alive) pace();
}

void GuideDriver::look() {
    if (m_hook) m_hook();
    // While a click of ours is being handled (a start waits on the analyzers), only watch.
    if (m_inClick) return;
    XTgToolbar* toolbar = nullptr;
    QWidget* window = guideWindow(&toolbar);
    if (!window) {
        // The element closed its window itself after the run (automatic advance).
        if (m_sawRunning) m_ended = true;
        return;
    }
    if (window != m_window) {
        // The timer belongs to the plug-in's window: it is reached through its name, signal and
        // properties.
        m_resultTimer = window->findChild<QObject*>(QStringLiteral("tmrResultTimer"));
        if (m_resultTimer)
            connect(m_resultTimer, SIGNAL(Timer()), this, SLOT(countResultTick()), Qt::UniqueConnection);
        m_sinceAllowance.invalidate();
        // The run's end is seen as it comes, not at the next look.
        connect(toolbar, &XTgToolbar::RunStateChanged, this, &GuideDriver::pollSoon, Qt::UniqueConnection);
    }
    m_window = window;
    const long state = toolbar->RunState();

    if (m_closing) {
        // The element closes its window on Next; one that stays up is closed here.
        if (++m_closePolls >= kClosePolls) {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        }
        return;
    }
    if (!m_startClicked) {
        m_startClicked = true;
        click(toolbar, XTgToolbar::Start);
        if (!m_window) return;
        // The toolbar enters the running state as the start begins; the channels run when the
        // start has returned with Stop on. A start that failed leaves the running state or, with
        // the test guide window of the plug-in, stays in it with Stop off.
        const bool stopOn =
            toolbar->hasButton(XTgToolbar::Stop) && toolbar->Item(XTgToolbar::Stop)->isEnabled();
        if (toolbar->RunState() == 1 && stopOn) {
            m_sawRunning = true;
            m_runStartMs = Clock::elapsedMs();
        } else {
            m_closing = true;
            click(toolbar, XTgToolbar::Abort);
        }
        return;
    }
    if (state == 1 && m_stopRequested) {
        followUpStop(window, toolbar);
        return;
    }
    if (state == 1) {
        // Every demand due by now, one channel after the other; each channel's at its own time.
        Clocks clocks(*this);
        std::vector<int> waiting;
        QElapsedTimer pressing;
        pressing.start();
        for (auto i = nextDue(clocks, m_firstOpen, waiting); m_window && i;
             i = nextDue(clocks, *i + 1, waiting)) {
            if (!mayPress()) {
                // The rest once the next tick has ended (pace() arms the look for a tick that
                // does not come).
                break;
            }
            if (pressing.elapsed() >= kLookBudgetRealMs) {
                // The rest at the next turn of the event loop, after the ticks that are due.
                pollSoon();
                break;
            }
            const Demand demand = m_triggers.at(*i);
            // A press after the channel's end would reach the analyzer in no second of its run,
            // whatever the window's button shows of records it has not taken in yet.
            const bool pastTheEnd = m_pastTheEnd && m_pastTheEnd(demand, clocks.position(demand.testChannel));
            // A press past its second while the run is far behind its channel (the program stood
            // still, and the records of those seconds wait at the link) waits for the window's ticks
            // to take them in: the channel may have ended in them, and a press now would reach it
            // after its end. Seen ended then, it is not given (PastTheEnd, asked again).
            if (!pastTheEnd && waitsForTheRecords(*i, clocks)) {
                waiting.push_back(demand.testChannel);
                continue;
            }
            TgButton* button =
                toolbar->hasButton(kPcaTriggerButton) ? toolbar->Item(kPcaTriggerButton) : nullptr;
            const bool shown = !pastTheEnd && showChannel(window, demand.testChannel);
            if (shown && button && !button->isEnabled() && waitsForTheWindow(*i)) {
                // The channel's later demands wait behind it.
                waiting.push_back(demand.testChannel);
                continue;
            }
            m_handled[*i] = true;
            m_waitingSince[*i] = -1;
            while (m_firstOpen < m_handled.size() && m_handled.at(m_firstOpen))
                ++m_firstOpen;
            ++m_triggered;
            if (pastTheEnd) continue;
            // A click on a button that is off does nothing: the demand is not given, and that is
            // never left unsaid.
            if (!shown || (button && !button->isEnabled())) {
                if (m_refused) m_refused(demand);
                continue;
            }
            if (m_given) m_given(demand, clocks.position(demand.testChannel));
            QElapsedTimer press;
            press.start();
            QPointer<QObject> alive(this);
            click(toolbar, kPcaTriggerButton);
            if (!alive) return;
            // What the presses take, followed up at once and down slowly: the aim of a second's
            // presses must rather start early than see its last one late.
            const double took = static_cast<double>(press.nsecsElapsed()) / 1e6;
            m_pressedMs += took;
            m_pressRealMs = std::clamp(took > m_pressRealMs ? took : 0.8 * m_pressRealMs + 0.2 * took, 2.0, 50.0);
        }
        return;
    }
    if (m_sawRunning) leaveRun(window, toolbar);
}

bool GuideDriver::waitsForTheRecords(size_t index, Clocks& clocks) {
    const Demand& demand = m_triggers.at(index);
    const std::optional<int64_t> at = clocks.position(demand.testChannel);
    const std::optional<int> read = clocks.read(demand.testChannel);
    if (!at || !read || *at < static_cast<int64_t>(demand.second) * 1000) return false;
    // On time the run reads a channel's records a tick (a real second of the clock) behind where
    // its clock stands, and a busy machine a little more.
    const int64_t allowance = kReadBehindMs + static_cast<int64_t>(1000 * Clock::scale());
    const bool behind = *at - static_cast<int64_t>(*read + 1) * 1000 > allowance;
    qint64& since = m_readWaitSince.at(index);
    // Read up to where the clock stands, they may still wait for the tick that reads them to act
    // on them (its stop rules end the channel, as it decodes no more than it has read): a demand
    // past its second waits for the end of the tick under way.
    const bool tickUnderWay = m_resultTimer && m_resultTimer->property("ticking").toBool();
    if (!behind && !tickUnderWay) return false;
    if (since < 0) since = m_sinceStart.elapsed();
    return m_sinceStart.elapsed() - since < kReadWaitRealMs;
}

bool GuideDriver::waitsForTheWindow(size_t index) {
    if (!m_bolusUnderWay) return false;
    const Demand& demand = m_triggers.at(index);
    // The channel's record of the second before the asked one is what the analyzer showed as the
    // second began: a bolus under way there refuses the demand, as the button says.
    if (m_bolusUnderWay(demand.testChannel, demand.second - 1).value_or(false)) return false;
    qint64& since = m_waitingSince.at(index);
    if (since < 0) since = m_resultTicks;
    return m_resultTicks - since < kWindowTicks;
}

std::vector<GuideDriver::Demand> GuideDriver::demandsLeft() const {
    std::vector<Demand> left;
    for (size_t i = 0; i < m_triggers.size(); ++i)
        if (i >= m_handled.size() || !m_handled[i]) left.push_back(m_triggers[i]);
    return left;
}

void GuideDriver::takeEnd(QWidget* window, XTgToolbar* toolbar) {
    if (!m_abortedText.isEmpty()) {
        toolbar->StatusPanel()->setResult(orvex::resultstatus::kAborted);
        toolbar->StatusPanel()->setText(m_abortedText);
    }
    if (m_screenshot) m_guideShot = window->grab().toImage();
}

void GuideDriver::leaveRun(QWidget* window, XTgToolbar* toolbar) {
    m_ended = true;
    takeEnd(window, toolbar);
    m_closing = true;
    // Next hands the result over; a run that ended without a judgement leaves Next disabled,
    // and Back hands it over as well.
    if (toolbar->hasButton(XTgToolbar::Next) && toolbar->Item(XTgToolbar::Next)->isEnabled())
        click(toolbar, XTgToolbar::Next);
    else
        click(toolbar, XTgToolbar::Back);
}

void GuideDriver::followUpStop(QWidget* window, XTgToolbar* toolbar) {
    // A stop the element holds back to the end of the collection of records under way turns Stop
    // off until it has run: the stop is under way, as one inside the click is, and is neither
    // clicked again nor given up on.
    const bool stopOff =
        toolbar->hasButton(XTgToolbar::Stop) && !toolbar->Item(XTgToolbar::Stop)->isEnabled();
    if (m_stopClicks > 0 && stopOff) return;
    // Given up: the stop had no effect (the analyzers or the link server cannot take it). The
    // window is closed as it stands, which ends its modal show; the element hands over what it
    // measured, and whoever still holds the ports closes them when this program ends.
    const bool giveUp = m_stopClicks > 0 && Clock::elapsedMs() - m_stopRequestClockMs >= m_giveUpClockMs &&
                        m_sinceStopRequest.elapsed() >= m_giveUpFloorRealMs;
    if (giveUp) {
        m_forced = true;
        m_ended = true;
        m_closing = true;
        takeEnd(window, toolbar);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
        return;
    }
    if (m_stopClicks > 0 && m_sinceStopClick.elapsed() < m_stopAgainRealMs) return;
    ++m_stopClicks;
    m_sinceStopClick.start();
    click(toolbar, XTgToolbar::Stop);
}

} // namespace orvex::app
