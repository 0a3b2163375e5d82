#pragma once

#include "link/client/LinkRemoteObject.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace OrvexQueloLink {

// The link server's record of detected analyzers and channels, as a client sees it. Every
// member is a call into the server; a failed call raises the runtime's error 462.
class CChannelInfo : public LinkRemoteObject {
    Q_OBJECT
public:
    CChannelInfo(QString server, QString path);

    // A new record in the server (starts the server when none runs).
    static std::shared_ptr<CChannelInfo> create();

    QString PollChannels() const;
    void PollChannels(const QString& value);
    QString SerNumOfChannels() const;
    void SerNumOfChannels(const QString& value);
    QString StatusOfChannels() const;
    void StatusOfChannels(const QString& value);
    QString StoreFWVersion() const;
    void StoreFWVersion(const QString& value);
    QString PressureUnitOfInstrument() const;
    void PressureUnitOfInstrument(const QString& value);
    QString Quelo4SerNo() const;
    void Quelo4SerNo(const QString& value);
    QString ConnectedChannels() const;
    void ConnectedChannels(const QString& value);
    int32_t SelectedChannels() const;
    void SelectedChannels(int32_t value);
    QString SelectedChannelsTag() const;
    void SelectedChannelsTag(const QString& value);
    QString StorePorts() const;
    void StorePorts(const QString& value);
    void UsedChannels(const QString& value);
    QString PortBusyData() const;
    void PortBusyData(const QString& value);
    QString TempPorts() const;
    void TempPorts(const QString& value);

    void ResetStoredData();
    void Clone(const std::shared_ptr<CChannelInfo>& cciTemp);
    void IndividualPortData(const std::shared_ptr<CChannelInfo>& cciTemp, int32_t lPortValue,
                            bool fIndex = false, bool fTempPorts = false);
    void ConCatenateData(const std::shared_ptr<CChannelInfo>& cciTemp);
};

} // namespace OrvexQueloLink
