#pragma once

// Builders shared by the result-view tests: measurements and results made in memory, limit data
// with one named standard, and the screenshot folder.
#include "host/BaseTestElement.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "plugin/foundation/CMeasurement.h"
#include "tests/support/AppEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <memory>
#include <vector>

namespace viewstest {

inline const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

inline QString shotsDir() {
    const QString dir = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/screenshots/views";
    QDir().mkpath(dir);
    return dir;
}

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
class ListResult : public orvex::IResultData {
public:
    QString Comment() const override { return {}; }
    void SetComment(const QString&) override {}
    bool HasDialog() const override { return false; }
    long Status() const override { return 0; }
    std::shared_ptr<orvex::IMeasurement> Measurement(const orvex::Variant& index) override {
        const int i = index.toLong();
        return i >= 1 && i <= static_cast<int>(rows.size()) ? rows[size_t(i - 1)] : nullptr;
    }
    long MeasurementCount() const override { return static_cast<long>(rows.size()); }
    orvex::HostObjectPtr ServiceRecord() const override { return nullptr; }
    long MTIID() const override { return 0; }
    std::shared_ptr<orvex::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<orvex::IXmlElement>&,
              const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<orvex::IReport>&,
                     const std::shared_ptr<orvex::ITestSetup>&) override {}

    std::vector<std::shared_ptr<orvex::IMeasurement>> rows;
};

// Limit data holding one standard "IEC" / "IEC 60601-2-24" (and whatever a test adds).
class StandardsLimits : public orvex::ILimitData {
public:
    StandardsLimits() {
        standard = std::make_shared<orvex::Standard>();
        standard->Initialize("IEC", "IEC 60601-2-24", 0);
        standards->Add(standard);
    }
    QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    bool HasDialog() const override { return false; }
    std::shared_ptr<orvex::IStandards> Standards() const override { return standards; }
    std::shared_ptr<orvex::ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<orvex::ILimitData> Clone() override { return nullptr; }
    std::shared_ptr<orvex::IDialog> CreateDialog() override { return nullptr; }
    std::shared_ptr<orvex::IStandard> CreateStandard(const QString&, const QString&) override {
        return nullptr;
    }
    void Load(const std::shared_ptr<orvex::IXmlElement>&,
              const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<orvex::IReport>&,
                     const std::shared_ptr<orvex::ITestSetup>&) override {}
    void UpdateLimits(const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>&,
                        const std::shared_ptr<orvex::IStandards>&) override {
        return nullptr;
    }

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
