#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

class IDialog;
class IMeasurement;
class IProgressLog;
class IReport;
class IStandard;
class IStandards;
class ITestElement;
class ITestSetup;
class IXmlDocument;
class IXmlElement;

// The limit data of a test element.
class ILimitData : public virtual IHostObject {
public:
    virtual QString Description() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual bool HasDialog() const = 0;
    virtual std::shared_ptr<IStandards> Standards() const = 0;
    virtual std::shared_ptr<ITestElement> Owner() const = 0;
    virtual std::shared_ptr<ILimitData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual std::shared_ptr<IStandard> CreateStandard(const QString& alphaName, const QString& completeName) = 0;
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>& setup) = 0;
    virtual void UpdateLimits(const std::shared_ptr<IProgressLog>& log) = 0;
    // None when the measurement passes every standard (or there are none).
    virtual std::shared_ptr<IStandards> FindFailedStandards(const std::shared_ptr<IMeasurement>& measurement,
                                                            const std::shared_ptr<IStandards>& selected) = 0;
};

} // namespace orvex
