/*
 * Registers the plug-in's entry object with the class factory and supplies its host-facing calls.
 * Initialize makes the preferences, loads them from the registry and builds one template element
 * per row of a fixed table. Tests hands out that template collection, while CreateTest looks a
 * template up by its id and returns a clone. Both depend on Initialize having run; before that
 * they raise an error inside their own guard, so the caller gets a null pointer.
 */
#include "plugin/shell/CPlugInQuelo4.h"

#include "common/Guard.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/ITestElement.h"
#include "host/ITestInfo.h"
#include "host/TestCollection.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/RuntimeError.h"
#include "plugin/element/CTestDualFlow.h"
#include "plugin/element/CTestFlow.h"
#include "plugin/element/CTestOcclusion.h"
#include "plugin/element/CTestPCA.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/shell/CPlugInPrefs.h"

#include <QPixmap>
#include <functional>

// The procedure names given here are trace labels; they need not match the C++ function, as
// "Class_Terminate" in the destructor shows.
#define ENTRY_WHERE(procedure) PLUGIN_WHERE("CPlugInQuelo4", procedure)

namespace {

const QString kPlugInId = QStringLiteral("Quelo4");
const QString kEntrySource = QStringLiteral("CPlugInQuelo4");

// Registered while the library's static objects are constructed, before any host call. ProgId is a
// compile-time constant, so this does not depend on other statics being ready.
const orvex::ClassRegistration kEntry(QString::fromLatin1(CPlugInQuelo4::ProgId),
                                      []() -> std::shared_ptr<QObject> {
                                          return std::make_shared<CPlugInQuelo4>();
                                      });

struct TemplateRow {
    long testId;
    const char* name;
    // Returns the base interface, so that the lambdas for four different element classes fit one
    // table column.
    std::function<std::shared_ptr<orvex::ITestElement>()> create;
};

// The templates, in the order the host lists them.
const TemplateRow kTemplates[] = {
    {100, "20750::Flow test", [] { return std::make_shared<CTestFlow>(); }},
    {200, "20751::Occlusion Pressure test", [] { return std::make_shared<CTestOcclusion>(); }},
    {300, "20752::Dual Flow rate test", [] { return std::make_shared<CTestDualFlow>(); }},
    {400, "20753::PCA test", [] { return std::make_shared<CTestPCA>(); }},
};

} // namespace

CPlugInQuelo4::~CPlugInQuelo4() {
    // Tests() hands out this same collection, so releasing the pointer alone would leave the
    // templates alive in the hands of a holder. Clear empties it for them too.
    orvex::guarded(ENTRY_WHERE("Class_Terminate"), [&] {
        if (mtcTests) mtcTests->Clear();
        mtcTests.reset();
    });
}

QString CPlugInQuelo4::ID() const {
    return kPlugInId;
}

QString CPlugInQuelo4::pictureName(long lTestID, int eisSize) {
    static const char* const tests[] = {"FLOW", "OCCL", "DFT", "PCA"};
    if (lTestID == 0) {
        if (eisSize == 0) return QStringLiteral("Quelo4(16X16)");
        if (eisSize == 2) return QStringLiteral("Quelo4(32X32)");
        return QString();
    }
    // The range test keeps the array index within 0 to 3, and the remainder test rejects ids
    // between the hundreds. For example 200 gives index 1, so size 1 yields "TE:OCCL(32X16)",
    // while 250 yields an empty name.
    if (lTestID % 100 != 0 || lTestID < 100 || lTestID > 400) return QString();
    const QString test = QString::fromLatin1(tests[lTestID / 100 - 1]);
    if (eisSize == 0) return QStringLiteral("TE:%1(16X16)").arg(test);
    if (eisSize == 1) return QStringLiteral("TE:%1(32X16)").arg(test);
    return QString();
}

QPixmap CPlugInQuelo4::Icon(long lTestID, int eisSize, int) const {
    return orvex::guarded(
        ENTRY_WHERE("IPlugIn_Icon"),
        [&] {
            const QString name = pictureName(lTestID, eisSize);
            // A name without a matching resource also ends as a null pixmap, because QPixmap does
            // not throw on a failed load. The colour argument plays no part.
            return name.isEmpty() ? QPixmap() : QPixmap(QStringLiteral(":/bitmaps/") + name);
        },
        QPixmap());
}

QString CPlugInQuelo4::Name() const {
    return orvex::guarded(
        ENTRY_WHERE("IPlugIn_Name"),
        [&] {
            return orvex::HostTranslator::Translate(
                kPlugInId, QStringLiteral("20950::Quelo4 PLUS Infusion Pump Analyzer"));
        },
        QString());
}

std::shared_ptr<orvex::ISetup> CPlugInQuelo4::Setup() const {
    return misSetup;
}

QString CPlugInQuelo4::Version() const {
    // The library's own numbers, each without leading zeros.
    return QStringLiteral("%1.%2.%3")
        .arg(ORVEX_QUELO4_VERSION_MAJOR)
        .arg(ORVEX_QUELO4_VERSION_MINOR)
        .arg(ORVEX_QUELO4_VERSION_PATCH);
}

void CPlugInQuelo4::Initialize(const std::shared_ptr<orvex::IProgressLog>&) {
    const char* w = ENTRY_WHERE("IPlugIn_Initialize");
    // A failing step is reported to the host, traced, and the next one runs.
    auto reported = [&](auto&& body) {
        orvex::step(w, [&] {
            try {
                body();
            } catch (...) {
                orvex::HostErrorService::ReportError(std::current_exception(), kEntrySource);
                throw;
            }
        });
    };
    std::shared_ptr<CPlugInPrefs> prefs;
    reported([&] {
        prefs = std::make_shared<CPlugInPrefs>();
        misSetup = prefs;
    });
    reported([&] {
        if (!misSetup) orvex::raise(orvex::err::ObjectRequired);
        misSetup->RegLoad(0, QString());
    });
    reported([&] { mtcTests = LoadTestElements(); });
    // Set even when a step above failed, so the flag alone does not prove there is a test list;
    // requireInitialised therefore checks mtcTests as well.
    mfInitialised = true;
}

std::shared_ptr<orvex::TestCollection> CPlugInQuelo4::LoadTestElements() {
    const char* w = ENTRY_WHERE("LoadTestElements");
    auto tests = std::make_shared<orvex::TestCollection>();
    for (const TemplateRow& row : kTemplates) {
        std::shared_ptr<orvex::ITestElement> element;
        orvex::step(w, [&] { element = row.create(); });
        // Without an element there is nothing to name or add; the next templates still come.
        if (!element) continue;
        // Each step is trapped on its own, so an element whose set-up or naming fails still goes
        // on to the Add below.
        orvex::step(w, [&] { element->Initialize(kPlugInId, row.testId, row.testId); });
        orvex::step(w, [&] {
            const auto info = element->Info();
            if (!info) orvex::raise(orvex::err::ObjectRequired);
            info->SetName(orvex::HostTranslator::Translate(kPlugInId, QString::fromLatin1(row.name)),
                          QString());
            info->SetAltName(info->Name());
        });
        orvex::step(w, [&] { tests->Add(element, nullptr, 1); });
    }
    return tests;
}

// Tests and CreateTest rely on RaiseError not returning: CreateTest dereferences mtcTests straight
// after this call.
void CPlugInQuelo4::requireInitialised() const {
    if (!mtcTests || !mfInitialised)
        orvex::HostErrorService::RaiseError(kPlugInId, orvex::hosterr::PlugInNotInitialized, kEntrySource, 8);
}

std::shared_ptr<orvex::ITestCollection> CPlugInQuelo4::Tests() {
    return orvex::guarded(
        ENTRY_WHERE("IPlugIn_Tests"),
        [&]() -> std::shared_ptr<orvex::ITestCollection> {
            requireInitialised();
            return mtcTests;
        },
        std::shared_ptr<orvex::ITestCollection>());
}

std::shared_ptr<orvex::ITestElement> CPlugInQuelo4::CreateTest(long lTestID) {
    return orvex::guarded(
        ENTRY_WHERE("IPlugIn_CreateTest"),
        [&]() -> std::shared_ptr<orvex::ITestElement> {
            requireInitialised();
            const auto found = mtcTests->FindTest(lTestID);
            if (!found)
                orvex::HostErrorService::RaiseError(kPlugInId, orvex::hosterr::NoTemplateForTestType, kEntrySource,
                                                    1);
            // A new element each time: the template stays as it is in the list.
            return found->Clone();
        },
        std::shared_ptr<orvex::ITestElement>());
}
