#pragma once

#include "host/IHostObject.h"

#include <memory>

namespace orvex {

class IProgressLog;
class IXmlDocument;
class IXmlElement;

// The host's test-guide settings stored with a configuration. ButtonMask: bit 1 enables the Skip
// button, bit 2 the NA button; other bits are kept as they are.
class ITestGuideSettings : public virtual IHostObject {
public:
    virtual long ButtonMask() const = 0;
    virtual void SetButtonMask(long mask) = 0;
    virtual std::shared_ptr<ITestGuideSettings> Clone() const = 0;
    // Reads its own element ("TestGuideSettings"); another tag raises the host error
    // BadTestGuideSettingsTag and changes nothing.
    virtual void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) = 0;
    virtual std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) const = 0;
};

} // namespace orvex
