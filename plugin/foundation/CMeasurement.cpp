#include "plugin/foundation/CMeasurement.h"

#include "common/Guard.h"
#include "common/TimeTexts.h"
#include "host/ELimitValue.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/HostXmlValues.h"
#include "host/ICalculatedLimit.h"
#include "host/ILimit.h"
#include "host/IReport.h"
#include "host/IStandard.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#define MEASUREMENT_WHERE(procedure) PLUGIN_WHERE("CMeasurement", procedure)

namespace {

const QString kSource = QStringLiteral("CMeasurement");
// Loaded measurement rows are indented by this much; the report rows are too.
const QString kSixBlanks = QStringLiteral("      ");

bool beginsWithAnyCase(const QString& text, const QString& prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The number text of a value for the stored file: "." as decimal point, read back by the
// leading-number reading. A text is taken by its leading number.
QString invariantNumberOf(const orvex::Variant& value) {
    switch (value.type()) {
    case orvex::Variant::Type::Single:
        return orvex::rt::singleText(value.toSingle());
    case orvex::Variant::Type::String:
        return orvex::rt::invariantNumber(orvex::rt::leadingNumber(value.toString()));
    default:
        return orvex::rt::invariantNumber(value.toDouble());
    }
}

// The formats this plug-in gives its measurements. Their texts are written as they always were,
// so that every document the plug-in wrote opens and saves again byte for byte the same.
bool isOwnFormat(const QString& format) {
    static const QString own[] = {QString(), QStringLiteral("# ##0.00"), QStringLiteral("# ##0.0"),
                                  QStringLiteral("# ##0"), QStringLiteral("HH:MM:SS")};
    if (std::find(std::begin(own), std::end(own), format) != std::end(own)) return true;
    // Those with the places a judgement added to a value that needed them.
    static const QString grouped = QStringLiteral("# ##0.");
    return format.startsWith(grouped) && format.size() > grouped.size() &&
           std::all_of(format.begin() + grouped.size(), format.end(),
                       [](QChar c) { return c == QLatin1Char('0'); });
}

// The value's text for the file: the value formatted with its format, as it is shown, "," made
// ".". Every save formats the stored text again, so a text that reads back as another number than
// the value would change the value with each open and save; with a format the plug-in never gives
// (a document written elsewhere, or damaged) that happens: a digit among its literals, a comma
// taken for a grouping mark. Such a format's text is written only when it reads back as the very
// value; otherwise the plain number is, which every later save keeps.
QString storedValueText(const orvex::Variant& value, const QString& format) {
    QString text = OrvexQuelo4::MUtils::ValToOS_DOT(value, format);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (isOwnFormat(format)) return text;
    using Type = orvex::Variant::Type;
    QString plain;
    if (value.type() == Type::String)
        plain = value.toString();
    else if (value.type() == Type::Long || value.type() == Type::Single || value.type() == Type::Double)
        plain = invariantNumberOf(value);
    else
        return text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!orvex::rt::isNumeric(plain)) return text;
    // Compared in single precision, in which the values are measured.
    const bool readsBack =
        orvex::rt::isNumeric(text) &&
        static_cast<float>(orvex::rt::parseNumber(text)) == static_cast<float>(orvex::rt::parseNumber(plain));
    return readsBack ? text : plain;
}

void needElement(const std::shared_ptr<orvex::IXmlElement>& element) {
    if (!element) orvex::raise(orvex::err::ObjectRequired);
}

} // namespace

CMeasurement::CMeasurement() {
    m_change.measurement = this;
    changed();
    m_change.born = m_change.stamp;
}

CMeasurement::~CMeasurement() {
    MeasurementChanges::Forget(m_change);
}

void CMeasurement::Initialize(const QString& key, const QString& description, const QString& unit,
                              int32_t valueType) {
    m_key = key;
    m_description = description;
    m_unit = unit;
    m_valueType = valueType;
    changed();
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

void CMeasurement::setDescriptionText(const QString& text) {
    m_description = text;
    // A text that no longer carries the load's indent was written by the plug-in itself.
    if (!text.startsWith(kSixBlanks)) m_loadIndented = false;
    changed();
}

QString CMeasurement::unindentedDescription() const {
    const bool indented = m_loadIndented && m_description.startsWith(kSixBlanks);
    return indented ? m_description.mid(kSixBlanks.size()) : m_description;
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
        [&] { return OrvexQuelo4::MUtils::translated(m_description); }, QString());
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

// ------------------------------------------------------------------ limits and judgement

bool CMeasurement::SupportsLimit(int side) {
    return takesSide(side);
}

bool CMeasurement::takesSide(int side) const {
    // The whole key decides: a key with a channel number after the code takes both sides.
    if (m_key == QLatin1String("MAFR")) return side == orvex::elvHigh;
    if (m_key == QLatin1String("MIFR")) return side == orvex::elvLow;
    return true;
}

float CMeasurement::CalculateLimitValue(const std::shared_ptr<orvex::ILimit>& limit, int side) {
    return orvex::guarded(
        MEASUREMENT_WHERE("IMeasurement2_CalculateLimitValue"),
        [&]() -> float {
            if (!limit) orvex::raise(orvex::err::ObjectRequired);
            if (const auto calculated = std::dynamic_pointer_cast<orvex::ICalculatedLimit>(limit))
                return calculated->Calculate(m_presetValue, side);
            return limit->Value(side);
        },
        0.0f);
}

CMeasurement::LimitCheck CMeasurement::CheckLimVal(const orvex::ILimit& limit) const {
    float number = 0;
    orvex::step(MEASUREMENT_WHERE("CheckLimVal"), [&] {
        const orvex::Variant value = Value();
        switch (value.type()) {
        case orvex::Variant::Type::Long:
        case orvex::Variant::Type::Single:
            // Their number text reads back to the same single: no need to go through it.
            number = value.toSingle();
            return;
        default:
            break;
        }
        const QString text = value.toString();
        if (text.contains(QLatin1Char(':'))) {
            number = static_cast<float>(OrvexQuelo4::MUtils::TimeStringToSeconds(text));
            return;
        }
        const QString normal = NormalizeNumberText(text);
        if (orvex::rt::isNumeric(normal)) number = orvex::rt::toSingle(orvex::rt::parseNumber(normal));
    });
    float high = 0;
    float low = 0;
    orvex::step(MEASUREMENT_WHERE("CheckLimVal"), [&] { std::tie(high, low) = highAndLow(limit); });
    return orvex::guarded(
        MEASUREMENT_WHERE("CheckLimVal"),
        [&]() -> LimitCheck {
            // Judged against the limit as it was set: rounded to the row's digits first, a limit of
            // 0.105 ml/h printed 0.11 passed a pump of 0.107. Where the row's digits cannot show a
            // failed value apart from its limit (10.004 against 10.00), it prints more of them.
            // The limits print as they were set too: printed at the row's places, limits of
            // 0.095 and 0.105 ml/h read "0.10 to 0.11" beside a failed 0.094 and a passed 0.10.
            const bool hasHigh = limit.HasValue(orvex::elvHigh) && takesSide(orvex::elvHigh);
            const bool hasLow = limit.HasValue(orvex::elvLow) && takesSide(orvex::elvLow);
            const int shown = std::max(hasHigh ? placesToShow(high) : 0, hasLow ? placesToShow(low) : 0);
            if (limit.HasValue(orvex::elvHigh) && number > high)
                return {2, std::max(shown, placesToTell(number, high))};
            if (limit.HasValue(orvex::elvLow) && number < low)
                return {2, std::max(shown, placesToTell(number, low))};
            return {0, shown};
        },
        LimitCheck{});
}

bool CMeasurement::printsDecimalNumber() const {
    // Time texts, and the bolus duration whose limits print unformatted, print as they are.
    return !m_valueFormat.isEmpty() && !m_valueFormat.contains(QLatin1Char(':')) &&
           !m_key.contains(QLatin1String("MEBD"), Qt::CaseSensitive);
}

int CMeasurement::placesToTell(float value, float limit) const {
    if (!printsDecimalNumber()) return 0;
    // Single precision tells two values apart within seven significant digits at most.
    constexpr int kMostPlaces = 7;
    for (int extra = 0; extra < kMostPlaces; ++extra) {
        const QString pattern = orvex::rt::morePlaces(m_valueFormat, extra);
        if (OrvexQuelo4::MUtils::ValToOS_DOT(orvex::Variant(value), pattern) !=
            OrvexQuelo4::MUtils::ValToOS_DOT(orvex::Variant(limit), pattern))
            return extra;
    }
    return kMostPlaces;
}

int CMeasurement::placesToShow(float limit) const {
    if (!printsDecimalNumber()) return 0;
    // A few places more at most: a limit computed from an odd percentage (a third) never prints
    // exactly, and the row should not print every digit a single holds.
    constexpr int kMostPlaces = 3;
    for (int extra = 0; extra < kMostPlaces; ++extra) {
        const QString text = NormalizeNumberText(OrvexQuelo4::MUtils::ValToOS_DOT(
            orvex::Variant(limit), orvex::rt::morePlaces(m_valueFormat, extra)));
        if (!orvex::rt::isNumeric(text)) return 0;
        // Within single precision: a limit computed from its preset (0.1 ml/h + 5 %) lies a
        // step or two of the last bit beside the single its text reads back to.
        const float printed = orvex::rt::toSingle(orvex::rt::parseNumber(text));
        if (std::abs(printed - limit) <= 4 * std::numeric_limits<float>::epsilon() * std::abs(limit))
            return extra;
    }
    return kMostPlaces;
}

std::pair<float, float> CMeasurement::highAndLow(const orvex::ILimit& limit) const {
    if (const auto* calculated = dynamic_cast<const orvex::ICalculatedLimit*>(&limit)) {
        const orvex::Variant presetValue = PresetValue();
        const float preset = presetValue.isEmpty() ? 0.0f : presetValue.toSingle();
        return {calculated->Calculate(preset, orvex::elvHigh), calculated->Calculate(preset, orvex::elvLow)};
    }
    return {limit.Value(orvex::elvHigh), limit.Value(orvex::elvLow)};
}

CMeasurement::PassBand CMeasurement::PassBandOf(const orvex::IStandard& standard) const {
    PassBand band;
    orvex::step(MEASUREMENT_WHERE("PassBandOf"), [&] {
        for (const auto& limit : standard.Limits()) {
            // The limits ValidateLimits takes, each side as CheckLimVal compares it.
            if (!limit || !m_key.startsWith(limit->Key(), Qt::CaseSensitive)) continue;
            const auto [high, low] = highAndLow(*limit);
            if (limit->HasValue(orvex::elvHigh)) band.high = band.high ? std::min(*band.high, high) : high;
            if (limit->HasValue(orvex::elvLow)) band.low = band.low ? std::max(*band.low, low) : low;
        }
    });
    return band;
}

long CMeasurement::ValidateLimits(const std::shared_ptr<orvex::IStandard>& standard) {
    return orvex::guarded(
        MEASUREMENT_WHERE("IMeasurement2_ValidateLimits"),
        [&]() -> long {
            if (!standard) orvex::raise(orvex::err::ObjectRequired);
            for (const auto& limit : standard->Limits()) {
                // The host's judgement compares the beginning with case.
                if (!limit || !m_key.startsWith(limit->Key(), Qt::CaseSensitive)) continue;
                if (CheckLimVal(*limit).verdict == 2) return 2;
            }
            return 0;
        },
        0L);
}

int CMeasurement::ExtraPlacesFor(const orvex::IStandard& standard) const {
    return orvex::guarded(
        MEASUREMENT_WHERE("ExtraPlacesFor"),
        [&]() -> int {
            int places = 0;
            for (const auto& limit : standard.Limits())
                if (limit && m_key.startsWith(limit->Key(), Qt::CaseSensitive))
                    places = std::max(places, CheckLimVal(*limit).extraPlaces);
            return places;
        },
        0);
}

void CMeasurement::FindStrictestLimit(int side, const orvex::IStandard& standard, bool calculate, bool& found,
                                      float& value) {
    orvex::guarded(MEASUREMENT_WHERE("FindStrictestLimit"), [&] {
        for (const auto& limit : standard.Limits()) {
            if (!limit || !beginsWithAnyCase(m_key, limit->Key())) continue;
            if (!limit->HasValue(side) || !SupportsLimit(side)) continue;
            const float candidate = calculate ? CalculateLimitValue(limit, side) : limit->Value(side);
            if (!found) {
                found = true;
                value = candidate;
            } else if (side == orvex::elvHigh ? candidate < value : candidate > value) {
                value = candidate;
            }
        }
    });
}

orvex::Variant CMeasurement::GetLimitValue(const std::shared_ptr<orvex::IStandard>& standard, int side,
                                           int formatFlags) {
    return orvex::guarded(
        MEASUREMENT_WHERE("IMeasurement2_GetLimitValue"),
        [&]() -> orvex::Variant {
            if (!standard) orvex::raise(orvex::err::ObjectRequired);
            bool found = false;
            float limit = 0;
            FindStrictestLimit(side, *standard, (formatFlags & 1) != 0, found, limit);
            if (!found) return orvex::Variant();
            if (!(formatFlags & 2)) return orvex::Variant(limit);
            QString text;
            if (m_key == QLatin1String("TIMPEAK")) {
                text = SecondsToTimeString(orvex::rt::toLong(limit));
            } else {
                text = OrvexQuelo4::MUtils::ValToOS_DOT(orvex::Variant(limit), ValueFormat());
                if (m_valueFormat == QLatin1String("HH:MM:SS"))
                    text = SecondsToTimeString(orvex::rt::toLong(limit));
            }
            // The bolus duration's limits are seconds, shown as a plain number.
            if (m_key.contains(QLatin1String("MEBD"), Qt::CaseSensitive)) text = orvex::rt::singleText(limit);
            if ((formatFlags & 4) && (formatFlags & 1)) text += QLatin1Char(' ') + m_unit;
            return orvex::Variant(text);
        },
        orvex::Variant());
}

orvex::Variant CMeasurement::GetResultValue(int formatFlags) {
    // The host asked for a result: an armed automatic start does not go ahead.
    OrvexQuelo4::MDeclares::mfResultValueAsked = true;
    return orvex::guarded(
        MEASUREMENT_WHERE("IMeasurement2_GetResultValue"),
        [&]() -> orvex::Variant {
            const QString valueText = NormalizeNumberText(Value().toString());
            if (!(formatFlags & 2)) {
                if (!orvex::rt::isNumeric(valueText)) return orvex::Variant();
                return orvex::Variant(orvex::rt::toSingle(orvex::rt::parseNumber(valueText)));
            }
            QString text;
            if (m_key == QLatin1String("ALTI"))
                text = SecondsToTimeString(orvex::rt::toLong(orvex::rt::parseNumber(valueText)));
            else
                text = OrvexQuelo4::MUtils::ValToOS_DOT(orvex::Variant(valueText), ValueFormat());
            if (formatFlags & 4) text += QLatin1Char(' ') + m_unit;
            return orvex::Variant(text);
        },
        orvex::Variant());
}

// ------------------------------------------------------------------ storage

void CMeasurement::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                        const std::shared_ptr<orvex::IProgressLog>&) {
    static const char* where = MEASUREMENT_WHERE("IMeasurement_Load");
    // Whatever the reading gets to, the measurement is new to every view of it.
    const auto done = qScopeGuard([this] { changed(); });
    orvex::step(where, [&] {
        needElement(element);
        m_key = element->GetAttribute(QStringLiteral("Key"));
    });
    // A wrong tag or a missing key is told to the host; the children are read all the same.
    orvex::step(where, [&] {
        needElement(element);
        if (element->TagName() != QLatin1String("Measurement") || m_key.isEmpty())
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::BadMeasurementElement, kSource, 8);
    });
    std::shared_ptr<orvex::IXmlNodeList> children;
    orvex::step(where, [&] {
        needElement(element);
        children = element->ChildNodes();
    });
    if (!children) return;
    const bool header = beginsWithAnyCase(m_key, QStringLiteral("CHNAME"));
    for (int i = 0; i < children->Count(); ++i) {
        orvex::step(where, [&] {
            const auto child = children->Item(i);
            needElement(child);
            const QString tag = child->TagName();
            if (tag == QLatin1String("Description")) {
                m_description = header ? child->Text() : kSixBlanks + child->Text();
                m_loadIndented = !header;
            } else if (tag == QLatin1String("Value")) {
                int32_t remembered = 0;
                if (header) {
                    m_value = orvex::Variant(QString());
                    m_valueType = VtText;
                } else {
                    remembered = m_valueType;
                    m_valueType = VtText;
                }
                long type = m_valueType;
                orvex::HostXmlValues::ReadValue(child, m_value, type);
                m_valueType = static_cast<int32_t>(type);
                if (!m_key.contains(QLatin1String("CHNAME"), Qt::CaseSensitive))
                    m_valueType = remembered != 0 ? remembered : VtNumber;
            } else if (tag == QLatin1String("MaxValue")) {
                if (!child->Text().isEmpty()) m_maxValue = orvex::Variant(invariantNumberOf(child->Text()));
            } else if (tag == QLatin1String("AverageValue")) {
                if (!child->Text().isEmpty()) m_meanValue = orvex::Variant(invariantNumberOf(child->Text()));
            } else if (tag == QLatin1String("ValueFormat")) {
                m_valueFormat = child->Text();
            } else if (tag == QLatin1String("Unit")) {
                m_unit = child->Text();
            } else if (tag == QLatin1String("Status")) {
                long status = m_status;
                orvex::HostXmlValues::ReadStatus(child, status, m_statusText);
                m_status = static_cast<int32_t>(status);
            } else if (tag == QLatin1String("PresetValue")) {
                m_hasPresetValue = true;
                m_presetValue = orvex::rt::toSingle(orvex::rt::leadingNumber(child->Text()));
            }
        });
    }
}

std::shared_ptr<orvex::IXmlElement> CMeasurement::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    static const char* where = MEASUREMENT_WHERE("IMeasurement_Save");
    std::shared_ptr<orvex::IXmlElement> element;
    orvex::step(where, [&] {
        if (owner) element = owner->CreateElement(QStringLiteral("Measurement"));
        if (!element)
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::MeasurementNotCreated, kSource, 8);
    });
    orvex::step(where, [&] {
        needElement(element);
        element->SetAttribute(QStringLiteral("Key"), m_key);
    });
    orvex::step(where, [&] {
        needElement(element);
        // The indent Load put in front is the views'; the file keeps the text as it was loaded.
        element->AddTextChild(QStringLiteral("Description"), unindentedDescription());
    });
    if (m_hasPresetValue)
        orvex::step(where, [&] {
            needElement(element);
            element->AddTextChild(QStringLiteral("PresetValue"),
                                  invariantNumberOf(orvex::Variant(m_presetValue)));
        });
    // The value is stored as its shown text, and the measurement keeps that text.
    orvex::step(where, [&] {
        if (beginsWithAnyCase(m_key, QStringLiteral("CHNAME"))) m_value = orvex::Variant(QStringLiteral(" "));
        m_valueType = VtText;
        m_value = orvex::Variant(storedValueText(m_value, ValueFormat()));
        changed();
    });
    orvex::step(where, [&] {
        const auto value = orvex::HostXmlValues::WriteValue(owner, m_value.toString(), m_valueType);
        if (!value) return;
        needElement(element);
        element->AppendChild(value);
    });
    auto storeNumber = [&](orvex::Variant& field, const QString& tag) {
        orvex::step(where, [&] {
            if (field.isEmpty()) return;
            QString text = field.toString();
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            field = orvex::Variant(text);
            needElement(element);
            element->AddTextChild(tag, invariantNumberOf(field));
        });
    };
    storeNumber(m_maxValue, QStringLiteral("MaxValue"));
    storeNumber(m_meanValue, QStringLiteral("AverageValue"));
    // With the places the judgement added: the reopened value prints as the run printed it.
    if (!m_valueFormat.isEmpty())
        orvex::step(where, [&] {
            needElement(element);
            element->AddTextChild(QStringLiteral("ValueFormat"), ValueFormat());
        });
    if (!m_unit.isEmpty())
        orvex::step(where, [&] {
            needElement(element);
            element->AddTextChild(QStringLiteral("Unit"), m_unit);
        });
    orvex::step(where, [&] {
        const auto status = orvex::HostXmlValues::WriteStatus(owner, m_status, m_statusText);
        if (!status) return;
        needElement(element);
        element->AppendChild(status);
    });
    return orvex::guarded(
        where, [&] { return element && element->HasChildNodes() ? element : nullptr; },
        std::shared_ptr<orvex::IXmlElement>());
}

// ------------------------------------------------------------------ report rows

QString CMeasurement::ValToString(const orvex::Variant& value) const {
    if (value.isEmpty()) return QString();
    return OrvexQuelo4::MUtils::ValToOS_DOT(value, ValueFormat());
}

QString CMeasurement::CreateReportBody(const std::shared_ptr<orvex::IReport>& report,
                                       const QString& valueInstead) {
    static const char* where = MEASUREMENT_WHERE("CreateReportBody");
    return orvex::guarded(
        where,
        [&]() -> QString {
            if (!report) orvex::raise(orvex::err::ObjectRequired);
            QString description;
            QString preset;
            QString value;
            const QString unit = valueInstead.isEmpty() ? m_unit : QString();
            orvex::step(where, [&] {
                // The row indents the text itself: a loaded result's rows stand where the run's did.
                description =
                    kSixBlanks + report->Translate(OrvexQuelo4::MUtils::moduleKey(), unindentedDescription());
            });
            // A row without a preset of its own (a caption, a bolus, a demand, the overall error)
            // leaves the column empty, with or without limits: it printed the 0 it holds.
            orvex::step(where, [&] {
                if (m_hasPresetValue) preset = ValToString(orvex::Variant(m_presetValue));
            });
            orvex::step(where, [&] { value = valueInstead.isEmpty() ? ValToString(m_value) : valueInstead; });
            // A bolus demand's row is all in its text. A document stored before kept the demand's
            // second as its value, which printed after the text as a bare measurement.
            if (beginsWithAnyCase(m_key, QStringLiteral("DemandUnanswered")) ||
                beginsWithAnyCase(m_key, QStringLiteral("DemandInLockout")))
                value.clear();

            const auto& standards = OrvexQuelo4::MUtils::maStandards;
            // The last entry of the report's standards stays empty: more than one entry means at
            // least one standard.
            const bool withLimits =
                (report->ContentFlags() & 2) && standards.size() > 1 && report->ReportMode() != 2;
            if (!withLimits)
                return QLatin1Char('|') + description + QLatin1Char('|') + preset + QLatin1Char('|') + value +
                       QLatin1Char('|') + unit + QLatin1Char(';');

            const QString key = LimitKey();
            const bool headerRow = beginsWithAnyCase(key, QStringLiteral("CHNAME"));
            const bool errorRow = beginsWithAnyCase(key, QStringLiteral("OERR"));
            // The verdict rows of a PCA channel (a bolus in the lockout, what followed each bolus
            // demand) have no limit of their own, and a failed test shows what failed it.
            const bool bolusRow = beginsWithAnyCase(key, QStringLiteral("MEBN")) ||
                                  key.contains(QLatin1Char('-')) ||
                                  key.contains(QLatin1String("BolusLock"), Qt::CaseInsensitive) ||
                                  beginsWithAnyCase(key, QStringLiteral("DemandUnanswered")) ||
                                  beginsWithAnyCase(key, QStringLiteral("DemandInLockout"));
            QString result;
            QString high;
            QString low;
            QString standardName;
            const size_t upper = standards.size() - 1;
            for (size_t i = 0; i < upper; ++i) {
                const auto& standard = standards[i];
                bool matched = false;
                std::shared_ptr<orvex::ILimit> matchedLimit;
                if (standard) {
                    for (const auto& limit : standard->Limits()) {
                        if (headerRow) {
                            preset.clear();
                            value.clear();
                        }
                        if (errorRow || beginsWithAnyCase(key, QStringLiteral("PKPR")) ||
                            beginsWithAnyCase(key, QStringLiteral("TIMPEAK")))
                            preset.clear();
                        if (key.contains(QLatin1String("MEBD"), Qt::CaseInsensitive) ||
                            key.contains(QLatin1String("MEBAVFR"), Qt::CaseInsensitive) ||
                            key.contains(QLatin1String("MEBV"), Qt::CaseInsensitive))
                            preset.clear();
                        if ((limit && beginsWithAnyCase(key, limit->Key())) || headerRow || errorRow) {
                            matched = true;
                            matchedLimit = limit;
                            break;
                        }
                    }
                }
                if (matched && standard) {
                    // A side prints empty only when no limit of the standard takes part on it: a
                    // limit of 0 is a limit.
                    auto sideText = [&](int side) {
                        bool found = false;
                        float limitValue = 0;
                        FindStrictestLimit(side, *standard, true, found, limitValue);
                        if (!found) return QString();
                        if (matchedLimit &&
                            QStringLiteral("TIMPEAK").startsWith(matchedLimit->Key(), Qt::CaseInsensitive))
                            return SecondsToTimeString(orvex::rt::toLong(limitValue));
                        // Rounded from the limit's own decimal text, as the limit texts of the
                        // result view and the run's notes are: formatted from its binary value
                        // a limit of 28.425 printed 28.42 here and 28.43 there. At two places,
                        // or at the value's where it prints more: a value that needs more to
                        // show it apart from its limit has them in its format, also reopened.
                        const int places = orvex::rt::decimalPlaces(ValueFormat());
                        return OrvexQuelo4::MUtils::ValToOS_DOT(
                            orvex::Variant(limitValue),
                            orvex::rt::morePlaces(QStringLiteral("0.00"), std::max(0, places - 2)));
                    };
                    high = sideText(orvex::elvHigh);
                    low = sideText(orvex::elvLow);
                    standardName = headerRow ? QString() : standard->CompleteName();
                }
                const QString limitCells = QLatin1Char('|') + high + QLatin1Char('|') + low +
                                           QLatin1Char('|') + standardName + QLatin1Char(';');
                const QString rowWithLimits = QLatin1Char('|') + description + QLatin1Char('|') + preset +
                                              QLatin1Char('|') + value + QLatin1Char('|') + unit + limitCells;
                if (bolusRow)
                    result = QLatin1Char('|') + description + QStringLiteral("||") + value +
                             QLatin1Char('|') + unit + limitCells;
                if (!standard || (matched && i == 0)) {
                    result = rowWithLimits;
                } else if (matched) {
                    if (result.contains(description, Qt::CaseSensitive))
                        result += QStringLiteral("|||||") + high + QLatin1Char('|') + low + QLatin1Char('|') +
                                  standardName + QLatin1Char(';');
                    else
                        result = rowWithLimits;
                }
            }
            return result;
        },
        QString());
}
