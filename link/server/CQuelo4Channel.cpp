#include "link/server/CQuelo4Channel.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/OwnRunChannels.h"
#include "common/Trace.h"
#include "common/Wait.h"
#include "link/client/LinkBus.h"
#include "link/server/CChannelInfo.h"
#include "link/server/MModuleMain.h"
#include "link/server/ObjectDirectory.h"
#include "link/server/SerialLine.h"
#include "platform/serial/SerialPortControl.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace linkserver {

using OrvexQueloLink::ecsErrorReadingPort;
using OrvexQueloLink::ecsIllegalPort;
using OrvexQueloLink::ecsOK;
using OrvexQueloLink::ecsPortBusy;

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
constexpr const char* kWhere = "OrvexQueloLink.CQuelo4Channel.";

// A live data record: 23 characters before its CR LF and no bracket, which every reply has.
bool isRecordLine(const QString& line) {
    const QString text = line.trimmed();
    return text.size() == 23 && !text.contains(QLatin1Char('[')) && !text.contains(QLatin1Char(']'));
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether a line (with its CR LF) has the shape of the end of a live data record: fewer than its
// 23 characters, standing where they stand in a record (the event letter, then the hexadecimal
// time, volume and pressure up to the 22nd character, then any last character), no bracket. An
// empty line is the CR LF of a record whose characters all went.
bool hasRecordTailShape(const QString& line) {
    QString text = line;
    if (text.endsWith(kLineEnd)) text.chop(2);
    const qsizetype n = text.size();
    if (n >= 23 || text.contains(QLatin1Char('[')) || text.contains(QLatin1Char(']'))) return false;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype position = 24 - n + i; // from 1, as the record's layout counts
        const QChar c = text.at(i);
        if (position == 2 && !c.isLetter()) return false;
        if (position >= 3 && position <= 22 && !isHexDigit(c)) return false;
    }
    return true;
}

std::string where(const char* member) {
    return std::string(kWhere) + member;
}

// How long the output of `chars` characters may take to leave the port, in real time: 19200
// baud moves about two characters a millisecond; allow four times that and a second on top.
int drainBoundMs(qsizetype chars) {
    return static_cast<int>(std::min(1000.0 + 2.0 * static_cast<double>(chars), 2.0e9));
}
} // namespace

CQuelo4Channel::CQuelo4Channel() = default;

CQuelo4Channel::~CQuelo4Channel() {
    if (!m_path.isEmpty()) ObjectDirectory::instance().remove(m_path);
    // A port object that goes away closes its port, whoever still counted on it.
    orvex::guarded(where("Class_Terminate").c_str(), [&] {
        m_refCount = 0;
        closingSteps();
    });
}

std::shared_ptr<CQuelo4Channel> CQuelo4Channel::create() {
    auto port = std::make_shared<CQuelo4Channel>();
    port->m_channelInfo = CChannelInfo::create();
    port->m_path = ObjectDirectory::instance().add(port, OrvexQueloLink::LinkBus::kChannelPathPrefix);
    return port;
}

QString CQuelo4Channel::caller() const {
    return calledFromDBus() ? message().service() : QString();
}

// ---- opening, sharing, closing

bool CQuelo4Channel::openPort(int16_t iPort, const QString& sCommSetup) {
    return orvex::guarded(
        where("OpenPort").c_str(),
        [&] {
            // An object that serves one port cannot be opened for another: that would hand the
            // caller someone else's analyzer.
            if (m_refCount > 0 && m_port != 0 && m_port != iPort) {
                m_status = ecsPortBusy;
                mTrace::Trace(QStringLiteral("Open Port refused, open on COM") + QString::number(m_port) +
                              QStringLiteral(" :: ") + QString::number(iPort));
                return false;
            }
            // A last close is still saying "[BYE]" (its drain lets this call in): the port can
            // be taken up again only for the same COM port; the close then leaves it open.
            if (m_closing > 0 && m_refCount <= 0 && m_serial && m_serial->portOpen() && m_port != iPort) {
                m_status = ecsPortBusy;
                mTrace::Trace(QStringLiteral("Open Port refused, closing COM") + QString::number(m_port) +
                              QStringLiteral(" :: ") + QString::number(iPort));
                return false;
            }
            m_status = ecsOK;
            ++m_refCount;
            mTrace::Trace(QStringLiteral("Open Port RefCount::") + QString::number(m_refCount));
            if (m_refCount <= 1 && m_closing > 0 && m_serial && m_serial->portOpen()) {
                revive();
            } else if (m_refCount <= 1) {
                m_rx.openQueue();
                // A stop requested on an earlier use of the port must not cut the new one short.
                m_stopTestFlag = false;
                m_serial = SerialLine::create();
                connect(m_serial.get(), &SerialLine::Receive, this, &CQuelo4Channel::onReceive);
                m_serial->setCommPort(iPort);
                m_serial->setSettings(sCommSetup);
                m_serial->setRThreshold(0);
                m_serial->setPortOpen(true);
                m_lineStartUnknown = true;
                checkCommStatus();
                m_port = iPort;
            }
            if (m_status != ecsOK) {
                const int32_t failed = m_status;
                closePort();
                m_status = failed;
                return false;
            }
            return true;
        },
        false);
}

void CQuelo4Channel::checkCommStatus() {
    const QString state = m_serial ? m_serial->stateText() : QString();
    using orvex::SerialPortControl;
    if (state == SerialPortControl::connectedText())
        m_status = ecsOK;
    else if (state == SerialPortControl::unavailableText())
        m_status = ecsPortBusy;
    else if (state == SerialPortControl::notFoundText())
        m_status = ecsIllegalPort;
    else
        m_status = ecsErrorReadingPort;
}

void CQuelo4Channel::closePort() {
    orvex::guarded(where("ClosePort").c_str(), [&] {
        // Never below 0: a close without a user has nothing to give back.
        m_refCount = std::max(0, m_refCount - 1);
        mTrace::Trace(QStringLiteral("Close Port FinalRefCount::") + QString::number(m_refCount));
        if (m_refCount > 0) return;
        closingSteps();
    });
}

void CQuelo4Channel::closingSteps() {
    m_rx.dropQueue();
    if (m_serial && m_serial->portOpen()) {
        // The drain of "[BYE]" lets other calls in; an open among them revives the port. No reply
        // to "[BYE]" is defined, so none is waited for. Whatever the analyzer makes of it, a test
        // that starts on one of its channels from now on is no test of the runs that recorded
        // them: the mark goes on their records before "[BYE]" goes out.
        ++m_closing;
        orvex::OwnRunChannels::portClosed(m_port);
        transmit(QStringLiteral("[BYE]"), 1000, true);
        --m_closing;
        if (m_refCount > 0) {
            mTrace::Trace(QStringLiteral("Close Port left open, new user :: ") + QString::number(m_refCount));
            return;
        }
    }
    if (!m_serial) return;
    if (m_serial->portOpen()) {
        m_serial->setPortOpen(false);
        mblnReadFlag = true;
    }
    m_channelInfo.reset();
    m_serial->disconnect(this);
    m_serial.reset();
    m_port = 0;
}

void CQuelo4Channel::revive() {
    // The new user gets the line as a fresh open would leave it.
    m_rx.openQueue();
    m_lineStartUnknown = true;
    m_stopTestFlag = false;
    m_channelInfo.reset();
    m_serial->setRThreshold(0);
    mTrace::Trace(QStringLiteral("Open Port revives closing COM") + QString::number(m_port));
}

void CQuelo4Channel::incRefCount() {
    orvex::guarded(where("IncRefCount").c_str(), [&] {
        if (m_refCount <= 0 && m_closing > 0 && m_serial && m_serial->portOpen()) revive();
        ++m_refCount;
        mTrace::Trace(QStringLiteral("IncRefCount::") + QString::number(m_refCount));
    });
}

// ---- sending and reply waits

void CQuelo4Channel::write(const QString& text) {
    if (m_serial) m_serial->output(text);
}

void CQuelo4Channel::drainOutput() {
    const int chars = m_serial ? m_serial->outBufferCount() : 0;
    // Bounded: an output that stalls (a vanished device) must not hold the server forever.
    orvex::waitUntilReal(
        [this] { return !m_serial || !m_serial->portOpen() || m_serial->outBufferCount() == 0; },
        drainBoundMs(chars));
}

void CQuelo4Channel::paceWait(int ms) {
    if (m_stopTestFlag) {
        orvex::pumpEvents();
        return;
    }
    // The analyzer needs this time between lines, whatever the time scale.
    orvex::waitUntilReal([this] { return m_stopTestFlag; }, ms);
}

CQuelo4Channel::ExchangeScope::ExchangeScope(CQuelo4Channel* port, bool counts)
    : m_port(counts ? port : nullptr) {
    if (m_port) ++m_port->m_replyWaits;
}

CQuelo4Channel::ExchangeScope::~ExchangeScope() {
    if (!m_port) return;
    --m_port->m_replyWaits;
    // What came meanwhile and is no reply goes the receive event's way again.
    auto* serial = m_port->m_serial.get();
    if (m_port->m_replyWaits == 0 && serial && serial->rThreshold() > 0 && serial->inBufferCount() > 0)
        QTimer::singleShot(0, m_port, &CQuelo4Channel::onReceive);
}

QString CQuelo4Channel::transmit(const QString& sTx, int32_t lTimeOut, bool fSkipRece) {
    auto self = weak_from_this().lock(); // none while the object is being destroyed
    return orvex::guarded(
        where("Transmit").c_str(),
        [&] {
            // From the first line written, a reply that comes is this exchange's: the receive
            // event leaves the input to the reply wait until it has read it.
            const ExchangeScope exchange(this, !fSkipRece);
            m_status = ecsOK;
            // A device that went away while open is opened anew when the port's device is
            // there again (every send retries); until then a send is a failure, not an empty
            // success.
            if (m_serial && !m_serial->portOpen() && m_port != 0) {
                m_serial->setPortOpen(true);
                if (m_serial->portOpen()) {
                    m_lineStartUnknown = true;
                    mTrace::Trace(QStringLiteral("Port reopened :: COM") + QString::number(m_port));
                }
            }
            if (m_serial && !m_serial->portOpen()) {
                m_status = ecsErrorReadingPort;
                mTrace::Trace(QStringLiteral("Port lost :: COM") + QString::number(m_port) +
                              QStringLiteral(" ") + m_serial->stateText());
            }
            if (sTx.endsWith(kLineEnd)) {
                if (sTx.contains(QLatin1String("[END,")) || sTx.contains(QLatin1String("[C,"))) {
                    const QStringList pieces = sTx.split(kLineEnd);
                    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
                        paceWait(kLinePacingMs);
                        if (m_serial) {
                            write(pieces.at(k) + kLineEnd);
                            drainOutput();
                        }
                    }
                } else {
                    if (!fSkipRece) noteChannelsAtSend();
                    write(sTx);
                }
            } else if (m_serial) {
                if (!fSkipRece) noteChannelsAtSend();
                write(sTx + kLineEnd);
                if (sTx.contains(QLatin1String("[BYE]"))) drainOutput();
            }
            if (fSkipRece) return QString();
            return retrieveMsg(sTx, lTimeOut);
        },
        QString());
}

QString CQuelo4Channel::retrieveMsg(const QString& sTx, int32_t lTimeOut) {
    auto self = weak_from_this().lock();
    return orvex::guarded(
        where("RetrieveMsg").c_str(),
        [&] {
            QString reply;
            const bool params = sTx.contains(QLatin1String("[GETPARAMS]"), Qt::CaseInsensitive);
            const bool status = sTx.contains(QLatin1String("[STATUS]"), Qt::CaseInsensitive);
            auto complete = [&] {
                if (params) return reply.contains(QLatin1String("AMEND]\r\n"), Qt::CaseInsensitive);
                if (!sTx.isEmpty()) return reply.endsWith(kLineEnd);
                return false;
            };
            // The analyzer may be streaming records meanwhile (another client's run, or a run
            // whose link server went away): the reply is told from them line by line. Records
            // go to the queue, status lines also to the captured status, and only what is
            // neither becomes the reply. The receive event leaves the input to this wait.
            QString pending = std::exchange(m_readAhead, QString()) + m_rx.takeRxBuffer();
            auto take = [&] {
                if (m_serial && m_serial->inBufferCount() > 0) pending += m_serial->input();
                for (qsizetype end; (end = pending.indexOf(kLineEnd)) >= 0;) {
                    const QString line = pending.left(end + 2);
                    pending.remove(0, end + 2);
                    if (isRecordLine(line)) {
                        m_lineStartUnknown = false;
                        m_rx.receive(line);
                    } else if (line.contains(QLatin1String("[STAT,"), Qt::CaseInsensitive)) {
                        m_lineStartUnknown = false;
                        m_rx.receive(line);
                        if (status) reply += line;
                    } else if (std::exchange(m_lineStartUnknown, false) && hasRecordTailShape(line)) {
                        // The first line after the receive buffer went (a fresh open, a port
                        // revived at its last close) may be the tail of a record whose head went
                        // with it: one of a record's shape is that, never a reply, and taken as
                        // the reply it would end the wait before the real one came. Any other
                        // line is kept: a reply may have bare lines (the parameter reply's
                        // "P4,M,Quelo-4 Plus]").
                        mTrace::Trace(QStringLiteral("Piece of a record dropped :: ") + line.trimmed());
                    } else {
                        reply += line;
                    }
                }
            };
            const ExchangeScope exchange(this, true);
            emit RunProgressbar(true);
            // This wait has its own deadline: a wait nested inside it cannot take its time-out
            // away. It is the analyzer's reply time, so it runs in real time at any time scale.
            // A port whose device went away cannot bring a reply: the wait ends there.
            orvex::waitUntilReal(
                [&] {
                    take();
                    return complete() || m_stopTestFlag || (m_serial && !m_serial->portOpen());
                },
                lTimeOut);
            // An unfinished line: the rest of a reply that ran out of time, or the start of
            // what comes next.
            if (!pending.isEmpty()) {
                if (complete())
                    m_rx.receive(pending);
                else
                    reply += pending;
            }
            emit RunProgressbar(false);
            return reply;
        },
        QString());
}

void CQuelo4Channel::noteChannelsAtSend() {
    // What the device holds is read now, not when the event loop next gets to it: the records
    // that came before the command went out. Only the records at the front are taken in here;
    // from the first other line on, the input is the reply wait's, as it was.
    if (m_serial) m_serial->readPending();
    QString text = m_rx.takeRxBuffer();
    if (m_serial && m_serial->inBufferCount() > 0) text += m_serial->input();
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(kLineEnd, start)) >= 0; start = end + 2) {
        const QString line = text.mid(start, end + 2 - start);
        if (!isRecordLine(line)) break;
        m_lineStartUnknown = false;
        m_rx.receive(line);
    }
    m_readAhead = text.mid(start) + m_readAhead;
    m_channelsAtSend = m_rx.channelsAt(m_rx.now());
}

bool CQuelo4Channel::openChannel(int32_t lPort) {
    auto self = weak_from_this().lock();
    orvex::guarded(where("OpenChannel").c_str(), [&] {
        const bool opened = openPort(static_cast<int16_t>(lPort), QStringLiteral("19200,n,8,1"));
        transmit(QStringLiteral("[GETPARAMS]"), 1000, false);
        // Give back only the use this call added.
        if (opened) closePort();
    });
    return false;
}

// ---- receive path

bool CQuelo4Channel::ReceiveThreshold() const {
    return !(m_serial && m_serial->rThreshold() == 0);
}

void CQuelo4Channel::setReceiveThreshold(bool fFlag) {
    orvex::guarded(where("ReceiveThreshold").c_str(), [&] {
        if (!m_serial) return;
        m_serial->setRThreshold(fFlag ? 1 : 0);
        if (fFlag && m_serial->inBufferCount() > 0) QTimer::singleShot(0, this, &CQuelo4Channel::onReceive);
    });
}

void CQuelo4Channel::assignEventComm() {
    setReceiveThreshold(true);
}

void CQuelo4Channel::onReceive() {
    orvex::guarded(where("msxChannel_Receive").c_str(), [&] {
        if (!m_serial || m_serial->rThreshold() == 0 || m_inReceive || m_replyWaits > 0) return;
        m_inReceive = true;
        m_serial->setRThreshold(0);
        takeInput();
        if (m_serial) m_serial->setRThreshold(1);
        m_inReceive = false;
    });
    m_inReceive = false;
}

void CQuelo4Channel::takeInput() {
    const QString text = std::exchange(m_readAhead, QString()) + m_serial->input();
    // A line ended here: from now on every line starts where the analyzer started it.
    if (text.contains(kLineEnd) || (text.startsWith(u'\n') && m_rx.rxBuffer().endsWith(u'\r')))
        m_lineStartUnknown = false;
    m_rx.receive(text);
}

void CQuelo4Channel::notePortLost() {
    // The control closed a port whose device went away: its users learn it from Status at
    // their next collection, not only at their next send.
    if (!m_serial || m_serial->portOpen() || m_status == ecsErrorReadingPort) return;
    m_status = ecsErrorReadingPort;
    mTrace::Trace(QStringLiteral("Port lost :: COM") + QString::number(m_port) + QStringLiteral(" ") +
                  m_serial->stateText());
}

QStringList CQuelo4Channel::retrieveData(int32_t lChnNumber) {
    return orvex::guarded(
        where("RetrieveData").c_str(),
        [&] {
            notePortLost();
            return m_rx.RetrieveData(lChnNumber);
        },
        QStringList());
}

void CQuelo4Channel::removeFIFoData(int32_t lChannelNumber) {
    orvex::guarded(where("RemoveFIFoData").c_str(), [&] {
        for (const QString& line : m_rx.RemoveFIFoData(lChannelNumber))
            mTrace::Trace(QStringLiteral("MESSAGE DATA :: ") + line);
    });
}

// ---- the bus members

void CQuelo4Channel::ClosePort() {
    const QString peer = caller();
    auto self = shared_from_this();
    auto& module = MModuleMain::instance();
    if (!peer.isEmpty() && !module.takeOpen(peer, this)) {
        // Only a client that opened or shared the port can leave it.
        mTrace::Trace(QStringLiteral("Close Port refused, not a user :: ") + peer);
        return;
    }
    closePort();
}

void CQuelo4Channel::OpenPort(short iPort, const QString& sCommSetup) {
    const QString peer = caller();
    auto self = shared_from_this();
    MModuleMain::instance().notePeer(peer);
    if (openPort(iPort, sCommSetup)) MModuleMain::instance().noteOpen(peer, self);
}

void CQuelo4Channel::IncRefCount() {
    const QString peer = caller();
    auto self = shared_from_this();
    MModuleMain::instance().notePeer(peer);
    incRefCount();
    MModuleMain::instance().noteOpen(peer, self);
}

bool CQuelo4Channel::callerHoldsUse(const char* member) {
    const QString peer = caller();
    if (peer.isEmpty() || MModuleMain::instance().opensOf(peer, this) > 0) return true;
    // Another client's analyzer and lines are not this caller's to talk to or read.
    mTrace::Trace(QString::fromLatin1(member) + QStringLiteral(" refused, not a user :: ") + peer);
    sendErrorReply(QDBusError::AccessDenied,
                   QString::fromLatin1(member) +
                       QStringLiteral(" refused: the caller has not opened or shared this port"));
    return false;
}

QString CQuelo4Channel::RetrieveMsg(const QString& sTx, int lTimeOut) {
    auto self = shared_from_this();
    if (!callerHoldsUse("RetrieveMsg")) return QString();
    return retrieveMsg(sTx, lTimeOut);
}

QString CQuelo4Channel::Transmit(const QString& sTx, int lTimeOut, bool fSkipRece) {
    auto self = shared_from_this();
    if (!callerHoldsUse("Transmit")) return QString();
    m_channelsAtSend.clear();
    const QString reply = transmit(sTx, lTimeOut, fSkipRece);
    // Kept for the caller alone: another client's exchange may come before it asks.
    m_channelsAtSendOf[caller()] = m_channelsAtSend;
    return reply;
}

QString CQuelo4Channel::RecordsAtSend() {
    if (!callerHoldsUse("RecordsAtSend")) return QString();
    const auto it = m_channelsAtSendOf.find(caller());
    return it == m_channelsAtSendOf.end() ? QString() : it->second;
}

QString CQuelo4Channel::ChannelClocks() {
    if (!callerHoldsUse("ChannelClocks")) return QString();
    return m_rx.channelsAt(m_rx.now());
}

bool CQuelo4Channel::OpenChannel(int lPort) {
    return openChannel(lPort);
}

QDBusObjectPath CQuelo4Channel::ChannelInfo() {
    return ObjectDirectory::instance().hand(caller(), m_channelInfo);
}

void CQuelo4Channel::SetChannelInfo(const QDBusObjectPath& ccinfo) {
    orvex::guarded(where("ChannelInfo").c_str(),
                   [&] { m_channelInfo = ObjectDirectory::instance().find<CChannelInfo>(ccinfo.path()); });
}

int CQuelo4Channel::MsgColl() {
    notePortLost();
    return m_rx.hasQueue() ? m_rx.count() : -1;
}

void CQuelo4Channel::AssignEventComm() {
    assignEventComm();
}

QStringList CQuelo4Channel::RetrieveData(int lChnNumber) {
    if (!callerHoldsUse("RetrieveData")) return QStringList();
    return retrieveData(lChnNumber);
}

void CQuelo4Channel::RemoveFIFoData(int lChannelNumber) {
    if (!callerHoldsUse("RemoveFIFoData")) return;
    removeFIFoData(lChannelNumber);
}

} // namespace linkserver
