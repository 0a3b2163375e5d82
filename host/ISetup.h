#pragma once

#include "host/IHostObject.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <memory>

namespace orvex {

class IDialog;

// The preferences of a plug-in, kept in the registry under the key the host names.
class ISetup : public virtual IHostObject {
public:
    virtual bool HasDialog() const = 0;
    virtual Variant Settings() const = 0;
    virtual void SetSettings(const Variant& settings) = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    // hKey: the registry root (the registry store's root numbers); regKey: the key path.
    virtual void RegLoad(long hKey, const QString& regKey) = 0;
    virtual void RegSave(long hKey, const QString& regKey) = 0;
};

} // namespace orvex
