#pragma once

#include "host/IHostObject.h"
#include "platform/automation/Variant.h"

#include <QString>
#include <memory>

namespace orvex {

class IProgressLog;
class IStandard;
class ILimit;
class IXmlDocument;
class IXmlElement;

// A measured value of a result, as the host sees it.
class IMeasurement : public virtual IHostObject {
public:
    virtual QString Description() const = 0;
    virtual QString Key() const = 0;
    virtual QString LimitKey() const = 0;
    virtual long Status() const = 0;
    virtual QString Unit() const = 0;
    virtual Variant Value() const = 0;
    // Empty when the measurement has no preset.
    virtual Variant PresetValue() const = 0;
    virtual long ValueType() const = 0;
    virtual QString ValueFormat() const = 0;
    virtual QString Flags() const = 0;
    virtual QString ToolTipText() const = 0;
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) = 0;
};

} // namespace orvex
