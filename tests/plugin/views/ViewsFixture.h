#pragma once

// Builders shared by the result-view tests: measurements and results made in memory, and limit
// data with one named standard.
#include "host/BaseTestElement.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "plugin/foundation/CMeasurement.h"
#include "tests/common/QtAppEnvironment.h"
#include "tests/host/HostStubs.h"

#include <QApplication>
#include <QStringList>
#include <memory>
#include <vector>

namespace viewstest {

// A measurement that answers its limits with the flags it was asked with, so that a test sees
// which flags the grid used.
class RecordingMeasurement : public CMeasurement {
public:
    orvex::Variant GetLimitValue(const std::shared_ptr<orvex::IStandard>& standard, int side,
                                 int formatFlags) override {
        asked.push_back(formatFlags);
        if (!standard || (side == 1 && noLow)) return {};
        return QString("%1:%2").arg(side == 0 ? "hi" : "lo").arg(formatFlags);
    }
    std::vector<int> asked;
    bool noLow = false;
};

inline std::shared_ptr<RecordingMeasurement> measurement(const QString& key, const QString& description,
                                                         const QString& unit = {},
                                                         const orvex::Variant& value = {},
                                                         const QString& format = {}) {
    auto m = std::make_shared<RecordingMeasurement>();
    m->Initialize(key, description, unit, CMeasurement::VtNumber);
    m->setValue(value);
    m->setValueFormat(format);
    return m;
}

// A result that is only its list of measurements.
class ListResult : public orvex::test::ResultDataStub {
public:
    std::shared_ptr<orvex::IMeasurement> Measurement(const orvex::Variant& index) override {
        const int i = index.toLong();
        return i >= 1 && i <= static_cast<int>(rows.size()) ? rows[size_t(i - 1)] : nullptr;
    }
    long MeasurementCount() const override { return static_cast<long>(rows.size()); }

    std::vector<std::shared_ptr<orvex::IMeasurement>> rows;
};

// Limit data holding one standard "IEC" / "IEC 60601-2-24" (and whatever a test adds).
class StandardsLimits : public orvex::test::LimitDataStub {
public:
    StandardsLimits() {
        standard = std::make_shared<orvex::Standard>();
        standard->Initialize("IEC", "IEC 60601-2-24", 0);
        standards->Add(standard);
    }
    std::shared_ptr<orvex::IStandards> Standards() const override { return standards; }

    std::shared_ptr<orvex::Standards> standards = std::make_shared<orvex::Standards>();
    std::shared_ptr<orvex::Standard> standard;
};

// A test element whose limits hold the standard "IEC" (none when withLimits is false).
inline std::shared_ptr<orvex::BaseTestElement> elementWithStandard(long testId, bool withLimits = true) {
    auto element = std::make_shared<orvex::BaseTestElement>();
    element->Initialize("Quelo4", testId, 1);
    if (withLimits) element->SetLimits(std::make_shared<StandardsLimits>());
    return element;
}

} // namespace viewstest
