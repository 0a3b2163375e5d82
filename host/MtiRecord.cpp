/*
 * Fills an analyzer record in separate steps for owner, identity and properties, which may come in
 * any order.
 */
#include "host/MtiRecord.h"

#include "host/MtiProperties.h"
#include "host/MtiProperty.h"

namespace orvex {

// The collection exists from construction on, so SetProperty can add to it without a null check.
MtiRecord::MtiRecord() : m_properties(std::make_shared<MtiProperties>()) {}

std::shared_ptr<IMtiProperties> MtiRecord::Properties() const { return m_properties; }

void MtiRecord::SetOwner(const QString& plugInId, long id) {
    m_owner = plugInId;
    m_id = id;
}

void MtiRecord::SetIdentity(const QString& name, const QString& serialNumber, const QString& firmware) {
    m_name = name;
    m_serial = serialNumber;
    m_firmware = firmware;
}

void MtiRecord::SetProperty(const QString& name, const QString& value) {
    // Setting a name again, in whatever case, replaces the earlier property.
    m_properties->Add(std::make_shared<MtiProperty>(name, value));
}

} // namespace orvex
