#include "vti/CQuelo4VTI.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/OwnRunChannels.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "platform/automation/RuntimeError.h"
#include "vti/AccessCommon.h"
#include "vti/decode/AnalyzerCommands.h"

#include <algorithm>
#include <vector>

// The access object's channel restarts, and the watch over the running channels that finds an
// analyzer lost.

using vti::access::keyOf;
using vti::access::portNumberAt;

int32_t CQuelo4VTI::reopenChannelPort(int32_t wanted) {
    const auto fail = [&](int32_t status) {
        reportPortError(wanted, status);
        return 0;
    };
    // The channel's place among the run's ports: its analyzer's COM number in the run's list.
    const QString storePorts = m_info ? m_info->StorePorts() : QString();
    int32_t j = 0;
    for (int32_t i = 1; i <= m_portCount && i < m_ports.size() && wanted > 0; ++i)
        if (portNumberAt(storePorts, i - 1) == wanted) j = i;
    if (j == 0) return fail(ecsIllegalPort);
    auto& slot = m_ports[j];
    // A slot that still holds an object serving another port is not this analyzer's.
    if (!slot || (slot->Port() != 0 && slot->Port() != wanted)) slot = m_ports.objectFor(wanted);
    m_ports.forgetNumbers();
    bool isShared = false;
    const int32_t failed = slot ? m_ports.take(j, wanted, isShared) : ecsErrorUnknown;
    if (failed != 0 || !m_ports[j] || m_ports[j]->Port() != wanted) {
        // Nothing taken: the slot stays empty, so that no send and no poll goes through it.
        m_ports[j].reset();
        m_ports.forgetNumbers();
        return fail(failed != 0 ? failed : ecsErrorUnknown);
    }
    const PortPtr port = m_ports[j];
    orvex::step(VTI_WHERE("StartChannel"), [&] { giveRunRecord(port, wanted); });
    if (!isShared) {
        // As a run's start leaves a port it opened: identified, logging, its lines queued.
        RequestMTI(QStringLiteral("[GETSN]"), port);
        RequestMTI(QStringLiteral("[LOG]"), port);
        port->AssignEventComm();
    }
    return j;
}

bool CQuelo4VTI::StartChannel(int32_t lChannelValue, int32_t lTestID) {
    bool started = true;
    orvex::guarded(VTI_WHERE("StartChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        if (!c) return;
        // Its stop let the channel go: another run may have taken it since.
        if (const auto outcome = m_claims.take(c->ConnectedPort(), keyOf(*c)); !outcome.taken) {
            started = false;
            reportError(QStringLiteral("Channel %1 could not be started again, ").arg(c->OrgChnNumber()) +
                        claimRefusal(c->ConnectedPort(), keyOf(*c), outcome));
            return;
        }
        int32_t k = m_ports.indexOf(c->ConnectedPort());
        // The stop closed the port when the channel was the last one running on it: the re-test
        // opens it again as a start would. Without it nothing reaches the channel, the start
        // poll waits out its limit, and the priming that never sees the channel primed winds
        // the run down on the other analyzers. A port that another user kept open is still in
        // the run's slot, but the stop gave the run's use of it back: it is taken again, so that
        // the next stop has a use to give back and the port stays open while the channel runs.
        if ((k == 0 || !m_ports.holds(m_ports[k])) && c->CommStatus() == 0) {
            started = false;
            k = reopenChannelPort(c->ConnectedPort());
            if (k == 0) {
                reportError(QStringLiteral("Channel %1 could not be started again, ").arg(c->OrgChnNumber()) +
                            m_lastError);
                return;
            }
            started = true;
        }
        const PortPtr port = k > 0 ? m_ports[k] : nullptr;
        int32_t index = 0;
        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
            if (channelAt(i) == c) index = i;
        // A channel whose analyzer was lost is tried again here: the configure command below is
        // a send, and the link server opens a lost port anew on a send when its device is back.
        // While the restart runs, the channel is not judged for silence.
        const bool wasLost = c->CommStatus() != 0;
        m_restartingChannel = index;
        c->ResetForTest(lTestID);
        // The stops gave up the channel's place in the run; it takes it again, so that its
        // records are routed to it.
        if (port) takeChannelAgain(port, *c);
        emit UpdateTextStatus();
        wait(2000);
        if (port) orvex::OwnRunChannels::taken(c->ConnectedPort(), keyOf(*c));
        if (port) RequestMTI(c->StartCommand(), port);
        if (wasLost && (!port || port->Status() == ecsErrorReadingPort)) {
            // Still gone: the channel stays lost, ended as the error stop left it.
            if (port) updateChannelStatus(port, *c, true);
            c->setEndTest(true);
            c->setTestStopStatus(true);
            const QString text =
                QStringLiteral("COM%1: ").arg(c->ConnectedPort()) + CVTIError::textOf(ecsErrorReadingPort);
            c->setCommStatus(ecsErrorReadingPort, text);
            reportError(QStringLiteral("Channel %1 lost, ").arg(c->OrgChnNumber()) + text);
            m_restartingChannel = 0;
            return;
        }
        wait(1000);
        m_restarting = true;
        if (m_stopDialogCreated) m_abort = false;
        pollChannels(false, true, false, orvex::Clock::elapsedMs() + kStartPollLimitMs);
        c->setPrimeStatus(false);
        if (lTestID != 200) CheckPrimeStatusOfEachChannel(false);
        if (port) port->RemoveFIFoData(keyOf(*c));
        m_restarting = false;
        wait(1000);
        if (port) RequestMTI(c->ShortCommand(), port);
        if (port) port->RemoveFIFoData(keyOf(*c));
        // Running again: it is watched afresh from here.
        c->setCommStatus(0, QString());
        if (index > 0) m_silence.watch(index, c->RecordsArrived(), orvex::Clock::elapsedMs());
        m_restartingChannel = 0;
    });
    m_restarting = false;
    m_restartingChannel = 0;
    return started;
}

void CQuelo4VTI::watchChannels() {
    m_silence.clear();
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i)) m_silence.watch(i, c->RecordsArrived(), orvex::Clock::elapsedMs());
}

void CQuelo4VTI::checkLostAnalyzers(const std::vector<int32_t>& gone, const std::vector<int32_t>& unreachable,
                                    int64_t linkWaitedRealMs) {
    orvex::guarded(VTI_WHERE("GetResult"), [&] {
        const int64_t now = orvex::Clock::elapsedMs();
        if (linkWaitedRealMs > kLinkWaitRealMs)
            m_silence.excuse(linkWaitedRealMs,
                             static_cast<int64_t>(static_cast<double>(linkWaitedRealMs) * orvex::Clock::scale()));
        // Each analyzer is asked its status once a pass, however many of its channels are silent:
        // a silent analyzer costs one reply time, not one for each channel.
        std::map<int32_t, QString> statusOfPort;
        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
            const auto c = channelAt(i);
            if (!c || c->EndTest() || c->CommStatus() != 0 || i == m_restartingChannel) continue;
            // A channel whose stop has been asked for brings no record once the analyzer has
            // taken the stop, and the stops of a whole run stop reading the later analyzers: its
            // stop, which asks the analyzer its status when the stop has no reply, decides whether
            // it is lost. A stop's wait for its reply is no silence of the channels it waits on.
            if (c->TestStopStatus() || m_stopsUnderWay.count(i) != 0) continue;
            const bool silent = m_silence.silent(i, c->RecordsArrived(), now);
            int32_t status = 0;
            QString reason;
            if (std::find(unreachable.begin(), unreachable.end(), c->ConnectedPort()) != unreachable.end()) {
                status = ecsErrorReadingPort;
                reason = QStringLiteral("the link server cannot be reached");
            } else if (std::find(gone.begin(), gone.end(), c->ConnectedPort()) != gone.end()) {
                status = ecsErrorReadingPort;
            } else if (silent) {
                if (waitsOrJustStarted(*c, statusOfPort)) {
                    m_silence.watch(i, c->RecordsArrived(), now);
                    continue;
                }
                status = ecsTimedOut;
            }
            if (status != 0) markLost(*c, status, reason);
        }
    });
}

bool CQuelo4VTI::waitsOrJustStarted(CChannelRun& channel, std::map<int32_t, QString>& statusOfPort) {
    // Only a channel that has delivered nothing yet may be waiting: once running, its analyzer
    // sends a record every second.
    if (!channel.AutoStart() || channel.RecordsArrived() != 0) return false;
    const int32_t k = m_ports.indexOf(channel.ConnectedPort());
    const PortPtr port = k > 0 ? m_ports[k] : nullptr;
    if (!port) return false;
    auto asked = statusOfPort.find(channel.ConnectedPort());
    if (asked == statusOfPort.end()) asked = statusOfPort.emplace(channel.ConnectedPort(), askStatus(port)).first;
    // Analyzers answer the letters in either case.
    const QString letter =
        vti::AnalyzerCommands::statusLetters(asked->second).mid(keyOf(channel) - 1, 1).toLower();
    channel.setWaitingForPump(letter == QLatin1String("f"));
    return letter == QLatin1String("f") || letter == QLatin1String("v");
}

void CQuelo4VTI::markLost(CChannelRun& channel, int32_t status, const QString& reason) {
    const QString text = QStringLiteral("COM%1: ").arg(channel.ConnectedPort()) +
                         (reason.isEmpty() ? CVTIError::textOf(status) : reason);
    channel.setCommStatus(status, text);
    reportError(QStringLiteral("Channel %1 lost, ").arg(channel.OrgChnNumber()) + text);
    // A stop window open meanwhile shows it as lost.
    emit channelsEnded();
}
