#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"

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

// The message box and beep handlers a headless program installs answer the loaded module's boxes
// and tones too.
TEST(HostSharedState, ALoadedModulesMessageBoxesAndTonesReachTheProgramsRecorders) {
    QLibrary probe(QStringLiteral(ORVEX_PROBE_PATH));
    ASSERT_TRUE(probe.load()) << probe.errorString().toStdString();
    using Show = int (*)(const QString*);
    auto show = reinterpret_cast<Show>(probe.resolve("probeMessageBox"));
    ASSERT_TRUE(show);
    msgbox::MessageBoxRecorder boxes;
    BeepRecorder beeps;
    boxes.queueAnswer(msgbox::No);
    const QString text = "Do you want to test the remaining channels?";
    EXPECT_EQ(show(&text), msgbox::No);
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests().at(0).text, text);
    EXPECT_EQ(boxes.requests().at(0).title, "Probe");
    EXPECT_EQ(beeps.tones(), (QList<std::pair<int, int>>{{3000, 400}}));
}
