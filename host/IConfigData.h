#pragma once

#include "host/IHostObject.h"

#include <memory>

namespace orvex {

class IDialog;
class IProgressLog;
class IReport;
class IXmlDocument;
class IXmlElement;

// The configuration of a test element.
class IConfigData : public virtual IHostObject {
public:
    virtual bool HasDialog() const = 0;
    virtual std::shared_ptr<IConfigData> Clone() = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) = 0;
    virtual void PrintReport(const std::shared_ptr<IReport>& report) = 0;
};

} // namespace orvex
