#pragma once

#include "host/IElementData.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <memory>

namespace orvex {

class IMeasurement;
class IReport;
class ITestSetup;

// The result of a test element. Status: one of orvex::resultstatus (host/ResultStatus.h).
class IResultData : public virtual IElementData {
public:
    virtual QString Comment() const = 0;
    virtual void SetComment(const QString& comment) = 0;
    virtual long Status() const = 0;
    // The Index-th measurement (from 1), or none.
    virtual std::shared_ptr<IMeasurement> Measurement(const Variant& index) = 0;
    virtual long MeasurementCount() const = 0;
    virtual HostObjectPtr ServiceRecord() const = 0;
    virtual long MTIID() const = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>& setup) = 0;
};

} // namespace orvex
