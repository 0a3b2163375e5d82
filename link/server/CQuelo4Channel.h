#pragma once

#include "link/client/ECommsStatus.h"
#include "link/server/CReceivePath.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>

namespace linkserver {

class CChannelInfo;
class SerialLine;

// The object for one analyzer serial port: opened once and shared by every client that runs a
// test on that port, it frames commands and replies and queues the live data lines.
//
// The bus members take the calling client from the bus; the C++ members of the same names
// without a client are for the server itself (the watchdog, destruction) and for tests.
class CQuelo4Channel : public QObject,
                       public std::enable_shared_from_this<CQuelo4Channel>,
                       protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brenk.OrvexQueloLink.CQuelo4Channel")
    Q_PROPERTY(bool mblnReadFlag MEMBER mblnReadFlag)
    Q_PROPERTY(short Port READ Port)
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(bool StopTestFlag READ stopTestFlag WRITE setStopTestFlag)
    Q_PROPERTY(bool PortScan READ portScan WRITE setPortScan)
    Q_PROPERTY(QString RunningChannels READ runningChannels WRITE setRunningChannels)
    Q_PROPERTY(int RefCount READ RefCount)
    Q_PROPERTY(bool ReceiveThreshold READ ReceiveThreshold WRITE setReceiveThreshold)
    Q_PROPERTY(QString PrimeStatusString READ PrimeStatusString WRITE setPrimeStatusString)

public:
    // Pacing of the lines of a configure or stop block.
    static constexpr int kLinePacingMs = 250;

    CQuelo4Channel();
    ~CQuelo4Channel() override;
    static std::shared_ptr<CQuelo4Channel> create();
    QString path() const { return m_path; }

    bool mblnReadFlag = false;
    int16_t Port() const { return m_port; }
    int32_t Status() const { return m_status; }
    int32_t RefCount() const { return m_refCount; }
    bool stopTestFlag() const { return m_stopTestFlag; }
    void setStopTestFlag(bool fStopTest) { m_stopTestFlag = fStopTest; }
    bool portScan() const { return m_portScan; }
    void setPortScan(bool fScan) { m_portScan = fScan; }
    QString runningChannels() const { return m_runningChannels; }
    void setRunningChannels(const QString& sChns) { m_runningChannels = sChns; }
    bool ReceiveThreshold() const;
    void setReceiveThreshold(bool fFlag);
    QString PrimeStatusString() const { return m_rx.PrimeStatusString; }
    void setPrimeStatusString(const QString& sVal) { m_rx.PrimeStatusString = sVal; }
    std::shared_ptr<CChannelInfo> channelInfo() const { return m_channelInfo; }
    void setChannelInfo(std::shared_ptr<CChannelInfo> ccinfo) { m_channelInfo = std::move(ccinfo); }
    const CReceivePath& receivePath() const { return m_rx; }
    // Tests set the receive path's clock through it.
    CReceivePath& receivePathForTest() { return m_rx; }

    // The server's own calls. openPort answers whether the call made one more user.
    bool openPort(int16_t iPort, const QString& sCommSetup);
    void closePort();
    void incRefCount();
    QString transmit(const QString& sTx, int32_t lTimeOut = 1000, bool fSkipRece = false);
    QString retrieveMsg(const QString& sTx = QString(), int32_t lTimeOut = 1000);
    bool openChannel(int32_t lPort);
    QStringList retrieveData(int32_t lChnNumber);
    void removeFIFoData(int32_t lChannelNumber);
    void assignEventComm();

public slots:
    // The members clients call on the bus.
    void ClosePort();
    void OpenPort(short iPort, const QString& sCommSetup);
    QString RetrieveMsg(const QString& sTx, int lTimeOut);
    QString Transmit(const QString& sTx, int lTimeOut, bool fSkipRece);
    bool OpenChannel(int lPort);
    QDBusObjectPath ChannelInfo();
    void SetChannelInfo(const QDBusObjectPath& ccinfo);
    // The number of queued lines, or -1 while the port has no queue (closed).
    int MsgColl();
    void IncRefCount();
    void AssignEventComm();
    QStringList RetrieveData(int lChnNumber);
    void RemoveFIFoData(int lChannelNumber);
    // What the port had of each channel as the caller's last Transmit wrote its command, the
    // input read up to the write (CReceivePath::channelsAt): the newest data line of each
    // channel and how far its run was then. An analyzer sends each second's records as the
    // second ends and takes a command in as it comes, whenever it answers: a command came in
    // the second after the newest record at its write. Empty for an exchange that wrote nothing
    // or asked no reply.
    QString RecordsAtSend();
    // What the port has of each channel now, in the same form: how far each channel's run is at
    // this moment by the timing of its records, so that a command meant for one of its seconds
    // can be written inside that second.
    QString ChannelClocks();

signals:
    void RunProgressbar(bool fBool);

private:
    QString caller() const;
    // Data-path members are for clients that opened or shared the port (and the server
    // itself); any other caller gets an error reply.
    bool callerHoldsUse(const char* member);
    void closingSteps();
    // An open or share while a last close drains "[BYE]": the port stays open for the new user.
    void revive();
    void checkCommStatus();
    void notePortLost();
    void write(const QString& text);
    void drainOutput();
    void paceWait(int ms);
    void onReceive();
    void takeInput();

    QString m_path;
    int16_t m_port = 0;
    int32_t m_status = 0;
    bool m_stopTestFlag = false;
    bool m_portScan = false;
    QString m_runningChannels;
    int32_t m_refCount = 0;
    std::shared_ptr<CChannelInfo> m_channelInfo;
    std::unique_ptr<SerialLine> m_serial;
    CReceivePath m_rx;
    bool m_inReceive = false;
    // One exchange waiting for its reply (from its first write to the end of its wait).
    class ExchangeScope {
    public:
        ExchangeScope(CQuelo4Channel* port, bool counts);
        ~ExchangeScope();
        ExchangeScope(const ExchangeScope&) = delete;
        ExchangeScope& operator=(const ExchangeScope&) = delete;

    private:
        CQuelo4Channel* m_port;
    };
    // No line has ended since the receive buffer went (a fresh open or reopen, a revived port):
    // the first line may be a record's tail.
    bool m_lineStartUnknown = false;
    // Reads what the device holds before a command is written, takes the records at its front
    // in, and notes what the port then had of each channel (m_channelsAtSend).
    void noteChannelsAtSend();
    // The channels as the last command was written, and as each client's last Transmit found them.
    QString m_channelsAtSend;
    std::map<QString, QString> m_channelsAtSendOf;
    // Input read before a command was written and not taken in there: the reply wait's.
    QString m_readAhead;
    int m_closing = 0;    // a last close is draining its "[BYE]"
    int m_replyWaits = 0; // reply waits running (nested ones count too)
};

} // namespace linkserver
