#pragma once

#include "plugin/element/TestElementFrame.h"

// The Dual Flow test (test type 300) as a test step: two flow phases a channel, judged on the
// primary and secondary flow and volume. Its access object's events do not reach it.
class CTestDualFlow : public OrvexQuelo4::TestElementFrame {
    Q_OBJECT
public:
    CTestDualFlow();

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> newConfiguration() const override;
    std::shared_ptr<OrvexQuelo4::TestElementFrame> newElement() const override;
    std::shared_ptr<OrvexQuelo4::ResultFrame> newResult() const override;
    void initializeResult(OrvexQuelo4::ResultFrame& result,
                          const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) override;
};
