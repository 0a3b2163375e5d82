#include "vti/CQuelo4VTI.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/MConstants.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "host/MtiRecord.h"
#include "link/client/CChannelInfo.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "vti/AccessCommon.h"
#include "vti/VtiGlobals.h"
#include "vti/decode/AnalyzerCommands.h"
#include "vti/decode/AnalyzerReplies.h"
#include "vti/decode/DemandSecond.h"
#include "vti/decode/RecordRouting.h"
#include "vti/dialogs/ChannelGrid.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::CQuelo4Channel;
using OrvexQueloLink::GGlobals;
using vti::AnalyzerCommands;
using vti::AnalyzerReplies;
using vti::globals;
namespace rt = orvex::rt;

using vti::access::kCrLf;
using vti::access::keyOf;
using vti::access::portEntries;

CQuelo4VTI::CQuelo4VTI(QObject* parent) : QObject(parent) {
    orvex::guarded(VTI_WHERE("Class_Initialize"), [&] {
        m_answers = IChannelAnswers::createDefault();
        // Creating the record starts the link server when none runs.
        m_info = CChannelInfo::create();
    });
}

CQuelo4VTI::~CQuelo4VTI() = default;

// ---------------------------------------------------------------- simple members

orvex::Variant CQuelo4VTI::SetAutoStart(bool mbAuto) {
    m_autoStart = mbAuto;
    globals().gblnAutoStart = mbAuto;
    return orvex::Variant();
}

int16_t CQuelo4VTI::SetChannelSelected(int16_t iChannelSelected) {
    m_channelSelected = iChannelSelected;
    return 0;
}

int16_t CQuelo4VTI::TotalChannelsSelCustomSet(int32_t itotch) {
    return orvex::guarded(
        VTI_WHERE("TotalChannelsSelCustomSet"),
        [&] {
            globals().glTotalChannelsSelCustomSetup = itotch;
            return rt::toInteger(itotch);
        },
        int16_t{0});
}

bool CQuelo4VTI::AllowFewerChannel(int32_t mAllowFewer) {
    globals().gblnAllowFewer = mAllowFewer == 1;
    return false;
}

bool CQuelo4VTI::SetPrimeCancelled(bool mblnPrime) {
    m_primeCancel = mblnPrime;
    return false;
}

void CQuelo4VTI::setTotalChSelectedForTest(int32_t v) {
    globals().glTotalChSelectedForTest = v;
}
void CQuelo4VTI::setTotalChannelsSelCustomSetup(int32_t v) {
    globals().glTotalChannelsSelCustomSetup = v;
}

void CQuelo4VTI::reportError(const QString& text) {
    m_lastError = text;
    mTrace::Trace(text);
}

void CQuelo4VTI::unregisterClient(const char* where) {
    if (m_testGuideHwnd == 0) return;
    orvex::step(where, [&] {
        GGlobals::UnRegisterInstance(static_cast<int32_t>(QCoreApplication::applicationPid()),
                                     m_testGuideHwnd);
    });
}

// ---------------------------------------------------------------- waits

void CQuelo4VTI::wait(int ms) {
    if (m_abort) {
        orvex::pumpEvents();
        return;
    }
    orvex::waitUntil([this] { return m_abort; }, ms);
}

void CQuelo4VTI::waitNoAbort(int ms) {
    orvex::waitFor(ms);
}

void CQuelo4VTI::onRunProgressbar(bool) {
    wait(150);
}

// ---------------------------------------------------------------- channel selection

void CQuelo4VTI::InitializeTheChannel(int32_t lBoundValue) {
    orvex::guarded(VTI_WHERE("InitializeTheChannel"), [&] {
        if (lBoundValue < 0) orvex::raise(orvex::err::SubscriptOutOfRange);
        m_channels.resize(static_cast<size_t>(lBoundValue) + 1);
        if (lBoundValue > 0) m_channels[static_cast<size_t>(lBoundValue)] = std::make_shared<CChannelRun>();
    });
}

std::shared_ptr<CChannelRun> CQuelo4VTI::channelAt(int32_t index) const {
    if (index < 1 || index >= static_cast<int32_t>(m_channels.size())) return nullptr;
    return m_channels[static_cast<size_t>(index)];
}

std::shared_ptr<CChannelRun> CQuelo4VTI::ChannelData(int32_t lArrayValue) const {
    return channelAt(lArrayValue);
}

bool CQuelo4VTI::checkTheDetails() {
    return orvex::guarded(
        VTI_WHERE("CheckTheDetails"),
        [&] {
            using M = IChannelAnswers::SelectionMessage;
            const int32_t n = m_info->SelectedChannels();
            const int32_t r = globals().glTotalChannelsSelCustomSetup;
            const bool fewer = globals().gblnAllowFewer;
            const auto answers = m_answers;
            auto tell = [&](M message) { return answers ? answers->selectionMessage(message, n, r) : false; };
            if (n == 0) return tell(M::NoChannel), false;
            if (n > r && !fewer) return tell(M::TooMany), false;
            if (n < r && !fewer) return tell(M::TooFew), false;
            if (n < r && fewer && !globals().gblnAgainRunTest) {
                if (!tell(M::FewerQuestion)) {
                    globals().gsPreviousSelection.clear();
                    return false;
                }
            }
            if (n > r && fewer) return tell(M::TooMany), false;
            return true;
        },
        false);
}

int32_t CQuelo4VTI::InitVTI(bool) {
    return orvex::guarded(
        VTI_WHERE("InitVTI"),
        [&]() -> int32_t {
            orvex::step(VTI_WHERE("InitVTI"), [&] { m_ownPort.reset(); });
            m_portUBound = 0;
            const auto answers = m_answers;
            bool autoSelected = false;
            orvex::step(VTI_WHERE("InitVTI"),
                        [&] { autoSelected = answers && answers->scanChannels(*this); });
            bool cancelled = globals().gblnSelectionCancelled;
            if (!autoSelected && !m_abort)
                orvex::step(VTI_WHERE("InitVTI"),
                            [&] { cancelled = answers ? answers->chooseChannels(*this, true) : true; });
            if (!answers) cancelled = true;
            m_channelSelectCancelled = cancelled;
            bool accepted = true;
            if (!cancelled && !m_abort) {
                accepted = checkTheDetails();
                while (!accepted && !m_abort) {
                    bool again = true;
                    orvex::step(VTI_WHERE("InitVTI"), [&] { again = answers->chooseChannels(*this, false); });
                    if (again) break;
                    accepted = checkTheDetails();
                }
            }
            // A selection that was refused does not count, also when a stop ended the asking.
            // The channel dialogs wrote the selection tags into the record themselves.
            forgetSelectionTags();
            const int32_t chosen = accepted && m_info && m_info->SelectedChannels() > 0 ? 1 : 0;
            // A run that will not start holds no channel: another run may take them at once.
            if (chosen == 0) m_claims.releaseAll();
            return chosen;
        },
        0);
}

// ---------------------------------------------------------------- own link object

void CQuelo4VTI::connectPort(int32_t port, EMtiType type) {
    orvex::guarded(VTI_WHERE("Connect"), [&] {
        const QString settings = type == emtQuelo4 ? vti::access::kSettings : QString();
        if (!m_ownPort) {
            m_ownPort = CQuelo4Channel::create();
            if (m_ownPort)
                connect(m_ownPort.get(), &CQuelo4Channel::RunProgressbar, this,
                        &CQuelo4VTI::onRunProgressbar);
        }
        if (!settings.isEmpty() && m_ownPort) m_ownPort->OpenPort(static_cast<int16_t>(port), settings);
        m_ports.forgetNumbers();
    });
}

void CQuelo4VTI::Disconnect() {
    orvex::guarded(VTI_WHERE("Disconnect"), [&] {
        if (!m_ownPort) return;
        orvex::step(VTI_WHERE("Disconnect"), [&] {
            const int port = m_ownPort->Port();
            if (port != 0) {
                mTrace::Trace({orvex::Variant(QStringLiteral("port number in Dissconnect function:: ") +
                                              QString::number(port))});
                m_ownPort->ClosePort();
                m_ports.forgetNumbers();
            }
        });
        disconnect(m_ownPort.get(), nullptr, this, nullptr);
        m_ownPort.reset();
    });
}

// ---------------------------------------------------------------- commands

void CQuelo4VTI::MakeCommandStrings(int32_t lPort, int32_t lTestID, QString& sCmd, QString& sShorCmd) {
    sCmd.clear();
    sShorCmd.clear();
    orvex::guarded(VTI_WHERE("MakeCommandStrings"), [&] {
        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
            const auto c = channelAt(i);
            if (!c || c->ConnectedPort() != lPort) continue;
            orvex::step(VTI_WHERE("MakeCommandStrings"), [&] {
                QString field;
                if (!vti::gridRowField0(c->OrgChnNumber(), field))
                    orvex::raise(orvex::err::SubscriptOutOfRange);
                const auto parameter = AnalyzerCommands::parameter(lTestID, field);
                if (!parameter)
                    orvex::raise(
                        orvex::err::InvalidProcedureCall,
                        QStringLiteral("Settings row %1 holds no valid parameter").arg(c->OrgChnNumber()));
                const QString configure = AnalyzerCommands::configure(c->Key(), lTestID, *parameter);
                c->setStartCommand(configure);
                sCmd += configure + kCrLf;
                const QString start = AnalyzerCommands::start(configure, lTestID);
                c->setShortCommand(start + kCrLf);
                sShorCmd += start + kCrLf;
                c->setStopCommand(AnalyzerCommands::stop(c->Key()) + kCrLf);
            });
        }
    });
}

bool CQuelo4VTI::StartPCATrigger(int32_t iChNum) {
    bool written = false;
    orvex::guarded(VTI_WHERE("StartPCATrigger"), [&] {
        const auto c = Channel(QString::number(iChNum), true);
        if (!c) return;
        const int32_t k = m_ports.indexOf(c->ConnectedPort());
        auto& seconds = m_triggerSeconds[iChNum];
        seconds.push_back(-1);
        // A channel whose stop was asked takes no demand: its end may be on the line before it.
        if (k <= 0 || c->TestStopStatus() || c->EndTest()) return;
        const PortPtr port = m_ports[k];
        // A port the stop has closed writes nothing (RequestMTI's own test).
        if ((m_ports.holds(port) ? m_ports.openNumber(port) : port->Port()) == 0) return;
        written = true;
        // Where the channel's clock stands as the trigger goes out, as the link reckons it from
        // the timing of all its records: records that came late (an analyzer or a link server
        // held up) leave the newest record seconds behind the analyzer, which took the trigger
        // in no earlier than this. Before the channel's first record it is the time since its
        // start's answer, which the analyzer's clock had run at least.
        bool fromRecords = false;
        std::optional<int64_t> clockMs;
        orvex::step(VTI_WHERE("ChannelClockMs"), [&] { clockMs = channelClockMs(*c, port, &fromRecords); });
        // Records that trail their second leave a clock reckoned from them behind the analyzer's
        // by their trail: a trigger written just after a second's end came in the next. The trail
        // is read with the clock, before the write: the answer may come seconds later, after
        // records that showed a trail the clock read before them does not have.
        // The trail is read through the bus's answers, whose times on a busy machine may make it
        // seem longer by some ms of real time: so much less is added, that a second is never
        // named after the one the trigger came in by what the bus took.
        const int64_t trail = std::max<int64_t>(
            0, c->RecordTrailMs() - static_cast<int64_t>(kTrailDoubtRealMs * orvex::Clock::scale()));
        RequestMTI(AnalyzerCommands::pcaTrigger(keyOf(*c)), port);
        // The trigger reaches the analyzer as it is written, whenever the answer comes (an
        // answer seconds late, records sent after it): its second is read from what the link
        // had of the channel at the write, not from what came before the answer.
        double second = vti::DemandSecond::atSend(port->RecordsAtSend(), keyOf(*c), trail);
        if (clockMs && *clockMs >= 0)
            second = std::max(
                second, std::floor(static_cast<double>(*clockMs + (fromRecords ? trail : 0)) / 1000) + 1);
        seconds.back() = second;
    });
    return written;
}

std::optional<int64_t> CQuelo4VTI::ChannelClockMs(int32_t iChNum) {
    std::optional<int64_t> ms;
    orvex::guarded(VTI_WHERE("ChannelClockMs"), [&] {
        const auto c = Channel(QString::number(iChNum), true);
        if (!c) return;
        const int32_t k = m_ports.indexOf(c->ConnectedPort());
        if (k <= 0) return;
        ms = channelClockMs(*c, m_ports[k]);
    });
    return ms;
}

std::optional<int64_t> CQuelo4VTI::channelClockMs(CChannelRun& c, const PortPtr& port, bool* fromRecords) {
    std::optional<int64_t> ms;
    m_clockPassesLeft = kClockPasses;
    const int64_t now = orvex::Clock::elapsedMs();
    auto known = m_portClocks.find(port.get());
    if (known == m_portClocks.end() || now - known->second.readMs > kClocksStaleMs) {
        const QString channels = port->ChannelClocks();
        known =
            m_portClocks.insert_or_assign(port.get(), PortClocks{channels, orvex::Clock::elapsedMs()}).first;
    }
    // The channel's clock ran on since the answer as ours did: over the second or two
    // between two passes the analyzer's rate moves it by a few ms at the most.
    // The pass asked the clocks before it took the lines in, and on a busy machine a record
    // may come between: a channel's clock is never before its newest record.
    if (const auto at = vti::DemandSecond::clockMs(known->second.channels, keyOf(c))) {
        const int64_t reckoned = *at + std::max<int64_t>(0, now - known->second.readMs);
        ms = std::max<int64_t>(reckoned, c.history().highest() * 1000);
        if (fromRecords) *fromRecords = true;
        // The analyzer's clock had run at least since the start's answer: the reckoned clock
        // behind that shows how far its records trail their seconds. Read over the first
        // seconds only, where a clock of another rate than ours has moved it by little.
        const int64_t highest = c.history().highest();
        if (c.StartedByMs() >= 0 && highest >= 1 && highest <= kTrailSeconds)
            c.noteRecordTrail(now - c.StartedByMs() - reckoned);
    }
    // Before its first record the channel's run is as far as the time since its start's
    // answer at least: the analyzer had started it by then. A demand for its first second
    // goes out in that second, not once the second's record has shown it over.
    else if (c.StartedByMs() >= 0) {
        const int64_t started = now - c.StartedByMs();
        ms = std::max<int64_t>(started, c.history().highest() * 1000);
        if (fromRecords) *fromRecords = *ms > started;
    }
    return ms;
}

int64_t CQuelo4VTI::RecordTrailMs(int32_t iChNum) {
    int64_t ms = 0;
    orvex::guarded(VTI_WHERE("RecordTrailMs"), [&] {
        if (const auto c = Channel(QString::number(iChNum), true)) ms = c->RecordTrailMs();
    });
    return ms;
}

double CQuelo4VTI::TriggerSecond(int32_t iChNum) const {
    const auto it = m_triggerSeconds.find(iChNum);
    return it == m_triggerSeconds.end() || it->second.empty() ? -1 : it->second.back();
}

std::vector<double> CQuelo4VTI::TriggerSeconds(int32_t iChNum) const {
    const auto it = m_triggerSeconds.find(iChNum);
    return it == m_triggerSeconds.end() ? std::vector<double>() : it->second;
}

// ---------------------------------------------------------------- collection

int32_t CQuelo4VTI::analyzerIndexOfPort(int32_t port) const {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i); c && c->ConnectedPort() == port) return c->InstrumentNumber() - 1;
    return -1;
}

bool CQuelo4VTI::onlyPumpsAwaited() const {
    bool waiting = false;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c || c->EndTest() || c->CommStatus() != 0 || c->TestStopStatus()) continue;
        if (!c->WaitingForPump() || c->RecordsArrived() != 0) return false;
        waiting = true;
    }
    return waiting && m_restartingChannel == 0 && m_stopsUnderWay.empty();
}

bool CQuelo4VTI::PassDue() const {
    // A pump's start is read within a real second; the ticks between ask nothing.
    return !m_pumpWaitPass.isValid() || m_pumpWaitPass.elapsed() >= kPumpWaitPassRealMs ||
           orvex::Clock::elapsedMs() - m_pumpWaitPassClockMs >= kPumpWaitPassClockMs || !onlyPumpsAwaited();
}

std::shared_ptr<CQuelo4Result> CQuelo4VTI::GetResult() {
    m_portUBound = m_ports.size() - 1;
    if (m_resultBusy || !PassDue()) return nullptr;
    if (onlyPumpsAwaited()) {
        m_pumpWaitPass.start();
        m_pumpWaitPassClockMs = orvex::Clock::elapsedMs();
    } else {
        m_pumpWaitPass.invalidate();
    }
    m_resultBusy = true;
    std::shared_ptr<CQuelo4Result> result;
    orvex::guarded(VTI_WHERE("GetResult"), [&] {
        globals().gsRunningChannels.clear();
        m_ports.forgetNumbersOfObjectsGone();
        auto pass = std::make_shared<CQuelo4Result>();
        pass->setChannelCollection(std::make_shared<orvex::Collection<orvex::Variant>>());
        const auto lookup = [this](int n) { return Channel(QString::number(n)); };
        orvex::pumpEvents();
        // The questions of the pass go out together and come back in one round trip, first
        // every open port's queue count and state, then the lines of every port that has some:
        // two wake-ups of the link server a pass instead of three for each port.
        struct Asked {
            int32_t slot = 0;
            PortPtr port;
            int32_t number = 0;
            QDBusPendingCall queued;
            std::optional<QDBusPendingCall> clocks;
            QDBusPendingCall status;
            std::optional<vti::RecordRouting> routing;
            QList<QDBusPendingCall> lines;
            bool closed = false;
        };
        std::vector<Asked> asked;
        for (int32_t i = 1; i <= m_portUBound && i < m_ports.size(); ++i) {
            const PortPtr port = m_ports[i];
            orvex::step(VTI_WHERE("GetResult"), [&] {
                if (!port) return;
                const int32_t portNumber = m_ports.openNumber(port);
                if (portNumber == 0) return;
                // The channels' clocks while a run aims demands by them, in the same round trip.
                // (A braced list is evaluated in its order: the questions go out in it.)
                asked.push_back({i, port, portNumber, port->askMsgColl(),
                                 m_clockPassesLeft > 0 ? std::optional(port->askChannelClocks()) : std::nullopt,
                                 port->askStatus(), {}, {}, false});
            });
        }
        if (m_clockPassesLeft > 0) --m_clockPassesLeft;
        // The replies come in the order of the calls: waiting for the last one first takes
        // them all with one wake-up instead of one each.
        QElapsedTimer linkWait;
        linkWait.start();
        if (!asked.empty()) asked.back().status.waitForFinished();
        int64_t linkWaitedMs = linkWait.elapsed();
        const int64_t clocksRead = orvex::Clock::elapsedMs();
        for (Asked& a : asked) {
            if (!a.clocks) continue;
            orvex::step(VTI_WHERE("GetResult"), [&] {
                m_portClocks.insert_or_assign(a.port.get(), PortClocks{PortObject::ChannelClocks(*a.clocks), clocksRead});
            });
        }
        // Slot by slot, the window's events taken before each, as the user's stop may come
        // meanwhile. A stop of the whole run ends the pass after the slot at hand: it has taken
        // every channel off its analyzer. A stop of some channels ends nothing: every analyzer
        // with running channels is read on every pass, whichever analyzer the stop was on.
        size_t next = 0;
        for (int32_t i = 1; i <= m_portUBound && i < m_ports.size(); ++i) {
            if (i > 1) orvex::pumpEvents();
            if (next < asked.size() && asked[next].slot == i) {
                Asked& a = asked[next++];
                orvex::step(VTI_WHERE("GetResult"), [&] {
                    const auto queued = PortObject::MsgColl(a.queued);
                    if (!queued) {
                        // Its last user closed it since the number was asked: ask again (next pass).
                        m_ports.forgetNumber(a.port);
                        a.closed = true;
                        return;
                    }
                    if (*queued == 0) return;
                    a.routing.emplace(selectionTags(), analyzerIndexOfPort(a.number));
                    a.lines = a.port->askRetrieve(a.routing->keys());
                });
            }
            if (wholeRunStopped()) break;
        }
        linkWait.restart();
        for (auto k = asked.rbegin(); k != asked.rend(); ++k)
            if (!k->lines.isEmpty()) {
                k->lines.back().waitForFinished();
                break;
            }
        linkWaitedMs += linkWait.elapsed();
        for (Asked& a : asked) {
            if (!a.routing) continue;
            orvex::step(VTI_WHERE("GetResult"), [&] {
                // Lines a failed key's neighbours returned are parsed before its error is
                // raised, since the server let them go.
                std::exception_ptr failure;
                const QStringList lines = PortObject::retrieved(a.lines, failure);
                if (pass->Parse(lines, *a.routing, lookup, &m_rejectedLines)) result = pass;
                if (failure) std::rethrow_exception(failure);
            });
        }
        // Ports the link server found gone, and ports whose link server itself is gone (ended,
        // killed): their channels deliver nothing more either.
        std::vector<int32_t> gone;
        std::vector<int32_t> unreachable;
        for (Asked& a : asked) {
            if (a.closed) continue;
            orvex::step(VTI_WHERE("GetResult"), [&] {
                try {
                    if (PortObject::Status(a.status) == OrvexQueloLink::ecsErrorReadingPort) gone.push_back(a.number);
                } catch (const orvex::RuntimeError&) {
                    unreachable.push_back(a.number);
                    throw;
                }
            });
        }
        checkLostAnalyzers(gone, unreachable, linkWaitedMs);
    });
    m_resultBusy = false;
    if (result) emit recordsTaken();
    return result;
}

QString CQuelo4VTI::selectionTags() {
    if (!m_tagsSeen || m_tagsOf != m_info) {
        if (!m_info) return QString();
        m_tagsSeen = m_info->SelectedChannelsTag();
        m_tagsOf = m_info;
    }
    return *m_tagsSeen;
}

void CQuelo4VTI::setSelectionTags(const QString& tags) {
    m_info->SelectedChannelsTag(tags);
    m_tagsSeen = tags;
    m_tagsOf = m_info;
}

void CQuelo4VTI::forgetSelectionTags() {
    m_tagsSeen.reset();
    m_tagsOf.reset();
}

void CQuelo4VTI::updateChannelStatus(const PortPtr& port, const CChannelRun& channel, bool tags) {
    orvex::guarded(VTI_WHERE("UpdateChannelStatus"), [&] {
        if (port) markChannel(*port, channel, u' ', tags ? QStringLiteral("0") : QString());
    });
}

void CQuelo4VTI::takeChannelAgain(const PortPtr& port, const CChannelRun& channel) {
    orvex::guarded(VTI_WHERE("StartChannel"), [&] { markChannel(*port, channel, u'|', channel.Key()); });
}

void CQuelo4VTI::markChannel(PortObject& port, const CChannelRun& channel, QChar mark, const QString& tag) {
    const int32_t key = keyOf(channel);
    if (const auto record = port.ChannelInfo()) {
        const QString s = record->StatusOfChannels();
        if (key >= 1 && key <= s.size()) record->StatusOfChannels(s.left(key - 1) + mark + s.mid(key));
    }
    if (tag.isEmpty() || !m_info) return;
    // The selection tags are numbered by the analyzer's place in the run, the index the record
    // routing uses; a tag that already reads so is not written again.
    QStringList entries = selectionTags().split(u',');
    const int at = (channel.InstrumentNumber() - 1) * 4 + key - 1;
    if (at >= 0 && at < entries.size() - 1 && entries[at] != tag) {
        entries[at] = tag;
        setSelectionTags(entries.join(u','));
    }
}

// ---------------------------------------------------------------- lookup

int32_t CQuelo4VTI::ChnMeasurementCount() const {
    return m_channels.empty() ? 0 : static_cast<int32_t>(m_channels.size()) - 1;
}

std::shared_ptr<CChannelRun> CQuelo4VTI::Channel(const QString& sKeyValue, bool fOrgChnNumber, bool fIndex,
                                                 bool fInstrumentSeq) const {
    return orvex::guarded(
        VTI_WHERE("Channel"),
        [&]() -> std::shared_ptr<CChannelRun> {
            if (fIndex) {
                if (!rt::isNumeric(sKeyValue)) return nullptr;
                return channelAt(static_cast<int32_t>(rt::toLong(rt::parseNumber(sKeyValue))));
            }
            for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
                const auto c = channelAt(i);
                if (!c) continue;
                QString text;
                if (fOrgChnNumber) {
                    text = QString::number(c->OrgChnNumber());
                } else {
                    int32_t s = c->InstrumentNumber() - 1;
                    if (fInstrumentSeq && m_info)
                        s = MConstants::PortIndexInList(m_info->StorePorts(),
                                                        QString::number(c->ConnectedPort()));
                    text = QString::number(s * 4 + keyOf(*c));
                }
                if (text == sKeyValue) return c;
            }
            return nullptr;
        },
        std::shared_ptr<CChannelRun>());
}
