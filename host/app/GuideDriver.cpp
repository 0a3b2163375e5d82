#include "host/app/GuideDriver.h"

#include "common/Clock.h"
#include "host/TgButton.h"
#include "host/XTgToolbar.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace orvex::app {

namespace {
// Polls after Next (or Abort) before the driver closes a window that stays up by itself.
constexpr int kClosePolls = 50;
} // namespace

GuideDriver::GuideDriver(QObject* parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &GuideDriver::poll);
}

void GuideDriver::start() {
    m_window.clear();
    m_toolbar.clear();
    m_startClicked = m_sawRunning = m_ended = m_closing = m_stopRequested = m_stopClicked = false;
    m_closePolls = m_triggered = 0;
    m_resultTicks = 0;
    m_guideShot = QImage();
    m_timer.start();
}

void GuideDriver::stop() {
    m_timer.stop();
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
        // The timer belongs to the plug-in's window: it is reached through its name and signal.
        if (QObject* timer = window->findChild<QObject*>(QStringLiteral("tmrResultTimer")))
            connect(timer, SIGNAL(Timer()), this, SLOT(countResultTick()), Qt::UniqueConnection);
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
        // The toolbar enters the running state as the start begins and leaves it again when the
        // start fails; still running once the start has returned, the channels run.
        if (toolbar->RunState() == 1) {
            m_sawRunning = true;
            m_runStartMs = Clock::elapsedMs();
        } else {
            m_closing = true;
            click(toolbar, XTgToolbar::Abort);
        }
        return;
    }
    if (state == 1 && m_stopRequested && !m_stopClicked) {
        m_stopClicked = true;
        click(toolbar, XTgToolbar::Stop);
        return;
    }
    if (state == 1) {
        const qint64 seconds = (Clock::elapsedMs() - m_runStartMs) / 1000;
        if (m_triggered < static_cast<int>(m_triggers.size()) && seconds >= m_triggers.at(m_triggered)) {
            ++m_triggered;
            click(toolbar, kPcaTriggerButton);
        }
        return;
    }
    if (m_sawRunning) {
        m_ended = true;
        if (m_screenshot) m_guideShot = window->grab().toImage();
        m_closing = true;
        // Next hands the result over; a run that ended without a judgement leaves Next disabled,
        // and Back hands it over as well.
        if (toolbar->hasButton(XTgToolbar::Next) && toolbar->Item(XTgToolbar::Next)->isEnabled())
            click(toolbar, XTgToolbar::Next);
        else
            click(toolbar, XTgToolbar::Back);
    }
}

} // namespace orvex::app
