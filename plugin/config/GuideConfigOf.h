#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/interfaces/GuideServices.h"

namespace OrvexQuelo4 {

// What the test guide window reads of a configuration, answered from the configuration's own
// settings. The window gets a copy of the settings rows: the configuration's rows are never
// changed in place (see GridRows).
class GuideConfigOf : public IGuideConfig {
public:
    long ConfigTestType() const override { return m_testType; }
    std::shared_ptr<orvex::ITestGuideSettings> TestGuideConfig() const override {
        return frame().TestGuideConfig();
    }
    std::shared_ptr<orvex::Collection<QString>> GridDetails() const override {
        const GridRowsPtr rows = frame().GridDetails();
        return rows ? std::make_shared<orvex::Collection<QString>>(*rows) : nullptr;
    }
    int32_t TimeReachedChecked() const override { return frame().TimeReachedChecked(); }
    int32_t TimeReachedHour() const override { return frame().TimeReachedHour(); }
    int32_t TimeReachedMins() const override { return frame().TimeReachedMins(); }
    int32_t PressureUnit() const override { return frame().PressureUnit(); }

protected:
    explicit GuideConfigOf(long testType) : m_testType(testType) {}
    virtual const ConfigFrame& frame() const = 0;

private:
    long m_testType;
};

} // namespace OrvexQuelo4

// The members both bases name are the configuration's own when called on the class itself.
#define ORVEX_GUIDE_CONFIG_MEMBERS                                                                           \
    using OrvexQuelo4::ConfigFrame::GridDetails;                                                             \
    using OrvexQuelo4::ConfigFrame::TestGuideConfig;                                                         \
    using OrvexQuelo4::ConfigFrame::TimeReachedChecked;                                                      \
    using OrvexQuelo4::ConfigFrame::TimeReachedHour;                                                         \
    using OrvexQuelo4::ConfigFrame::TimeReachedMins;                                                         \
                                                                                                             \
protected:                                                                                                   \
    const OrvexQuelo4::ConfigFrame& frame() const override {                                                 \
        return *this;                                                                                        \
    }                                                                                                        \
                                                                                                             \
public:
