#include "orvex/RunWatch.h"

#include "common/Clock.h"
#include "common/TimeTexts.h"
#include "host/TestSetup.h"
#include "orvex/GuideDriver.h"
#include "orvex/HostSetup.h"
#include "orvex/RunProgress.h"
#include "orvex/RunTexts.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace orvex::app {

namespace {

// "channel 2 lost", "channels 1 and 3 lost", "channels 1, 2 and 4 lost".
QString lostChannelsText(const QList<int>& numbers) {
    return channelsText(numbers) + QStringLiteral(" lost");
}

// "COM3 channel 1, COM4 channel 2".
QString analyzerChannelsText(const std::vector<InstrumentLink::Stop>& channels) {
    QStringList list;
    for (const auto& c : channels)
        list << QStringLiteral("COM%1 channel %2").arg(c.port).arg(c.key);
    return list.join(QStringLiteral(", "));
}

} // namespace

RunWatch::RunWatch(HostSetup& setup, QTextStream& out, QTextStream& err)
    : m_setup(setup), m_out(out), m_err(err) {
    m_real.start();
}

void RunWatch::begin(std::shared_ptr<Answers> made, std::shared_ptr<bool> interrupted) {
    // A test after one the watch broke off (a lost link server, a stall) waits on the link server
    // as long as its calls ask.
    InstrumentLink::liftLinkCallsEnd();
    m_made = made;
    m_interrupted = std::move(interrupted);
    m_sinceProgress.start();
    m_lastData.clear();
    m_lastChangeClock = 0;
    m_lastChangeRealMs = 0;
    m_stalled = false;
    m_lastLookRealMs = -1;
    m_takenInAtTick = 0;
    m_resumedRealMs = 0;
    m_channels.clear();
    m_abortedWhy.clear();
    m_abortedByLoss = false;
    m_stopAsked = false;
    m_pass = 0;
    m_passAnswers = nullptr;
    m_notesTaken = m_setup.notes().size();
    // A channel's note that it stopped by its own rule comes with the record that stopped it:
    // its reading then is its last, which the next look may no longer find (the access object of
    // a run of several is gone by then).
    m_setup.setNoteListener([this, made](const QString&) {
        if (!made->empty()) watchChannels(*made->back(), false);
        takeStopNotes();
    });
    m_setup.setDecliningQuestions(false);
    m_printTicks = qEnvironmentVariableIntValue("ORVEX_PRINT_RESULT_TICKS") != 0;
}

void RunWatch::attach(GuideDriver& driver, std::shared_ptr<TestSetup> runSetup) {
    m_runSetup = std::move(runSetup);
    m_driver = &driver;
    tellStopBound();
}

void RunWatch::detach() {
    m_setup.setNoteListener({});
    m_driver = nullptr;
    m_runSetup.reset();
    tellStopBound();
}

void RunWatch::setStopBoundListener(std::function<void()> listener) {
    m_stopBoundListener = std::move(listener);
    m_toldBound = -2;
    tellStopBound();
}

void RunWatch::tellStopBound() {
    const qint64 bound = m_driver ? stopBoundRealMs() : -1;
    if (bound == m_toldBound) return;
    m_toldBound = bound;
    if (m_stopBoundListener) m_stopBoundListener();
}

void RunWatch::watchChannels(const RunAnswers& answers, bool mayBreakOff) {
    // A Ctrl-C that came while the program was held (a call to a link server that does not answer)
    // came before the loss that call then found: it is taken first, and the run is interrupted.
    if (mayBreakOff && m_beforeBreakingOff && m_abortedWhy.isEmpty()) {
        const auto found = answers.channels();
        if (std::any_of(found.begin(), found.end(), [&](const RunAnswers::Channel& c) {
                const auto state = m_channels.find(c.testChannel);
                return c.lost && (state == m_channels.end() || !state->second.lost);
            }))
            m_beforeBreakingOff();
    }
    const auto channels = answers.channels();
    if (&answers != m_passAnswers && !channels.empty()) {
        // The next run starts once every channel of the run before has ended.
        for (auto& [number, state] : m_channels)
            if (!state.lost) state.ended = true;
        ++m_pass;
        m_passAnswers = &answers;
    }
    bool moreLost = false;
    // Channels found lost in one pass were lost by one error at one moment (a port that failed
    // takes all its channels at once): they share that moment, however long the breaking off of
    // the run for the first of them takes.
    std::optional<Moment> lostNow;
    for (const RunAnswers::Channel& c : channels) {
        if (c.testChannel < 1) continue;
        ChannelState& state = m_channels[c.testChannel];
        state.pass = std::max(m_pass, 1);
        if (!c.data.isEmpty()) state.data = c.data;
        state.waiting = c.waiting;
        if (c.lost && !state.lost && mayBreakOff) {
            state.lost = true;
            // The access object's message ends in a full stop; here it stands inside a sentence.
            state.lostText = withoutFullStop(c.lostText);
            if (!lostNow) lostNow = momentNow();
            state.lostAt = lostNow->into;
            state.lostWhen = lostNow->when;
            if (abortRun(QStringLiteral("broken off"), lostChannelsText({c.testChannel}), *lostNow))
                m_abortedByLoss = true;
            else
                moreLost = true;
        }
        // Ended before anyone asked for a stop: by its own stop rule.
        if (!m_stopAsked && c.ended) state.ended = true;
        state.onAnalyzer = {c.port, c.key, c.stopCommand};
    }
    // The window's status names every channel lost by now, not only the first.
    if (moreLost) nameEveryLostChannel();
    // The analyzers and the channels armed on them make the stop's bound.
    tellStopBound();
}

void RunWatch::takeStopNotes() {
    static const QRegularExpression stopNote(QStringLiteral("^channel (\\d+) stopped: (.+)$"));
    const QStringList& notes = m_setup.notes();
    for (; m_notesTaken < notes.size(); ++m_notesTaken) {
        const auto match = stopNote.match(notes.at(m_notesTaken));
        if (!match.hasMatch()) continue;
        ChannelState& state = m_channels[match.captured(1).toInt()];
        if (state.lost) continue;
        state.ended = true;
        state.endedBy = match.captured(2);
    }
}

void RunWatch::lookBeforeTheStop() {
    if (m_made && !m_made->empty()) watchChannels(*m_made->back());
    takeStopNotes();
}

void RunWatch::watchForStall(const RunAnswers& answers) {
    // A look long after the one before: the program stood still, or a call waited long. What the
    // analyzers sent meanwhile waits at the link for the next ticks to take it in. The silence is
    // counted from the first look at the run measuring: before it the channels were not yet started.
    const qint64 nowReal = m_real.elapsed();
    const qint64 nowClock = Clock::elapsedMs();
    if (m_lastLookRealMs < 0) {
        m_lastChangeClock = nowClock;
        m_lastChangeRealMs = nowReal;
    } else if (nowReal - m_lastLookRealMs >= kLateLookRealMs && m_driver) {
        noteLateLook();
    }
    m_lastLookRealMs = nowReal;

    // Only channels that still run are expected to deliver: once every channel has ended by its
    // own stop rule, the element's own ending may take a while on a loaded machine, and that is
    // no stall; nor is a channel's wait for its pump, however long the lab takes to start it.
    QString data;
    bool expecting = false;
    bool anyLost = false;
    bool anyWaiting = false;
    for (const RunAnswers::Channel& c : answers.channels()) {
        data += c.data;
        if (c.lost)
            anyLost = true;
        else if (c.waiting)
            anyWaiting = true;
        else if (!c.ended)
            expecting = true;
    }
    // Once the channels a loss left have all ended by their own rules, nothing is to come: the
    // run is stopped at once, broken off by the loss alone, rather than waiting out the silence
    // of the lost channels as if the analyzers had gone quiet. A channel still waiting for its
    // pump has its measurement to come.
    if (anyLost && !expecting && !anyWaiting && m_abortedByLoss) {
        if (!m_stopAsked) requestStop();
        return;
    }
    // After the program stood still, the silence is judged on what the next ticks took in; should
    // no tick come, the real-time floor after it ends the wait all the same.
    const bool takenIn = !m_driver || m_driver->resultTicks() >= m_takenInAtTick ||
                         nowReal - m_resumedRealMs > kStallFloorRealMs;
    if (data != m_lastData || !expecting) {
        m_lastData = data;
        m_lastChangeClock = nowClock;
        m_lastChangeRealMs = nowReal;
    } else if (!m_stalled && takenIn && nowClock - m_lastChangeClock > kStallClockMs &&
               nowReal - m_lastChangeRealMs > kStallFloorRealMs) {
        if (m_beforeBreakingOff && m_abortedWhy.isEmpty()) {
            m_beforeBreakingOff();
            if (m_stopAsked) return;
        }
        m_stalled = true;
        m_err << "orvex: no new data from the analyzers for " << kStallClockMs / 1000
              << " s; the run is stopped" << Qt::endl;
        m_stopAsked = true;
        abortRun(QStringLiteral("broken off"), QStringLiteral("no new data from the analyzers"));
        requestStop();
    }
}

void RunWatch::noteLateLook() {
    // The time between the looks stays in the silence: analyzers that sent nothing meanwhile
    // either are found out once the ticks have looked at the link. Whether the program itself
    // stood still or a call waited on the link server, the run frame's heartbeat tells, and the
    // frame says so.
    m_takenInAtTick = m_driver->resultTicks() + kTicksToTakeIn;
    m_resumedRealMs = m_real.elapsed();
}

void RunWatch::showProgress(const RunAnswers& answers, long testId) {
    // The looks follow the result ticks: a round due a little after this look comes now rather
    // than a whole tick late.
    if (m_sinceProgress.elapsed() + GuideDriver::kPollMs < kProgressMs) return;
    m_sinceProgress.restart();
    // One write for the round, not one for each line.
    for (const QString& line : RunProgress::lines(answers.channels(), testId))
        m_out << line << '\n';
    if (m_printTicks && m_driver) m_out << "  result ticks " << m_driver->resultTicks() << '\n';
    m_out << Qt::flush;
}

RunWatch::Moment RunWatch::momentNow() const {
    return momentAgo(0);
}

RunWatch::Moment RunWatch::momentAgo(qint64 realMs) const {
    // The run's clock ran at its scale meanwhile.
    const auto clockAgo = static_cast<qint64>(static_cast<double>(realMs) * Clock::scale());
    const qint64 into =
        m_driver && m_driver->sawRunning() ? Clock::elapsedMs() - clockAgo - m_driver->runStartClockMs() : 0;
    return {QDateTime::currentDateTime().addMSecs(-realMs),
            SecondsToTimeString(std::max<qint64>(0, into) / 1000)};
}

bool RunWatch::abortRun(const QString& reason, const QString& detail, std::optional<Moment> at) {
    // A run being stopped does not go on with the run of its remaining channels.
    m_setup.setDecliningQuestions(true);
    // A run that ended by itself keeps its judgement, whatever comes after its end.
    if (!m_abortedWhy.isEmpty() || !m_driver || !m_runSetup || m_driver->runEnded()) return false;
    const Moment moment = at ? *at : momentNow();
    m_abortedWhy = QStringLiteral("%1 at %2, %3 into the run")
                       .arg(reason, moment.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), moment.into);
    if (!detail.isEmpty()) m_abortedWhy += QStringLiteral(": ") + detail;
    // Whichever way the window is left now, or closed when the stop has no effect, the element
    // closes its result as aborted and keeps what was measured.
    m_runSetup->setHandOverAborted(true);
    m_driver->showAborted(capitalised(m_abortedWhy));
    return true;
}

void RunWatch::nameEveryLostChannel() {
    if (!m_abortedByLoss) return;
    QList<int> lostNumbers;
    for (const auto& [number, state] : m_channels)
        if (state.lost) lostNumbers << number;
    m_abortedWhy = m_abortedWhy.left(m_abortedWhy.lastIndexOf(QStringLiteral(": "))) + QStringLiteral(": ") +
                   lostChannelsText(lostNumbers);
    if (m_driver) m_driver->showAborted(capitalised(m_abortedWhy));
}

void RunWatch::interruptAnswers() {
    // A priming wait under way ends at once; an access object made later is told as it is made.
    if (m_interrupted) *m_interrupted = true;
    if (m_made)
        for (const auto& a : *m_made)
            a->interrupt();
}

void RunWatch::requestStop() {
    if (!m_driver) return;
    m_stopAsked = true;
    // The stop is given up once its time has passed, and a call to a link server that does not
    // answer (held still) must not hold it past that: each would wait out the bus's time-out.
    InstrumentLink::endLinkCallsIn(static_cast<int>(giveUpRealMs()));
    m_driver->requestStop();
}

void RunWatch::stopChannelsOfLostLinkServer() {
    std::vector<InstrumentLink::Stop> started;
    for (const auto& [number, state] : m_channels)
        if (state.lost || !state.ended) started.push_back(state.onAnalyzer);
    if (started.empty()) return;
    const InstrumentLink::StopOutcome outcome = InstrumentLink::stopChannelsOfLostLinkServer(started);
    if (!outcome.serverGone) return;
    if (!outcome.stopped.empty())
        m_err << "orvex: the link server has gone; a new one stopped the run's channels on the analyzers: "
              << analyzerChannelsText(outcome.stopped) << Qt::endl;
    if (!outcome.alreadyStopped.empty())
        m_err << "orvex: the link server has gone; the run's channels on the analyzers had stopped already: "
              << analyzerChannelsText(outcome.alreadyStopped) << " (the analyzer reports them idle)"
              << Qt::endl;
    if (outcome.notStopped.empty()) return;
    QStringList ports;
    for (const auto& c : outcome.notStopped)
        if (!ports.contains(QStringLiteral("COM%1").arg(c.port)))
            ports << QStringLiteral("COM%1").arg(c.port);
    const QString howToFree =
        QStringLiteral("switch ") +
        (ports.size() > 1 ? QStringLiteral("the analyzers on ") : QStringLiteral("the analyzer on ")) +
        ports.join(QStringLiteral(", ")) + QStringLiteral(" off and on");
    if (outcome.busGone) {
        // Nothing can be asked for without a bus; the server that lost it stops them as it ends.
        m_err
            << "orvex: the session bus has gone; its link server stops the run's channels on the analyzers ("
            << analyzerChannelsText(outcome.notStopped) << ") as it ends. Should they still be measuring (a "
            << "test on them is refused as running in another test), " << howToFree << Qt::endl;
        return;
    }
    m_err << "orvex: the link server has gone, and these channels on the analyzers could not be stopped: "
          << analyzerChannelsText(outcome.notStopped) << " ("
          << QStringList(outcome.reasons.begin(), outcome.reasons.end()).join(QStringLiteral("; "))
          << "); they may still be measuring, and a test on them is refused until they stop: " << howToFree
          << Qt::endl;
}

std::set<int> RunWatch::analyzerPorts() const {
    std::set<int> ports;
    for (const auto& [number, state] : m_channels)
        if (state.onAnalyzer.port > 0) ports.insert(state.onAnalyzer.port);
    return ports;
}

qint64 RunWatch::giveUpRealMs() const {
    return std::max<qint64>(Clock::toRealMs(kStallClockMs), kStallFloorRealMs) + kStopAgainRealMs;
}

qint64 RunWatch::stopBoundRealMs() const {
    // The driver gives a stop without effect up once the give-up time has passed, but it looks
    // only between its Stop clicks, and a click waits out the reply time of each analyzer that
    // does not answer: for its stop, and for the status asked after a stop without reply (an
    // analyzer that answers neither is then lost, and not asked again by a later click; one that
    // answers its status is not waited for at its later stops).
    // Nor can it look before the call to the link server under way as the stop is asked has
    // ended: a server that does not answer (held still) keeps that call the bus's whole time-out.
    // The calls after it end by the give-up time (InstrumentLink::endLinkCallsAfterSignal).
    const qint64 givenUp = std::max<qint64>(giveUpRealMs(), InstrumentLink::longestLinkCallRealMs());
    const qint64 replies = static_cast<qint64>(std::max<size_t>(analyzerPorts().size(), 1)) * 2 *
                           InstrumentLink::replyWaitRealMs();
    // A channel armed on an analyzer that answers is started before its stop and asked its status
    // until it runs: six pauses of half a clock second at most, each with its exchange. On an
    // analyzer that does not answer, the first status asked without answer loses it (one of the
    // reply waits above), and its other channels are asked nothing.
    qint64 armed = 0;
    for (const auto& [number, state] : m_channels)
        if (state.waiting && !state.lost && !state.ended)
            armed += Clock::toRealMs(kArmedStopClockMs) + kArmedStopRealMs;
    return givenUp + replies + armed;
}

QString RunWatch::channelReport(bool stopTookEffect, long testId) const {
    // A lost analyzer stops none of the other channels: they go on to their own end, which may
    // come long after the loss.
    const QString ended = m_abortedByLoss ? QStringLiteral("ended by its rule") : QStringLiteral("had ended");
    QStringList parts;
    for (const auto& [number, state] : m_channels) {
        // A channel of a run of the remaining channels measured from that run's start: said so,
        // beside the element's time in the why.
        QString measured = RunProgress::measured(state.data, testId);
        if (state.pass > 1) {
            const int comma = measured.indexOf(QStringLiteral(", "));
            measured.insert(
                comma < 0 ? measured.size() : comma,
                state.pass == 2
                    ? QStringLiteral(" into the run of the remaining channels")
                    : QStringLiteral(" into run %1 of the remaining channels").arg(state.pass - 1));
        }
        if (state.lost && RunProgress::noReading(state.data, testId))
            parts << QStringLiteral("channel %1 lost with no reading%2")
                         .arg(number)
                         .arg(m_abortedByLoss || state.lostText.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (%1)").arg(state.lostText));
        else if (!state.lost && !state.ended && (testId == 100 || testId == 300) &&
                 RunProgress::noReading(state.data, testId))
            // Its pump never ran for the test (an auto-start channel still armed): nothing measured.
            parts << QStringLiteral("channel %1 waited for its pump: no reading").arg(number);
        else if (state.lost && (m_abortedByLoss || state.lostText.isEmpty()))
            // The lead of the note named why, with the other channels the same loss broke off.
            parts << QStringLiteral("channel %1 lost (%2)").arg(number).arg(measured);
        else if (state.lost)
            parts << QStringLiteral("channel %1 lost (%2, %3)").arg(number).arg(state.lostText, measured);
        else if (state.ended && !state.endedBy.isEmpty())
            parts << QStringLiteral("channel %1 %2: %3 (%4)").arg(number).arg(ended, state.endedBy, measured);
        else if (state.ended)
            parts << QStringLiteral("channel %1 %2 (%3)").arg(number).arg(ended, measured);
        else
            parts << QStringLiteral("channel %1 %2 (%3)")
                         .arg(number)
                         .arg(stopTookEffect ? QStringLiteral("stopped") : QStringLiteral("not stopped"),
                              measured);
    }
    return parts.join(QStringLiteral(", "));
}

std::vector<RunWatch::Loss> RunWatch::losses() const {
    // "COM4: Unable to read from port": the analyzer's port, then the reason. One reason on
    // several analyzers (a link server gone) is one loss, its ports named together.
    static const QRegularExpression onPort(QStringLiteral("^(COM\\d+): (.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    struct Found {
        QString reason;
        QStringList ports;
        Loss loss;
    };
    std::vector<Found> found;
    for (const auto& [number, state] : m_channels) {
        if (!state.lost) continue;
        const auto match = onPort.match(state.lostText);
        const QString reason = match.hasMatch() ? match.captured(2) : state.lostText;
        auto f = std::find_if(found.begin(), found.end(), [&](const Found& x) { return x.reason == reason; });
        if (f == found.end()) f = found.insert(found.end(), Found{reason, {}, {}});
        if (match.hasMatch() && !f->ports.contains(match.captured(1))) f->ports << match.captured(1);
        f->loss.channels << number;
        const QString when =
            QStringLiteral("at %1, %2 into the run")
                .arg(state.lostWhen.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), state.lostAt);
        auto moment = std::find_if(f->loss.moments.begin(), f->loss.moments.end(),
                                   [&](const auto& m) { return m.first == when; });
        if (moment == f->loss.moments.end())
            f->loss.moments.push_back({when, {number}});
        else
            moment->second << number;
    }
    std::vector<Loss> losses;
    for (Found& f : found) {
        f.loss.why = f.ports.isEmpty() || f.reason.isEmpty()
                         ? f.reason
                         : listed(f.ports) + QStringLiteral(": ") + f.reason;
        losses.push_back(std::move(f.loss));
    }
    return losses;
}

QString RunWatch::lostChannelsLead() const {
    // Each loss is named once, after the channels it broke off; channels it broke off at
    // different moments are named each with their moment.
    QStringList leads;
    for (const Loss& loss : losses()) {
        QStringList moments;
        for (const auto& [when, numbers] : loss.moments)
            moments << (moments.isEmpty() ? QStringLiteral("%1 broken off %2") : QStringLiteral("%1 %2"))
                           .arg(channelsText(numbers), when);
        leads << moments.join(QStringLiteral(", ")) +
                     (loss.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(loss.why));
    }
    return leads.join(QStringLiteral("; "));
}

} // namespace orvex::app
