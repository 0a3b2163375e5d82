#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace orvex {
class ILimitView;
class IStandard;
class Variant;
} // namespace orvex

namespace OrvexQuelo4 {

// Which measurements of each test type take limits, and the limits a new standard starts with.
// Test types: 100 Flow, 200 Occlusion, 300 Dual Flow, 400 PCA; any other id has none.
namespace MLimitUtils {

// Adds the default limits of the test type to the standard. The pressure unit (1 mmHg, 2 kPa,
// 3 psi) gives the unit text of the peak-pressure limit only.
void InitializeStandard(const std::shared_ptr<orvex::IStandard>& standard, int32_t testId,
                        int32_t pressureUnit);

// One new host limit appended to the standard; an Empty high or low leaves that side unset.
void StoreLimit(const std::shared_ptr<orvex::IStandard>& standard, const QString& key, const QString& unit,
                const orvex::Variant& high, const orvex::Variant& low, const QString& expression);

// Registers the measurements of the test type with the host's limit editor, each with its
// translated caption, its unit and the kind of limit it takes.
void InitializeLimitControl(orvex::ILimitView* limitView, int32_t testId);

// The unit the limit editor offers for the peak pressure: always "mmHg".
QString CreatePressureUnitString();

// The format texts of the limit editor's rows.
QString operationListFormat();
QString timeDataTypeFormat();

} // namespace MLimitUtils
} // namespace OrvexQuelo4
