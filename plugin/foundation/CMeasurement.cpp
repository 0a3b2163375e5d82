#include "plugin/foundation/CMeasurement.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/PluginWhere.h"

#include <cmath>

void CMeasurement::Initialize(const QString& key, const QString& description, const QString& unit,
                              int32_t valueType) {
    m_key = key;
    m_description = description;
    m_unit = unit;
    m_valueType = valueType;
}

float CMeasurement::ErrorPct() const {
    return orvex::guarded(
        PLUGIN_WHERE("CMeasurement", "ErrorPct"),
        [&]() -> float {
            if (!m_hasPresetValue) return 0;
            const double preset = m_presetValue;
            if (preset == 0) orvex::raise(orvex::err::DivisionByZero);
            const double ratio = (m_value.toDouble() - preset) / preset;
            // The ratio goes through a fixed-point number of four decimal places, so 100.004
            // against 100 is no error at all and 100.006 is 0.01 %.
            constexpr double kFixedPointLimit = 922337203685477.0;
            if (!std::isfinite(ratio) || std::fabs(ratio) > kFixedPointLimit)
                orvex::raise(orvex::err::Overflow);
            const double tenThousandths = orvex::rt::roundHalfEven(ratio * 10000);
            return orvex::rt::toSingle(tenThousandths / 100);
        },
        0.0f);
}

QString CMeasurement::NormalizeNumberText(const QString& text) {
    if (text.isEmpty() || text.contains(QLatin1Char(':'))) return text;
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return orvex::rt::doubleText(orvex::rt::leadingNumber(t));
}

QString CMeasurement::Description() const {
    return orvex::guarded(
        PLUGIN_WHERE("CMeasurement", "IMeasurement_Description"),
        [&] { return orvex::HostTranslator::Translate(QStringLiteral("Quelo4"), m_description); }, QString());
}

orvex::Variant CMeasurement::Value() const {
    // The whole key decides: the plug-in's keys carry a channel number, so they never match.
    static const QStringList meanKeys = {QStringLiteral("ALPR"), QStringLiteral("ALTI"),
                                         QStringLiteral("BOLU"), QStringLiteral("STPR")};
    return meanKeys.contains(m_key, Qt::CaseSensitive) ? m_meanValue : m_value;
}

orvex::Variant CMeasurement::PresetValue() const {
    return m_hasPresetValue ? orvex::Variant(m_presetValue) : orvex::Variant();
}

// The "Measurement" element is read and written with the measurement's limits and report rows;
// until then a measurement stores nothing of its own.
void CMeasurement::Load(const std::shared_ptr<orvex::IXmlElement>&,
                        const std::shared_ptr<orvex::IProgressLog>&) {}

std::shared_ptr<orvex::IXmlElement> CMeasurement::Save(const std::shared_ptr<orvex::IXmlDocument>&) {
    return nullptr;
}
