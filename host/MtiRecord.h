/*
 * Declares a record that keeps an analyzer's owner, identity and properties; the texts are empty
 * and the ID is 0 until the setters run.
 */
#pragma once

#include "host/IMti.h"

#include <memory>

namespace orvex {

// A forward declaration is enough for the pointer member; Properties() is defined in the source
// file because converting to the interface pointer needs the complete class.
class MtiProperties;

// The host's analyzer record.
class MtiRecord : public IMti {
public:
    MtiRecord();

    QString Owner() const override { return m_owner; }
    long ID() const override { return m_id; }
    QString Name() const override { return m_name; }
    QString SerialNumber() const override { return m_serial; }
    QString Firmware() const override { return m_firmware; }
    std::shared_ptr<IMtiProperties> Properties() const override;
    void SetOwner(const QString& plugInId, long id) override;
    void SetIdentity(const QString& name, const QString& serialNumber, const QString& firmware) override;
    void SetProperty(const QString& name, const QString& value) override;

private:
    QString m_owner;
    long m_id = 0;
    QString m_name;
    QString m_serial;
    QString m_firmware;
    std::shared_ptr<MtiProperties> m_properties;
};

} // namespace orvex
