/*
 * Keeps a full key path and an open flag, and passes each operation on to the registry store under
 * that path. Opening sets both; the flag is not checked against the store again afterwards. Values
 * and subkey names are read afresh on each call, so changes made elsewhere can show between two
 * calls.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/automation/RuntimeError.h"
#include "platform/registry/RegistryStore.h"

namespace orvex {

namespace {

QString rootName(RegistryRoot root) {
    return root == RegistryRoot::HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                    : QStringLiteral("HKEY_CURRENT_USER");
}

QString fullPath(RegistryRoot root, const QString& path) {
    // Leading backslashes are dropped, so "\Software\X" and "Software\X" name the same key and the
    // root is followed by exactly one separator.
    QString p = path;
    while (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    return rootName(root) + QLatin1Char('\\') + p;
}

// The registry's "file not found", raised for work on a key that is not open.
constexpr long kKeyNotOpen = 2;

} // namespace

bool RegistryKey::OpenKey(RegistryRoot root, const QString& path) {
    // The path is replaced before the check: a failed open also gives up the key that was open
    // before.
    m_path = fullPath(root, path);
    m_open = RegistryStore::keyExists(m_path);
    return m_open;
}

bool RegistryKey::CreateKey(RegistryRoot root, const QString& path) {
    m_path = fullPath(root, path);
    RegistryStore::createKey(m_path);
    // Asking the store again makes a creation that did not take effect return false.
    m_open = RegistryStore::keyExists(m_path);
    return m_open;
}

Variant RegistryKey::GetValue(const QString& name) const {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    RegistryStore::Value v;
    if (!RegistryStore::readValue(m_path, name, v))
        return Variant();
    if (v.isNumber)
        return Variant(static_cast<int>(v.number));
    return Variant(v.text);
}

// Unlike GetValue, this answers false on a key that is not open instead of raising.
bool RegistryKey::HasValue(const QString& name) const {
    RegistryStore::Value v;
    return m_open && RegistryStore::readValue(m_path, name, v);
}

bool RegistryKey::IsNumberValue(const QString& name) const {
    RegistryStore::Value v;
    return m_open && RegistryStore::readValue(m_path, name, v) && v.isNumber;
}

void RegistryKey::SetValue(const QString& name, const Variant& value) {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    RegistryStore::Value v;
    // A Bool is stored as a number, so it reads back as a number and IsNumberValue is true for it.
    if (value.type() == Variant::Type::Bool || value.type() == Variant::Type::Long) {
        v.isNumber = true;
        v.number = value.toLong();
    } else {
        v.text = value.toString();
    }
    RegistryStore::writeValue(m_path, name, v);
}

void RegistryKey::DeleteValue(const QString& name) {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    RegistryStore::deleteValue(m_path, name);
}

int RegistryKey::SubKeyCount() const {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    return static_cast<int>(RegistryStore::subKeys(m_path).size());
}

RegistryKey RegistryKey::SubKey(int index) const {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    // The index counts in the list as it is now: after deleting subkey 1, the former subkey 2 is
    // found at 1. Code that deletes while looping should therefore run from the last index down.
    const QStringList names = RegistryStore::subKeys(m_path);
    if (index < 1 || index > names.size())
        raise(err::SubscriptOutOfRange);
    RegistryKey sub;
    sub.m_path = m_path + QLatin1Char('\\') + names[index - 1];
    // The name has just come from the store, so the subkey is marked open without another lookup.
    // It has its own path and stays usable when this object opens another key.
    sub.m_open = true;
    return sub;
}

QString RegistryKey::Name() const {
    // Works on the path alone, so it also names a key whose opening failed; before any opening it
    // is empty.
    const int pos = m_path.lastIndexOf(QLatin1Char('\\'));
    return pos < 0 ? m_path : m_path.mid(pos + 1);
}

void RegistryKey::DeleteSubKey(const QString& name) {
    if (!m_open)
        raise(kKeyNotOpen, QStringLiteral("The registry key is not open"));
    // Without a separator in it, the name can reach only a direct child, and an empty name can't
    // stand for the key itself.
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        raise(err::InvalidProcedureCall);
    RegistryStore::deleteKey(m_path + QLatin1Char('\\') + name);
}

} // namespace orvex
