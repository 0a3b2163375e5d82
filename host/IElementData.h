#pragma once

#include "host/IHostObject.h"

#include <memory>

namespace orvex {

class IDialog;
class IProgressLog;
class IXmlDocument;
class IXmlElement;

// What the host asks alike of a test element's configuration, limits and result: a dialog of
// its own if it has one, and its place in the stored document.
class IElementData : public virtual IHostObject {
public:
    virtual bool HasDialog() const = 0;
    virtual std::shared_ptr<IDialog> CreateDialog() = 0;
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) = 0;
};

} // namespace orvex
