#include "platform/automation/Variant.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

namespace orvex {

bool Variant::isNumber() const {
    switch (type()) {
    case Type::Long:
    case Type::Single:
    case Type::Double: return true;
    default: return false;
    }
}

bool Variant::toBool() const {
    switch (type()) {
    case Type::Empty: return false;
    case Type::Bool: return std::get<bool>(m_value);
    case Type::Long: return std::get<int32_t>(m_value) != 0;
    case Type::Single: return std::get<float>(m_value) != 0.0f;
    case Type::Double: return std::get<double>(m_value) != 0.0;
    case Type::String: {
        const QString s = rt::trim(std::get<QString>(m_value));
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        // Other texts must be numbers: "0.0" is false, "2" is true, "abc" raises TypeMismatch.
        return rt::parseNumber(s) != 0.0;
    }
    default: raise(err::TypeMismatch);
    }
}

double Variant::toDouble() const {
    switch (type()) {
    case Type::Empty: return 0.0;
    // True becomes -1, so toLong and toInteger give -1 for it too.
    case Type::Bool: return std::get<bool>(m_value) ? -1.0 : 0.0;
    case Type::Long: return std::get<int32_t>(m_value);
    case Type::Single: return std::get<float>(m_value);
    case Type::Double: return std::get<double>(m_value);
    case Type::String: return rt::parseNumber(std::get<QString>(m_value));
    default: raise(err::TypeMismatch);
    }
}

int32_t Variant::toLong() const {
    if (type() == Type::Long)
        return std::get<int32_t>(m_value);
    // Halves go to even: 2.5 gives 2, 3.5 gives 4.
    return rt::toLong(toDouble());
}

int16_t Variant::toInteger() const { return rt::toInteger(toDouble()); }

float Variant::toSingle() const {
    if (type() == Type::Single)
        return std::get<float>(m_value);
    return rt::toSingle(toDouble());
}

QString Variant::toString() const {
    switch (type()) {
    case Type::Empty: return QString();
    case Type::Bool: return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Long: return rt::longText(std::get<int32_t>(m_value));
    // Widening to double first would show binary noise: 0.1f would print as 0.100000001490116.
    case Type::Single: return rt::singleText(std::get<float>(m_value));
    case Type::Double: return rt::doubleText(std::get<double>(m_value));
    case Type::String: return std::get<QString>(m_value);
    default: raise(err::TypeMismatch);
    }
}

QStringList Variant::toStringArray() const {
    if (type() == Type::StringArray)
        return std::get<QStringList>(m_value);
    // Empty reads as an array without elements, but a single String is not wrapped and raises.
    if (type() == Type::Empty)
        return {};
    raise(err::TypeMismatch);
}

std::shared_ptr<QObject> Variant::toObject() const {
    if (type() == Type::Object)
        return std::get<std::shared_ptr<QObject>>(m_value);
    raise(err::ObjectRequired);
}

bool Variant::operator==(const Variant& other) const {
    // Numbers compare by value across types, so Long 2 equals Double 2.0; otherwise the types must
    // match too, so True differs from Long -1.
    if (isNumber() && other.isNumber())
        return toDouble() == other.toDouble();
    return m_value == other.m_value;
}

} // namespace orvex
