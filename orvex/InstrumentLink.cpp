#include "orvex/InstrumentLink.h"

#include "link/client/CChannelInfo.h"
#include "platform/automation/Runtime.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"
#include "vti/HandedInAnswers.h"
#include "vti/LinkLossStop.h"

#include <QPointer>
#include <algorithm>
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

HandedInAnswers::Settings handedIn(const RunAnswers::Settings& settings) {
    HandedInAnswers::Settings s;
    s.scanPorts = settings.scanPorts;
    for (const auto& c : settings.channels)
        s.channels.push_back({c.comPort, c.key, c.testChannel});
    s.primeAnswer = primeAnswerOf(settings.primeAnswer);
    s.cancelStop = settings.cancelStop;
    return s;
}

// The handed-in answers, which also remember the access object of the run they answered.
class AccessObjectAnswers : public HandedInAnswers, public RunAnswers {
public:
    using HandedInAnswers::HandedInAnswers;

    bool scanChannels(CQuelo4VTI& vti) override {
        m_vti = &vti;
        return HandedInAnswers::scanChannels(vti);
    }
    bool chooseChannels(CQuelo4VTI& vti, bool firstShow) override {
        m_vti = &vti;
        const bool cancelled = HandedInAnswers::chooseChannels(vti, firstShow);
        m_chosen = !cancelled && HandedInAnswers::errorText().isEmpty();
        return cancelled;
    }
    PrimeAnswer primeChannels(CQuelo4VTI& vti, bool enableCancel) override {
        m_vti = &vti;
        m_lastPrime = HandedInAnswers::primeChannels(vti, enableCancel);
        return m_lastPrime;
    }

    void interrupt() override { HandedInAnswers::interrupt(); }
    QString errorText() const override { return HandedInAnswers::errorText(); }
    int primeRequests() const override { return HandedInAnswers::primeRequests(); }
    bool channelsChosen() const override { return m_chosen; }
    Prime lastPrimeAnswer() const override { return primeOf(m_lastPrime); }
    QString lastVtiError() const override {
        if (m_vti && !m_vti->LastErrorText().isEmpty()) m_vtiError = m_vti->LastErrorText();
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
            if (c.lost) c.lostText = run->CommError();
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
        std::map<QString, int> ports;
        if (!m_vti) return ports;
        try {
            const auto info = m_vti->ChannelsInfo();
            if (!info) return ports;
            const QStringList com = info->TempPorts().split(u',', Qt::SkipEmptyParts);
            const QStringList serials = info->Quelo4SerNo().split(u',', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < std::min(com.size(), serials.size()); ++i)
                ports[QString(serials.at(i)).remove(QStringLiteral("SN #")).trimmed()] =
                    static_cast<int>(rt::leadingNumber(com.at(i)));
        } catch (...) {
            // Without them the report names each analyzer by its place in the run.
        }
        return ports;
    }

    QStringList identificationNotes() const override {
        return m_vti ? m_vti->IdentificationNotes() : QStringList();
    }

private:
    QPointer<CQuelo4VTI> m_vti;
    bool m_chosen = false;
    PrimeAnswer m_lastPrime = PrimeAnswer::Closed;
    mutable QString m_vtiError;
};

std::vector<InstrumentLink::Stop> stopsOf(const std::vector<vti::LinkLossStop::Channel>& channels) {
    std::vector<InstrumentLink::Stop> out;
    for (const auto& c : channels)
        out.push_back({c.port, c.key, c.stopCommand});
    return out;
}

} // namespace

void InstrumentLink::installAnswers(const RunAnswers::Settings& settings,
                                    std::function<void(const std::shared_ptr<RunAnswers>&)> made) {
    IChannelAnswers::setDefaultFactory([s = handedIn(settings), made = std::move(made)] {
        auto a = std::make_shared<AccessObjectAnswers>(s);
        if (made) made(a);
        return a;
    });
}

InstrumentLink::StopOutcome InstrumentLink::stopChannelsOfLostLinkServer(const std::vector<Stop>& channels) {
    std::vector<vti::LinkLossStop::Channel> stops;
    for (const auto& c : channels)
        stops.push_back({c.port, c.key, c.stopCommand});
    const vti::LinkLossStop::Outcome outcome = vti::LinkLossStop::stop(stops);
    return {outcome.serverGone, outcome.busGone, stopsOf(outcome.stopped), stopsOf(outcome.notStopped),
            outcome.reasons};
}

} // namespace orvex::app
