#pragma once

#include "platform/automation/Variant.h"

#include <QString>

namespace orvex {

enum class RegistryRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

// The registry-key object of the utility library. One object serves several keys, one after
// the other; every operation acts on the key opened last. The store behind it is one INI file
// (RegistryStore), so every process of the system sees the same keys.
class RegistryKey {
public:
    // Opens an existing key; false (and reads that fail) when it is missing.
    bool OpenKey(RegistryRoot root, const QString& path);
    // Creates the key when it is missing, then opens it.
    bool CreateKey(RegistryRoot root, const QString& path);
    bool IsOpen() const { return m_open; }

    // A missing value reads as Empty (0 or ""); on a key that is not open it raises an error.
    Variant GetValue(const QString& name) const;
    // Whether the value exists, and whether it was written as a 32-bit number.
    bool HasValue(const QString& name) const;
    bool IsNumberValue(const QString& name) const;
    // Writes a 32-bit integer (Bool, Long) or a text (everything else) by the value's type.
    void SetValue(const QString& name, const Variant& value);
    void DeleteValue(const QString& name);

    // Subkeys enumerate in numeric order when their names are numbers ("1", "2", ..., "10"),
    // else in name order; SubKey counts from 1.
    int SubKeyCount() const;
    RegistryKey SubKey(int index) const;
    QString Name() const;
    QString Path() const { return m_path; }
    void DeleteSubKey(const QString& name);

private:
    QString m_path;  // "HKEY_LOCAL_MACHINE\Software\..." in the store
    bool m_open = false;
};

} // namespace orvex
