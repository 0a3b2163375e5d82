#include "orvex/InstrumentLink.h"

#include "common/TerminationSignals.h"
#include "host/HostTranslator.h"
#include "link/client/CChannelInfo.h"
#include "link/client/LinkConnection.h"
#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/CVTIError.h"
#include "vti/ChannelClaims.h"
#include "vti/HandedInAnswers.h"
#include "vti/LinkLossStop.h"
#include "vti/LinkScale.h"
#include "vti/VtiGlobals.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

namespace orvex::app {

namespace {

// The host program's priming answers and the access object's, side by side.
constexpr std::pair<RunAnswers::Prime, IChannelAnswers::PrimeAnswer> kPrimes[] = {
    {RunAnswers::Prime::Start, IChannelAnswers::PrimeAnswer::Start},
    {RunAnswers::Prime::AutoStart, IChannelAnswers::PrimeAnswer::AutoStart},
    {RunAnswers::Prime::Cancel, IChannelAnswers::PrimeAnswer::Cancel},
    {RunAnswers::Prime::Closed, IChannelAnswers::PrimeAnswer::Closed},
};

IChannelAnswers::PrimeAnswer primeAnswerOf(RunAnswers::Prime prime) {
    for (const auto& [ours, theirs] : kPrimes)
        if (ours == prime) return theirs;
    return IChannelAnswers::PrimeAnswer::Start;
}

RunAnswers::Prime primeOf(IChannelAnswers::PrimeAnswer answer) {
    for (const auto& [ours, theirs] : kPrimes)
        if (theirs == answer) return ours;
    return RunAnswers::Prime::Closed;
}

std::vector<HandedInAnswers::Choice> handedIn(const std::vector<RunAnswers::Choice>& channels) {
    std::vector<HandedInAnswers::Choice> out;
    for (const auto& c : channels)
        out.push_back({c.comPort, c.key, c.testChannel});
    return out;
}

// A text of the instrument library as the user reads it: every resource text in it ("COM3:
// 29005::Unable to read from port.") goes through the translator, as the plug-in's own texts do,
// whatever stands before it; each runs up to the next one or the end. The library's texts are
// resources of the plug-in that uses it.
QString readable(const QString& text) {
    static const QRegularExpression key(QStringLiteral("\\b\\d{5}::"));
    QList<qsizetype> starts;
    for (auto it = key.globalMatch(text); it.hasNext();)
        starts << it.next().capturedStart();
    if (starts.isEmpty()) return text;
    QString out = text.left(starts.front());
    starts << text.size();
    for (qsizetype i = 0; i + 1 < starts.size(); ++i)
        out += HostTranslator::Translate(QStringLiteral("Quelo4"),
                                         text.mid(starts[i], starts[i + 1] - starts[i]));
    return out;
}

HandedInAnswers::Settings handedIn(const RunAnswers::Settings& settings) {
    HandedInAnswers::Settings s;
    s.scanPorts = settings.scanPorts;
    s.channels = handedIn(settings.channels);
    s.primeAnswer = primeAnswerOf(settings.primeAnswer);
    s.cancelStop = settings.cancelStop;
    s.matchLinkServerScale = true;
    return s;
}

// The test channel numbers the runs of one test took so far: a run of the remaining channels
// takes the others.
struct TakenNumbers {
    std::set<int> numbers;
};

// The COM port of each analyzer the access object's link server identified, by its serial;
// empty when they cannot be read (the report then names each analyzer by its place in the run).
std::map<QString, int> analyzerPortsOf(CQuelo4VTI& vti) {
    std::map<QString, int> ports;
    try {
        const auto info = vti.ChannelsInfo();
        if (!info) return ports;
        const QStringList com = info->TempPorts().split(u',', Qt::SkipEmptyParts);
        const QStringList serials = info->Quelo4SerNo().split(u',', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < std::min(com.size(), serials.size()); ++i)
            ports[QString(serials.at(i)).remove(QStringLiteral("SN #")).trimmed()] =
                static_cast<int>(rt::leadingNumber(com.at(i)));
    } catch (...) {
    }
    return ports;
}

// The COM ports the run's channels are on.
std::set<int> channelPortsOf(const CQuelo4VTI& vti) {
    std::set<int> ports;
    for (int32_t i = 1; i <= vti.ChnMeasurementCount(); ++i)
        if (const auto run = vti.ChannelData(i); run && run->ConnectedPort() > 0)
            ports.insert(run->ConnectedPort());
    return ports;
}

// The handed-in answers, which also remember the access object of the run they answered.
class AccessObjectAnswers : public HandedInAnswers, public RunAnswers {
public:
    AccessObjectAnswers(const RunAnswers::Settings& settings, std::shared_ptr<TakenNumbers> taken)
        : HandedInAnswers(handedIn(settings)), m_given(settings.channels), m_taken(std::move(taken)) {}

    ~AccessObjectAnswers() override { QObject::disconnect(m_records); }

    bool scanChannels(CQuelo4VTI& vti) override {
        watch(vti);
        return HandedInAnswers::scanChannels(vti);
    }
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override {
        watch(vti);
        // A run of the remaining channels: the test channels no run before took, on the analyzer
        // channels handed in, as the window offers only those numbers.
        const auto& g = vti::globals();
        if (firstShow && g.gblnAgainRunTest)
            setChoice(handedIn(RunAnswers::remainingChoice(m_given, m_taken->numbers,
                                                             g.glTotalChannelsSelCustomSetup,
                                                             g.glTotalChannelsRemaining)));
        const bool cancelled = HandedInAnswers::chooseChannels(vti, firstShow);
        m_chosen = !cancelled && HandedInAnswers::errorText().isEmpty();
        if (m_chosen)
            for (const auto& c : HandedInAnswers::choice())
                m_taken->numbers.insert(c.testChannel);
        return cancelled;
    }
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override {
        watch(vti);
        m_lastPrime = HandedInAnswers::primeChannels(vti, enableCancel);
        return m_lastPrime;
    }

    // Every wait of the start ends: the identification, the configuration and the waits between
    // them, not only the priming wait.
    void interrupt() override {
        HandedInAnswers::interrupt();
        if (m_vti) m_vti->giveUpRun();
    }
    QString errorText() const override { return readable(HandedInAnswers::errorText()); }
    int primeRequests() const override { return HandedInAnswers::primeRequests(); }
    bool channelsChosen() const override { return m_chosen; }
    Prime lastPrimeAnswer() const override { return primeOf(m_lastPrime); }
    QString lastVtiError() const override {
        if (m_vti && !m_vti->LastErrorText().isEmpty()) m_vtiError = readable(m_vti->LastErrorText());
        return m_vtiError;
    }
    bool hasRun() const override { return !m_vti.isNull(); }

    std::vector<Channel> channels() const override {
        std::vector<Channel> out;
        if (!m_vti) return out;
        const int32_t count = m_vti->ChnMeasurementCount();
        for (int32_t i = 1; i <= count; ++i) {
            const auto run = m_vti->ChannelData(i);
            if (!run) continue;
            Channel c;
            c.testChannel = run->OrgChnNumber();
            c.data = run->StoreData();
            c.stopped = run->TestStopStatus();
            c.ended = run->EndTest();
            c.lost = run->CommStatus() != 0;
            c.waiting = !c.lost && !c.ended && run->WaitingForPump();
            if (c.lost) c.lostText = readable(run->CommError());
            c.port = run->ConnectedPort();
            c.key = static_cast<int>(rt::leadingNumber(run->Key()));
            c.stopCommand = run->StopCommand();
            out.push_back(c);
        }
        return out;
    }

    // The link server lists the identified analyzers' COM ports and serials in the order it
    // identified them. Two calls to the link server.
    std::map<QString, int> analyzerPorts() const override {
        return m_vti ? analyzerPortsOf(*m_vti) : std::map<QString, int>{};
    }

    QStringList identificationNotes() const override {
        return m_vti ? m_vti->IdentificationNotes() : QStringList();
    }
    std::vector<double> triggerSeconds(int testChannel) const override {
        return m_vti ? m_vti->TriggerSeconds(testChannel) : std::vector<double>();
    }
    std::optional<int64_t> channelClockMs(int testChannel) const override {
        return m_vti ? m_vti->ChannelClockMs(testChannel) : std::nullopt;
    }
    int64_t recordTrailMs(int testChannel) const override {
        return m_vti ? m_vti->RecordTrailMs(testChannel) : 0;
    }

    void setRecordsHook(std::function<void()> hook) override { m_recordsHook = std::move(hook); }

private:
    // The access object answered, and each of its passes with records told to the hook.
    void watch(CQuelo4VTI& vti) {
        if (m_vti == &vti) return;
        QObject::disconnect(m_records);
        m_vti = &vti;
        m_records = QObject::connect(&vti, &CQuelo4VTI::recordsTaken, [this] {
            if (m_recordsHook) m_recordsHook();
        });
    }

    const std::vector<RunAnswers::Choice> m_given;
    const std::shared_ptr<TakenNumbers> m_taken;
    QPointer<CQuelo4VTI> m_vti;
    bool m_chosen = false;
    PrimeAnswer m_lastPrime = PrimeAnswer::Closed;
    mutable QString m_vtiError;
    std::function<void()> m_recordsHook;
    QMetaObject::Connection m_records;
};

std::vector<InstrumentLink::Stop> stopsOf(const std::vector<vti::LinkLossStop::Channel>& channels) {
    std::vector<InstrumentLink::Stop> out;
    for (const auto& c : channels)
        out.push_back({c.port, c.key, c.stopCommand});
    return out;
}

} // namespace

struct InstrumentLink::RunWatch::Seen {
    std::map<QString, int> analyzerPorts;
    std::set<int> channelPorts;

    void take(CQuelo4VTI& vti) {
        if (auto ports = analyzerPortsOf(vti); !ports.empty()) analyzerPorts = std::move(ports);
        if (auto ports = channelPortsOf(vti); !ports.empty()) channelPorts = std::move(ports);
    }
};

struct InstrumentLink::RunWatch::Previous {
    IChannelAnswers::Factory factory;
};

namespace {

// The answers of the factory before the watch, which the watch sees through.
class WatchedAnswers : public IChannelAnswers {
public:
    WatchedAnswers(std::shared_ptr<IChannelAnswers> inner,
                   std::shared_ptr<InstrumentLink::RunWatch::Seen> seen)
        : m_inner(std::move(inner)), m_seen(std::move(seen)) {}

    bool scanChannels(CQuelo4VTI& vti) override { return m_inner->scanChannels(vti); }
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override {
        const bool cancelled = m_inner->chooseChannels(vti, firstShow);
        if (!cancelled) m_seen->take(vti);
        return cancelled;
    }
    bool selectionMessage(SelectionMessage message, int selected, int rows) override {
        return m_inner->selectionMessage(message, selected, rows);
    }
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override {
        const PrimeAnswer answer = m_inner->primeChannels(vti, enableCancel);
        m_seen->take(vti);
        return answer;
    }
    bool chooseChannelsToStop(CQuelo4VTI& vti) override { return m_inner->chooseChannelsToStop(vti); }

private:
    std::shared_ptr<IChannelAnswers> m_inner;
    std::shared_ptr<InstrumentLink::RunWatch::Seen> m_seen;
};

} // namespace

InstrumentLink::RunWatch::RunWatch()
    : m_seen(std::make_shared<Seen>()),
      m_previous(std::make_unique<Previous>(Previous{IChannelAnswers::defaultFactoryNow()})) {
    IChannelAnswers::setDefaultFactory(
        [previous = m_previous->factory, seen = m_seen]() -> std::shared_ptr<IChannelAnswers> {
            auto inner = previous ? previous() : nullptr;
            if (!inner) return nullptr;
            return std::make_shared<WatchedAnswers>(std::move(inner), seen);
        });
}

InstrumentLink::RunWatch::~RunWatch() {
    IChannelAnswers::setDefaultFactory(m_previous->factory);
}

std::map<QString, int> InstrumentLink::RunWatch::analyzerPorts() const {
    return m_seen->analyzerPorts;
}

std::set<int> InstrumentLink::RunWatch::channelPorts() const {
    return m_seen->channelPorts;
}

void InstrumentLink::nameRun(const QString& document) {
    vti::ChannelClaims::nameRun(QStringLiteral("a run of ") + document);
}

void InstrumentLink::installAnswers(const RunAnswers::Settings& settings,
                                    std::function<void(const std::shared_ptr<RunAnswers>&)> made) {
    // One test's runs: the first, and those of its remaining channels.
    auto taken = std::make_shared<TakenNumbers>();
    IChannelAnswers::setDefaultFactory([settings, taken, made = std::move(made)] {
        auto a = std::make_shared<AccessObjectAnswers>(settings, taken);
        if (made) made(a);
        return a;
    });
}

InstrumentLink::StopOutcome InstrumentLink::stopChannelsOfLostLinkServer(const std::vector<Stop>& channels) {
    std::vector<vti::LinkLossStop::Channel> stops;
    for (const auto& c : channels)
        stops.push_back({c.port, c.key, c.stopCommand});
    const vti::LinkLossStop::Outcome outcome = vti::LinkLossStop::stop(stops);
    return {outcome.serverGone,          outcome.busGone,
            stopsOf(outcome.stopped),    stopsOf(outcome.alreadyStopped),
            stopsOf(outcome.notStopped), outcome.reasons};
}

std::optional<double> InstrumentLink::linkServerTimeScale(int timeoutMs) {
    return LinkScale::ofLinkServer(timeoutMs);
}

bool InstrumentLink::timeScalesApart(double own, double linkServer) {
    return LinkScale::apart(own, linkServer);
}

QString InstrumentLink::noAnswerInTimeText() {
    return CVTIError::textOf(ecsTimedOut).section(QStringLiteral("::"), 1);
}

int InstrumentLink::replyWaitRealMs() {
    return CQuelo4VTI::kReplyWaitRealMs;
}

int InstrumentLink::longestLinkCallRealMs() {
    return OrvexQueloLink::LinkConnection::kLongestCallMs;
}

namespace {
std::atomic<int> g_linkCallsAfterSignalMs{0};

// Called from the signal handler: an atomic load, the monotonic clock and an atomic store.
void endLinkCallsNow() {
    if (const int ms = g_linkCallsAfterSignalMs.load(); ms > 0)
        OrvexQueloLink::LinkConnection::endCallsBy(OrvexQueloLink::LinkConnection::monotonicMs() + ms);
}
} // namespace

void InstrumentLink::endLinkCallsIn(int ms) {
    OrvexQueloLink::LinkConnection::endCallsBy(OrvexQueloLink::LinkConnection::monotonicMs() +
                                               std::max(ms, 0));
}

void InstrumentLink::liftLinkCallsEnd() {
    OrvexQueloLink::LinkConnection::liftCallsEnd();
}

void InstrumentLink::endLinkCallsAfterSignal(int ms) {
    g_linkCallsAfterSignalMs.store(std::max(ms, 0));
    TerminationSignals::setAtFirstSignal(ms > 0 ? &endLinkCallsNow : nullptr);
}

} // namespace orvex::app
