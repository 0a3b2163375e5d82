#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

class CDynamicArray;

namespace orvex {
class IStandard;
class ITestGuideSettings;
} // namespace orvex

namespace OrvexQuelo4 {

// What the test guide window reads of its test element's configuration. The four configuration
// classes implement it beside IConfigData; the window finds it on the element's configuration, so
// a configuration without it is "of none of the four classes" (button mask 7, no panel set-up).
class IGuideConfig {
public:
    virtual ~IGuideConfig() = default;

    // The test type whose configuration class this is: 100 flow, 200 occlusion, 300 dual flow,
    // 400 PCA.
    virtual long ConfigTestType() const = 0;
    // The host's test-guide settings stored with the configuration (Skip and NA button bits).
    virtual std::shared_ptr<orvex::ITestGuideSettings> TestGuideConfig() const = 0;
    // One settings row per configured channel row, fields joined by "#".
    virtual std::shared_ptr<orvex::Collection<QString>> GridDetails() const = 0;
    // Stop at time: 1 on, else off; hours and minutes.
    virtual int32_t TimeReachedChecked() const = 0;
    virtual int32_t TimeReachedHour() const = 0;
    virtual int32_t TimeReachedMins() const = 0;
    // 1 mmHg, 2 kPa, 3 psi.
    virtual int32_t PressureUnit() const = 0;
    // The PCA configuration's values for its live panel; the other classes have none.
    virtual int32_t LoadingDose() const { return 0; }
    virtual int32_t BolusVloume() const { return 0; }
    virtual int32_t LockoutTiime() const { return 0; }
};

// What the test guide window reads of its test element's result for the graph pages and the
// standard chosen on the toolbar. The four result classes implement it beside IResultData.
class IGuideResult {
public:
    virtual ~IGuideResult() = default;

    // The test type whose result class this is (100, 200, 300, 400).
    virtual long ResultTestType() const = 0;
    // The waveform of the channel store the key names ("CHNAME" and the test channel number),
    // else of the store at lIndex; the averaged one when fAvgData. None without such a store.
    virtual std::shared_ptr<CDynamicArray> ReturnKeyIndexWaveData(const QString& sKey, int32_t lIndex,
                                                                  bool fAvgData) = 0;
    // Hands the standard (or none) to the peak limits of every channel's waveforms.
    virtual void UpdateFlowCurveLimit(const std::shared_ptr<orvex::IStandard>& standard) = 0;
};

} // namespace OrvexQuelo4
