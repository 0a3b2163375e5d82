#include "host/HostErrorService.h"
#include "host/HostTranslator.h"

#include <gtest/gtest.h>

#include <QLibrary>

using namespace orvex;

// A program that exports its symbols and loads a module carrying the same host library: both
// must see one language service and one error service.
TEST(HostSharedState, ALoadedModuleSeesTheProgramsServices) {
    QLibrary probe(QStringLiteral(ORVEX_PROBE_PATH));
    ASSERT_TRUE(probe.load()) << probe.errorString().toStdString();
    using Translate = void (*)(const QString*, QString*);
    using ErrorCount = int (*)();
    auto translate = reinterpret_cast<Translate>(probe.resolve("probeTranslate"));
    auto errorCount = reinterpret_cast<ErrorCount>(probe.resolve("probeErrorCount"));
    ASSERT_TRUE(translate && errorCount);

    HostTranslator::setTable("Quelo4", HostTranslator::language(), {{"20227", "Shared table"}});
    const QString text = "20227::Test in progress";
    QString out;
    translate(&text, &out);
    EXPECT_EQ(out, "Shared table");

    HostErrorService::clear();
    try {
        HostErrorService::RaiseError("Quelo4", 0x8004A229, "CPlugInQuelo4", 8);
    } catch (const HostError&) {
    }
    EXPECT_EQ(errorCount(), 1);
    HostTranslator::clearTables();
    HostErrorService::clear();
}
