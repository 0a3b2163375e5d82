#include "orvex/ElementRun.h"

#include "common/Clock.h"
#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"
#include "common/TerminationSignals.h"
#include "common/TestTypes.h"
#include "common/TimeTexts.h"
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ResultStatus.h"
#include "host/TestSetup.h"
#include "orvex/BolusDemands.h"
#include "orvex/CommandLine.h"
#include "orvex/ElementChecks.h"
#include "orvex/ErrorText.h"
#include "orvex/HostSetup.h"
#include "orvex/InstrumentLink.h"
#include "orvex/RunOutputs.h"
#include "orvex/RunProgress.h"
#include "orvex/RunScale.h"
#include "orvex/RunTexts.h"
#include "orvex/RunWatch.h"
#include "orvex/TestDocument.h"
#include "orvex/VerdictNotes.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace orvex::app {

namespace rs = orvex::resultstatus;

namespace {

// The runner's note in a result's comment begins so; a later run replaces it.
const QString& kNoteLead = kHeadlessNoteLead;
const char* const kDemandNotGivenWhy = "the PCA Trigger button was off";
const char* const kDemandInABolus = ": a bolus was under way";

// Why a demand was not given, the one reason that applied: the button is off while the channel's
// pump delivers a bolus, which its newest record shows (more bolus starts than ends); otherwise
// the button was off for a reason the records do not show.
QString demandNotGivenWhy(const QString& data) {
    const QString record = data.section(QLatin1Char(';'), -2, -2);
    const QStringList parts =
        orvex::LiveRecordFields::fieldOf(400, record, orvex::RecordField::BolusText).split(QStringLiteral("^^"));
    bool started = false, ended = false;
    const bool inABolus = parts.size() >= 3 && parts[1].toLongLong(&started) > parts[2].toLongLong(&ended) &&
                          started && ended;
    return QString::fromLatin1(kDemandNotGivenWhy) + (inABolus ? QString::fromLatin1(kDemandInABolus) : QString());
}

// "demand at 45 s was", "demands at 45 s and 90 s were" ("demands at 45 s to channel 1 and 45 s
// to channel 2 were" when the run gave demands to several channels): `between` stands before the
// verb.
QString demandsAt(const std::vector<DemandWatch::Demand>& demands, bool severalChannels, const QString& between) {
    QStringList at;
    for (const DemandWatch::Demand& d : demands)
        at << (severalChannels ? QStringLiteral("%1 s to channel %2").arg(d.second).arg(d.testChannel)
                               : QStringLiteral("%1 s").arg(d.second));
    const bool one = at.size() == 1;
    return (one ? QStringLiteral("demand at ") : QStringLiteral("demands at ")) + listed(at) + between +
           (one ? QStringLiteral("was") : QStringLiteral("were"));
}

// "the bolus demands at 45 s and 90 s were not given: ..." for the result's note, the demands of
// one reason together, each group with its reason.
QString demandsNotGivenText(const std::vector<std::pair<DemandWatch::Demand, QString>>& demands,
                            bool severalChannels) {
    QStringList reasons;
    for (const auto& d : demands)
        if (!reasons.contains(d.second)) reasons << d.second;
    QStringList groups;
    for (const QString& why : reasons) {
        std::vector<DemandWatch::Demand> same;
        for (const auto& d : demands)
            if (d.second == why) same.push_back(d.first);
        groups << QStringLiteral("the bolus ") + demandsAt(same, severalChannels, QStringLiteral(" ")) +
                      QStringLiteral(" not given: ") + why;
    }
    return groups.join(QStringLiteral("; "));
}

// The result's rows of the demands no bolus answered, by test channel and the demand's number
// among the channel's: what the row says followed it, without its head ("inside the lockout
// time: no bolus followed, as a pump may ignore it" of "Bolus demand at 00:00:54 inside ...").
std::map<std::pair<int, int>, QString> demandRowTexts(IResultData& result) {
    static const QRegularExpression key(QStringLiteral("^Demand(Unanswered|InLockout)(\\d+)_(\\d+)$"));
    static const QRegularExpression head(QStringLiteral("^Bolus demand at \\d+:\\d\\d:\\d\\d "));
    std::map<std::pair<int, int>, QString> texts;
    for (long i = 1; i <= result.MeasurementCount(); ++i) {
        const auto m = result.Measurement(Variant(static_cast<int32_t>(i)));
        const auto match = m ? key.match(m->Key()) : QRegularExpressionMatch();
        if (match.hasMatch())
            texts[{match.captured(2).toInt(), match.captured(3).toInt()}] =
                m->Description().trimmed().remove(head);
    }
    return texts;
}

// "bolus demand for 73 s to channel 1: given in second 73 of the channel, answered by bolus 2,
// which began in second 73": the second asked, the second the demand came in by the rule the result's
// rows use, and what followed it ("..., inside the lockout time: no bolus followed, as a pump may
// ignore it" from the demand's row). No ";": the report takes it for the end of a row.
QString demandAccount(const DemandWatch::Account& a, const std::map<std::pair<int, int>, QString>& rows) {
    QString text = QStringLiteral("bolus demand for %1 s to channel %2: given in second %3 of the channel")
                       .arg(a.asked)
                       .arg(a.testChannel)
                       .arg(a.named);
    if (a.named > a.asked) {
        const int by = a.named - a.asked;
        text += (by == 1 ? QStringLiteral(", a second after the one asked")
                         : QStringLiteral(", %1 seconds after the one asked").arg(by)) +
                (a.late && !a.lateWhy.isEmpty() ? QStringLiteral(" (") + a.lateWhy + QLatin1Char(')')
                 : a.late ? QStringLiteral(" (the run fell behind and gave it as soon as it could)")
                          : QStringLiteral(" (it reached the analyzer after the asked second's end)"));
    } else if (a.named < a.asked) {
        // Records that trail their second by more than half a second show the channel's clock
        // behind: the limit of one-second records.
        text += QStringLiteral(", as the channel's records placed it");
    }
    // A bolus begins at the start of its first second of flow: the second that ends a second
    // later, as the channel's seconds are counted.
    if (a.bolus > 0)
        return text + QStringLiteral(", answered by bolus %1, which began in second %2")
                          .arg(a.bolus)
                          .arg(std::llround(std::max(0.0, a.bolusStart)) + 1);
    // What the demand's row says followed it, in this one line: the demand is said once.
    const auto row = rows.find({a.testChannel, a.number});
    if (row != rows.end() && !row->second.isEmpty()) return text + QStringLiteral(", ") + row->second;
    return text + QStringLiteral(", not answered");
}

} // namespace

ElementRun::ElementRun(const Parts& parts, int index)
    : m_document(parts.document), m_options(parts.options), m_setup(parts.setup), m_out(parts.out),
      m_err(parts.err), m_watch(parts.watch), m_outputs(parts.outputs), m_signal(parts.signal),
      m_index(index), m_element(parts.document.elements().at(static_cast<size_t>(index))) {}

RunAnswers* ElementRun::current() const {
    return m_made->empty() ? nullptr : m_made->back().get();
}

ElementRun::Outcome ElementRun::run() {
    installAnswers();
    m_document.forgetLostChannels(m_element);
    hookDriver();
    perform();
    takeTheEnd();

    Outcome outcome;
    outcome.aborted = m_watch.abortedWhy();
    outcome.started = m_driver.sawRunning();
    outcome.ended = m_driver.runEnded();
    const auto result = m_element->Result();
    outcome.status = result ? result->Status() : rs::kNotJudged;
    const auto& committed = m_runSetup->committed();
    outcome.kept = result && (std::find(committed.begin(), committed.end(), m_element) != committed.end() ||
                              result->MeasurementCount() > 0);
    outcome.problem = problemsOf(outcome);
    // The result says how its run ended when it did not end by itself: why and when, each
    // channel's state and what it measured, and where that is kept. A note of an earlier run is
    // replaced.
    if (result && outcome.started) noteOnResult(outcome, *result);
    if (m_options.screenshots) m_outputs.saveScreenshots(m_index, m_driver.guideScreenshot());
    return outcome;
}

void ElementRun::installAnswers() {
    RunAnswers::Settings settings;
    settings.scanPorts = m_options.ports;
    settings.channels = m_options.channelChoice;
    settings.primeAnswer = m_options.prime;
    settings.cancelStop = m_options.cancelStop;
    auto made = std::make_shared<std::vector<std::shared_ptr<RunAnswers>>>();
    auto interrupted = std::make_shared<bool>(m_signal != 0);
    // The demands' boluses are read from every pass's records: a look now and then misses the
    // records of the passes between, and with them the start of a bolus that began there. A run
    // without demands keeps no accounts, and its passes are not read for them.
    const bool demands =
        std::any_of(m_options.channelChoice.begin(), m_options.channelChoice.end(),
                    [&](const RunAnswers::Choice& c) { return !m_options.triggersOf(c.testChannel).empty(); });
    std::shared_ptr<std::function<void()>> seen;
    if (demands)
        seen = std::make_shared<std::function<void()>>([this] {
            if (RunAnswers* a = current()) m_demands.seen(a->channels());
        });
    m_recordsSeen = seen;
    InstrumentLink::installAnswers(settings, [made, interrupted, seen](const std::shared_ptr<RunAnswers>& a) {
        if (*interrupted) a->interrupt();
        if (seen)
            a->setRecordsHook([weak = std::weak_ptr<std::function<void()>>(seen)] {
                if (const auto hook = weak.lock()) (*hook)();
            });
        made->push_back(a);
    });
    m_made = made;
    m_watch.begin(made, interrupted);
}

void ElementRun::hookDriver() {
    // The demands reach every channel handed in: each its own, else the run's.
    std::vector<GuideDriver::Demand> demands;
    std::set<int> demanded;
    std::set<int> channels;
    for (const RunAnswers::Choice& c : m_options.channelChoice) {
        channels.insert(c.testChannel);
        for (int second : m_options.triggersOf(c.testChannel)) {
            demands.push_back({second, c.testChannel});
            demanded.insert(c.testChannel);
        }
    }
    // A run of several channels names each demand's channel, also where one channel has them all.
    m_demandsToSeveral = channels.size() > 1;
    m_stopTimes.clear();
    m_lockouts.clear();
    if (!demanded.empty())
        if (const auto rows = ElementChecks::channelRows(m_element))
            for (int channel : demanded)
                if (channel >= 1 && channel <= rows->size()) {
                    if (const auto stop = BolusDemands::stopTime(rows->at(channel - 1)))
                        m_stopTimes[channel] = {stop->second, stop->text};
                    const QString lockout =
                        SettingsRow(testtype::kIds[3], rows->at(channel - 1)).field(RowField::Lockout);
                    if (const auto seconds = TimeTextSeconds(QStringLiteral("00:") + lockout))
                        m_lockouts[channel] = {*seconds, lockout};
                }
    m_driver.setTriggers(std::move(demands));
    m_driver.setTakeScreenshot(m_options.screenshots);
    m_driver.setStopFollowUp(RunWatch::kStopAgainRealMs, RunWatch::kStallClockMs,
                             RunWatch::kStallFloorRealMs);
    m_driver.setDemandRefusedHook([this](const GuideDriver::Demand& d) {
        QString data;
        if (const RunAnswers* a = current())
            for (const RunAnswers::Channel& c : a->channels())
                if (c.testChannel == d.testChannel) data = c.data;
        const QString why = demandNotGivenWhy(data);
        m_demandsNotGiven.push_back({{d.testChannel, d.second}, why});
        m_out << "Note: the bolus " << demandsAt({{d.testChannel, d.second}}, m_demandsToSeveral, QStringLiteral(" "))
              << " not given: " << why << Qt::endl;
    });
    m_driver.setPastTheEnd([this](const GuideDriver::Demand& d, std::optional<int64_t> clockMs) {
        return pastTheEnd(d, clockMs) || insideALateLockout(d, clockMs);
    });
    m_driver.setDemandGivenHook([this](const GuideDriver::Demand& d, std::optional<int64_t> clockMs) {
        if (RunAnswers* a = current()) m_demands.seen(a->channels());
        // Past the asked second's end on the channel's clock: the run fell behind (a program held
        // up, a loaded machine) and gives it at once, in a later second; said as it happens.
        const bool late = clockMs && *clockMs >= static_cast<int64_t>(d.second) * 1000;
        // Or its analyzer had not answered the trigger of another of its channels: it takes its
        // next command once it has answered the one before, and the answer may come seconds late.
        QString why;
        if (const auto held = m_driver.heldBy(); late && held)
            why = QStringLiteral(
                      "it waited for the analyzer's answer to the bolus demand to channel %1, which "
                      "took %2 s: an analyzer takes its next command once it has answered the one before")
                      .arg(held->demand.testChannel)
                      .arg(QString::number(held->pressRealMs * Clock::scale() / 1000, 'f', 1));
        m_demands.given(d.testChannel, d.second, late, why,
                        clockMs ? static_cast<int>(*clockMs / 1000) + 1 : -1);
        // Said once the press has gone out, with the second it came in (sayLateDemands).
        const size_t n = m_givenCount[d.testChannel]++;
        if (late) m_lateDemands.push_back({d, n, why});
    });
    // A button the window has left off on records older than the run has read waits for them.
    m_driver.setBolusUnderWay([this](int testChannel, int second) -> std::optional<bool> {
        if (const RunAnswers* a = current())
            for (const RunAnswers::Channel& c : a->channels())
                if (c.testChannel == testChannel) return RunProgress::bolusUnderWayAt(c.data, second);
        return std::nullopt;
    });
    // The demands are aimed inside their seconds by where the link reckons each channel's clock.
    m_driver.setChannelPosition([this](int testChannel) -> std::optional<int64_t> {
        const RunAnswers* a = current();
        return a ? a->channelClockMs(testChannel) : std::nullopt;
    });
    // Records that trail their second leave that clock behind the analyzer's: the aim allows
    // for it.
    m_driver.setChannelTrail([this](int testChannel) -> int64_t {
        const RunAnswers* a = current();
        return a ? a->recordTrailMs(testChannel) : 0;
    });
    // Each channel's analyzer by its port: a press for one waits on no other analyzer's answer.
    m_driver.setChannelAnalyzer([this](int testChannel) -> std::optional<int> {
        for (const RunAnswers::Choice& c : m_options.channelChoice)
            if (c.testChannel == testChannel) return c.comPort;
        return std::nullopt;
    });
    m_driver.setPollHook([this] { look(); });
    // Each demand at its channel's own second, as the run counts it.
    m_driver.setChannelClock([this](int testChannel) -> std::optional<int> {
        const RunAnswers* a = current();
        if (!a) return std::nullopt;
        for (const RunAnswers::Channel& c : a->channels())
            if (c.testChannel == testChannel) return RunProgress::clockSeconds(c.data, m_element->TestID());
        return std::nullopt;
    });
}

bool ElementRun::pastTheEnd(const GuideDriver::Demand& d, std::optional<int64_t> clockMs) {
    // A demand whose second is still to come, or under way, is given in it: a channel's run ends
    // after its last second, and a demand at the stop time's own second comes before the record
    // that stops it.
    if (!clockMs || *clockMs < static_cast<int64_t>(d.second) * 1000) return false;
    // The run fell behind past the demand's second (a program held up): a press now goes out in
    // the channel's second after its clock, which its run may have ended before. The records that
    // would show that end may still wait at the link, and the window's button with them.
    const int pressedIn = static_cast<int>(*clockMs / 1000) + 1;
    BolusDemands::Left left{BolusDemands::Left::EndedMeanwhile, d.testChannel, QString()};
    const auto stop = m_stopTimes.find(d.testChannel);
    const auto state = m_watch.channels().find(d.testChannel);
    if (stop != m_stopTimes.end() && pressedIn > stop->second.first) {
        left.endSecond = stop->second.first;
        left.detail = QStringLiteral("its stop time, %1").arg(stop->second.second);
    } else if (state != m_watch.channels().end() && state->second.ended && !state->second.lost) {
        left.detail = state->second.endedBy;
    } else if (stoppedByTheRun(d.testChannel)) {
        // Its stop rule fired and the run is stopping it (its notes not said yet): ended.
    } else {
        return false;
    }
    const QString why = BolusDemands::notGivenWhy(left);
    m_demandsNotGiven.push_back({{d.testChannel, d.second}, why});
    m_out << "Note: the bolus "
          << demandsAt({{d.testChannel, d.second}}, m_demandsToSeveral, QStringLiteral(" "))
          << " not given: " << why << Qt::endl;
    return true;
}

bool ElementRun::insideALateLockout(const GuideDriver::Demand& d, std::optional<int64_t> clockMs) {
    const auto lockout = m_lockouts.find(d.testChannel);
    if (lockout == m_lockouts.end()) return false;
    // A press now reaches the analyzer in the second its clock is in, not before the one asked.
    const int pressedIn = clockMs ? std::max(d.second, static_cast<int>(*clockMs / 1000) + 1) : d.second;
    // The seconds the analyzer took the channel's demands in, where the link's records showed them.
    if (RunAnswers* a = current()) {
        m_demands.seen(a->channels());
        m_demands.takenIn(d.testChannel, a->triggerSeconds(d.testChannel));
    }
    const auto late = m_demands.insideALateLockout(d.testChannel, d.second, pressedIn, lockout->second.first);
    if (!late) return false;
    const QString why =
        QStringLiteral(
            "the run fell behind (the demand for %1 s came %2 late), and the lockout (%3) after the "
            "bolus then lasts until second %4 of the channel: the press would reach the pump inside "
            "it, where it was not asked to come")
            .arg(late->askedBefore)
            .arg(late->lateBy == 1 ? QStringLiteral("a second") : QStringLiteral("%1 s").arg(late->lateBy))
            .arg(lockout->second.second)
            .arg(static_cast<int>(std::ceil(late->until)));
    m_demandsNotGiven.push_back({{d.testChannel, d.second}, why});
    m_out << "Note: the bolus "
          << demandsAt({{d.testChannel, d.second}}, m_demandsToSeveral, QStringLiteral(" "))
          << " not given: " << why << Qt::endl;
    return true;
}

bool ElementRun::stoppedByTheRun(int testChannel) const {
    const RunAnswers* a = current();
    if (!a || m_driver.stopRequested()) return false;
    for (const RunAnswers::Channel& c : a->channels())
        if (c.testChannel == testChannel) return c.stopped && !c.lost;
    return false;
}

void ElementRun::sayLateDemands(bool atTheEnd) {
    // Past the asked second's end on the channel's clock: the run fell behind (a program held up,
    // a loaded machine) and gave it at once, in a later second; said as it happens, with the
    // second of the channel's clock it came in, as the end names it (the second the analyzer took
    // it in where the link's records showed it).
    // A press whose write is still under way (its request lets the event loop run, and a look
    // may come inside it) has no second yet: the records the run has read then end before the
    // standstill that made it late, and would name a second before the one asked. It is said at
    // a later look, or at the end with what the run has.
    const RunAnswers* a = current();
    std::vector<LateDemand> unsent;
    for (const LateDemand& late : m_lateDemands) {
        const auto& [d, n, why] = late;
        const std::vector<double> taken = a ? a->triggerSeconds(d.testChannel) : std::vector<double>();
        const double takenIn = n < taken.size() ? taken[n] : -1;
        if (takenIn < 0 && !atTheEnd && a) {
            unsent.push_back(late);
            continue;
        }
        const int second = m_demands.named(d.testChannel, n, takenIn);
        m_out << "Note: the bolus demand for " << d.second << " s to channel " << d.testChannel
              << " is given late, in second " << second
              << " of the channel's clock: " << (why.isEmpty() ? QStringLiteral("the run fell behind") : why)
              << Qt::endl;
    }
    m_lateDemands = std::move(unsent);
}

void ElementRun::look() {
    sayLateDemands();
    RunAnswers* a = current();
    if (!a) return;
    m_demands.seen(a->channels());
    if (const QString e = a->lastVtiError(); !e.isEmpty()) m_vtiError = e;
    showIdentificationNotes(*a);
    m_watch.watchChannels(*a);
    m_watch.takeStopNotes();
    if (!a->hasRun() || !m_driver.sawRunning() || m_driver.runEnded()) {
        m_watch.notMeasuring();
        return;
    }
    m_outputs.noteMeasuring();
    if (m_comOfSerial.empty()) m_comOfSerial = a->analyzerPorts();
    m_watch.watchForStall(*a);
    m_watch.showProgress(*a, m_element->TestID());
}

void ElementRun::showIdentificationNotes(const RunAnswers& answers) {
    const QStringList notes = answers.identificationNotes();
    for (qsizetype i = m_notesShown; i < notes.size(); ++i)
        m_err << "orvex: " << notes.at(i) << Qt::endl;
    m_notesShown = std::max(m_notesShown, notes.size());
}

void ElementRun::perform() {
    m_boxesBefore = static_cast<int>(m_setup.messageBoxes().size());
    m_runSetup = m_document.newRunSetup(m_element);
    m_watch.attach(m_driver, m_runSetup);
    m_started = QDateTime::currentDateTime();
    m_driver.start();
    try {
        m_element->Perform(m_runSetup);
    } catch (...) {
        m_thrown = describe(std::current_exception());
    }
    m_driver.stop();
    m_watch.detach();
}

void ElementRun::takeTheEnd() {
    // A run broken off by a lost channel names every channel lost by its end, not only the first.
    if (RunAnswers* a = current()) {
        m_watch.watchChannels(*a);
        m_demands.seen(a->channels());
        // Each demand at the second the analyzer took it in, where its answer showed it, as the
        // element's row names it.
        for (const RunAnswers::Choice& c : m_options.channelChoice)
            m_demands.takenIn(c.testChannel, a->triggerSeconds(c.testChannel));
    }
    sayLateDemands(true);
    std::map<std::pair<int, int>, QString> rowTexts;
    if (const auto result = m_element->Result()) rowTexts = demandRowTexts(*result);
    // Every demand given, answered or not, with its second: a lab checks that a lockout test was
    // the one it asked for.
    for (const DemandWatch::Account& account : m_demands.accounts())
        m_demandAccounts << demandAccount(account, rowTexts);
    for (const QString& line : m_demandAccounts)
        m_out << "Note: " << capitalised(line) << '.' << Qt::endl;
    noteDemandsLeft();
    m_watch.takeStopNotes();
    m_watch.nameEveryLostChannel();
    noteChannelsInDocument();
    m_watch.stopChannelsOfLostLinkServer();
    for (const auto& a : *m_made)
        if (const QString e = a->lastVtiError(); !e.isEmpty()) m_vtiError = e;
}

BolusDemands::Left ElementRun::endedBy(const GuideDriver::Demand& d, const QString& rule) const {
    // A channel stopped by its time at or after the demand's second had not ended before that
    // second came: the run fell behind it (a program held up) and found the channel ended.
    const auto stop = m_stopTimes.find(d.testChannel);
    if (stop != m_stopTimes.end() && d.second <= stop->second.first && rule == QLatin1String("time reached"))
        return {BolusDemands::Left::EndedMeanwhile, d.testChannel,
                QStringLiteral("its stop time, %1").arg(stop->second.second), stop->second.first};
    // The analyzer measured the demand's second before the run saw the end (a volume met while
    // the program stood still): the second came, and the run, behind, could not give it in time.
    const auto state = m_watch.channels().find(d.testChannel);
    if (state != m_watch.channels().end()) {
        const auto clock = RunProgress::clockSeconds(state->second.data, m_element->TestID());
        if (clock && *clock >= d.second) return {BolusDemands::Left::EndedMeanwhile, d.testChannel, rule};
    }
    return {BolusDemands::Left::ChannelEnded, d.testChannel, rule};
}

void ElementRun::noteDemandsLeft() {
    // The demands whose seconds never came while the run gave demands: each is named with why.
    for (const GuideDriver::Demand& d : m_driver.demandsLeft()) {
        BolusDemands::Left left{BolusDemands::Left::RunEnded, d.testChannel, QString()};
        const auto state = m_watch.channels().find(d.testChannel);
        if (!m_driver.sawRunning())
            left.kind = BolusDemands::Left::NotStarted;
        else if (m_signal)
            left = {BolusDemands::Left::Signal, d.testChannel, TerminationSignals::nameOf(m_signal)};
        else if (state != m_watch.channels().end() && state->second.lost)
            left.kind = BolusDemands::Left::Lost;
        else if (!m_watch.abortedWhy().isEmpty())
            left.kind = BolusDemands::Left::BrokenOff;
        else if (state != m_watch.channels().end() && state->second.ended)
            left = endedBy(d, state->second.endedBy);
        const QString why = BolusDemands::notGivenWhy(left);
        m_demandsNotGiven.push_back({{d.testChannel, d.second}, why});
        m_out << "Note: the bolus "
              << demandsAt({{d.testChannel, d.second}}, m_demandsToSeveral, QStringLiteral(" "))
              << " not given: " << why << Qt::endl;
    }
}

void ElementRun::noteChannelsInDocument() {
    // The result marks a lost channel; why and when it was lost the run alone knows.
    for (const auto& [number, state] : m_watch.channels())
        if (state.lost)
            m_document.noteLostChannel(
                m_element, number,
                (state.lostText.isEmpty() ? QString() : state.lostText + QStringLiteral(", ")) +
                    QStringLiteral("at %1 into the run").arg(state.lostAt));
    // The analyzers of this run are those its channels were on; another run's on the same link
    // server is not named with it.
    m_document.noteRun(m_element, m_started, QDateTime::currentDateTime(), m_comOfSerial,
                       m_watch.analyzerPorts());
}

QString ElementRun::problemsOf(const Outcome& outcome) const {
    QStringList problems;
    if (!m_thrown.isEmpty()) problems << m_thrown;
    // A signal that came once the run had ended by itself is no problem of this run.
    if (m_signal && (!m_driver.sawRunning() || !m_watch.abortedWhy().isEmpty()))
        problems << QStringLiteral("interrupted by %1").arg(TerminationSignals::nameOf(m_signal));
    if (!outcome.started) {
        problems << notStartedProblems();
        if (problems.isEmpty()) problems << QStringLiteral("the channels did not start");
    } else {
        problems << brokenOffProblems(outcome);
        if (outcome.status == rs::kAborted && problems.isEmpty())
            problems << QStringLiteral("the test was aborted");
        if (!outcome.kept) problems << QStringLiteral("no result was kept");
    }
    problems.removeDuplicates();
    for (QString& problem : problems)
        problem = RunScale::withWhatToCheckAfter(problem);
    return problems.join(QStringLiteral("; "));
}

QStringList ElementRun::notStartedProblems() const {
    QStringList problems;
    for (const auto& a : *m_made)
        if (!a->errorText().isEmpty()) problems << a->errorText();
    if (!m_made->empty() && current()->channelsChosen() &&
        (current()->lastPrimeAnswer() == RunAnswers::Prime::Cancel ||
         current()->lastPrimeAnswer() == RunAnswers::Prime::Closed) &&
        current()->primeRequests() > 0)
        problems << QStringLiteral("priming was not answered with Start");
    if (!m_vtiError.isEmpty()) problems << m_vtiError;
    const auto& boxes = m_setup.messageBoxes();
    for (int b = m_boxesBefore; b < boxes.size(); ++b)
        if (boxes.at(b).icon() == msgbox::Critical || boxes.at(b).icon() == msgbox::Exclamation)
            problems << boxes.at(b).text.simplified();
    return problems;
}

QStringList ElementRun::brokenOffProblems(const Outcome& outcome) const {
    // Every lost channel, not only the last one the access object reported; each loss once,
    // after the channels it took ("Channels 3 and 4 lost, COM4: ...").
    QStringList problems;
    for (const RunWatch::Loss& loss : m_watch.losses())
        problems << capitalised(channelsText(loss.channels)) + QStringLiteral(" lost, ") + loss.why;
    QStringList eachLost;
    for (const auto& [number, state] : m_watch.channels())
        if (state.lost) eachLost << QStringLiteral("Channel %1 lost, %2").arg(number).arg(state.lostText);
    // The access object's last error is one of the losses again, with its full stop.
    if (!m_vtiError.isEmpty() && !eachLost.contains(withoutFullStop(m_vtiError))) problems << m_vtiError;
    if (m_watch.stalled()) problems << QStringLiteral("no new data from the analyzers");
    if (m_driver.closedByForce())
        problems << QStringLiteral("the stop had no effect; the test guide window was closed");
    else if (!outcome.ended)
        problems << QStringLiteral("the test guide window closed while the test ran");
    return problems;
}

void ElementRun::noteOnResult(const Outcome& outcome, IResultData& result) const {
    // The user's comment stays as written, blank lines included.
    QStringList comment;
    if (!m_watch.abortedWhy().isEmpty()) comment << brokenOffNote(outcome);
    // The program's own standstill is no silence of the analyzers: said, with what came of the
    // analyzers' seconds meanwhile, so that a gap in the run's progress is explained.
    for (const QString& line : VerdictNotes::standstills(m_element))
        comment << kNoteLead + capitalised(line) + QLatin1Char('.');
    for (const QString& line : m_demandAccounts)
        comment << kNoteLead + line + QLatin1Char('.');
    if (!m_demandsNotGiven.empty())
        comment << kNoteLead + demandsNotGivenText(m_demandsNotGiven, m_demandsToSeveral) + QLatin1Char('.');
    // A stop the analyzer met while the program stood still: its figures are those of that second.
    for (const QString& line : VerdictNotes::lateStops(m_element))
        comment << kNoteLead + capitalised(line) + QLatin1Char('.');
    // Seconds the run never received: the values measured over them are not in the result.
    for (const QString& line : VerdictNotes::linkLosses(m_element))
        comment << kNoteLead + line + QStringLiteral(", no figure was taken over them.");
    result.SetComment(withRunNotes(result.Comment(), comment));
}

QString ElementRun::brokenOffNote(const Outcome& outcome) const {
    // A loss breaks off its own channels only: the note says which, when and why, and the run's
    // end below says how the others ended.
    const bool byLoss = m_watch.abortedByLoss();
    const QString lead = byLoss ? m_watch.lostChannelsLead() : QString();
    QString note = kNoteLead + (lead.isEmpty() ? m_watch.abortedWhy() : lead);
    // No ";": the report takes it for the end of a row.
    if (outcome.status == rs::kAborted) note += QStringLiteral(". The result is aborted");
    const QString channels =
        m_watch.channelReport(m_watch.stopAsked() && !m_driver.closedByForce(), m_element->TestID());
    // A sentence of its own, begun with a capital.
    if (!channels.isEmpty()) note += QStringLiteral(". ") + capitalised(channels);
    // After a loss the others measured on to their own end.
    note += byLoss ? QStringLiteral(". What each channel measured is kept in the test document")
                   : QStringLiteral(". What was measured until then is kept in the test document");
    if (outcome.status == rs::kAborted)
        note += QStringLiteral(" (the report prints no tables of an aborted result)");
    return note + QLatin1Char('.');
}

} // namespace orvex::app
