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
#include "vti/decode/LiveRecord.h"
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

// The access object's identification of analyzers: questions on its own link object, the
// analyzers a port holds, the tests they run, and the analyzer records kept for the host.

QString CQuelo4VTI::RequestMTI(const QString& sTx, const PortPtr& cqcChannel) {
    return orvex::guarded(
        VTI_WHERE("RequestMTI"),
        [&]() -> QString {
            const PortPtr port = cqcChannel ? cqcChannel : m_ownPort;
            // A port the run holds open keeps its number: a trigger asks the bus nothing for it.
            if (!port || (m_ports.holds(port) ? m_ports.openNumber(port) : port->Port()) == 0) return QString();
            const int timeout = cqcChannel ? kReplyWaitRealMs : 1000;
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
            if (m_givenUp) return result;
            // The record lives in the link server. Making it fails when the server of an earlier
            // client was ending just as this access object was made (its last client gone, a new
            // server not yet started): then it is made now, so that what is read has its place.
            if (!m_info) orvex::step(VTI_WHERE("QueryPort"), [&] { m_info = CChannelInfo::create(); });
            if (fConnect) connectPort(iPort, emtExpected);
            orvex::step(VTI_WHERE("QueryPort"), [&] {
                if (m_info && m_ownPort && m_ownPort->Status() == OrvexQueloLink::ecsPortBusy)
                    m_info->PortBusyData(m_info->PortBusyData() + QString::number(iPort) + u'%');
            });
            // What the identification reads, kept apart until the analyzer is confirmed. A value
            // it could not read stays unknown (empty): a confirmed analyzer always adds one entry
            // to each list, so that the entries of the next analyzer keep their places.
            struct Read {
                std::optional<QString> status;
                QString poll = QStringLiteral(",,,");
                QString channelSerials[4];
                QString serial;
                QString firmware;
            } read;
            QString unitFound;
            // The analyzer answered as the model at the start of the identification.
            bool modelSeen = false;
            // An exchange brought nothing in its time: its answer may still come, and would be
            // read as the answer of a later exchange.
            bool missed = false;
            // The serial's answer did not come after its tries: it may still come.
            bool serialLate = false;
            // A run given up meanwhile asks nothing more: the identification ends without an
            // analyzer.
            auto ask = [&](const QString& request) {
                if (m_givenUp) return QString();
                const QString reply = RequestMTI(request);
                if (reply.isEmpty()) missed = true;
                return reply;
            };
            auto identify = [&] {
                read = Read{};
                if (!m_info) return;
                QString reply = ask(QStringLiteral("[GETPARAMS]"));
                if (!reply.isEmpty()) {
                    if (const auto unit = AnalyzerReplies::pressureUnit(reply)) {
                        m_info->PressureUnitOfInstrument(*unit);
                        globals().gsPressureUnit = *unit;
                        unitFound = *unit;
                    }
                }
                if (AnalyzerReplies::isBadCommand(reply)) reply = ask(QStringLiteral("[STATUS]"));
                if (!AnalyzerReplies::confirmsModel(reply)) return;
                modelSeen = true;
                // A status reply too short for the letters ends the reading; the confirmation
                // alone decides.
                read.status = AnalyzerReplies::channelStatus(ask(QStringLiteral("[STATUS]")));
                if (!read.status) return;
                read.poll = AnalyzerReplies::pollEntries(ask(QStringLiteral("[POLL]")));
                for (int i = 1; i <= 4; ++i) {
                    const QString r = ask(QStringLiteral("[GETSN,%1]").arg(i));
                    wait(50);
                    read.channelSerials[i - 1] =
                        AnalyzerReplies::listEntry(AnalyzerReplies::channelSerial(r));
                }
                // Serial and firmware stand at fixed places; the "FW:V" of the lists is ours. They
                // name the analyzer in the document and the report: as the confirmation is, the
                // serial is asked for after the late answers of this reading are let go, and
                // asked again after its own answer did not come in time.
                QString serialReply;
                bool drain = missed;
                for (int i = 1; i <= kIdentifyAttempts && serialReply.isEmpty() && !m_givenUp; ++i) {
                    if (drain) letLateAnswersGo();
                    serialReply = RequestMTI(QStringLiteral("[GETSN]"));
                    drain = true;
                }
                serialLate = serialReply.isEmpty();
                const auto identity = AnalyzerReplies::analyzerIdentity(serialReply);
                if (!identity.serial)
                    mTrace::Trace(QStringLiteral("No analyzer serial in the answer to [GETSN] on COM") +
                                  QString::number(iPort));
                read.serial = AnalyzerReplies::listEntry(identity.serial.value_or(QString()));
                read.firmware = AnalyzerReplies::listEntry(identity.firmware);
                ask(QStringLiteral("[STATUS]"));
            };
            // The final "[GETPARAMS]" alone decides. An answer that comes after its exchange's
            // time-out (a slow analyzer, a loaded machine) is read as the next exchange's: when an
            // exchange brought nothing, the late answers are let go before the confirmation, so
            // that it reads its own answer, and an analyzer that answered as the model is asked
            // again once they are in, up to kIdentifyAttempts times; the last reading stands.
            for (int attempt = 1;; ++attempt) {
                result = 3;
                modelSeen = false;
                missed = false;
                serialLate = false;
                orvex::step(VTI_WHERE("QueryPort"), identify);
                if (modelSeen && (missed || serialLate))
                    orvex::step(VTI_WHERE("QueryPort"), [&] { letLateAnswersGo(); });
                orvex::step(VTI_WHERE("QueryPort"), [&] {
                    if (AnalyzerReplies::confirmsModel(ask(QStringLiteral("[GETPARAMS]")))) result = 1;
                });
                // Nothing of the model answered: not this analyzer, or none.
                if (!missed || !(modelSeen || result == 1) || attempt >= kIdentifyAttempts || m_givenUp)
                    break;
                orvex::step(VTI_WHERE("QueryPort"), [&] { letLateAnswersGo(); });
            }
            if (result == 1 && m_info) {
                orvex::step(VTI_WHERE("QueryPort"), [&] {
                    QString serials;
                    for (const QString& s : read.channelSerials)
                        serials += QStringLiteral("SN #") + s + u',';
                    m_info->StatusOfChannels(m_info->StatusOfChannels() +
                                             read.status.value_or(QStringLiteral("    ")));
                    m_info->PollChannels(m_info->PollChannels() + read.poll + u',');
                    m_info->SerNumOfChannels(m_info->SerNumOfChannels() + serials);
                    m_info->Quelo4SerNo(m_info->Quelo4SerNo() + QStringLiteral("SN #") + read.serial + u',');
                    m_info->StoreFWVersion(m_info->StoreFWVersion() + QStringLiteral("FW:V") + read.firmware +
                                           u',');
                });
                if (!unitFound.isEmpty()) m_unitOfPort[iPort] = unitFound;
            }
            if (result == 1) noteUnreadIdentity(iPort, read.serial, read.firmware);
            if (result == 1 && read.status && m_ownPort)
                orvex::step(VTI_WHERE("QueryPort"), [&] { readTestStarts(m_ownPort, iPort, *read.status); });
            if (fConnect) Disconnect();
            return result;
        },
        3);
}

void CQuelo4VTI::noteUnreadIdentity(int port, const QString& serial, const QString& firmware) {
    // An analyzer taken without its serial or firmware is named as such, so that nobody takes
    // the blanks of the document and the report for what it told.
    QString what;
    if (!m_info)
        what = QStringLiteral("nothing it told (the link server keeps no record of the identification)");
    else if (serial.isEmpty() && firmware.isEmpty())
        what = QStringLiteral("its serial number and firmware version");
    else if (serial.isEmpty())
        what = QStringLiteral("its serial number");
    else if (firmware.isEmpty())
        what = QStringLiteral("its firmware version");
    else
        return;
    const QString note = QStringLiteral("COM%1: the Quelo-4 Plus was identified, but %2 could not be read")
                             .arg(port)
                             .arg(what);
    m_identificationNotes << note;
    mTrace::Trace(note);
}

void CQuelo4VTI::letLateAnswersGo() {
    if (!m_ownPort || m_ownPort->Port() == 0 || m_givenUp) return;
    // A wait without a request ends at its time-out only: whatever comes meanwhile is read and
    // dropped, until a whole wait brings nothing.
    for (int i = 0; i < kIdentifyAttempts + 2; ++i)
        if (m_ownPort->RetrieveMsg(QString(), kLateAnswerQuietMs).isEmpty()) return;
}

std::optional<QString> CQuelo4VTI::statusOfHeldPort(int32_t port) {
    std::optional<QString> letters;
    orvex::step(VTI_WHERE("TakeHeldAnalyzer"), [&] {
        PortPtr object;
        for (const auto& o : GGlobals::QueloArray())
            if (o && o->Port() == port) object = o;
        if (!object) return;
        // Shared for the question alone: the link server answers only a user of the port. The
        // run that holds it keeps it open, so the close says no "[BYE]".
        object->IncRefCount();
        const auto giveBack = qScopeGuard([&] { object->ClosePort(); });
        const auto statLine = [](const QString& reply) {
            const qsizetype at = reply.indexOf(QLatin1String("[STAT,"), 0, Qt::CaseInsensitive);
            return at < 0 ? QString() : reply.mid(at, reply.indexOf(u'\n', at) - at + 1);
        };
        for (int tries = 0; tries < 3 && !letters && !m_givenUp; ++tries) {
            QString line =
                statLine(object->Transmit(QStringLiteral("[STATUS]") + vti::access::kCrLf, 1000, false));
            // The other run's exchange may have read the answer: the link server keeps the last
            // status line it saw.
            if (line.isEmpty()) line = statLine(object->PrimeStatusString());
            letters = AnalyzerReplies::channelStatus(line);
        }
        if (letters) readTestStarts(object, port, *letters);
    });
    return letters;
}

void CQuelo4VTI::readTestStarts(const PortPtr& object, int32_t port, const QString& letters) {
    const auto wanted = m_testStartsWanted.find(port);
    if (!object || wanted == m_testStartsWanted.end()) return;
    std::set<int32_t> keys;
    for (const int32_t key : wanted->second) {
        m_testStarts.erase({port, key});
        if (ChannelGrid::isRunningLetter(letters.mid(key - 1, 1).trimmed())) keys.insert(key);
    }
    m_testStartsWanted.erase(wanted);
    if (keys.empty()) return;
    // The records go to the port's queue as they come. What it held already is of an unknown
    // age: only a record read as it comes tells the test's start closely, and never too early
    // (a record read late makes the start look later, never sooner).
    object->AssignEventComm();
    for (const int32_t key : keys)
        object->retrieve(key);
    // A measuring channel sends a record every second of the analyzer's time.
    const double scale = std::max(orvex::Clock::scale(), 1e-3);
    const int64_t limitRealMs = static_cast<int64_t>(2000.0 / scale) + 1000;
    QElapsedTimer waited;
    waited.start();
    while (!keys.empty() && !m_givenUp && waited.elapsed() < limitRealMs) {
        orvex::waitUntilReal([this] { return m_givenUp; }, 50);
        for (auto key = keys.begin(); key != keys.end();) {
            const QStringList lines = object->retrieve(*key);
            const auto record = lines.isEmpty() ? std::nullopt : vti::LiveRecord::parse(lines.last());
            if (!record) {
                ++key;
                continue;
            }
            const double elapsedRealMs = record->time * 1000.0 / 256.0 / scale;
            m_testStarts[{port, *key}] =
                QDateTime::currentMSecsSinceEpoch() - static_cast<qint64>(std::floor(elapsedRealMs));
            key = keys.erase(key);
        }
    }
}

std::optional<qint64> CQuelo4VTI::testStartOf(int32_t port, int32_t key) const {
    const auto it = m_testStarts.find({port, key});
    if (it == m_testStarts.end()) return std::nullopt;
    return it->second;
}

void CQuelo4VTI::takeHeldAnalyzer(int32_t port, const InfoPtr& portRecord) {
    orvex::guarded(VTI_WHERE("TakeHeldAnalyzer"), [&] {
        if (!m_info || !portRecord) return;
        const auto copy = CChannelInfo::create();
        portRecord->Clone(copy);
        // The channels as they are now, not as the run that holds the port found them when it
        // started: since then another program may have started a test on one, or a run of this
        // system that shared the port may have ended (killed) leaving its channels measuring. A
        // measuring channel takes the analyzer's letter (the run's choice tells from the runs'
        // records whose it is: the record's mark "|" stays after its run was killed); an idle one
        // that the record marks held by a run ("|", a run about to configure it) stays so. An
        // analyzer that does not answer leaves the record as it was.
        if (const auto now = statusOfHeldPort(port); now && now->size() == 4) {
            const QString recorded = copy->StatusOfChannels();
            QString status = *now;
            for (int k = 0; k < 4; ++k)
                if (recorded.mid(k, 1) == QLatin1String("|") && status.at(k).isSpace()) status[k] = u'|';
            copy->StatusOfChannels(status);
        }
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
        // The lists hold every analyzer the channel choice found, in the order it found them; the
        // run's record names only those the run's channels are on, so that a run on one of two
        // analyzers (or beside another run on the same link server) stores and numbers only its
        // own.
        const QStringList found = portEntries(m_info->TempPorts());
        std::set<int32_t> used;
        for (int32_t i = 1; i <= ChnMeasurementCount(); ++i)
            if (const auto c = channelAt(i)) used.insert(c->ConnectedPort());
        const auto ofTheRun = [&](const QString& list, int perAnalyzer) {
            const QStringList pieces = portEntries(list);
            // Without the found ports, or with lists that do not match them, all of it as it is.
            if (used.empty() || found.isEmpty() || pieces.size() != found.size() * perAnalyzer) return list;
            QString kept;
            for (qsizetype a = 0; a < found.size(); ++a) {
                if (!used.count(static_cast<int32_t>(orvex::rt::leadingNumber(found.at(a))))) continue;
                for (int k = 0; k < perAnalyzer; ++k)
                    kept += pieces.at(a * perAnalyzer + k) + u',';
            }
            return kept;
        };
        // Each analyzer of the run keeps the number it has in the search (its place among the
        // found ports), as the channel choice and the window's caption call it.
        QString searchNumbers;
        for (qsizetype a = 1; a <= found.size(); ++a)
            searchNumbers += QString::number(a) + u',';
        searchNumbers = ofTheRun(searchNumbers, 1);
        QString firmware = ofTheRun(m_info->StoreFWVersion(), 1);
        firmware.remove(QStringLiteral("FW:V"));
        QString serials = ofTheRun(m_info->Quelo4SerNo(), 1);
        // The English text of the serial prefix; the host's translation of it is the same.
        serials.remove(QStringLiteral("SN #"));
        serials.chop(1);
        auto record = std::make_shared<orvex::MtiRecord>();
        m_mtiData = record;
        record->SetOwner(QStringLiteral("Quelo4"), 0);
        record->SetIdentity(QStringLiteral("Quelo4"), serials, firmware);
        const QString channels = ofTheRun(m_info->SerNumOfChannels(), 4);
        record->SetProperty(QStringLiteral("n"), channels);
        record->SetProperty(QStringLiteral("WORKCHA"), channels);
        record->SetProperty(QStringLiteral("RUNCHA"), serials);
        record->SetProperty(QString::fromLatin1(kAnalyzerNumbers), searchNumbers);
    });
}
