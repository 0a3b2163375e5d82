#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace linkserver {

// The record of detected analyzers and channels: comma-terminated text lists that the
// instrument library fills and reads. One per port object, and any number that clients create.
class CChannelInfo : public QObject,
                     public std::enable_shared_from_this<CChannelInfo>,
                     protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brenk.OrvexQueloLink.CChannelInfo")
    Q_PROPERTY(QString PollChannels MEMBER PollChannels)
    Q_PROPERTY(QString SerNumOfChannels MEMBER SerNumOfChannels)
    Q_PROPERTY(QString StatusOfChannels MEMBER StatusOfChannels)
    Q_PROPERTY(QString StoreFWVersion MEMBER StoreFWVersion)
    Q_PROPERTY(QString PressureUnitOfInstrument MEMBER PressureUnitOfInstrument)
    Q_PROPERTY(QString Quelo4SerNo MEMBER Quelo4SerNo)
    Q_PROPERTY(QString ConnectedChannels MEMBER ConnectedChannels)
    Q_PROPERTY(int SelectedChannels MEMBER SelectedChannels)
    Q_PROPERTY(QString SelectedChannelsTag MEMBER SelectedChannelsTag)
    Q_PROPERTY(QString StorePorts MEMBER StorePorts)
    Q_PROPERTY(QString UsedChannels MEMBER UsedChannels)
    Q_PROPERTY(QString PortBusyData MEMBER PortBusyData)
    Q_PROPERTY(QString TempPorts MEMBER TempPorts)

public:
    CChannelInfo();
    ~CChannelInfo() override;

    static std::shared_ptr<CChannelInfo> create();
    QString path() const { return m_path; }

    QString PollChannels;
    QString SerNumOfChannels;
    QString StatusOfChannels;
    QString StoreFWVersion;
    QString ConnectedChannels;
    QString PressureUnitOfInstrument;
    QString Quelo4SerNo;
    int32_t SelectedChannels = 0;
    QString SelectedChannelsTag;
    QString StorePorts;
    QString UsedChannels;
    QString PortBusyData;
    QString TempPorts;

    // The list operations on a record of this process.
    void Clone(CChannelInfo* cciTemp);
    void IndividualPortData(CChannelInfo* cciTemp, int32_t lPortValue, bool fIndex = false,
                            bool fTempPorts = false);
    void ConCatenateData(CChannelInfo* cciTemp);

public slots:
    // The same operations for a client: the other record is named by its object path.
    void ResetStoredData();
    void Clone(const QDBusObjectPath& cciTemp);
    void IndividualPortData(const QDBusObjectPath& cciTemp, int lPortValue, bool fIndex, bool fTempPorts);
    void ConCatenateData(const QDBusObjectPath& cciTemp);

private:
    QString m_path;
};

} // namespace linkserver
