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
#include "vti/VtiGlobals.h"
#include "vti/decode/AnalyzerCommands.h"
#include "vti/decode/AnalyzerReplies.h"
#include "vti/decode/RecordRouting.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <vector>

using OrvexQueloLink::CChannelInfo;
using OrvexQueloLink::CQuelo4Channel;
using OrvexQueloLink::GGlobals;
using vti::AnalyzerCommands;
using vti::AnalyzerReplies;
using vti::globals;
namespace rt = orvex::rt;

namespace {

const QString kSettings = QStringLiteral("19200,n,8,1");
const QString kCrLf = QStringLiteral("\r\n");

#define VTI_WHERE(proc) "OrvexQuelo4vti.CQuelo4VTI." proc

// Decimal port numbers of a port list ("3,5,"); the empty entry after the last "," is no entry.
QStringList portEntries(const QString& list) {
    QStringList entries = list.split(u',');
    if (!entries.isEmpty()) entries.removeLast();
    return entries;
}

int32_t portNumberAt(const QString& list, int32_t position) {
    const QStringList entries = portEntries(list);
    if (position < 0 || position >= entries.size()) return 0;
    return static_cast<int32_t>(rt::leadingNumber(entries.at(position)));
}

int32_t keyOf(const CChannelRun& c) {
    return static_cast<int32_t>(rt::leadingNumber(c.Key()));
}

} // namespace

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
            if (!accepted) return 0;
            return m_info && m_info->SelectedChannels() > 0 ? 1 : 0;
        },
        0);
}

// ---------------------------------------------------------------- own link object, identification

void CQuelo4VTI::connectPort(int32_t port, EMtiType type) {
    orvex::guarded(VTI_WHERE("Connect"), [&] {
        const QString settings = type == emtQuelo4 ? kSettings : QString();
        if (!m_ownPort) {
            m_ownPort = CQuelo4Channel::create();
            if (m_ownPort)
                connect(m_ownPort.get(), &CQuelo4Channel::RunProgressbar, this,
                        &CQuelo4VTI::onRunProgressbar);
        }
        if (!settings.isEmpty() && m_ownPort) m_ownPort->OpenPort(static_cast<int16_t>(port), settings);
        forgetPortNumbers();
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
                forgetPortNumbers();
            }
        });
        disconnect(m_ownPort.get(), nullptr, this, nullptr);
        m_ownPort.reset();
    });
}

QString CQuelo4VTI::RequestMTI(const QString& sTx, const PortPtr& cqcChannel) {
    return orvex::guarded(
        VTI_WHERE("RequestMTI"),
        [&]() -> QString {
            const PortPtr port = cqcChannel ? cqcChannel : m_ownPort;
            if (!port || port->Port() == 0) return QString();
            const int timeout = cqcChannel ? 6000 : 1000;
            const QString text = sTx.endsWith(kCrLf) ? sTx : sTx + kCrLf;
            return port->Transmit(text, timeout, false);
        },
        QString());
}

int32_t CQuelo4VTI::QueryPort(int16_t iPort, EMtiType emtExpected, bool fConnect) {
    return orvex::guarded(
        VTI_WHERE("QueryPort"),
        [&]() -> int32_t {
            int32_t result = 3;
            if (fConnect) connectPort(iPort, emtExpected);
            // What identification finds is kept apart until the analyzer is accepted: the lists
            // of a rejected analyzer must not shift the entries of the next one.
            QString status, poll, serials, analyzerSerial, firmware, unitFound;
            bool identified = false;
            // The analyzer answered as the model at the start of the identification.
            bool modelSeen = false;
            orvex::step(VTI_WHERE("QueryPort"), [&] {
                if (m_info && m_ownPort && m_ownPort->Status() == OrvexQueloLink::ecsPortBusy)
                    m_info->PortBusyData(m_info->PortBusyData() + QString::number(iPort) + u'%');
            });
            auto identify = [&] {
                status.clear();
                poll.clear();
                serials.clear();
                analyzerSerial.clear();
                firmware.clear();
                if (!m_info) return;
                QString reply = RequestMTI(QStringLiteral("[GETPARAMS]"));
                if (!reply.isEmpty()) {
                    if (const auto unit = AnalyzerReplies::pressureUnit(reply)) {
                        m_info->PressureUnitOfInstrument(*unit);
                        globals().gsPressureUnit = *unit;
                        unitFound = *unit;
                    }
                }
                if (AnalyzerReplies::isBadCommand(reply)) reply = RequestMTI(QStringLiteral("[STATUS]"));
                if (!AnalyzerReplies::confirmsModel(reply)) return;
                modelSeen = true;
                // Each answer is read at fixed places: one that does not begin as the request's
                // answer does (nothing came, or something else came first) fails the
                // identification rather than give shifted values.
                auto unreadable = [](const QString& request, const QString& reply) {
                    mTrace::Trace(QStringLiteral("Unreadable answer to ") + request + QStringLiteral(" :: ") +
                                  reply);
                };
                auto answer = [&](const QString& request, const QString& head) -> std::optional<QString> {
                    const QString r = RequestMTI(request);
                    if (r.startsWith(head)) return r;
                    unreadable(request, r);
                    return std::nullopt;
                };
                const auto statusReply = answer(QStringLiteral("[STATUS]"), QStringLiteral("[STAT,"));
                const auto letters =
                    statusReply ? AnalyzerReplies::channelStatus(*statusReply) : std::nullopt;
                if (!letters) return;
                status = *letters;
                const auto pollReply = answer(QStringLiteral("[POLL]"), QStringLiteral("[POLL,"));
                if (!pollReply) return;
                poll = AnalyzerReplies::pollValues(*pollReply) + u',';
                for (int i = 1; i <= 4; ++i) {
                    const auto r = answer(QStringLiteral("[GETSN,%1]").arg(i), QStringLiteral("[SN "));
                    if (!r) return;
                    wait(50);
                    serials += QStringLiteral("SN #") + AnalyzerReplies::channelSerial(*r) + u',';
                }
                // Serial and firmware stand at fixed places; the "FW:V" of the lists is ours.
                const QString sn = RequestMTI(QStringLiteral("[GETSN]"));
                const auto identity = AnalyzerReplies::analyzerIdentity(sn);
                if (!identity) {
                    unreadable(QStringLiteral("[GETSN]"), sn);
                    return;
                }
                analyzerSerial = QStringLiteral("SN #") + identity->serial + u',';
                firmware = QStringLiteral("FW:V") + identity->firmware + u',';
                RequestMTI(QStringLiteral("[STATUS]"));
                identified = true;
            };
            // An answer that comes after its exchange's time-out (a slow analyzer, a loaded
            // machine) is read as the next exchange's. One that made the identification
            // unreadable is let go before the model is confirmed, so that the confirmation reads
            // its own answer; and an analyzer that answered as the model is asked again once its
            // late answers are in, also when the confirmation's own answer came late: an
            // analyzer left out or taken without its lists would run without its serial numbers,
            // and the entries of the next analyzer would stand at its place.
            for (int attempt = 1; attempt <= kIdentifyAttempts; ++attempt) {
                result = 3;
                identified = false;
                modelSeen = false;
                orvex::step(VTI_WHERE("QueryPort"), identify);
                if (modelSeen && !identified)
                    orvex::step(VTI_WHERE("QueryPort"), [&] { letLateAnswersGo(); });
                orvex::step(VTI_WHERE("QueryPort"), [&] {
                    if (AnalyzerReplies::confirmsModel(RequestMTI(QStringLiteral("[GETPARAMS]")))) result = 1;
                });
                if (identified && result == 1) break;
                // Nothing of the model answered in time: not this analyzer, or none.
                if (!modelSeen && result != 1) break;
                orvex::step(VTI_WHERE("QueryPort"), [&] { letLateAnswersGo(); });
            }
            if (!identified) result = 3;
            if (identified && result == 1) {
                orvex::step(VTI_WHERE("QueryPort"), [&] {
                    m_info->StatusOfChannels(m_info->StatusOfChannels() + status);
                    m_info->PollChannels(m_info->PollChannels() + poll);
                    m_info->SerNumOfChannels(m_info->SerNumOfChannels() + serials);
                    m_info->Quelo4SerNo(m_info->Quelo4SerNo() + analyzerSerial);
                    m_info->StoreFWVersion(m_info->StoreFWVersion() + firmware);
                });
                if (!unitFound.isEmpty()) m_unitOfPort[iPort] = unitFound;
            }
            if (fConnect) Disconnect();
            return result;
        },
        3);
}

void CQuelo4VTI::letLateAnswersGo() {
    if (!m_ownPort || m_ownPort->Port() == 0) return;
    // A wait without a request ends at its time-out only: whatever comes meanwhile is read and
    // dropped, until a whole wait brings nothing.
    for (int i = 0; i < kIdentifyAttempts + 2; ++i)
        if (m_ownPort->RetrieveMsg(QString(), kLateAnswerQuietMs).isEmpty()) return;
}

void CQuelo4VTI::takeHeldAnalyzer(int32_t port, const InfoPtr& portRecord) {
    orvex::guarded(VTI_WHERE("TakeHeldAnalyzer"), [&] {
        if (!m_info || !portRecord) return;
        const auto copy = CChannelInfo::create();
        portRecord->Clone(copy);
        m_info->ConCatenateData(copy);
        forgetSelectionTags();
        const QString unit = copy->PressureUnitOfInstrument();
        if (unit.isEmpty()) return;
        m_info->PressureUnitOfInstrument(unit);
        globals().gsPressureUnit = unit;
        m_unitOfPort[port] = unit;
    });
}

orvex::MLCQueryRecord CQuelo4VTI::QueryMTI(long port) {
    orvex::MLCQueryRecord record;
    orvex::guarded(VTI_WHERE("IOrvexMLCQuery_QueryMTI"), [&] {
        long status = 0;
        if (port > 0) {
            status = QueryPort(static_cast<int16_t>(port), emtQuelo4, true);
            if (status != 0) record.Name = QStringLiteral("Quelo-4 Plus");
        }
        if (status == 3) status = 0;
        record.Status = status;
    });
    return record;
}

void CQuelo4VTI::storeMTIData() {
    orvex::guarded(VTI_WHERE("StoreMTIData"), [&] {
        if (!m_info) return;
        QString firmware = m_info->StoreFWVersion();
        firmware.remove(QStringLiteral("FW:V"));
        QString serials = m_info->Quelo4SerNo();
        // The English text of the serial prefix; the host's translation of it is the same.
        serials.remove(QStringLiteral("SN #"));
        serials.chop(1);
        auto record = std::make_shared<orvex::MtiRecord>();
        m_mtiData = record;
        record->SetOwner(QStringLiteral("Quelo4"), 0);
        record->SetIdentity(QStringLiteral("Quelo4"), serials, firmware);
        const QString channels = m_info->SerNumOfChannels();
        record->SetProperty(QStringLiteral("n"), channels);
        record->SetProperty(QStringLiteral("WORKCHA"), channels);
        record->SetProperty(QStringLiteral("RUNCHA"), serials);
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
    orvex::guarded(VTI_WHERE("StartPCATrigger"), [&] {
        const auto c = Channel(QString::number(iChNum), true);
        if (!c) return;
        const int32_t k = portIndexOf(c->ConnectedPort());
        if (k <= 0) return;
        RequestMTI(AnalyzerCommands::pcaTrigger(keyOf(*c)), m_ports[static_cast<size_t>(k)]);
    });
    return false;
}

// ---------------------------------------------------------------- run start

bool CQuelo4VTI::CheckCharacter(const QString& sLetter, bool fPrimeCheck, bool fStartCheck, bool fFlowCheck) {
    return AnalyzerCommands::CheckCharacter(sLetter, fPrimeCheck, fStartCheck, fFlowCheck);
}

int32_t CQuelo4VTI::analyzerIndexOfPort(int32_t port) const {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
        if (const auto c = channelAt(i); c && c->ConnectedPort() == port) return c->InstrumentNumber() - 1;
    return -1;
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

bool CQuelo4VTI::CheckStatusString(bool fPrimeCheck, bool fStartCheck, CChannelRun*, bool fFlowCheck) {
    return orvex::guarded(
        VTI_WHERE("CheckStatusString"),
        [&] {
            for (int32_t i = 1; i <= m_portCount && i < static_cast<int32_t>(m_ports.size()); ++i) {
                const PortPtr port = m_ports[static_cast<size_t>(i)];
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
                for (int32_t u = 1; u <= m_portCount && u < static_cast<int32_t>(m_ports.size()); ++u) {
                    const PortPtr port = m_ports[static_cast<size_t>(u)];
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
                        // After a stop, and after the user cancelled the priming, nothing is
                        // started: the configured channels get only their stop commands, and the
                        // port closes.
                        const bool startAgain = !m_abort && !m_primeCancel;
                        if (!second) {
                            if (startAgain) RequestMTI(starts, port);
                            wait(2000);
                            return;
                        }
                        if (g.gblnAutoStart && startAgain) {
                            wait(2000);
                            RequestMTI(starts, port);
                        }
                        wait(2000);
                        if (startAgain) RequestMTI(starts, port);
                        wait(2000);
                        RequestMTI(stops, port);
                        port->ClosePort();
                        forgetPortNumbers();
                    });
                }
            };
            pass(false);
            if (g.gblnAutoStart) {
                const int64_t deadline = orvex::Clock::elapsedMs() + kStartPollLimitMs;
                while (!m_abort && orvex::Clock::elapsedMs() < deadline) {
                    orvex::pumpEvents();
                    if (CheckStatusString(true, false, nullptr, true)) break;
                }
            }
            pass(true);
            if (m_testGuideHwnd != 0)
                orvex::step(VTI_WHERE("CheckPrimeStatusOfEachChannel"), [&] {
                    GGlobals::UnRegisterInstance(static_cast<int32_t>(QCoreApplication::applicationPid()),
                                                 m_testGuideHwnd);
                });
            return QStringLiteral("False");
        },
        QStringLiteral("False"));
}

CQuelo4VTI::PortPtr CQuelo4VTI::portObjectFor(int32_t port, const PortPtr& notThis) {
    return orvex::guarded(
        VTI_WHERE("StartTest"),
        [&]() -> PortPtr {
            auto array = GGlobals::QueloArray();
            auto taken = [&](const PortPtr& p) {
                if (p == notThis) return true;
                return std::find(m_ports.begin() + 1, m_ports.end(), p) != m_ports.end();
            };
            // The object already open on this COM port is shared; the port must never be opened
            // twice, nor an object of another analyzer be taken for it.
            for (size_t i = 1; i < array.size() && port != 0; ++i)
                if (array[i] && array[i]->Port() == port) return array[i];
            for (size_t i = 1; i < array.size(); ++i)
                if (array[i] && !taken(array[i]) && array[i]->Port() == 0) return array[i];
            // Every object serves another port: the array grows by one.
            GGlobals::ArrayCount(GGlobals::ArrayCount() + 1);
            array = GGlobals::QueloArray();
            for (size_t i = array.size(); i-- > 1;)
                if (array[i] && !taken(array[i]) && array[i]->Port() == 0) return array[i];
            return nullptr;
        },
        PortPtr());
}

int32_t CQuelo4VTI::takePort(int32_t j, int32_t wanted, bool& isShared) {
    isShared = false;
    if (wanted <= 0) return ecsIllegalPort;
    // Other clients open and close objects of the array meanwhile: an object that turns out to
    // serve another port by the time it is opened is given up for the next candidate.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const PortPtr port = m_ports[static_cast<size_t>(j)];
        if (!port) return ecsErrorUnknown;
        const int32_t current = port->Port();
        if (current == wanted) {
            port->IncRefCount();
            forgetPortNumbers();
            if (port->Port() == wanted) {
                // The only user after all (its last user left meanwhile): this run is its opener.
                isShared = port->RefCount() > 1;
                if (isShared) port->AssignEventComm();
                return 0;
            }
            port->ClosePort(); // the port closed before the use counted: give it back
            forgetPortNumbers();
        } else if (current == 0) {
            port->OpenPort(static_cast<int16_t>(wanted), kSettings);
            forgetPortNumbers();
            if (port->Port() == wanted) {
                // Another client opened it at the same moment: this use shares it.
                isShared = port->RefCount() > 1;
                if (isShared) port->AssignEventComm();
                return 0;
            }
            const int32_t status = port->Status();
            const PortPtr other = portObjectFor(wanted, port);
            // A failed open is final unless another object of the array now serves the port.
            if (port->Port() == 0 && (!other || other->Port() != wanted))
                return status != 0 ? status : ecsErrorUnknown;
            m_ports[static_cast<size_t>(j)] = other;
            forgetPortNumbers();
            continue;
        }
        m_ports[static_cast<size_t>(j)] = portObjectFor(wanted, port);
        forgetPortNumbers();
    }
    return ecsPortBusy;
}

void CQuelo4VTI::abandonRun(const std::vector<bool>& opened) {
    // Channels already configured are stopped; every port this run opened or shared is
    // released once, so that the link server keeps no user for it.
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c) continue;
        orvex::step(VTI_WHERE("StartTest"), [&] {
            const int32_t k = portIndexOf(c->ConnectedPort());
            if (k > 0 && !c->StopCommand().isEmpty())
                RequestMTI(c->StopCommand(), m_ports[static_cast<size_t>(k)]);
            if (k > 0) updateChannelStatus(m_ports[static_cast<size_t>(k)], *c, true);
        });
        c->setTestStopStatus(true);
        c->setEndTest(true);
    }
    for (size_t j = 1; j < m_ports.size() && j < opened.size(); ++j) {
        if (!opened[j] || !m_ports[j]) continue;
        orvex::step(VTI_WHERE("StartTest"), [&] {
            m_ports[j]->ClosePort();
            forgetPortNumbers();
            if (m_ports[j]->RefCount() <= 0) m_ports[j].reset();
        });
    }
    m_stopAllChannels = true;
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

int32_t CQuelo4VTI::reopenChannelPort(int32_t wanted) {
    const auto fail = [&](int32_t status) {
        const QString known = CVTIError::textOf(status);
        reportError(QStringLiteral("COM%1: ").arg(wanted) +
                    (known.isEmpty() ? CVTIError::textOf(ecsErrorUnknown) : known));
        return 0;
    };
    // The channel's place among the run's ports: its analyzer's COM number in the run's list.
    const QString storePorts = m_info ? m_info->StorePorts() : QString();
    int32_t j = 0;
    for (int32_t i = 1; i <= m_portCount && i < static_cast<int32_t>(m_ports.size()) && wanted > 0; ++i)
        if (portNumberAt(storePorts, i - 1) == wanted) j = i;
    if (j == 0) return fail(ecsIllegalPort);
    auto& slot = m_ports[static_cast<size_t>(j)];
    // A slot that still holds an object serving another port is not this analyzer's.
    if (!slot || (slot->Port() != 0 && slot->Port() != wanted)) slot = portObjectFor(wanted);
    forgetPortNumbers();
    bool isShared = false;
    const int32_t failed = slot ? takePort(j, wanted, isShared) : ecsErrorUnknown;
    if (failed != 0 || !m_ports[static_cast<size_t>(j)] ||
        m_ports[static_cast<size_t>(j)]->Port() != wanted) {
        // Nothing taken: the slot stays empty, so that no send and no poll goes through it.
        m_ports[static_cast<size_t>(j)].reset();
        forgetPortNumbers();
        return fail(failed != 0 ? failed : ecsErrorUnknown);
    }
    const PortPtr port = m_ports[static_cast<size_t>(j)];
    orvex::step(VTI_WHERE("StartChannel"), [&] { giveRunRecord(port, wanted); });
    if (!isShared) {
        // As a run's start leaves a port it opened: identified, logging, its lines queued.
        RequestMTI(QStringLiteral("[GETSN]"), port);
        RequestMTI(QStringLiteral("[LOG]"), port);
        port->AssignEventComm();
    }
    return j;
}

bool CQuelo4VTI::StartTest(CTestParams& ctp) {
    return orvex::guarded(
        VTI_WHERE("StartTest"),
        [&]() -> bool {
            m_abort = false;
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

            if (GGlobals::ArrayCount() <= m_portCount) GGlobals::ArrayCount(m_portCount);
            std::vector<bool> shared(static_cast<size_t>(m_portCount) + 1, false);
            std::vector<bool> opened(static_cast<size_t>(m_portCount) + 1, false);
            const QString storePorts = m_info->StorePorts();
            // The run's port objects by the run's port positions: the object of the server's
            // array that serves the port's COM number, else one that serves none.
            m_ports.assign(static_cast<size_t>(m_portCount) + 1, nullptr);
            forgetPortNumbers();
            forgetSelectionTags();
            {
                const auto array = GGlobals::QueloArray();
                if (!array.empty()) m_ports[0] = array.front();
                for (int32_t j = 1; j <= m_portCount; ++j)
                    m_ports[static_cast<size_t>(j)] = portObjectFor(portNumberAt(storePorts, j - 1));
            }

            for (int32_t i = 1; i <= m_portCount; ++i) {
                const PortPtr port = m_ports[static_cast<size_t>(i)];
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
                PortPtr port = m_ports[static_cast<size_t>(j)];
                QString sCmd, sShort;
                if (port) {
                    const int32_t wanted = portNumberAt(storePorts, j - 1);
                    bool isShared = false;
                    const int32_t failed = takePort(j, wanted, isShared);
                    if (failed != 0) {
                        const QString known = CVTIError::textOf(failed);
                        const QString text = known.isEmpty() ? CVTIError::textOf(ecsErrorUnknown) : known;
                        reportError(QStringLiteral("COM%1: ").arg(wanted) + text);
                        abandonRun(opened);
                        return false;
                    }
                    shared[static_cast<size_t>(j)] = isShared;
                    opened[static_cast<size_t>(j)] = true;
                    port = m_ports[static_cast<size_t>(j)];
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
                        RequestMTI(sCmd, port);
                    }
                }
                startBlocks << sShort;
                if (m_abort) return false;
            }

            wait(2000);
            const int64_t deadline = orvex::Clock::elapsedMs() + kStartPollLimitMs;
            m_pollDeadline = deadline;
            bool started = false;
            while (!m_abort) {
                orvex::pumpEvents();
                if (CheckStatusString(false, true, nullptr, false)) {
                    started = true;
                    break;
                }
                if (orvex::Clock::elapsedMs() >= deadline) break;
            }
            m_pollDeadline = 0;
            // A stop during the start sends nothing more.
            if (m_abort) return false;
            if (!started) {
                reportError(CVTIError::textOf(ecsTimedOut));
                abandonRun(opened);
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
            for (int32_t j = 1; j <= m_portCount && j < static_cast<int32_t>(m_ports.size()); ++j) {
                const PortPtr port = m_ports[static_cast<size_t>(j)];
                if (!port) continue;
                orvex::step(VTI_WHERE("StartTest"), [&] {
                    QString block = startBlocks.value(j - 1);
                    if ((testId == 100 || testId == 300) && globals().gblnAutoStart)
                        block = AnalyzerCommands::autoStart(block);
                    RequestMTI(block, port);
                    if (!shared[static_cast<size_t>(j)]) port->AssignEventComm();
                });
            }
            watchChannels();
            return m_runCancelled != -1;
        },
        false);
}

bool CQuelo4VTI::StartChannel(int32_t lChannelValue, int32_t lTestID) {
    bool started = true;
    orvex::guarded(VTI_WHERE("StartChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        if (!c) return;
        int32_t k = portIndexOf(c->ConnectedPort());
        // The stop closed the port when the channel was the last one running on it: the re-test
        // opens it again as a start would. Without it nothing reaches the channel, the start
        // poll waits out its limit, and the priming that never sees the channel primed winds
        // the run down on the other analyzers.
        if (k == 0 && c->CommStatus() == 0) {
            started = false;
            k = reopenChannelPort(c->ConnectedPort());
            if (k == 0) {
                reportError(QStringLiteral("Channel %1 could not be started again, ").arg(c->OrgChnNumber()) +
                            m_lastError);
                return;
            }
            started = true;
        }
        const PortPtr port = k > 0 ? m_ports[static_cast<size_t>(k)] : nullptr;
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
        const int64_t deadline = orvex::Clock::elapsedMs() + kStartPollLimitMs;
        while (!m_abort && orvex::Clock::elapsedMs() < deadline) {
            orvex::pumpEvents();
            if (CheckStatusString(false, true, nullptr, false)) break;
        }
        c->setPrimeStatus(false);
        if (lTestID != 200) CheckPrimeStatusOfEachChannel(false);
        if (port) port->RemoveFIFoData(keyOf(*c));
        m_restarting = false;
        wait(1000);
        if (port) RequestMTI(c->ShortCommand(), port);
        if (port) port->RemoveFIFoData(keyOf(*c));
        // Running again: it is watched afresh from here.
        c->setCommStatus(0, QString());
        if (index > 0) {
            ChannelWatch& w = m_watch[index];
            w.arrived = c->RecordsArrived();
            w.sinceClockMs = orvex::Clock::elapsedMs();
            w.sinceReal.start();
        }
        m_restartingChannel = 0;
    });
    m_restarting = false;
    m_restartingChannel = 0;
    return started;
}

void CQuelo4VTI::takeChannelAgain(const PortPtr& port, const CChannelRun& channel) {
    orvex::guarded(VTI_WHERE("StartChannel"), [&] {
        const int32_t key = keyOf(channel);
        if (const auto record = port->ChannelInfo()) {
            const QString s = record->StatusOfChannels();
            if (key >= 1 && key <= s.size()) record->StatusOfChannels(s.left(key - 1) + u'|' + s.mid(key));
        }
        if (!m_info) return;
        QStringList entries = selectionTags().split(u',');
        const int at = (channel.InstrumentNumber() - 1) * 4 + key - 1;
        if (at >= 0 && at < entries.size() - 1 && entries[at] != channel.Key()) {
            entries[at] = channel.Key();
            setSelectionTags(entries.join(u','));
        }
    });
}

// ---------------------------------------------------------------- collection

std::shared_ptr<CQuelo4Result> CQuelo4VTI::GetResult() {
    m_portUBound = static_cast<int32_t>(m_ports.size()) - 1;
    if (m_resultBusy) return nullptr;
    m_resultBusy = true;
    std::shared_ptr<CQuelo4Result> result;
    orvex::guarded(VTI_WHERE("GetResult"), [&] {
        globals().gsRunningChannels.clear();
        // Numbers of objects the run no longer holds are dropped with them.
        std::erase_if(m_portNumbers, [this](const auto& kept) {
            return std::find(m_ports.begin(), m_ports.end(), kept.first) == m_ports.end();
        });
        auto pass = std::make_shared<CQuelo4Result>();
        pass->setChannelCollection(std::make_shared<orvex::Collection<orvex::Variant>>());
        const auto lookup = [this](int n) { return Channel(QString::number(n)); };
        for (int32_t i = 1; i <= m_portUBound; ++i) {
            orvex::pumpEvents();
            if (i >= static_cast<int32_t>(m_ports.size())) break;
            const PortPtr port = m_ports[static_cast<size_t>(i)];
            orvex::step(VTI_WHERE("GetResult"), [&] {
                if (!port) return;
                const int32_t portNumber = openPortNumber(port);
                if (portNumber == 0) return;
                const auto queued = port->MsgColl();
                if (!queued) {
                    // Its last user closed it since the number was asked: ask again.
                    m_portNumbers.erase(port);
                    return;
                }
                if (*queued == 0) return;
                const vti::RecordRouting routing(selectionTags(), analyzerIndexOfPort(portNumber));
                QStringList lines;
                for (int key : routing.keys())
                    lines += port->retrieve(key);
                if (pass->Parse(lines, routing, lookup, &m_rejectedLines)) result = pass;
            });
            if (m_abort) break;
        }
        checkLostAnalyzers();
    });
    m_resultBusy = false;
    return result;
}

int32_t CQuelo4VTI::openPortNumber(const PortPtr& port) {
    if (const auto known = m_portNumbers.find(port); known != m_portNumbers.end()) return known->second;
    const int32_t number = port->Port();
    // A closed port is asked again: it may be opened by the time of the next pass.
    if (number != 0) m_portNumbers[port] = number;
    return number;
}

void CQuelo4VTI::forgetPortNumbers() {
    m_portNumbers.clear();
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

void CQuelo4VTI::watchChannels() {
    m_watch.clear();
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        if (const auto c = channelAt(i)) {
            ChannelWatch& w = m_watch[i];
            w.arrived = c->RecordsArrived();
            w.sinceClockMs = orvex::Clock::elapsedMs();
            w.sinceReal.start();
        }
    }
}

void CQuelo4VTI::checkLostAnalyzers() {
    orvex::guarded(VTI_WHERE("GetResult"), [&] {
        // Ports the link server found gone, and ports whose link server itself is gone (ended,
        // killed): their channels deliver nothing more either.
        std::vector<int32_t> gone;
        std::vector<int32_t> unreachable;
        for (size_t j = 1; j < m_ports.size(); ++j) {
            const PortPtr port = m_ports[j];
            if (!port) continue;
            orvex::step(VTI_WHERE("GetResult"), [&] {
                const int32_t number = openPortNumber(port);
                if (number == 0) return;
                try {
                    if (port->Status() == ecsErrorReadingPort) gone.push_back(number);
                } catch (const orvex::RuntimeError&) {
                    unreachable.push_back(number);
                    throw;
                }
            });
        }
        const int64_t now = orvex::Clock::elapsedMs();
        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
            const auto c = channelAt(i);
            if (!c || c->EndTest() || c->CommStatus() != 0 || i == m_restartingChannel) continue;
            ChannelWatch& w = m_watch[i];
            const int64_t arrived = c->RecordsArrived();
            if (arrived != w.arrived || !w.sinceReal.isValid()) {
                w.arrived = arrived;
                w.sinceClockMs = now;
                w.sinceReal.start();
            }
            int32_t status = 0;
            QString reason;
            if (std::find(unreachable.begin(), unreachable.end(), c->ConnectedPort()) != unreachable.end()) {
                status = ecsErrorReadingPort;
                reason = QStringLiteral("the link server cannot be reached");
            } else if (std::find(gone.begin(), gone.end(), c->ConnectedPort()) != gone.end()) {
                status = ecsErrorReadingPort;
            } else if (now - w.sinceClockMs > kChannelSilenceMs &&
                       w.sinceReal.elapsed() > kChannelSilenceFloorRealMs) {
                status = ecsTimedOut;
            }
            if (status == 0) continue;
            const QString text = QStringLiteral("COM%1: ").arg(c->ConnectedPort()) +
                                 (reason.isEmpty() ? CVTIError::textOf(status) : reason);
            c->setCommStatus(status, text);
            reportError(QStringLiteral("Channel %1 lost, ").arg(c->OrgChnNumber()) + text);
        }
    });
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

int32_t CQuelo4VTI::portIndexOf(int32_t port) const {
    for (size_t i = 1; i < m_ports.size(); ++i) {
        if (!m_ports[i]) continue;
        int32_t number = 0;
        try {
            number = m_ports[i]->Port();
        } catch (const orvex::RuntimeError&) {
            // Its link server has gone: the number the run kept for the open port still finds
            // it, so that the stop can wind its channels down.
            const auto kept = m_portNumbers.find(m_ports[i]);
            if (kept == m_portNumbers.end()) continue;
            number = kept->second;
        }
        if (number == port) return static_cast<int32_t>(i);
    }
    return 0;
}

bool CQuelo4VTI::checkThePort(int32_t channelIndex, int32_t port) const {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (i != channelIndex && c && !c->EndTest() && c->ConnectedPort() == port) return false;
    }
    return true;
}

void CQuelo4VTI::updateChannelStatus(const PortPtr& port, const CChannelRun& channel, bool tags) {
    orvex::guarded(VTI_WHERE("UpdateChannelStatus"), [&] {
        if (!port) return;
        const int32_t key = keyOf(channel);
        if (const auto record = port->ChannelInfo()) {
            const QString s = record->StatusOfChannels();
            if (key >= 1 && key <= s.size()) record->StatusOfChannels(s.left(key - 1) + u' ' + s.mid(key));
        }
        if (!tags || !m_info) return;
        // The selection tags are numbered by the analyzer's place in the run, the index the
        // record routing uses.
        QStringList entries = selectionTags().split(u',');
        const int at = (channel.InstrumentNumber() - 1) * 4 + key - 1;
        if (at >= 0 && at < entries.size() - 1) {
            entries[at] = QStringLiteral("0");
            setSelectionTags(entries.join(u','));
        }
    });
}

// ---------------------------------------------------------------- stopping

void CQuelo4VTI::releasePort(int32_t k, const QString& traceText) {
    const PortPtr port = m_ports[static_cast<size_t>(k)];
    if (!port) return;
    mTrace::Trace(traceText + QString::number(port->RefCount()));
    port->ClosePort();
    forgetPortNumbers();
    if (port->RefCount() <= 0) {
        port->StopTestFlag(true);
        m_ports[static_cast<size_t>(k)].reset();
    }
}

void CQuelo4VTI::startWaitingChannel(int32_t channelIndex, int32_t portIndex) {
    const auto c = channelAt(channelIndex);
    if (!c || !c->AutoStart() || portIndex <= 0) return;
    const PortPtr port = m_ports[static_cast<size_t>(portIndex)];
    if (!port) return;
    const int key = keyOf(*c);
    auto letterOf = [&](QString reply) {
        reply.remove(QStringLiteral("[STAT,"));
        return reply.mid(key - 1, 1);
    };
    QString reply;
    for (int i = 0; i < 5; ++i) {
        orvex::pumpEvents();
        waitNoAbort(500);
        reply = pollStatus(port, true);
        if (reply.contains(QStringLiteral("[STAT,"))) break;
    }
    if (letterOf(reply).toLower() != QLatin1String("f")) return;
    RequestMTI(c->ShortCommand(), port);
    for (int i = 0; i < 5; ++i) {
        orvex::pumpEvents();
        waitNoAbort(500);
        if (letterOf(pollStatus(port, true)).toLower() == QLatin1String("v")) break;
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
    for (int32_t j = 1; j <= m_portCount && j < static_cast<int32_t>(m_ports.size()); ++j) {
        const PortPtr port = m_ports[static_cast<size_t>(j)];
        if (!port) continue;
        const int32_t portNumber = port->Port();
        if (std::find(left.begin(), left.end(), portNumber) == left.end()) continue;
        if (trace)
            releasePort(j, QStringLiteral("3)RefCount in Stop Test function before calling close port::"));
        else
            releasePort(j, QString());
    }
}

void CQuelo4VTI::closeThePort() {
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const auto c = channelAt(i);
        if (!c) continue;
        const int32_t k = portIndexOf(c->ConnectedPort());
        if (k == 0) continue;
        updateChannelStatus(m_ports[static_cast<size_t>(k)], *c, true);
        const PortPtr port = m_ports[static_cast<size_t>(k)];
        if (checkThePort(i, c->ConnectedPort()) && port) {
            mTrace::Trace(QStringLiteral("RefCount in CloseThePort Function:: ") +
                          QString::number(port->RefCount()));
            if (port->RefCount() <= 0) {
                port->ClosePort();
                forgetPortNumbers();
                port->StopTestFlag(true);
                m_ports[static_cast<size_t>(k)].reset();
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
                const int32_t k = portIndexOf(c->ConnectedPort());
                // Held across the waits: a stop nested in them may release the run's slot.
                const PortPtr port = k != 0 ? m_ports[static_cast<size_t>(k)] : nullptr;
                if (port) {
                    orvex::step(VTI_WHERE("StopTest"), [&] {
                        if (c->AutoStart()) startWaitingChannel(last, k);
                    });
                    orvex::step(VTI_WHERE("StopTest"), [&] {
                        // A lost analyzer answers nothing: its channels are only wound down here.
                        if (c->CommStatus() == 0) RequestMTI(c->StopCommand(), port);
                    });
                    updateChannelStatus(port, *c, true);
                    orvex::step(VTI_WHERE("StopTest"), [&] { port->RemoveFIFoData(keyOf(*c)); });
                    c->setTestStopStatus(true);
                    c->setEndTest(true);
                    if (m_abort)
                        orvex::step(VTI_WHERE("StopTest"), [&] {
                            releasePort(k,
                                        QStringLiteral(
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
                for (int32_t i = 1; i <= n; ++i) {
                    const auto c = channelAt(i);
                    if (!c || !c->TestStopStatus() || c->EndTest()) continue;
                    const int32_t k = portIndexOf(c->ConnectedPort());
                    const PortPtr port = k != 0 ? m_ports[static_cast<size_t>(k)] : nullptr;
                    if (!port) continue;
                    orvex::step(VTI_WHERE("StopTest"), [&] {
                        if (c->AutoStart()) startWaitingChannel(i, k);
                    });
                    orvex::step(VTI_WHERE("StopTest"), [&] {
                        // A lost analyzer answers nothing: its channels are only wound down here.
                        if (c->CommStatus() == 0) RequestMTI(c->StopCommand(), port);
                    });
                    updateChannelStatus(port, *c, true);
                    orvex::step(VTI_WHERE("StopTest"), [&] { port->RemoveFIFoData(keyOf(*c)); });
                    c->setEndTest(true);
                    if (checkThePort(i, c->ConnectedPort()) && m_abort && m_ports[static_cast<size_t>(k)])
                        orvex::step(VTI_WHERE("StopTest"), [&] {
                            releasePort(k,
                                        QStringLiteral(
                                            "2)RefCount in Stop Test function before calling close port::"));
                        });
                }
            }
            bool all = true;
            for (int32_t i = 1; i <= n; ++i)
                if (const auto c = channelAt(i); c && !c->TestStopStatus()) all = false;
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
            const int32_t n = ChnMeasurementCount();
            for (int32_t i = 1; i <= n; ++i) {
                const auto c = channelAt(i);
                if (!c || !c->TestStopStatus() || c->EndTest()) continue;
                const int32_t k = portIndexOf(c->ConnectedPort());
                if (k == 0 || !m_ports[static_cast<size_t>(k)]) continue;
                const PortPtr port = m_ports[static_cast<size_t>(k)];
                orvex::step(VTI_WHERE("StopTestOnCondition"), [&] {
                    if (c->CommStatus() == 0) RequestMTI(c->StopCommand(), port);
                });
                updateChannelStatus(port, *c, true);
                orvex::step(VTI_WHERE("StopTestOnCondition"), [&] { port->RemoveFIFoData(keyOf(*c)); });
                c->setEndTest(true);
                orvex::step(VTI_WHERE("StopTestOnCondition"), [&] {
                    const auto record = port->ChannelInfo();
                    const bool taken = record && record->StatusOfChannels().contains(u'|');
                    if (checkThePort(i, c->ConnectedPort()) && !taken && m_ports[static_cast<size_t>(k)])
                        releasePort(
                            k, QStringLiteral(
                                   "RefCount in  StopTestOnCondiation function before calling close port::"));
                });
            }
            bool all = true;
            for (int32_t i = 1; i <= n; ++i)
                if (const auto c = channelAt(i); c && !c->TestStopStatus()) all = false;
            if (all && m_portCount != 1)
                orvex::step(VTI_WHERE("StopTestOnCondition"), [&] { removeRunPortsWithoutChannels(false); });
            if (all) orvex::step(VTI_WHERE("StopTestOnCondition"), [&] { closeThePort(); });
            m_stopAllChannels = all;
            return all;
        },
        false);
}

bool CQuelo4VTI::StopChannel(int32_t lChannelValue) {
    orvex::guarded(VTI_WHERE("StopChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        if (!c) orvex::raise(orvex::err::ObjectRequired);
        const int32_t k = portIndexOf(c->ConnectedPort());
        const PortPtr port = k != 0 ? m_ports[static_cast<size_t>(k)] : nullptr;
        // A lost analyzer answers nothing: its channel is only wound down.
        if (port && c->CommStatus() == 0)
            orvex::step(VTI_WHERE("StopChannel"), [&] { RequestMTI(c->StopCommand(), port); });
        if (port) orvex::step(VTI_WHERE("StopChannel"), [&] { port->RemoveFIFoData(keyOf(*c)); });
        c->setStartStatus(false);
        c->setPrimeStatus(false);
    });
    return false;
}

bool CQuelo4VTI::StopErrorChannel(int32_t lChannelValue) {
    orvex::guarded(VTI_WHERE("StopErrorChannel"), [&] {
        const auto c = Channel(QString::number(lChannelValue), true);
        const int32_t k = c ? portIndexOf(c->ConnectedPort()) : 0;
        const PortPtr port = k != 0 ? m_ports[static_cast<size_t>(k)] : nullptr;
        auto dropQueued = [&] {
            if (c && port)
                orvex::step(VTI_WHERE("StopErrorChannel"), [&] { port->RemoveFIFoData(keyOf(*c)); });
        };
        if (c) {
            if (port && c->CommStatus() == 0)
                orvex::step(VTI_WHERE("StopErrorChannel"), [&] { RequestMTI(c->StopCommand(), port); });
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
            forgetPortNumbers();
            disconnect(m_ownPort.get(), nullptr, this, nullptr);
            m_ownPort.reset();
        }
        Disconnect();
        if (m_testGuideHwnd != 0)
            orvex::step(VTI_WHERE("DestroyVTI"), [&] {
                GGlobals::UnRegisterInstance(static_cast<int32_t>(QCoreApplication::applicationPid()),
                                             m_testGuideHwnd);
            });
        // Every channel has stopped: their records served the decoding, which is over. A long
        // run's records are the most the library holds, and the result is saved after this.
        for (const auto& run : m_channels)
            if (run) run->forgetRecords();
    });
}
