/*
 * Turns two fixed tables into a test's limits: one fills a standard with default limits, the other
 * tells the limit editor which measurements to offer. Both are filtered by the test id and walked
 * in table order, so the order of the rows is the order of the calls. The keys are bare codes
 * without a channel number, which lets one limit apply on every channel. An id that no row carries
 * adds nothing.
 */
#include "plugin/foundation/MLimitUtils.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "host/ILimitView.h"
#include "host/IStandard.h"
#include "host/Limit.h"
#include "platform/automation/RuntimeError.h"
#include "platform/automation/Variant.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"

#include <vector>

#define LIMITUTILS_WHERE(procedure) PLUGIN_WHERE("MLimitUtils", procedure)

namespace OrvexQuelo4::MLimitUtils {

namespace {

const QString kPercentOfPreset = QStringLiteral("X+(X*Y%)");

// An empty high or low means that this side gets no value at all, which is not the same as a limit
// of 0.
struct DefaultLimit {
    int32_t testId;
    const char* key;
    const char* unit; // nullptr: the pressure unit's text
    orvex::Variant high;
    orvex::Variant low;
    const char* expression;
};

// With X+(X*Y%) the stored figures are percentages, not flow rates: for a preset X of 100 ml/h, Y
// = 25 gives 125 and Y = -25 gives 75. A row without figures, such as VOL, still adds a limit with
// its key and unit.
const std::vector<DefaultLimit>& defaultLimits() {
    static const std::vector<DefaultLimit> table = {
        {100, "MAVGFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"},
        {100, "MIFR", "ml/h", {}, -25.0f, "X+(X*Y%)"},
        {100, "MAFR", "ml/h", 25.0f, {}, "X+(X*Y%)"},
        {100, "VOL", "ml", {}, {}, ""},
        {200, "PKPR", nullptr, {}, {}, ""},
        {200, "TIMPEAK", "hh:mm:ss", {}, {}, ""},
        {300, "DPFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"},
        {300, "DSFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"},
        {300, "DPVOL", "ml", {}, {}, ""},
        {300, "DSVOL", "ml", {}, {}, ""},
        {400, "MEBFR", "ml/h", 25.0f, -25.0f, "X+(X*Y%)"},
        {400, "MEBTV", "ml", {}, {}, "X+(X*Y%)"},
        {400, "MEBAVFR", "ml/h", {}, {}, ""},
        {400, "MEBD", "hh:mm:ss", {}, {}, ""},
        {400, "MEBV", "ml", {}, {}, ""},
    };
    return table;
}

enum class Format { Operations, Time, None };

struct EditorMeasurement {
    int32_t testId;
    const char* key;
    const char* caption;
    const char* unit; // nullptr: CreatePressureUnitString
    Format format;
};

// The editor lists the PCA bolus duration before the bolus flow rate; the default standard
// adds them the other way round.
const std::vector<EditorMeasurement>& editorMeasurements() {
    // Holds the same keys as the default limits. A key added to one table alone would be either
    // limited by default but not offered in the editor, or offered without a default limit.
    static const std::vector<EditorMeasurement> table = {
        {100, "MAVGFR", "20507::Average flow", "ml/h", Format::Operations},
        {100, "MIFR", "20501::Min instant flow", "ml/h", Format::Operations},
        {100, "MAFR", "20502::Max instant flow", "ml/h", Format::Operations},
        {100, "VOL", "20508::Volume", "ml", Format::None},
        {200, "PKPR", "20605::Peak pressure", nullptr, Format::None},
        {200, "TIMPEAK", "20606::Time of Peak", "hh:mm:ss", Format::Time},
        {300, "DPFR", "20702::Primary Flow", "ml/h", Format::Operations},
        {300, "DSFR", "20703::Secondary Flow", "ml/h", Format::Operations},
        {300, "DPVOL", "20700::Primary Volume", "ml", Format::None},
        {300, "DSVOL", "20701::Secondary Volume", "ml", Format::None},
        {400, "MEBFR", "20803::Basal flow rate:", "ml/h", Format::Operations},
        {400, "MEBTV", "20804::Total volume:", "ml", Format::Operations},
        {400, "MEBD", "20820::Average bolus duration", "hh:mm:ss", Format::Time},
        {400, "MEBAVFR", "20819::Average bolus flow rate", "ml/h", Format::None},
        {400, "MEBV", "20818::Average bolus volume", "ml", Format::None},
    };
    return table;
}

} // namespace

// Offers three operations parted by semicolons: Y, X+Y and X+(X*Y%). For X = 50 and Y = 10 they
// give 10, 60 and 55.
QString operationListFormat() {
    return QStringLiteral("<op>") + QStringLiteral("Y") + QLatin1Char(';') + QStringLiteral("X+Y") +
           QLatin1Char(';') + kPercentOfPreset + QStringLiteral("</op>");
}

QString timeDataTypeFormat() {
    return QStringLiteral("<datatype>") + QStringLiteral("4") + QStringLiteral("</datatype>");
}

// Fixed to unit 1, mmHg; InitializeStandard takes the unit from its caller instead.
QString CreatePressureUnitString() {
    return MUtils::PressureEnumToString(1);
}

void StoreLimit(const std::shared_ptr<orvex::IStandard>& standard, const QString& key, const QString& unit,
                const orvex::Variant& high, const orvex::Variant& low, const QString& expression) {
    static const char* where = LIMITUTILS_WHERE("StoreLimit");
    // Each step may fail on its own; the limit still gets what the others give it.
    std::shared_ptr<orvex::ILimit> limit;
    orvex::step(where, [&] { limit = std::make_shared<orvex::Limit>(); });
    // Without a limit object each later step raises and is trapped on its own, so the failure does
    // not stop the caller's loop over the rows.
    auto onLimit = [&](auto&& body) {
        orvex::step(where, [&] {
            if (!limit) orvex::raise(orvex::err::ObjectRequired);
            body();
        });
    };
    onLimit([&] { limit->Initialize(key, unit, QString(), QString()); });
    // Side 0 is the high limit and side 1 the low one: MIFR, with only a low of -25, sets side 1
    // alone.
    if (!high.isEmpty()) onLimit([&] { limit->SetValue(0, high.toSingle()); });
    if (!low.isEmpty()) onLimit([&] { limit->SetValue(1, low.toSingle()); });
    onLimit([&] { limit->SetExpression(0, expression); });
    // Added last, so the standard is handed a limit that is already filled.
    onLimit([&] {
        if (!standard) orvex::raise(orvex::err::ObjectRequired);
        standard->AddLimit(limit);
    });
}

void InitializeStandard(const std::shared_ptr<orvex::IStandard>& standard, int32_t testId,
                        int32_t pressureUnit) {
    orvex::guarded(LIMITUTILS_WHERE("InitializeStandard"), [&] {
        for (const auto& row : defaultLimits()) {
            if (row.testId != testId) continue;
            // Only PKPR has no unit of its own and takes the text of the caller's pressure unit.
            const QString unit =
                row.unit ? QString::fromLatin1(row.unit) : MUtils::PressureEnumToString(pressureUnit);
            StoreLimit(standard, QString::fromLatin1(row.key), unit, row.high, row.low,
                       QString::fromLatin1(row.expression));
        }
    });
}

void InitializeLimitControl(orvex::ILimitView* limitView, int32_t testId) {
    static const char* where = LIMITUTILS_WHERE("InitializeLimitControl");
    const QString operations = operationListFormat();
    const QString time = timeDataTypeFormat();
    for (const auto& row : editorMeasurements()) {
        if (row.testId != testId) continue;
        // A measurement that cannot be registered is left out; the following ones still are.
        orvex::step(where, [&] {
            // Checked inside the step, so a missing view is trapped row by row and the function
            // still returns normally.
            if (!limitView) orvex::raise(orvex::err::ObjectRequired);
            const QString caption = OrvexQuelo4::MUtils::translated(QString::fromLatin1(row.caption));
            const QString unit = row.unit ? QString::fromLatin1(row.unit) : CreatePressureUnitString();
            // For test 200, PKPR gets the empty text and TIMPEAK the time format.
            const QString format = row.format == Format::Operations ? operations
                                   : row.format == Format::Time     ? time
                                                                    : QString();
            limitView->AddMeasurement(QString::fromLatin1(row.key), caption, unit, format);
        });
    }
}

} // namespace OrvexQuelo4::MLimitUtils
