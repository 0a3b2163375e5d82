#pragma once

#include "plugin/views/XResultGrid.h"

namespace OrvexQuelo4 {

// The result grid of the Occlusion test (200), placed as xrvOcclResult: value and unit in cells
// of their own ("cur", "uni") and no preset; limits formatted without the unit, which has its
// column. The header-row count restarts with every ShowTestResult, so each call finds its
// spacer rows in place.
class XResultOcclusion : public XResultGrid {
    Q_OBJECT
public:
    explicit XResultOcclusion(QWidget* parent = nullptr);

    void ShowTestResult(const std::shared_ptr<orvex::IResultData>& irdResult) override;

protected:
    void ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement) override;
    int limitFlags(bool fCalcLimits) const override { return fCalcLimits ? 3 : 2; }
    const char* valueCell() const override { return "cur"; }
    // Its spacer rows follow the channels a walk counts: every call walks the result.
    bool followsChanges() const override { return false; }
};

} // namespace OrvexQuelo4
