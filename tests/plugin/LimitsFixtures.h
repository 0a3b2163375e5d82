#pragma once

// Small builders shared by the limit tests: host limits and standards as the limit editor leaves
// them, a measurement with a key and a value, and an occlusion configuration that only keeps its
// pressure unit.
#include "host/Limit.h"
#include "host/Standard.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/IPressureUnits.h"
#include "tests/host/HostStubs.h"

#include <memory>
#include <optional>

namespace limitstest {

inline std::shared_ptr<orvex::Limit> makeLimit(const QString& key, std::optional<float> high,
                                               std::optional<float> low,
                                               const QString& expression = QString(),
                                               const QString& unit = QString()) {
    auto limit = std::make_shared<orvex::Limit>();
    limit->Initialize(key, unit, QString(), QString());
    if (high) limit->SetValue(0, *high);
    if (low) limit->SetValue(1, *low);
    limit->SetExpression(0, expression);
    return limit;
}

inline std::shared_ptr<orvex::Standard>
makeStandard(const QString& name, std::initializer_list<std::shared_ptr<orvex::Limit>> limits) {
    auto standard = std::make_shared<orvex::Standard>();
    standard->Initialize(name, name, 1);
    for (const auto& limit : limits)
        standard->AddLimit(limit);
    return standard;
}

inline std::shared_ptr<CMeasurement> makeMeasurement(const QString& key, const orvex::Variant& value,
                                                     const QString& unit = QStringLiteral("ml/h"),
                                                     const QString& format = QString()) {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(key, QStringLiteral("Row ") + key, unit, 1);
    m->setValue(value);
    m->setValueFormat(format);
    return m;
}

// The occlusion configuration as the limit data sees it: a pressure unit, read and written.
class UnitConfiguration : public orvex::test::ConfigDataStub, public OrvexQuelo4::IPressureUnitSource {
public:
    explicit UnitConfiguration(int unit) : unit(unit) {}
    int PressureUnit() const override { return unit; }
    void SetPressureUnit(int value) override {
        unit = value;
        ++writes;
    }
    int unit;
    int writes = 0;
};

} // namespace limitstest
