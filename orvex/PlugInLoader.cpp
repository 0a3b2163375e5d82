/*
 * Loads the plug-in's shared library on the first create() that finds the file, and asks the
 * library's exported factory function for an object by name. The QLibrary is kept between calls,
 * so a later create() reuses what is loaded. Each stage that fails puts its reason in m_error and
 * returns null: test the pointer first, then read errorText().
 */
#include "orvex/PlugInLoader.h"

#include "host/IPlugIn.h"
#include "platform/automation/RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

namespace orvex::app {

namespace {
using CreateObject = bool (*)(const char*, int, QWidget*, std::shared_ptr<QObject>*, QWidget**);
}

QString PlugInLoader::defaultLibraryPath() {
    const QString fromEnvironment = qEnvironmentVariable("ORVEX_PLUGIN_PATH");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/libOrvexQuelo4.so"));
}

PlugInLoader::PlugInLoader(QString libraryPath) : m_path(std::move(libraryPath)) {}

// The library is never unloaded (see the class comment); the QLibrary object only goes.
PlugInLoader::~PlugInLoader() {
    delete m_library;
}

std::shared_ptr<IPlugIn> PlugInLoader::create(const QString& progId) {
    m_error.clear();
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("The plug-in library %1 does not exist; build it first (./run build).")
                      .arg(m_path);
        return nullptr;
    }
    if (!m_library) m_library = new QLibrary(m_path);
    if (!m_library->isLoaded() && !m_library->load()) {
        m_error = QStringLiteral("The plug-in library %1 cannot be loaded: %2")
                      .arg(m_path, m_library->errorString());
        return nullptr;
    }
    // The symbol carries no type, so nothing checks the cast: CreateObject must match the
    // library's own definition exactly.
    auto createObject = reinterpret_cast<CreateObject>(m_library->resolve("orvexCreateObject"));
    if (!createObject) {
        m_error = QStringLiteral("The library %1 is no plug-in: it has no class factory.").arg(m_path);
        return nullptr;
    }
    std::shared_ptr<QObject> object;
    QWidget* control = nullptr;
    bool found = false;
    // A RuntimeError becomes error text; any other exception passes on to the caller. The
    // temporary UTF-8 bytes live until the call returns.
    try {
        found = createObject(progId.toUtf8().constData(), 0, nullptr, &object, &control);
    } catch (const RuntimeError& e) {
        m_error = QStringLiteral("%1 could not be created: %2").arg(progId, e.description());
        return nullptr;
    }
    if (!found) {
        m_error = QStringLiteral("The plug-in library %1 does not offer the class %2.").arg(m_path, progId);
        return nullptr;
    }
    // The cast shares ownership with object. It also gives null for an empty pointer, so a factory
    // that reports success without an object ends in the message below.
    auto plugIn = std::dynamic_pointer_cast<IPlugIn>(object);
    if (!plugIn) m_error = QStringLiteral("%1 is not a plug-in entry object.").arg(progId);
    return plugIn;
}

} // namespace orvex::app
