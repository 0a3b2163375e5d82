/*
 * Forwards the properties and methods of a channel record to an object in the link server, reached
 * by the server name and path given to the constructor. Getters go through get, setters through
 * set and the other methods through invoke, each with the member's name as a string, so renaming a
 * member here must leave its string as the server knows it. The class adds no fields of its own.
 */
#include "link/client/CChannelInfo.h"

#include "link/client/LinkBus.h"

namespace OrvexQueloLink {

// Stands for a record under a path already known; create() is the way to have a new one made.
CChannelInfo::CChannelInfo(QString server, QString path)
    : LinkRemoteObject(std::move(server), std::move(path), LinkBus::kChannelInfoInterface) {}

std::shared_ptr<CChannelInfo> CChannelInfo::create() {
    return createInServer<CChannelInfo>("CreateCChannelInfo");
}

// Getter and setter share one name and differ only by the argument. A reply that does not convert
// to text reads as an empty string.
QString CChannelInfo::PollChannels() const {
    return get("PollChannels").toString();
}
void CChannelInfo::PollChannels(const QString& value) {
    set("PollChannels", value);
}

QString CChannelInfo::SerNumOfChannels() const {
    return get("SerNumOfChannels").toString();
}
void CChannelInfo::SerNumOfChannels(const QString& value) {
    set("SerNumOfChannels", value);
}

QString CChannelInfo::StatusOfChannels() const {
    return get("StatusOfChannels").toString();
}
void CChannelInfo::StatusOfChannels(const QString& value) {
    set("StatusOfChannels", value);
}

QString CChannelInfo::StoreFWVersion() const {
    return get("StoreFWVersion").toString();
}
void CChannelInfo::StoreFWVersion(const QString& value) {
    set("StoreFWVersion", value);
}

QString CChannelInfo::PressureUnitOfInstrument() const {
    return get("PressureUnitOfInstrument").toString();
}
void CChannelInfo::PressureUnitOfInstrument(const QString& value) {
    set("PressureUnitOfInstrument", value);
}

QString CChannelInfo::Quelo4SerNo() const {
    return get("Quelo4SerNo").toString();
}
void CChannelInfo::Quelo4SerNo(const QString& value) {
    set("Quelo4SerNo", value);
}

QString CChannelInfo::ConnectedChannels() const {
    return get("ConnectedChannels").toString();
}
void CChannelInfo::ConnectedChannels(const QString& value) {
    set("ConnectedChannels", value);
}

QString CChannelInfo::SelectedChannelsTag() const {
    return get("SelectedChannelsTag").toString();
}
void CChannelInfo::SelectedChannelsTag(const QString& value) {
    set("SelectedChannelsTag", value);
}

QString CChannelInfo::StorePorts() const {
    return get("StorePorts").toString();
}
void CChannelInfo::StorePorts(const QString& value) {
    set("StorePorts", value);
}

QString CChannelInfo::PortBusyData() const {
    return get("PortBusyData").toString();
}
void CChannelInfo::PortBusyData(const QString& value) {
    set("PortBusyData", value);
}

QString CChannelInfo::TempPorts() const {
    return get("TempPorts").toString();
}
void CChannelInfo::TempPorts(const QString& value) {
    set("TempPorts", value);
}

// A reply that does not convert to a number reads as 0, the same as a stored 0.
int32_t CChannelInfo::SelectedChannels() const {
    return get("SelectedChannels").toInt();
}
void CChannelInfo::SelectedChannels(int32_t value) {
    set("SelectedChannels", static_cast<int>(value));
}
// Can only be set from here: unlike the other properties, it has no getter.
void CChannelInfo::UsedChannels(const QString& value) {
    set("UsedChannels", value);
}

void CChannelInfo::ResetStoredData() {
    invoke("ResetStoredData");
}

// The other record is passed as its path, not as its contents, so no property of it is read here.
void CChannelInfo::Clone(const std::shared_ptr<CChannelInfo>& cciTemp) {
    invoke("Clone", {QVariant::fromValue(pathOf(cciTemp.get()))});
}

void CChannelInfo::IndividualPortData(const std::shared_ptr<CChannelInfo>& cciTemp, int32_t lPortValue,
                                      bool fIndex, bool fTempPorts) {
    // The arguments go by position, so their order and types are part of the call: path, int, then
    // the two flags, which are sent even when the caller leaves them at their default of false.
    invoke("IndividualPortData",
           {QVariant::fromValue(pathOf(cciTemp.get())), static_cast<int>(lPortValue), fIndex, fTempPorts});
}

void CChannelInfo::ConCatenateData(const std::shared_ptr<CChannelInfo>& cciTemp) {
    invoke("ConCatenateData", {QVariant::fromValue(pathOf(cciTemp.get()))});
}

} // namespace OrvexQueloLink
