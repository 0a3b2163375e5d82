/*
 * Checks the text translation and the error reporting that the host offers to plug-ins.
 * Translation takes a text of the form key::default, looks the key up in a table chosen by module
 * and language, and falls back to the default, for single texts as well as whole widget trees.
 * Errors are raised as HostError exceptions, pass through a reporter and a display hook, and can
 * be trapped by guarded and step. Both services are reached through static calls and keep their
 * state between tests, so the tests clear tables, errors and hooks around themselves.
 */
#include "common/Guard.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "platform/listview/ListView.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

using namespace orvex;

// With no table loaded the default comes back. The text splits at the first "::" only, so
// 20001::a::b gives a::b, and a key that is missing or holds a blank leaves the whole text as it
// was. %%n takes the n-th parameter, as often as it occurs; one without a parameter stays visible,
// as %%2 does when only "a" is given.
TEST(HostTranslator, ResourceTextsGiveTheirDefaultsAndFillParameters) {
    HostTranslator::clearTables();
    struct Case {
        const char* text;
        QStringList params;
        const char* expected;
    } cases[] = {
        {"20227::Test in progress, press stop to discontinue", {}, "Test in progress, press stop to discontinue"},
        {"20315::Delete", {}, "Delete"},
        {"T1708::Comment", {}, "Comment"},
        {"21010::Channel %%1 of %%2 stopped (%%3)", {"3", "4", "air"}, "Channel 3 of 4 stopped (air)"},
        {"21011::%%1%%1 and %%2", {"a", "b"}, "aa and b"},
        {"21012::Missing %%2", {"a"}, "Missing %%2"},
        {"21013:: leading blank", {}, " leading blank"},
        {"HH:MM:SS", {}, "HH:MM:SS"},
        {"no key %%1", {"x"}, "no key x"},
        {"::no key", {}, "::no key"},
        {"a b::not a key", {}, "a b::not a key"},
        {"20001::a::b", {}, "a::b"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostTranslator::Translate("Quelo4", c.text, c.params), QString::fromUtf8(c.expected)) << c.text;
}

TEST(HostTranslator, TablesReplaceDefaultsPerModuleAndLanguage) {
    HostTranslator::clearTables();
    QTemporaryDir dir;
    const QString path = dir.filePath("Quelo4.de.txt");
    {
        // The inner block destroys f at its end, which closes and flushes the file before
        // loadTable opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One entry per line, key and text parted by a tab, in UTF-8. The Kanal line holds a
        // backslash and a t as two characters, which the loader has to turn into a real tab.
        f.write("# German\n20227\tTest l\xc3\xa4uft\n21010\tKanal %%1\\tgestoppt\n00000\tnever\n\n");
    }
    ASSERT_TRUE(HostTranslator::loadTable("Quelo4", "de", path));
    EXPECT_FALSE(HostTranslator::loadTable("Quelo4", "fr", dir.filePath("missing.txt")));

    HostTranslator::setLanguage("de");
    EXPECT_EQ(HostTranslator::Translate("Quelo4", "20227::Test in progress"), QString::fromUtf8("Test l\xc3\xa4uft"));
    // The module name is found regardless of case, and the parameter is filled into the table's
    // text, not into the default.
    EXPECT_EQ(HostTranslator::Translate("quelo4", "21010::Channel %%1 stopped", {"2"}), "Kanal 2\tgestoppt");
    // The file does have a row for 00000, yet the written default wins: this key is not looked up.
    EXPECT_EQ(HostTranslator::Translate("Quelo4", "00000::As written"), "As written");
    EXPECT_EQ(HostTranslator::Translate("Quelo4", "20999::Not in the table"), "Not in the table");
    EXPECT_EQ(HostTranslator::Translate("Other", "20227::Test in progress"), "Test in progress");
    // No table is loaded for en, so the default returns. The switch also keeps the language from
    // staying German for the tests that follow.
    HostTranslator::setLanguage("en");
    EXPECT_EQ(HostTranslator::Translate("Quelo4", "20227::Test in progress"), "Test in progress");
    HostTranslator::clearTables();
}

TEST(HostTranslator, TranslateControlsWalksTheWidgetTree) {
    HostTranslator::clearTables();
    // Only 20105 gets an entry, so a changed caption proves the lookup, while the other keys show
    // that their defaults are used.
    HostTranslator::setTable("Quelo4", "en", {{"20105", "Channel no."}});
    QWidget page;
    page.setWindowTitle("20952::Orvex Quelo-4 Plus Plug-In");
    auto* label = new QLabel("20105::Channel #", &page);
    auto* inner = new QWidget(&page);
    auto* button = new QPushButton("20300::&Re-test", inner);
    button->setToolTip("20301::Run the channel again");
    auto* combo = new QComboBox(inner);
    combo->addItems({"20302::First", "plain"});
    // A single colon does not mark a key, so a time shown in a label must survive the walk.
    auto* untouched = new QLabel("12:30", &page);
    auto* list = new orvex::ListView(inner);
    list->addColumn("channel", "20105::Channel #", 1200);
    list->addColumn("state", "state", 1200);

    HostTranslator::TranslateControls("Quelo4", &page);
    EXPECT_EQ(page.windowTitle(), "Orvex Quelo-4 Plus Plug-In");
    EXPECT_EQ(label->text(), "Channel no.");
    EXPECT_EQ(button->text(), "&Re-test");
    EXPECT_EQ(button->toolTip(), "Run the channel again");
    EXPECT_EQ(combo->itemText(0), "First");
    EXPECT_EQ(combo->itemText(1), "plain");
    EXPECT_EQ(untouched->text(), "12:30");
    // A list view's column captions.
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Channel no.");
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "state");
    HostTranslator::clearTables();
}

// Raising does two things: it calls the reporter and throws. The exception carries module, source,
// flags, parameters and the place of the raise, and its description contains the code in hex.
TEST(HostErrorService, RaiseErrorThrowsTheHostErrorAndReportsIt) {
    HostErrorService::clear();
    std::vector<uint32_t> reported;
    HostErrorService::setReporter([&](const HostError& e) { reported.push_back(e.code()); });
    try {
        HostErrorService::RaiseError("Quelo4", hosterr::BadLimitsTag, "CLimitData", 1, {"a"});
        FAIL() << "no error raised";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 0x8004A4EEu);
        EXPECT_EQ(e.moduleKey(), "Quelo4");
        EXPECT_EQ(e.source(), "CLimitData");
        EXPECT_EQ(e.flags(), 1);
        EXPECT_EQ(e.parameters(), QStringList{"a"});
        EXPECT_TRUE(e.description().contains("0x8004A4EE"));
        EXPECT_GT(e.where().line(), 0u);
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(HostErrorService::errorCount(), 1);

    // ReportError keeps the code of a host error and takes the given source.
    try {
        HostErrorService::RaiseError("Quelo4", hosterr::PlugInNotInitialized, "X", 8);
    } catch (...) {
        HostErrorService::ReportError(std::current_exception(), "CPlugInQuelo4");
    }
    ASSERT_NE(HostErrorService::lastError(), nullptr);
    EXPECT_EQ(HostErrorService::lastError()->code(), hosterr::PlugInNotInitialized);
    EXPECT_EQ(HostErrorService::lastError()->source(), "CPlugInQuelo4");
    // One call from the first raise, one from the second and one from ReportError make three.
    EXPECT_EQ(reported.size(), 3u);
    // The reporter holds a reference to the local vector, so it has to be removed before the test
    // returns.
    HostErrorService::setReporter(nullptr);
    HostErrorService::clear();
}

// The user sees what is reported, not every raise: a raised error is its caller's to trap.
TEST(HostErrorService, OnlyReportedErrorsReachTheDisplay) {
    std::vector<QString> shown;
    HostErrorService::setDisplay([&](const HostError& e) { shown.push_back(e.source()); });
    try {
        HostErrorService::RaiseError("Quelo4", hosterr::NoTrumpetCurvePreset, "CConfigFlow", 0);
    } catch (...) {
        EXPECT_TRUE(shown.empty());
        HostErrorService::ReportError(std::current_exception(), "CTestFlow");
    }
    // Exceptions other than HostError can be reported too; they reach the display under the source
    // given here.
    HostErrorService::ReportError(std::make_exception_ptr(std::runtime_error("disk full")), "Host");
    EXPECT_EQ(shown, (std::vector<QString>{"CTestFlow", "Host"}));
    HostErrorService::setDisplay(nullptr);
    HostErrorService::clear();
}

// The two guards differ in reach. A step ends only its own block, so the first error lets the load
// continue and steps becomes 1. The second error is raised outside any step, skips the second
// increment and makes guarded return its fallback of -1.
TEST(HostErrorService, AGuardTrapsTheRaisedErrorAndTheProcedureGoesOn) {
    HostErrorService::clear();
    int steps = 0;
    const int result = guarded(
        "OrvexQuelo4.CLimitData.Load",
        [&] {
            step("OrvexQuelo4.CLimitData.Load", [&] {
                HostErrorService::RaiseError("", hosterr::BadLimitsTag, "CLimitData", 1);
            });
            ++steps; // the load goes on after the trapped error
            HostErrorService::RaiseError("Quelo4", hosterr::ResultNotCreated, "CResultFlow", 4);
            ++steps;
            return 1;
        },
        -1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(HostErrorService::errorCount(), 2);
    EXPECT_EQ(HostErrorService::lastError()->code(), hosterr::ResultNotCreated);
    HostErrorService::clear();
}

// Widgets can only be built while a QApplication exists, so this program brings its own main and
// creates the application before the tests run.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
