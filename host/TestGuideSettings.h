#pragma once

#include "host/ITestGuideSettings.h"

namespace orvex {

// The host's test-guide settings of a configuration. Stored as <TestGuideSettings ButtonMask="n"/>.
class TestGuideSettings : public ITestGuideSettings {
public:
    long ButtonMask() const override { return m_buttonMask; }
    void SetButtonMask(long mask) override { m_buttonMask = mask; }
    std::shared_ptr<ITestGuideSettings> Clone() const override;
    void Load(const std::shared_ptr<IXmlElement>& element, const std::shared_ptr<IProgressLog>& log) override;
    std::shared_ptr<IXmlElement> Save(const std::shared_ptr<IXmlDocument>& owner) const override;

private:
    long m_buttonMask = 0;
};

} // namespace orvex
