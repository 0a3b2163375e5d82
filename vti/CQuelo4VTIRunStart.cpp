#include "vti/CQuelo4VTI.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/OwnRunChannels.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "vti/AccessCommon.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/AnalyzerCommands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <vector>

// The access object's run start: the run's ports taken, the channels configured, their start
// polled, the priming asked for and the channels started.

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::GGlobals;
using vti::AnalyzerCommands;
using vti::globals;
using vti::access::keyOf;
using vti::access::portNumberAt;

bool CQuelo4VTI::CheckCharacter(const QString& sLetter, bool fPrimeCheck, bool fStartCheck, bool fFlowCheck) {
    return AnalyzerCommands::CheckCharacter(sLetter, fPrimeCheck, fStartCheck, fFlowCheck);
}

bool CQuelo4VTI::pollChannels(bool fPrimeCheck, bool fStartCheck, bool fFlowCheck, int64_t deadline) {
    while (!m_abort && orvex::Clock::elapsedMs() < deadline) {
        orvex::pumpEvents();
        if (CheckStatusString(fPrimeCheck, fStartCheck, nullptr, fFlowCheck)) return true;
    }
    return false;
}

QString CQuelo4VTI::pollStatus(const PortPtr& port, bool noAbort) {
    const bool direct = port->RefCount() == 1 && !m_restarting;
    if (direct) return RequestMTI(QStringLiteral("[STATUS]"), port);
    port->Transmit(QStringLiteral("[STATUS]"), 1000, true);
    if (noAbort)
        waitNoAbort(100);
    else
        wait(50);
    return port->PrimeStatusString();
}

QString CQuelo4VTI::askStatus(const PortPtr& port) {
    QElapsedTimer waited;
    waited.start();
    QString reply;
    do {
        reply = pollStatus(port, true);
        port->PrimeStatusString(QString());
        if (reply.contains(QStringLiteral("[STAT,"))) return reply;
        // A shared port's reply is read where the link server keeps it, a moment after the ask.
        waitNoAbort(250);
    } while (waited.elapsed() < kReplyWaitRealMs);
    return QString();
}

bool CQuelo4VTI::CheckStatusString(bool fPrimeCheck, bool fStartCheck, CChannelRun*, bool fFlowCheck) {
    return orvex::guarded(
        VTI_WHERE("CheckStatusString"),
        [&] {
            for (int32_t i = 1; i <= m_portCount && i < m_ports.size(); ++i) {
                const PortPtr port = m_ports[i];
                if (!port) continue;
                orvex::step(VTI_WHERE("CheckStatusString"), [&] {
                    QString reply;
                    // An analyzer that does not answer is asked a bounded number of times.
                    for (int tries = 0; tries < kStatusTries; ++tries) {
                        orvex::pumpEvents();
                        wait(350);
                        // A stop during the wait asks nothing more (a shared port is still open).
                        if (m_abort) break;
                        reply = pollStatus(port, false);
                        if (reply.contains(QStringLiteral("[STAT,")) || m_primeCancel || m_abort) break;
                        if (m_pollDeadline > 0 && orvex::Clock::elapsedMs() >= m_pollDeadline) break;
                    }
                    port->PrimeStatusString(QString());
                    const QString letters = AnalyzerCommands::statusLetters(reply);
                    const int32_t current = port->Port();
                    const int32_t portNumber =
                        current != 0 ? current : portNumberAt(m_info->StorePorts(), i - 1);
                    // Letters go to the channels of the analyzer that sent them, key by key.
                    for (int k = 0; k < letters.size() && k < 4; ++k) {
                        const QString letter = letters.mid(k, 1);
                        if (!CheckCharacter(letter, fPrimeCheck, fStartCheck, fFlowCheck)) continue;
                        for (int32_t c = 1; c <= ChnMeasurementCount(); ++c) {
                            const auto ch = channelAt(c);
                            if (!ch || ch->ConnectedPort() != portNumber || keyOf(*ch) != k + 1) continue;
                            if (fPrimeCheck)
                                ch->setPrimeStatus(true);
                            else if (fStartCheck)
                                ch->setStartStatus(true);
                        }
                    }
                });
            }
            for (int32_t c = 1; c <= ChnMeasurementCount(); ++c) {
                const auto ch = channelAt(c);
                if (!ch) continue;
                if (fPrimeCheck && !ch->PrimeStatus()) return false;
                if (!fPrimeCheck && fStartCheck && !ch->StartStatus()) return false;
            }
            return true;
        },
        false);
}

void CQuelo4VTI::applyPrimeAnswer(IChannelAnswers::PrimeAnswer answer) {
    using A = IChannelAnswers::PrimeAnswer;
    if (answer == A::Closed) return;
    const bool autoStart = answer == A::AutoStart;
    globals().gblnAutoStart = autoStart;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c) continue;
        if (answer == A::Cancel || m_errorChannel == 0 || c->OrgChnNumber() == m_errorChannel)
            c->setAutoStart(autoStart);
    }
    if (answer == A::Cancel)
        SetPrimeCancelled(true);
    else
        m_errorChannel = 0;
}

QString CQuelo4VTI::CheckPrimeStatusOfEachChannel(bool fEnableCancel) {
    return orvex::guarded(
        VTI_WHERE("CheckPrimeStatusOfEachChannel"),
        [&]() -> QString {
            using A = IChannelAnswers::PrimeAnswer;
            A answer = A::Closed;
            if (!m_primeHeld && !m_abort) {
                const auto answers = m_answers;
                if (answers) answer = answers->primeChannels(*this, fEnableCancel);
                applyPrimeAnswer(answer);
            }
            if (answer == A::Start || answer == A::AutoStart) return QString();

            // Priming ended without Start: wind the run down.
            m_primeHeld = true;
            auto& g = globals();
            if (g.gblnAgainRunTest) {
                g.gblnAgainRunTest = false;
                g.gblnTestStopped = true;
                g.glTotalChannelsRemaining = 0;
            }
            auto pass = [&](bool second) {
                for (int32_t u = 1; u <= m_portCount && u < m_ports.size(); ++u) {
                    const PortPtr port = m_ports[u];
                    if (!port) continue;
                    orvex::step(VTI_WHERE("CheckPrimeStatusOfEachChannel"), [&] {
                        QString stops, starts;
                        const int32_t portNumber = port->Port();
                        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
                            const auto c = channelAt(i);
                            if (!c) continue;
                            c->setPrimeStatus(false);
                            if (c->ConnectedPort() != portNumber) continue;
                            updateChannelStatus(port, *c, false);
                            stops += c->StopCommand();
                            starts += c->ShortCommand();
                        }
                        // A port whose use the user's stop gave back is no longer the run's: its
                        // channels were stopped there, and whoever still uses it (another run of
                        // this process, to which the link server would still answer) is left alone.
                        if (!m_ports.holds(port)) return;
                        // The configured channels are started and then stopped, so that each
                        // ends stopped whatever its priming left, also after the user's stop
                        // (whose flag only cuts the waits short). The start commands start the
                        // analyzer's measurement, not the pump.
                        if (!second) {
                            RequestMTI(starts, port);
                            wait(2000);
                            return;
                        }
                        if (g.gblnAutoStart) {
                            wait(2000);
                            RequestMTI(starts, port);
                        }
                        wait(2000);
                        RequestMTI(starts, port);
                        wait(2000);
                        RequestMTI(stops, port);
                        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
                            if (const auto c = channelAt(i); c && c->ConnectedPort() == portNumber)
                                orvex::OwnRunChannels::released(portNumber, keyOf(*c));
                        // Given back once: a nested stop in the waits may have given it back
                        // already, and on a port another run of this process shares a second close
                        // would end that run's channels.
                        m_ports.giveBack(port);
                    });
                }
            };
            pass(false);
            if (g.gblnAutoStart)
                pollChannels(true, false, true, orvex::Clock::elapsedMs() + kStartPollLimitMs);
            pass(true);
            unregisterClient(VTI_WHERE("CheckPrimeStatusOfEachChannel"));
            return QStringLiteral("False");
        },
        QStringLiteral("False"));
}

bool CQuelo4VTI::takeChannels() {
    std::set<std::pair<int32_t, int32_t>> wanted, newlyTaken;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c || c->ConnectedPort() <= 0) continue;
        const std::pair<int32_t, int32_t> channel{c->ConnectedPort(), keyOf(*c)};
        wanted.insert(channel);
        const bool heldBefore = m_claims.holds(channel.first, channel.second);
        const auto outcome = m_claims.take(channel.first, channel.second);
        if (outcome.taken) {
            if (!heldBefore) newlyTaken.insert(channel);
            continue;
        }
        for (const auto& [port, key] : newlyTaken)
            m_claims.release(port, key);
        reportError(claimRefusal(channel.first, channel.second, outcome));
        // Nothing was sent: the channels are wound down here, without a stop, which would reach
        // the other run's channel.
        for (int32_t j = 1; j <= ChnMeasurementCount(); ++j)
            if (const auto other = channelAt(j)) {
                other->setTestStopStatus(true);
                other->setEndTest(true);
            }
        m_stopAllChannels = true;
        return false;
    }
    // A channel of an earlier start of this run that this one does not run is free again.
    m_claims.keepOnly(wanted);
    return true;
}

QString CQuelo4VTI::runningInAnotherTest(int32_t port, int32_t key, const QString& holder) {
    if (!holder.isEmpty())
        return QStringLiteral("COM%1 channel %2 is running in another test: %3 holds it").arg(port).arg(key).arg(holder);
    return QStringLiteral("COM%1 channel %2 is running in another test (should no test run on it, switch the "
                          "analyzer on COM%1 off and on)")
        .arg(port)
        .arg(key);
}

QString CQuelo4VTI::claimRefusal(int32_t port, int32_t key, const vti::ChannelClaims::Outcome& outcome) {
    if (!outcome.failure.isEmpty())
        return QStringLiteral("COM%1 channel %2 could not be taken for this run, so nothing was sent to it: %3")
            .arg(port)
            .arg(key)
            .arg(outcome.failure);
    return runningInAnotherTest(port, key, outcome.heldBy);
}

QString CQuelo4VTI::channelHeldByOther(int32_t port, int32_t key) const {
    return m_claims.heldByOther(port, key);
}

QString CQuelo4VTI::takeChosenChannels(const std::vector<std::pair<int32_t, int32_t>>& channels) {
    std::vector<std::pair<int32_t, int32_t>> newlyTaken;
    for (const auto& [port, key] : channels) {
        const bool heldBefore = m_claims.holds(port, key);
        const auto outcome = m_claims.take(port, key);
        if (outcome.taken) {
            if (!heldBefore) newlyTaken.emplace_back(port, key);
            continue;
        }
        for (const auto& [p, k] : newlyTaken)
            m_claims.release(p, k);
        return claimRefusal(port, key, outcome);
    }
    return QString();
}

void CQuelo4VTI::abandonRun() {
    // Channels already configured are stopped; every port this run opened or shared is
    // released once, so that the link server keeps no user for it.
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c) continue;
        orvex::step(VTI_WHERE("StartTest"), [&] {
            const int32_t k = m_ports.indexOf(c->ConnectedPort());
            if (k > 0 && !c->StopCommand().isEmpty()) RequestMTI(c->StopCommand(), m_ports[k]);
            if (k > 0) updateChannelStatus(m_ports[k], *c, true);
            if (k > 0) orvex::OwnRunChannels::released(c->ConnectedPort(), keyOf(*c));
        });
        c->setTestStopStatus(true);
        c->setEndTest(true);
    }
    m_claims.releaseAll();
    for (int32_t j = 1; j < m_ports.size(); ++j) {
        if (!m_ports.holds(m_ports[j])) continue;
        orvex::step(VTI_WHERE("StartTest"), [&] {
            m_ports.giveBack(m_ports[j]);
            if (m_ports[j]->RefCount() <= 0) m_ports[j].reset();
        });
    }
    m_stopAllChannels = true;
}

void CQuelo4VTI::reportPortError(int32_t port, int32_t status) {
    const QString known = CVTIError::textOf(status);
    reportError(QStringLiteral("COM%1: ").arg(port) +
                (known.isEmpty() ? CVTIError::textOf(ecsErrorUnknown) : known));
}

void CQuelo4VTI::giveRunRecord(const PortPtr& port, int32_t number) {
    QString kept, unit;
    if (const auto old = port->ChannelInfo()) {
        kept = old->StatusOfChannels();
        unit = old->PressureUnitOfInstrument();
    }
    const auto record = CChannelInfo::create();
    record->StatusOfChannels(kept);
    // The per-channel lists are in the order of the scan's ports, so the analyzer is found
    // there by its port number, open or not.
    m_info->IndividualPortData(record, number, false, true);
    // The port's record keeps its analyzer's pressure unit for runs that join the port later and
    // identify nothing.
    if (const auto known = m_unitOfPort.find(number); known != m_unitOfPort.end()) unit = known->second;
    if (unit.isEmpty()) unit = m_info->PressureUnitOfInstrument();
    record->PressureUnitOfInstrument(unit);
    port->ChannelInfo(record);
}

bool CQuelo4VTI::StartTest(CTestParams& ctp) {
    return orvex::guarded(
        VTI_WHERE("StartTest"),
        [&]() -> bool {
            // A run given up while its analyzers were identified or its channels chosen starts
            // nothing.
            m_abort = m_givenUp;
            if (m_givenUp) return false;
            m_portUBound = 0;
            m_lastError.clear();
            const int32_t testId = ctp.testId();

            // Every channel's settings row must give a valid parameter before anything is sent.
            for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
                const auto c = channelAt(i);
                if (!c) continue;
                QString field;
                if (!vti::gridRowField0(c->OrgChnNumber(), field) ||
                    !AnalyzerCommands::parameter(testId, field)) {
                    reportError(QStringLiteral("Channel %1: the settings row holds no valid rate \"%2\"")
                                    .arg(c->OrgChnNumber())
                                    .arg(field));
                    return false;
                }
            }

            // The channels are taken before anything reaches their analyzers: another run that
            // checked them free a moment ago may be starting on them too, and only one run takes a
            // channel. The run that finds one taken sends nothing and leaves the other run alone.
            if (!takeChannels()) return false;

            if (GGlobals::ArrayCount() <= m_portCount) GGlobals::ArrayCount(m_portCount);
            std::vector<bool> shared(static_cast<size_t>(m_portCount) + 1, false);
            const QString storePorts = m_info->StorePorts();
            // The run's port objects by the run's port positions: the object of the server's
            // array that serves the port's COM number, else one that serves none.
            m_ports.assign(m_portCount);
            forgetSelectionTags();
            {
                const auto array = GGlobals::QueloArray();
                if (!array.empty()) m_ports[0] = array.front();
                for (int32_t j = 1; j <= m_portCount; ++j)
                    m_ports[j] = m_ports.objectFor(portNumberAt(storePorts, j - 1));
            }

            for (int32_t i = 1; i <= m_portCount; ++i) {
                const PortPtr port = m_ports[i];
                if (!port) continue;
                orvex::step(VTI_WHERE("StartTest"),
                            [&] { giveRunRecord(port, portNumberAt(storePorts, i - 1)); });
            }
            ctp.setChannelTag(selectionTags());
            m_testId = testId;
            globals().gsTestID = ctp.ToString();
            globals().currentChannel.reset();

            const bool fewer = globals().gblnAllowFewer;
            if (ctp.AgainRunTest())
                ctp.setTotalChannelsRemaining(
                    fewer ? ctp.TotalChannelsRemaining() - ctp.TotalChSelectedForTest() : 0);
            else
                ctp.setTotalChannelsRemaining(
                    fewer ? ctp.TotalChannelsSelCustomSetup() - ctp.TotalChSelectedForTest() : 0);
            storeMTIData();

            QStringList startBlocks;
            m_runPorts.clear();
            for (int32_t j = 1; j <= m_portCount; ++j) {
                PortPtr port = m_ports[j];
                QString sCmd, sShort;
                if (port) {
                    const int32_t wanted = portNumberAt(storePorts, j - 1);
                    bool isShared = false;
                    int32_t failed = m_ports.take(j, wanted, isShared);
                    // Another run started with this one may hold the port open a moment longer
                    // for its identification: waited for, as long as a stop does not come.
                    for (QDeadlineTimer busy(kPortBusyWaitRealMs);
                         failed == OrvexQueloLink::ecsPortBusy && !m_abort && !busy.hasExpired();) {
                        orvex::waitUntilReal([this] { return m_abort; }, kPortBusyLookRealMs);
                        failed = m_ports.take(j, wanted, isShared);
                    }
                    if (failed != 0) {
                        reportPortError(wanted, failed);
                        abandonRun();
                        return false;
                    }
                    shared[static_cast<size_t>(j)] = isShared;
                    port = m_ports[j];
                    const int32_t portNumber = port->Port();
                    m_runPorts += u'|' + QString::number(portNumber) + QStringLiteral("|,");
                    mTrace::Trace(QStringLiteral("Port :: ") + QString::number(portNumber) +
                                  QStringLiteral(" RefCount :: ") + QString::number(port->RefCount()));
                    MakeCommandStrings(portNumber, testId, sCmd, sShort);
                    if (portNumber != 0) {
                        if (!shared[static_cast<size_t>(j)]) {
                            RequestMTI(QStringLiteral("[GETSN]"), port);
                            RequestMTI(QStringLiteral("[LOG]"), port);
                        }
                        for (const auto& [channel, who] : m_leftRunning) {
                            const auto [com, key] = channel;
                            if (com != portNumber) continue;
                            RequestMTI(AnalyzerCommands::stop(QString::number(key)), port);
                            m_identificationNotes
                                << QStringLiteral(
                                       "COM%1 channel %2 was still measuring with no test holding it (a run "
                                       "of %3, which has ended, left it so without stopping it, as at a "
                                       "second Ctrl-C): it was stopped for this run")
                                       .arg(com)
                                       .arg(key)
                                       .arg(who);
                        }
                        // From its configuration on, the channel may measure for this run: kept
                        // so until its stop reaches the analyzer, for the next run to know.
                        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
                            if (const auto c = channelAt(i); c && c->ConnectedPort() == portNumber)
                                orvex::OwnRunChannels::taken(portNumber, keyOf(*c));
                        RequestMTI(sCmd, port);
                    }
                }
                startBlocks << sShort;
                if (m_abort) return false;
            }

            wait(2000);
            m_pollDeadline = orvex::Clock::elapsedMs() + kStartPollLimitMs;
            const bool started = pollChannels(false, true, false, m_pollDeadline);
            m_pollDeadline = 0;
            // A stop during the start sends nothing more.
            if (m_abort) return false;
            if (!started) {
                reportError(CVTIError::textOf(ecsTimedOut));
                abandonRun();
                return false;
            }
            if (testId == 100 || testId == 300 || testId == 400) {
                const QString primed = CheckPrimeStatusOfEachChannel(true);
                if (m_primeCancel) {
                    m_runCancelled = -1;
                    return false;
                }
                // Closed without an answer: the run was wound down, nothing is left to start.
                if (!primed.isEmpty() || m_abort) return false;
            }
            wait(1000);
            if (m_abort) return false;
            for (int32_t j = 1; j <= m_portCount && j < m_ports.size(); ++j) {
                const PortPtr port = m_ports[j];
                if (!port) continue;
                orvex::step(VTI_WHERE("StartTest"), [&] {
                    QString block = startBlocks.value(j - 1);
                    const bool armed = (testId == 100 || testId == 300) && globals().gblnAutoStart;
                    if (armed) block = AnalyzerCommands::autoStart(block);
                    const QString answer = RequestMTI(block, port);
                    // The analyzer answers a start once it has taken it, and its channel's clock
                    // runs from then: until the channel's first record comes, a second on, the
                    // answer's time tells how far its run is at least (ChannelClockMs). The block's
                    // later starts reach it in the same write, some 5 ms a command at 19200 baud.
                    // An armed channel starts when its pump does, which nothing here shows.
                    if (!armed && !answer.isEmpty()) {
                        const int64_t answeredMs = orvex::Clock::elapsedMs();
                        const int32_t portNumber = m_ports.openNumber(port);
                        for (int32_t c = 1; c <= ChnMeasurementCount(); ++c)
                            if (const auto ch = channelAt(c); ch && ch->ConnectedPort() == portNumber)
                                ch->setStartedByMs(answeredMs);
                    }
                    // Armed, each auto-start channel waits for its pump from now on; its first
                    // record ends the wait, and the silence watch asks its analyzer meanwhile.
                    for (int32_t c = 1; armed && c <= ChnMeasurementCount(); ++c)
                        if (const auto ch = channelAt(c);
                            ch && ch->AutoStart() && ch->ConnectedPort() == port->Port() && ch->RecordsArrived() == 0)
                            ch->setWaitingForPump(true);
                    if (!shared[static_cast<size_t>(j)]) port->AssignEventComm();
                });
            }
            watchChannels();
            return m_runCancelled != -1;
        },
        false);
}
