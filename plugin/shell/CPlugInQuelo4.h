#pragma once

#include "host/IPlugIn.h"

#include <QObject>
#include <memory>

class CPlugInPrefs;

namespace orvex {
class TestCollection;
}

// The entry object of the plug-in ("OrvexQuelo4.CPlugInQuelo4"): the host creates it through the
// library's exported class factory, initialises it, lists its four tests and has it create new
// tests as clones of the templates. It owns the plug-in's preferences.
class CPlugInQuelo4 : public QObject, public orvex::IPlugIn {
    Q_OBJECT
public:
    static constexpr const char* ProgId = "OrvexQuelo4.CPlugInQuelo4";

    CPlugInQuelo4() = default;
    // Clears and releases the templates.
    ~CPlugInQuelo4() override;

    QString ID() const override;
    QPixmap Icon(long lTestID, int eisSize, int eicColors) const override;
    QString Name() const override;
    long Flags() const override { return mlFlags; }
    std::shared_ptr<orvex::ISetup> Setup() const override;
    orvex::HostObjectPtr ControlPanel() const override { return nullptr; }
    std::shared_ptr<orvex::ITestCollection> Tests() override;
    QString Version() const override;
    orvex::HostObjectPtr PlugInMenu() const override { return nullptr; }
    void Initialize(const std::shared_ptr<orvex::IProgressLog>& iprLog) override;
    std::shared_ptr<orvex::ITestElement> CreateTest(long lTestID) override;
    orvex::HostObjectPtr CreateDUTData() override { return nullptr; }

    // The resource name of the picture for a test type id (0: the plug-in) and size code, empty
    // when there is none.
    static QString pictureName(long lTestID, int eisSize);

private:
    static std::shared_ptr<orvex::TestCollection> LoadTestElements();
    // Raises the host's "not initialised" error unless Initialize has made the test list.
    void requireInitialised() const;

    std::shared_ptr<orvex::TestCollection> mtcTests;
    std::shared_ptr<orvex::ISetup> misSetup;
    bool mfInitialised = false;
    long mlFlags = 0;
};
