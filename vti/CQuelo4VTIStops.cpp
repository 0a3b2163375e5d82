#include "vti/CQuelo4VTI.h"

#include "common/Guard.h"
#include "common/OwnRunChannels.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "vti/AccessCommon.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/RecordRouting.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <vector>

// The access object's stops: of the run, of the channels an event ends, of one channel, and the
// release of the ports the stopped channels leave.

using vti::globals;
using vti::access::keyOf;

namespace rt = orvex::rt;

bool CQuelo4VTI::checkThePort(int32_t channelIndex, int32_t port) const {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (i != channelIndex && c && !c->EndTest() && c->ConnectedPort() == port) return false;
    }
    return true;
}

bool CQuelo4VTI::allChannelsStopped() const {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i); c && !c->TestStopStatus()) return false;
    return true;
}

bool CQuelo4VTI::wholeRunStopped() const {
    // The abort flag stays set after a stop of some channels (the restart of a channel clears
    // it), so it alone does not say that the run is over.
    return m_abort && allChannelsStopped();
}

void CQuelo4VTI::stopOnAnalyzer(int32_t channelIndex, int32_t portIndex, const PortPtr& port,
                                const char* where, bool startArmed, bool keepRecords) {
    const auto c = channelAt(channelIndex);
    // While its stop waits for the analyzer the channel brings no record, as it should: the stop
    // itself finds out whether the analyzer still answers, not the watch for silent channels.
    m_stopsUnderWay.insert(channelIndex);
    const auto underWay = qScopeGuard([&] { m_stopsUnderWay.erase(channelIndex); });
    if (startArmed)
        orvex::step(where, [&] {
            if (!c->AutoStart()) return;
            // A channel still waiting for its pump has measured nothing: the start that lets the
            // analyzer stop it must not give it records of a pump that never ran for the test.
            if (c->RecordsArrived() == 0) updateChannelStatus(port, *c, true);
            startWaitingChannel(channelIndex, portIndex);
        });
    orvex::step(where, [&] { sendStop(*c, port); });
    // Before the channel's entry of the selection tags says it ended, which routes it no records.
    if (keepRecords) orvex::step(where, [&] { takeQueuedRecords(*c, port); });
    updateChannelStatus(port, *c, true);
    orvex::step(where, [&] { port->RemoveFIFoData(keyOf(*c)); });
    c->setEndTest(true);
}

void CQuelo4VTI::takeQueuedRecords(const CChannelRun& channel, const PortPtr& port) {
    // A lost analyzer's link brings nothing more.
    if (channel.CommStatus() != 0) return;
    const int key = keyOf(channel);
    const vti::RecordRouting routing(selectionTags(), analyzerIndexOfPort(channel.ConnectedPort()));
    if (routing.testWideNumber(key) <= 0) return;
    QList<QDBusPendingCall> asked = port->askRetrieve({key});
    std::exception_ptr failure;
    const QStringList lines = PortObject::retrieved(asked, failure);
    if (!lines.isEmpty()) {
        CQuelo4Result pass;
        pass.Parse(lines, routing, [this](int n) { return Channel(QString::number(n)); }, &m_rejectedLines, true);
    }
    if (failure) std::rethrow_exception(failure);
}

void CQuelo4VTI::sendStop(const CChannelRun& channel, const PortPtr& port) {
    // A lost analyzer answers nothing: its channels are only wound down, and may measure on
    // there for all this run knows.
    if (channel.CommStatus() != 0) return;
    const auto reached = qScopeGuard([&] {
        if (channel.CommStatus() != 0) return;
        orvex::OwnRunChannels::released(channel.ConnectedPort(), keyOf(channel));
        m_claims.release(channel.ConnectedPort(), keyOf(channel));
    });
    const int32_t number = channel.ConnectedPort();
    // Marked before it goes out, for a run that ends before its answer comes (or none comes): a
    // test that starts on the channel after this moment is not this run's.
    orvex::OwnRunChannels::endAsked(number, keyOf(channel));
    if (m_stopsUnanswered.count(number) != 0) {
        // Sent without waiting for the reply that does not come.
        const QString stop = channel.StopCommand();
        port->Transmit(stop.endsWith(vti::access::kCrLf) ? stop : stop + vti::access::kCrLf, 1000, true);
        return;
    }
    QElapsedTimer waited;
    waited.start();
    if (!RequestMTI(channel.StopCommand(), port).isEmpty() || waited.elapsed() < kReplyWaitRealMs) return;
    // Nothing came back in the whole reply time (a failed call ends at once). An analyzer need not
    // answer a stop: one that still answers its status has lost nothing.
    if (!askStatus(port).isEmpty()) {
        m_stopsUnanswered.insert(number);
        return;
    }
    // Silent to the status as well: the analyzer is lost, as the silence watch would find once the
    // stop has ended its channels and no longer watches them.
    markAnalyzerLost(number);
}

void CQuelo4VTI::markAnalyzerLost(int32_t comPort) {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i);
            c && !c->EndTest() && c->CommStatus() == 0 && c->ConnectedPort() == comPort)
            markLost(*c, ecsTimedOut);
}

void CQuelo4VTI::startWaitingChannel(int32_t channelIndex, int32_t portIndex) {
    const auto c = channelAt(channelIndex);
    if (!c || !c->AutoStart() || portIndex <= 0) return;
    // A lost analyzer answers nothing: asking it five times the reply time would hold the run's
    // end for half a minute a channel.
    if (c->CommStatus() != 0) return;
    const PortPtr port = m_ports[portIndex];
    if (!port) return;
    const int key = keyOf(*c);
    auto letterOf = [&](QString reply) {
        reply.remove(QStringLiteral("[STAT,"));
        return reply.mid(key - 1, 1);
    };
    QString reply;
    QElapsedTimer unanswered;
    unanswered.start();
    for (int i = 0; i < 5; ++i) {
        orvex::pumpEvents();
        waitNoAbort(500);
        reply = pollStatus(port, true);
        if (reply.contains(QStringLiteral("[STAT,"))) break;
        if (unanswered.elapsed() >= kReplyWaitRealMs) {
            // No status in the whole reply time: the analyzer is lost, as the stop's own status
            // poll would find, and its channels are not asked again.
            markAnalyzerLost(c->ConnectedPort());
            return;
        }
    }
    if (letterOf(reply).toLower() != QLatin1String("f")) return;
    RequestMTI(c->ShortCommand(), port);
    for (int i = 0; i < 5; ++i) {
        orvex::pumpEvents();
        waitNoAbort(500);
        if (letterOf(pollStatus(port, true)).toLower() == QLatin1String("v")) break;
    }
}

void CQuelo4VTI::stopMarkedChannels(int32_t count, const char* where, bool startArmed,
                                    const AfterStop& afterStop, bool keepRecords) {
    for (int32_t i = 1; i <= count; ++i) {
        const auto c = channelAt(i);
        if (!c || !c->TestStopStatus() || c->EndTest()) continue;
        const int32_t k = m_ports.indexOf(c->ConnectedPort());
        // Held across the waits: a stop nested in them may release the run's slot.
        const PortPtr port = k != 0 ? m_ports[k] : nullptr;
        if (!port) continue;
        stopOnAnalyzer(i, k, port, where, startArmed, keepRecords);
        afterStop(i, k, port, *c);
    }
}

void CQuelo4VTI::removeRunPortsWithoutChannels(bool trace) {
    QString rest = m_runPorts;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i)) rest.remove(u'|' + QString::number(c->ConnectedPort()) + u'|');
    rest.remove(u'|');
    std::vector<double> left;
    for (const QString& part : rest.split(u','))
        if (const double value = rt::leadingNumber(part); value != 0) left.push_back(value);
    if (left.empty()) return;
    for (int32_t j = 1; j <= m_portCount && j < m_ports.size(); ++j) {
        const PortPtr port = m_ports[j];
        if (!port) continue;
        const int32_t portNumber = port->Port();
        if (std::find(left.begin(), left.end(), portNumber) == left.end()) continue;
        if (trace)
            m_ports.release(j,
                            QStringLiteral("3)RefCount in Stop Test function before calling close port::"));
        else
            m_ports.release(j, QString());
    }
}

void CQuelo4VTI::closeThePort() {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c) continue;
        const int32_t k = m_ports.indexOf(c->ConnectedPort());
        if (k == 0) continue;
        updateChannelStatus(m_ports[k], *c, true);
        const PortPtr port = m_ports[k];
        if (checkThePort(i, c->ConnectedPort()) && port) {
            mTrace::Trace(QStringLiteral("RefCount in CloseThePort Function:: ") +
                          QString::number(port->RefCount()));
            if (port->RefCount() <= 0) {
                port->ClosePort();
                m_ports.forgetNumbers();
                port->StopTestFlag(true);
                m_ports[k].reset();
            }
        }
    }
}

bool CQuelo4VTI::StopTest(bool bFrmShow) {
    return orvex::guarded(
        VTI_WHERE("StopTest"),
        [&]() -> bool {
            if (bFrmShow) return false;
            m_abort = true;
            const int32_t n = ChnMeasurementCount();
            if (n == 0) {
                m_stopAllChannels = true;
                return true;
            }
            int running = 0;
            int32_t last = 0;
            for (int32_t i = 1; i <= n && running < 2; ++i)
                if (const auto c = channelAt(i); c && !c->EndTest()) {
                    ++running;
                    last = i;
                }
            if (running == 0) {
                m_stopAllChannels = true;
                return true;
            }
            if (running == 1) {
                const auto c = channelAt(last);
                const int32_t k = m_ports.indexOf(c->ConnectedPort());
                // Held across the waits: a stop nested in them may release the run's slot.
                const PortPtr port = k != 0 ? m_ports[k] : nullptr;
                if (port) {
                    emit stopUnderWay();
                    stopOnAnalyzer(last, k, port, VTI_WHERE("StopTest"), true, true);
                    c->setTestStopStatus(true);
                    if (m_abort)
                        orvex::step(VTI_WHERE("StopTest"), [&] {
                            m_ports.release(
                                k, QStringLiteral(
                                       "1)RefCount in Stop Test function before calling close port::"));
                        });
                }
            } else {
                m_stopDialogCreated = true;
                bool cancelled = true;
                const auto answers = m_answers;
                orvex::step(VTI_WHERE("StopTest"),
                            [&] { cancelled = !answers || answers->chooseChannelsToStop(*this); });
                if (cancelled) {
                    m_stopAllChannels = false;
                    // The user went on with the run: waits and collection must not stay cut short.
                    m_abort = false;
                    return m_runCancelled != -1;
                }
                emit stopUnderWay();
                stopMarkedChannels(
                    n, VTI_WHERE("StopTest"), true,
                    [&](int32_t i, int32_t k, const PortPtr&, const CChannelRun& c) {
                        if (checkThePort(i, c.ConnectedPort()) && m_abort && m_ports[k])
                            orvex::step(VTI_WHERE("StopTest"), [&] {
                                m_ports.release(
                                    k, QStringLiteral(
                                           "2)RefCount in Stop Test function before calling close port::"));
                            });
                    },
                    true);
            }
            const bool all = allChannelsStopped();
            if (all && m_portCount != 1)
                orvex::step(VTI_WHERE("StopTest"), [&] { removeRunPortsWithoutChannels(true); });
            if (m_ownPort && m_abort)
                orvex::step(VTI_WHERE("StopTest"), [&] { m_ownPort->StopTestFlag(true); });
            globals().gblnAutoStart = false;
            if (all) orvex::step(VTI_WHERE("StopTest"), [&] { closeThePort(); });
            m_stopAllChannels = all;
            return all;
        },
        false);
}

bool CQuelo4VTI::StopTestOnCondition(const QString&, int32_t lChannelValue, int32_t) {
    return orvex::guarded(
        VTI_WHERE("StopTestOnCondition"),
        [&]() -> bool {
            if (const auto c = Channel(QString::number(lChannelValue), true)) c->setTestStopStatus(true);
            stopMarkedChannels(ChnMeasurementCount(), VTI_WHERE("StopTestOnCondition"), false,
                               [&](int32_t i, int32_t k, const PortPtr& port, const CChannelRun& c) {
                                   orvex::step(VTI_WHERE("StopTestOnCondition"), [&] {
                                       const auto record = port->ChannelInfo();
                                       const bool taken = record && record->StatusOfChannels().contains(u'|');
                                       if (checkThePort(i, c.ConnectedPort()) && !taken && m_ports[k])
                                           m_ports.release(
                                               k, QStringLiteral("RefCount in  StopTestOnCondiation function "
                                                                 "before calling close port::"));
                                   });
                               });
            const bool all = allChannelsStopped();
            if (all && m_portCount != 1)
                orvex::step(VTI_WHERE("StopTestOnCondition"), [&] { removeRunPortsWithoutChannels(false); });
            if (all) orvex::step(VTI_WHERE("StopTestOnCondition"), [&] { closeThePort(); });
            m_stopAllChannels = all;
            emit channelsEnded();
            return all;
        },
        false);
}

bool CQuelo4VTI::StopChannel(int32_t lChannelValue) {
    orvex::guarded(VTI_WHERE("StopChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        if (!c) orvex::raise(orvex::err::ObjectRequired);
        const int32_t k = m_ports.indexOf(c->ConnectedPort());
        const PortPtr port = k != 0 ? m_ports[k] : nullptr;
        if (port) orvex::step(VTI_WHERE("StopChannel"), [&] { sendStop(*c, port); });
        if (port) orvex::step(VTI_WHERE("StopChannel"), [&] { port->RemoveFIFoData(keyOf(*c)); });
        c->setStartStatus(false);
        c->setPrimeStatus(false);
    });
    return false;
}

bool CQuelo4VTI::StopErrorChannel(int32_t lChannelValue) {
    orvex::guarded(VTI_WHERE("StopErrorChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        const int32_t k = c ? m_ports.indexOf(c->ConnectedPort()) : 0;
        const PortPtr port = k != 0 ? m_ports[k] : nullptr;
        auto dropQueued = [&] {
            if (c && port)
                orvex::step(VTI_WHERE("StopErrorChannel"), [&] { port->RemoveFIFoData(keyOf(*c)); });
        };
        if (c) {
            if (port) orvex::step(VTI_WHERE("StopErrorChannel"), [&] { sendStop(*c, port); });
            // The ended channel no longer holds its analyzer channel, so that the stop of the last
            // running channel can release the port.
            if (port) updateChannelStatus(port, *c, true);
            dropQueued();
            c->setStartStatus(false);
            c->setEndTest(true);
            c->setTestStopStatus(true);
            c->setPrimeStatus(true);
        }
        wait(1000);
        dropQueued();
        if (c) {
            globals().gblnAutoStart = c->AutoStart();
            c->setAutoStart(false);
        }
        m_errorChannel = lChannelValue;
        emit channelsEnded();
    });
    return false;
}

bool CQuelo4VTI::CheckAllChannelStatus(int32_t lChannelValue) {
    return orvex::guarded(
        VTI_WHERE("CheckAllChannelStatus"),
        [&] {
            for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
                if (const auto c = channelAt(i);
                    c && !c->TestStopStatus() && c->OrgChnNumber() != lChannelValue)
                    return false;
            return true;
        },
        false);
}

void CQuelo4VTI::DestroyVTI(bool bFrmShow) {
    orvex::guarded(VTI_WHERE("DestroyVTI"), [&] {
        StopTest(bFrmShow);
        if (!m_stopAllChannels) return;
        if (m_ownPort) {
            orvex::step(VTI_WHERE("DestroyVTI"), [&] { m_ownPort->ClosePort(); });
            m_ports.forgetNumbers();
            disconnect(m_ownPort.get(), nullptr, this, nullptr);
            m_ownPort.reset();
        }
        Disconnect();
        unregisterClient(VTI_WHERE("DestroyVTI"));
        // The run is over: its channels are free for the next one (a lost analyzer's too: no run
        // of this process measures there any more).
        m_claims.releaseAll();
        // Every channel has stopped: their records served the decoding, which is over. A long
        // run's records are the most the library holds, and the result is saved after this.
        for (const auto& run : m_channels)
            if (run) run->forgetRecords();
    });
}
