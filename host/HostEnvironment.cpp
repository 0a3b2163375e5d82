/*
 * Answers application-wide questions from one shared state, falling back step by step when nothing
 * was set. Paths and language come from the set value, then an environment variable, then a
 * default. Titles and the abort question go to an installed handler first. The test guide number
 * bypasses this state and lives in the registry.
 */
#include "host/HostEnvironment.h"

#include "host/HostSettings.h"
#include "host/HostTranslator.h"
#include "host/ITestElement.h"
#include "host/ITestInfo.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/registry/RegistryKey.h"

#include <QCoreApplication>

namespace orvex {

// The service's state lives behind a function with external linkage: every module that carries
// this library then binds to one copy, the one of the program when it exports its symbols.
namespace detail {
struct EnvironmentState {
    QString installPath;
    QString guiLanguage;
    std::function<QString(const std::shared_ptr<ITestElement>&)> titleProvider;
    std::function<bool()> confirmAbort;
};

EnvironmentState& hostEnvironmentState() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialization.
    static EnvironmentState s;
    return s;
}
} // namespace detail

namespace {
const QString kSystemKey = QStringLiteral("Software\\Brenk\\Orvex\\Executive\\System");
const QString kTestGuideSettings = QStringLiteral("Test guide settings");

detail::EnvironmentState& state() { return detail::hostEnvironmentState(); }

QString withSlash(QString path) {
    // An empty path stays empty; adding the slash would turn it into the root folder.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

QString HostEnvironment::TestTitle(const std::shared_ptr<ITestElement>& element) {
    if (!element)
        return {};
    // An installed provider has the last word: even an empty title from it is returned without
    // trying the element's names.
    if (state().titleProvider)
        return state().titleProvider(element);
    auto info = element->Info();
    if (!info)
        return {};
    return info->AltName().isEmpty() ? info->Name() : info->AltName();
}

bool HostEnvironment::ConfirmAbort() {
    if (state().confirmAbort)
        return state().confirmAbort();
    // Through the message box service, so that a headless run's recorder answers it too.
    return msgbox::show(QStringLiteral("Do you really want to abort the running test?"),
                        msgbox::YesNo + msgbox::Question + msgbox::DefaultButton2,
                        QStringLiteral("Orvex")) == msgbox::Yes;
}

std::shared_ptr<IHostSettings> HostEnvironment::Settings() { return std::make_shared<HostSettings>(); }

QString HostEnvironment::installPath() {
    // Setting an empty path therefore brings back the environment variable or the program's
    // folder.
    if (!state().installPath.isEmpty())
        return state().installPath;
    const QString fromEnvironment = qEnvironmentVariable("ORVEX_INSTALL_PATH");
    if (!fromEnvironment.isEmpty())
        return withSlash(fromEnvironment);
    // Without an application object there is no program folder to ask for, and the result is
    // empty.
    return withSlash(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

void HostEnvironment::setInstallPath(const QString& path) { state().installPath = withSlash(path); }

QString HostEnvironment::guiLanguage() {
    if (!state().guiLanguage.isEmpty())
        return state().guiLanguage;
    const QString fromEnvironment = qEnvironmentVariable("ORVEX_LANGUAGE");
    return fromEnvironment.isEmpty() ? QStringLiteral("English") : fromEnvironment;
}

void HostEnvironment::setGuiLanguage(const QString& language) {
    state().guiLanguage = language;
    // Passes on the resolved language, not the argument: after an empty setting the translator
    // gets ORVEX_LANGUAGE or "English".
    HostTranslator::setLanguage(guiLanguage());
}

long HostEnvironment::testGuideSettings() {
    RegistryKey key;
    // HasValue is asked only once the key is open; a missing key and a missing value both give 0.
    if (!key.OpenKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSystemKey) || !key.HasValue(kTestGuideSettings))
        return 0;
    return key.GetValue(kTestGuideSettings).toLong();
}

void HostEnvironment::setTestGuideSettings(long value) {
    RegistryKey key;
    // Creates the key before writing, so that the value has a place on a machine without it.
    key.CreateKey(RegistryRoot::HKEY_LOCAL_MACHINE, kSystemKey);
    key.SetValue(kTestGuideSettings, Variant(value));
}

void HostEnvironment::setTestTitleProvider(std::function<QString(const std::shared_ptr<ITestElement>&)> provider) {
    // An empty function removes the provider, and titles come from the element again.
    state().titleProvider = std::move(provider);
}

void HostEnvironment::setConfirmAbortHandler(std::function<bool()> handler) { state().confirmAbort = std::move(handler); }

} // namespace orvex
