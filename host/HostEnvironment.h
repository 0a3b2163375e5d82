#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace orvex {

class IHostSettings;
class ITestElement;

// The host's environment, one application-wide object: the installation folder, the language of
// the user interface, the "Test guide settings" number, the title of a test step and the
// question whether a running test may be aborted.
class HostEnvironment {
public:
    // The title of the test step: what the host's title provider says, else the element's
    // alternative name, else its name; empty for no element.
    static QString TestTitle(const std::shared_ptr<ITestElement>& element);
    // Asks the user whether to abort the running test (a modal question, or the handler the host
    // program or a test set).
    static bool ConfirmAbort();
    static std::shared_ptr<IHostSettings> Settings();

    // The installation folder, ending in "/": ORVEX_INSTALL_PATH, else the program's folder,
    // unless set.
    static QString installPath();
    static void setInstallPath(const QString& path);
    // The language folder name of the user interface ("English" unless set or ORVEX_LANGUAGE);
    // the language service follows it.
    static QString guiLanguage();
    static void setGuiLanguage(const QString& language);
    // The registry value "Test guide settings" under HKEY_LOCAL_MACHINE
    // "Software\Brenk\Orvex\Executive\System", read on every call; 0 when missing.
    static long testGuideSettings();
    static void setTestGuideSettings(long value);

    static void setTestTitleProvider(std::function<QString(const std::shared_ptr<ITestElement>&)> provider);
    static void setConfirmAbortHandler(std::function<bool()> handler);
};

} // namespace orvex
