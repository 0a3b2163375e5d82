#pragma once

#include "link/client/ECommsStatus.h"
#include "link/client/LinkRemoteObject.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <exception>
#include <optional>
#include <vector>

namespace OrvexQueloLink {

class CChannelInfo;

// A port object of the link server, as a client sees it: one analyzer serial port, opened once
// and shared by every client. Every member is a call into the server; a failed call raises the
// runtime's error 462. The members that wait on the analyzer (OpenPort, ClosePort, Transmit,
// RetrieveMsg, OpenChannel) keep this process's event loop running until the server answers.
class CQuelo4Channel : public LinkRemoteObject {
    Q_OBJECT
public:
    CQuelo4Channel(QString server, QString path);

    // A new, private port object in the server (starts the server when none runs).
    static std::shared_ptr<CQuelo4Channel> create();

    bool mblnReadFlag() const;
    void mblnReadFlag(bool value);
    int16_t Port() const;
    ECommsStatus Status() const;
    void ClosePort();
    void OpenPort(int16_t iPort, const QString& sCommSetup);
    QString RetrieveMsg(const QString& sTx = QString(), int32_t lTimeOut = 1000);
    QString Transmit(const QString& sTx, int32_t lTimeOut = 1000, bool fSkipRece = false);
    bool OpenChannel(int32_t lPort);
    void StopTestFlag(bool fStopTest);
    void PortScan(bool fScan);
    void RunningChannels(const QString& sChns);
    // Empty after the port's last close.
    std::shared_ptr<CChannelInfo> ChannelInfo() const;
    void ChannelInfo(const std::shared_ptr<CChannelInfo>& ccinfo);
    // The queue: its count of lines; no value (an empty reference) after the port's last close.
    std::optional<int32_t> MsgColl() const;
    void IncRefCount();
    void AssignEventComm();
    // Appends the channel's queued lines to nColl, oldest first, and removes them from the queue.
    void RetrieveData(int32_t lChnNumber, orvex::Collection<QString>& nColl);
    void RetrieveData(int32_t lChnNumber, orvex::Collection<orvex::Variant>& nColl);
    // The same, as a list of its own.
    QStringList retrieve(int32_t lChnNumber);
    // What the port had of each channel as this client's last Transmit wrote its command: per
    // channel its newest data line, "|" and how far its run was then (ms of its own clock, by the
    // timing of its records), joined by ";"; empty when the exchange wrote nothing.
    QString RecordsAtSend();
    // The same of each channel now: how far its run is at this moment, by the timing of its
    // records as the link server took them in.
    QString ChannelClocks();
    // The same asked without waiting, beside a result pass's other questions of the port (see
    // askMsgColl); the answer means what ChannelClocks answers at the moment the server took the
    // question.
    QDBusPendingCall askChannelClocks() const;
    static QString ChannelClocks(QDBusPendingCall& asked);
    // The lines of several channels of the port, channel after channel, in one round trip. The
    // server has removed what each successful call returned, so those lines are always handed
    // back; `failure` receives the error of the first call that failed (to raise once the lines
    // are taken care of), or stays empty.
    QStringList retrieveEach(const std::vector<int>& channels, std::exception_ptr& failure);
    // The questions of a result pass sent without waiting, so that those of every port go out
    // together and come back in one round trip (LinkConnection::send); the answers are taken
    // with the static members once all of them have been sent, and mean what the members of
    // the same names answer.
    QDBusPendingCall askMsgColl() const;
    static std::optional<int32_t> MsgColl(QDBusPendingCall& asked);
    QDBusPendingCall askStatus() const;
    static ECommsStatus Status(QDBusPendingCall& asked);
    QList<QDBusPendingCall> askRetrieve(const std::vector<int>& channels) const;
    static QStringList retrieved(QList<QDBusPendingCall>& asked, std::exception_ptr& failure);
    int32_t RefCount() const;
    void ReceiveThreshold(bool fFlag);
    bool ReceiveThreshold() const;
    QString PrimeStatusString() const;
    void PrimeStatusString(const QString& sVal);
    void RemoveFIFoData(int32_t lChannelNumber);

signals:
    // Raised True when a reply wait on this object starts and False when it ends.
    void RunProgressbar(bool fBool);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private slots:
    void onRunProgressbar(bool fBool);

private:
    bool m_listening = false;
};

} // namespace OrvexQueloLink
