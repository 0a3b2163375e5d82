#include "platform/registry/RegistryStore.h"

#include "platform/trace/TraceTransport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

namespace orvex {

namespace {

// Every key carries this value, so that a key without values or subkeys still exists.
const QString kKeyMarker = QStringLiteral(".key");
const QString kNumberPrefix = QStringLiteral("dword:");
const QString kTextPrefix = QStringLiteral("sz:");

// Registry paths use "\"; the INI groups use "/".
QString group(const QString& key) {
    QString g = key;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (g.endsWith(QLatin1Char('/')))
        g.chop(1);
    return g;
}

std::unique_ptr<QSettings> open() {
    const QString path = RegistryStore::filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    s->sync();  // read what other processes wrote since this process last looked
    if (s->status() == QSettings::FormatError) {
        const QString msg = QStringLiteral("The registry file %1 is damaged; it reads as empty.").arg(path);
        qWarning("%s", qPrintable(msg));
        if (TraceTransport::viewerPresent())
            TraceTransport::send(TraceTransport::toAnsi(msg + QLatin1Char('\t')));
        return nullptr;
    }
    return s;
}

// The names a key holds, of its subkeys or of its values as `list` reads them; none without a store.
QStringList namesUnder(const QString& key, QStringList (QSettings::*list)() const) {
    auto s = open();
    if (!s)
        return {};
    s->beginGroup(group(key));
    QStringList names = ((*s).*list)();
    s->endGroup();
    return names;
}

bool numericName(const QString& s, qlonglong& n) {
    bool ok = false;
    n = s.toLongLong(&ok);
    return ok && !s.isEmpty() && s[0].isDigit();
}

} // namespace

QString RegistryStore::filePath() {
    const QString env = QString::fromLocal8Bit(qgetenv("ORVEX_REGISTRY"));
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvex/registry.ini");
}

bool RegistryStore::keyExists(const QString& key) {
    auto s = open();
    return s && s->contains(group(key) + QLatin1Char('/') + kKeyMarker);
}

void RegistryStore::createKey(const QString& key) {
    auto s = open();
    if (!s)
        return;
    // Every key on the path exists once a subkey does, as in the registry.
    const QStringList parts = group(key).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += (path.isEmpty() ? QString() : QStringLiteral("/")) + part;
        if (!s->contains(path + QLatin1Char('/') + kKeyMarker))
            s->setValue(path + QLatin1Char('/') + kKeyMarker, QString());
    }
    s->sync();
}

void RegistryStore::deleteKey(const QString& key) {
    auto s = open();
    if (!s)
        return;
    s->remove(group(key));
    s->sync();
}

QStringList RegistryStore::subKeys(const QString& key) {
    QStringList names = namesUnder(key, &QSettings::childGroups);
    // Numbered subkeys ("1", "2", ..., "10") in numeric order, then the others by name.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        qlonglong na, nb;
        const bool ia = numericName(a, na), ib = numericName(b, nb);
        if (ia && ib)
            return na < nb;
        if (ia != ib)
            return ia;
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

bool RegistryStore::readValue(const QString& key, const QString& name, Value& out) {
    out = Value{};
    auto s = open();
    if (!s)
        return false;
    const QString k = group(key) + QLatin1Char('/') + name;
    if (name == kKeyMarker || !s->contains(k))
        return false;
    const QVariant v = s->value(k);
    // A hand-edited value with commas comes back as a list: it is one text.
    const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                              : v.toString();
    if (text.startsWith(kNumberPrefix)) {
        out.isNumber = true;
        out.number = static_cast<qint32>(text.mid(kNumberPrefix.size()).toLongLong());
    } else if (text.startsWith(kTextPrefix)) {
        out.text = text.mid(kTextPrefix.size());
    } else {
        out.text = text;
    }
    return true;
}

void RegistryStore::writeValue(const QString& key, const QString& name, const Value& value) {
    createKey(key);
    auto s = open();
    if (!s)
        return;
    QString text;
    if (value.isNumber)
        text = kNumberPrefix + QString::number(value.number);
    else if (value.text.startsWith(kNumberPrefix) || value.text.startsWith(kTextPrefix))
        text = kTextPrefix + value.text;  // keep a text that looks like a number a text
    else
        text = value.text;
    s->setValue(group(key) + QLatin1Char('/') + name, text);
    s->sync();
}

void RegistryStore::deleteValue(const QString& key, const QString& name) {
    auto s = open();
    if (!s || name == kKeyMarker)
        return;
    s->remove(group(key) + QLatin1Char('/') + name);
    s->sync();
}

QStringList RegistryStore::valueNames(const QString& key) {
    QStringList names = namesUnder(key, &QSettings::childKeys);
    names.removeAll(kKeyMarker);
    return names;
}

} // namespace orvex
