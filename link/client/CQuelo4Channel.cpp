/*
 * Forwards the members of a port object to its counterpart in the link server over the session
 * bus. Simple members read or write a property or make one blocking call, while those that wait on
 * the analyzer pass a longer time-out from busTimeoutMs. The ask members send a question and
 * return at once, and the static members that accept the pending call wait for its answer and
 * unpack it. A caller gains from that split only when it sends its questions before it takes the
 * first answer. The one state kept here is m_listening, which tells whether the bus already
 * delivers the progress event.
 */
#include "link/client/CQuelo4Channel.h"

#include "common/Clock.h"
#include "link/client/CChannelInfo.h"
#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"

#include <QMetaMethod>
#include <algorithm>

namespace OrvexQueloLink {

namespace {
// How long the bus may take to bring the answer of a call that waits on the analyzer: the
// call's own reply time plus the pacing of its lines (both real time in the server), and
// forty seconds on top.
int busTimeoutMs(int64_t replyMs, const QString& text = QString()) {
    // Counts line ends and adds one, so text without any is still one line and a closing line end
    // adds another: "A\r\nB\r\n" counts as 3.
    const int64_t lines = text.count(QStringLiteral("\r\n")) + 1;
    // The sum is made in 64 bits because a reply time near the 32-bit limit would overflow here.
    // The cap also stays far enough below that limit for the margin a pumping call adds. Three
    // lines with a reply time of 1000 give 1000 + 750 + 40000 = 41750 ms.
    return static_cast<int>(std::min<int64_t>(replyMs + lines * 250 + 40000, 2000000000));
}
} // namespace

CQuelo4Channel::CQuelo4Channel(QString server, QString path)
    : LinkRemoteObject(std::move(server), std::move(path), LinkBus::kChannelInterface) {}

std::shared_ptr<CQuelo4Channel> CQuelo4Channel::create() {
    return createInServer<CQuelo4Channel>("CreateCQuelo4Channel");
}

bool CQuelo4Channel::mblnReadFlag() const {
    return get("mblnReadFlag").toBool();
}
void CQuelo4Channel::mblnReadFlag(bool value) {
    set("mblnReadFlag", value);
}
int16_t CQuelo4Channel::Port() const {
    return static_cast<int16_t>(get("Port").toInt());
}
ECommsStatus CQuelo4Channel::Status() const {
    return static_cast<ECommsStatus>(get("Status").toInt());
}

QDBusPendingCall CQuelo4Channel::askStatus() const {
    return sendGet("Status");
}

// Blocks until the answer is there. The number is cast without a range check, so callers may meet
// a value that has no enumerator.
ECommsStatus CQuelo4Channel::Status(QDBusPendingCall& asked) {
    return static_cast<ECommsStatus>(LinkConnection::propertyOf(asked).toInt());
}

// Events of this process are handled during the wait, so other slots may run, and even use this
// object, before the call returns.
void CQuelo4Channel::ClosePort() {
    invoke("ClosePort", {}, true, busTimeoutMs(2000));
}

// The port is wrapped as a short because QtDBus derives the wire type from the C++ type: a plain
// int would travel as a 32-bit argument.
void CQuelo4Channel::OpenPort(int16_t iPort, const QString& sCommSetup) {
    invoke("OpenPort", {QVariant::fromValue(static_cast<short>(iPort)), sCommSetup}, true,
           busTimeoutMs(2000));
}

// sTx is not given to busTimeoutMs, so the wait counts one line whatever the text: the default
// 1000 gives 41250 ms.
QString CQuelo4Channel::RetrieveMsg(const QString& sTx, int32_t lTimeOut) {
    return LinkConnection::first(
               invoke("RetrieveMsg", {sTx, static_cast<int>(lTimeOut)}, true, busTimeoutMs(lTimeOut)))
        .toString();
}

// Passes sTx to busTimeoutMs as well, since each further line lengthens the time the server may
// need.
QString CQuelo4Channel::Transmit(const QString& sTx, int32_t lTimeOut, bool fSkipRece) {
    return LinkConnection::first(invoke("Transmit", {sTx, static_cast<int>(lTimeOut), fSkipRece}, true,
                                        busTimeoutMs(lTimeOut, sTx)))
        .toString();
}

bool CQuelo4Channel::OpenChannel(int32_t lPort) {
    return LinkConnection::first(invoke("OpenChannel", {static_cast<int>(lPort)}, true, busTimeoutMs(3000)))
        .toBool();
}

void CQuelo4Channel::StopTestFlag(bool fStopTest) {
    set("StopTestFlag", fStopTest);
}
void CQuelo4Channel::PortScan(bool fScan) {
    set("PortScan", fScan);
}
void CQuelo4Channel::RunningChannels(const QString& sChns) {
    set("RunningChannels", sChns);
}

// Only an object path comes back. The proxy is bound to this object's own server because the path
// has a meaning nowhere else.
std::shared_ptr<CChannelInfo> CQuelo4Channel::ChannelInfo() const {
    return adopt<CChannelInfo>(server(),
                               qvariant_cast<QDBusObjectPath>(LinkConnection::first(invoke("ChannelInfo"))));
}

void CQuelo4Channel::ChannelInfo(const std::shared_ptr<CChannelInfo>& ccinfo) {
    invoke("SetChannelInfo", {QVariant::fromValue(pathOf(ccinfo.get()))});
}

std::optional<int32_t> CQuelo4Channel::MsgColl() const {
    QDBusPendingCall asked = askMsgColl();
    return MsgColl(asked);
}

QDBusPendingCall CQuelo4Channel::askMsgColl() const {
    return send("MsgColl");
}

// A negative count stands for "no queue" and becomes an empty optional, while 0 is an existing
// queue without lines. Callers must keep the two apart.
std::optional<int32_t> CQuelo4Channel::MsgColl(QDBusPendingCall& asked) {
    const QDBusMessage reply = LinkConnection::replyOf(asked);
    // raiseFailure does not return, so the count is read from a successful reply only.
    if (!LinkConnection::succeeded(reply)) LinkConnection::raiseFailure(reply);
    const int count = LinkConnection::first(reply).toInt();
    if (count < 0) return std::nullopt;
    return count;
}

void CQuelo4Channel::IncRefCount() {
    invoke("IncRefCount");
}
void CQuelo4Channel::AssignEventComm() {
    invoke("AssignEventComm");
}

// The server takes the lines out of its queue for this answer, so the caller has to keep the list:
// asking again does not bring them back.
QStringList CQuelo4Channel::retrieve(int32_t lChnNumber) {
    return LinkConnection::first(invoke("RetrieveData", {static_cast<int>(lChnNumber)})).toStringList();
}

QString CQuelo4Channel::RecordsAtSend() {
    return LinkConnection::first(invoke("RecordsAtSend", {})).toString();
}

QString CQuelo4Channel::ChannelClocks() {
    return LinkConnection::first(invoke("ChannelClocks", {})).toString();
}

QDBusPendingCall CQuelo4Channel::askChannelClocks() const {
    return send("ChannelClocks");
}

QString CQuelo4Channel::ChannelClocks(QDBusPendingCall& asked) {
    const QDBusMessage reply = LinkConnection::replyOf(asked);
    if (!LinkConnection::succeeded(reply)) LinkConnection::raiseFailure(reply);
    return LinkConnection::first(reply).toString();
}

// `failure` has to come in empty, because an error already in it is kept and would hide a new one.
QStringList CQuelo4Channel::retrieveEach(const std::vector<int>& channels, std::exception_ptr& failure) {
    QList<QDBusPendingCall> asked = askRetrieve(channels);
    return retrieved(asked, failure);
}

// Each question is sent before an answer is read, and the pending calls keep the order of
// `channels`, which retrieved relies on to return the lines channel after channel.
QList<QDBusPendingCall> CQuelo4Channel::askRetrieve(const std::vector<int>& channels) const {
    QList<QDBusPendingCall> asked;
    asked.reserve(static_cast<qsizetype>(channels.size()));
    for (int channel : channels)
        asked.append(send("RetrieveData", {channel}));
    return asked;
}

// With channels 1, 2 and 3 asked and 2 failing, the lines of 1 and 3 are returned and `failure`
// holds the error of 2.
QStringList CQuelo4Channel::retrieved(QList<QDBusPendingCall>& asked, std::exception_ptr& failure) {
    QStringList lines;
    for (QDBusPendingCall& call : asked) {
        const QDBusMessage reply = LinkConnection::replyOf(call);
        // The error is caught inside the loop: leaving at the first one would lose the lines of
        // later calls, which the server has already removed.
        try {
            if (!LinkConnection::succeeded(reply)) LinkConnection::raiseFailure(reply);
            lines += LinkConnection::first(reply).toStringList();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    return lines;
}

// A backlog of hours comes out in one call: the collection takes its room for all of it first.
void CQuelo4Channel::RetrieveData(int32_t lChnNumber, orvex::Collection<QString>& nColl) {
    // Fetched before nColl is touched, so a failed call leaves the collection as it was.
    const QStringList lines = retrieve(lChnNumber);
    // Reserve is given the total, not the increase: 100 items held and 500 lines fetched ask for
    // 600.
    nColl.Reserve(nColl.Count() + static_cast<int>(lines.size()));
    for (const QString& line : lines)
        nColl.Add(line);
}

void CQuelo4Channel::RetrieveData(int32_t lChnNumber, orvex::Collection<orvex::Variant>& nColl) {
    const QStringList lines = retrieve(lChnNumber);
    nColl.Reserve(nColl.Count() + static_cast<int>(lines.size()));
    for (const QString& line : lines)
        nColl.Add(orvex::Variant(line));
}

int32_t CQuelo4Channel::RefCount() const {
    return get("RefCount").toInt();
}
void CQuelo4Channel::ReceiveThreshold(bool fFlag) {
    set("ReceiveThreshold", fFlag);
}
bool CQuelo4Channel::ReceiveThreshold() const {
    return get("ReceiveThreshold").toBool();
}
QString CQuelo4Channel::PrimeStatusString() const {
    return get("PrimeStatusString").toString();
}
void CQuelo4Channel::PrimeStatusString(const QString& sVal) {
    set("PrimeStatusString", sVal);
}
void CQuelo4Channel::RemoveFIFoData(int32_t lChannelNumber) {
    invoke("RemoveFIFoData", {static_cast<int>(lChannelNumber)});
}

// Qt calls this whenever a receiver connects to a signal of this object. The flag keeps a second
// receiver from adding a second bus connection, which would raise the event twice for each. When
// the bus refuses, the flag stays false and the next connect tries again.
void CQuelo4Channel::connectNotify(const QMetaMethod& signal) {
    // The bus delivers the event only to clients that listen for it.
    if (!m_listening && signal == QMetaMethod::fromSignal(&CQuelo4Channel::RunProgressbar)) {
        m_listening = LinkConnection::bus().connect(
            server(), path(), QString::fromLatin1(LinkBus::kChannelInterface),
            QStringLiteral("RunProgressbar"), this, SLOT(onRunProgressbar(bool)));
    }
}

// Found at run time through the SLOT string in connectNotify, so name and parameter must change
// together with it; the compiler does not check that.
void CQuelo4Channel::onRunProgressbar(bool fBool) {
    emit RunProgressbar(fBool);
}

} // namespace OrvexQueloLink
