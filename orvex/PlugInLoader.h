#pragma once

#include <QString>
#include <memory>

class QLibrary;

namespace orvex {
class IPlugIn;
}

namespace orvex::app {

// Loads the plug-in library and creates its entry object by ProgID through the library's class
// factory, as the host creates a registered class. The library stays loaded for the rest of the
// program: objects and widgets it made may outlive any owner of this loader.
class PlugInLoader {
public:
    static constexpr const char* kProgId = "OrvexQuelo4.CPlugInQuelo4";

    // The library file: ORVEX_PLUGIN_PATH when set, else libOrvexQuelo4.so in the "lib" folder
    // beside the program's own folder (build/bin/orvex loads build/lib/libOrvexQuelo4.so).
    static QString defaultLibraryPath();

    explicit PlugInLoader(QString libraryPath = defaultLibraryPath());
    ~PlugInLoader();
    PlugInLoader(const PlugInLoader&) = delete;
    PlugInLoader& operator=(const PlugInLoader&) = delete;

    // The entry object, or none with errorText() saying why (no library, no class factory in it,
    // the ProgID not registered, an object without the plug-in interface).
    std::shared_ptr<IPlugIn> create(const QString& progId = QString::fromLatin1(kProgId));
    const QString& errorText() const { return m_error; }
    const QString& libraryPath() const { return m_path; }

private:
    QString m_path;
    QString m_error;
    QLibrary* m_library = nullptr;
};

} // namespace orvex::app
