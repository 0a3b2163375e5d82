#pragma once

#include "plugin/element/TestElementFrame.h"

// The Occlusion test (test type 200) as a test step: the peak pressure and its time a channel.
// It keeps its limit data itself, and its configuration's owner is its base element (the
// configuration converts the pressure limits when the unit changes).
class CTestOcclusion : public OrvexQuelo4::TestElementFrame {
    Q_OBJECT
public:
    CTestOcclusion();

    const std::shared_ptr<orvex::ILimitData>& limitData() const { return mcLimits; }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> newConfiguration() const override;
    std::shared_ptr<OrvexQuelo4::TestElementFrame> newElement() const override;
    std::shared_ptr<OrvexQuelo4::ResultFrame> newResult() const override;
    void initializeResult(OrvexQuelo4::ResultFrame& result,
                          const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) override;
    void afterCopyCloneData() override;
};
