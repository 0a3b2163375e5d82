#pragma once

#include "host/IHostObject.h"

#include <QPixmap>
#include <QString>
#include <memory>

namespace orvex {

class IProgressLog;
class ISetup;
class ITestCollection;
class ITestElement;

// The entry object of a plug-in that the host loads.
class IPlugIn : public virtual IHostObject {
public:
    virtual QString ID() const = 0;
    // A null pixmap when there is no picture for that test type id and size.
    virtual QPixmap Icon(long testId, int size, int colors) const = 0;
    virtual QString Name() const = 0;
    virtual long Flags() const = 0;
    virtual std::shared_ptr<ISetup> Setup() const = 0;
    virtual HostObjectPtr ControlPanel() const = 0;
    virtual std::shared_ptr<ITestCollection> Tests() = 0;
    virtual QString Version() const = 0;
    virtual HostObjectPtr PlugInMenu() const = 0;
    virtual void Initialize(const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<ITestElement> CreateTest(long testId) = 0;
    virtual HostObjectPtr CreateDUTData() = 0;
};

} // namespace orvex
