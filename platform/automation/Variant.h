#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <variant>

namespace orvex {

// The automation value: Empty until set, then a flag, a whole number, a single or double
// precision number, a text, a list of texts or an object. Conversions follow the runtime's
// rules (Runtime.h): Empty converts to 0, False or "", texts convert to numbers only when they
// are number texts (else a type-mismatch error), numbers convert to whole numbers with halves
// to even.
class Variant {
public:
    enum class Type { Empty, Bool, Long, Single, Double, String, StringArray, Object };

    Variant() = default;
    Variant(bool v) : m_value(v) {}
    Variant(int v) : m_value(static_cast<int32_t>(v)) {}
    Variant(long v) : m_value(static_cast<int32_t>(v)) {}
    Variant(float v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(const QString& v) : m_value(v) {}
    Variant(const char* v) : m_value(QString::fromUtf8(v)) {}
    Variant(const QStringList& v) : m_value(v) {}
    Variant(std::shared_ptr<QObject> v) : m_value(std::move(v)) {}

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNumber() const;
    bool isObject() const { return type() == Type::Object; }

    bool toBool() const;
    int32_t toLong() const;
    int16_t toInteger() const;
    float toSingle() const;
    double toDouble() const;
    QString toString() const;
    QStringList toStringArray() const;
    std::shared_ptr<QObject> toObject() const;
    template <class T> std::shared_ptr<T> toObject() const {
        return std::dynamic_pointer_cast<T>(toObject());
    }

    bool operator==(const Variant& other) const;

private:
    std::variant<std::monostate, bool, int32_t, float, double, QString, QStringList, std::shared_ptr<QObject>>
        m_value;
};

} // namespace orvex
