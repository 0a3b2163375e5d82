/*
 * Declares what the host can ask of a test element's limits: reach or create standards, find those
 * a measurement fails, update and print. Loading, saving and the dialog come from IElementData.
 */
#pragma once

#include "host/IElementData.h"

#include <QString>
#include <memory>

namespace orvex {

// Forward declarations are enough because these types appear below only inside shared_ptr; code
// that calls their methods has to include their own headers.
class IMeasurement;
class IProgressLog;
class IReport;
class IStandard;
class IStandards;
class ITestElement;
class ITestSetup;

// The limit data of a test element.
class ILimitData : public virtual IElementData {
public:
    virtual QString Description() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual std::shared_ptr<IStandards> Standards() const = 0;
    virtual std::shared_ptr<ITestElement> Owner() const = 0;
    virtual std::shared_ptr<ILimitData> Clone() = 0;
    virtual std::shared_ptr<IStandard> CreateStandard(const QString& alphaName, const QString& completeName) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report, const std::shared_ptr<ITestSetup>& setup) = 0;
    virtual void UpdateLimits(const std::shared_ptr<IProgressLog>& log) = 0;
    // None when the measurement passes every standard (or there are none).
    virtual std::shared_ptr<IStandards> FindFailedStandards(const std::shared_ptr<IMeasurement>& measurement,
                                                            const std::shared_ptr<IStandards>& selected) = 0;
};

} // namespace orvex
