#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace orvex {

// The INI file behind the registry stand-in, at the path in ORVEX_REGISTRY (default
// "<user config folder>/orvex/registry.ini"). Each call reads the file afresh so that
// processes see each other's writes; each write replaces the file atomically. A missing file
// reads as empty; a corrupt one is traced and reads as empty.
class RegistryStore {
public:
    struct Value {
        bool isNumber = false;
        qint32 number = 0;
        QString text;
    };

    static QString filePath();

    static bool keyExists(const QString& key);
    static void createKey(const QString& key);
    static void deleteKey(const QString& key);  // with its subkeys
    static QStringList subKeys(const QString& key);
    static bool readValue(const QString& key, const QString& name, Value& out);
    static void writeValue(const QString& key, const QString& name, const Value& value);
    static void deleteValue(const QString& key, const QString& name);
    static QStringList valueNames(const QString& key);
};

} // namespace orvex
