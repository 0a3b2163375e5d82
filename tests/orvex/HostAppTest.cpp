#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ITestInfo.h"
#include "host/MtiList.h"
#include "host/MtiRecord.h"
#include "host/ProgressLog.h"
#include "host/TestSetup.h"
#include "orvex/BuildInfo.h"
#include "orvex/CommandLine.h"
#include "orvex/GuideDriver.h"
#include "orvex/HeadlessRunner.h"
#include "orvex/HostSetup.h"
#include "orvex/MadeFolders.h"
#include "orvex/MainWindow.h"
#include "orvex/PlugInLoader.h"
#include "orvex/Program.h"
#include "orvex/RunAnswers.h"
#include "orvex/RunProgress.h"
#include "orvex/RunScale.h"
#include "orvex/TestDocument.h"
#include "platform/automation/ClassFactory.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WidgetAppEnvironment.h"
#include "vti/LinkScale.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvex;
using namespace orvex::app;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stand-in plug-in, loaded and initialised.
std::shared_ptr<IPlugIn> fakePlugIn() {
    static PlugInLoader loader{QStringLiteral(ORVEX_FAKE_PLUGIN)};
    auto plugIn = loader.create();
    if (plugIn) plugIn->Initialize(std::make_shared<ProgressLog>());
    return plugIn;
}

// ------------------------------------------------------------------ command line

// A file that exists, where the window's document stands: the command line takes it, and the
// window judges it as it opens it.
const char* const kExisting = ORVEX_FAKE_PLUGIN;

struct CommandCase {
    QStringList arguments;
    bool ok;
    const char* errorPart; // the error holds it; with a "$" at its end, the error ends with it
};

class CommandLineCases : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineCases, AreReadOrRefusedWithAReason) {
    const auto& c = GetParam();
    QString error;
    const auto parsed = CommandLine::parse(c.arguments, error);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
    if (!c.ok) {
        const QString part = QString::fromUtf8(c.errorPart);
        EXPECT_TRUE(part.endsWith(u'$') ? error.endsWith(part.chopped(1)) : error.contains(part))
            << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostApp, CommandLineCases,
    ::testing::Values(
        CommandCase{{}, true, ""}, CommandCase{{kExisting}, true, ""},
        CommandCase{{"--gui", kExisting}, true, ""}, CommandCase{{"a.xml", "b.xml"}, false, "unknown"},
        // A word that is no command and no file is a command mistyped, not a document.
        CommandCase{{"tset"}, false, "unknown command \"tset\", and no file of that name"},
        CommandCase{{"doc.xml"}, false, "unknown command \"doc.xml\""},
        CommandCase{{"tests"}, true, ""},
        CommandCase{{"new", "--type", "100", "--channels", "8", "-o", "d.xml"}, true, ""},
        CommandCase{{"new", "--type", "500", "-o", "d.xml"}, false, "--type"},
        CommandCase{{"new", "--type", "100"}, false, "-o"},
        CommandCase{{"new", "--type", "100", "--channels", "13", "-o", "d.xml"}, false, "1 to 12"},
        CommandCase{{"new", "--type", "100", "--row", "1XX2", "-o", "d.xml"}, false, "one settings row"},
        CommandCase{{"save", "a.xml", "-o", "b.xml"}, true, ""}, CommandCase{{"save", "a.xml"}, false, "-o"},
        CommandCase{{"run", "d.xml", "--ports", "3,4", "--channels", "3:1=1,4:2=2"}, true, ""},
        CommandCase{{"run", "d.xml", "--ports", "3"}, false, "--channels"},
        CommandCase{{"run", "--ports", "3"}, false, "needs a document"},
        CommandCase{{"run", "d.xml", "--channels", "3:5=1"}, false, "bad channel"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=1"}, false, "twice"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:1=2"}, false, "COM3 channel 1 for test channels 1 and 2"},
        CommandCase{{"run", "d.xml", "--channels", "3:0=1"}, false, "the key is the channel on the analyzer, 1 to 4"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--prime", "later"}, false,
                    "--prime \"later\": the answers are start, autostart and cancel"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--stop-choice", "some"}, false,
                    "--stop-choice \"some\": the answers are all and cancel"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--out"}, false, "needs a value"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--type", "100"}, false, "unknown option"},
        CommandCase{{"rn", "doc.xml"}, false, "unknown command \"rn\""},
        CommandCase{{"--fullscreen"}, false, "unknown option \"--fullscreen\""},
        CommandCase{{"help", "nothing"}, false, "there is no command \"nothing\""},
        CommandCase{{"help", "run", "new"}, false, "help takes one command"},
        // A channel on a port the search leaves out: named with the ports, before anything runs.
        CommandCase{{"run", "d.xml", "--ports", "3", "--channels", "3:1=1,4:1=2"},
                    false,
                    "--channels names COM4 (4:1=2), which --ports does not list (3)"},
        CommandCase{{"run", "d.xml", "--channels", "4:1=2"}, true, ""},
        // An option's value joined by "=", as GNU-style tools take it.
        CommandCase{{"new", "--type=100", "--channels=2", "--row=120#20#0#00:00:00", "-o", "d.xml"}, true, ""},
        CommandCase{{"run", "d.xml", "--ports=3,4", "--channels=3:1=1", "--out=o", "--prime=start"}, true, ""},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--out="}, false, "--out needs a value, and it is empty"},
        CommandCase{{"new", "--type", "100", "--force=yes", "-o", "d.xml"}, false, "--force takes no value (\"yes\")"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--bogus=1"}, false, "unknown option \"--bogus\""},
        // An option given twice: both values named, never the last taken silently.
        CommandCase{{"new", "--type", "100", "--type", "200", "-o", "d.xml"}, false,
                    "--type is given twice (\"100\", then \"200\"): give it once"},
        CommandCase{{"new", "--type=100", "-o", "a.xml", "-o", "b.xml"}, false, "-o is given twice (\"a.xml\", then \"b.xml\")"},
        CommandCase{{"new", "--type", "100", "--force", "--force", "-o", "d.xml"}, false, "--force is given twice"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--out", "a", "--out=b"}, false,
                    "--out is given twice (\"a\", then \"b\")"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--channels", "3:2=2"}, false, "--channels is given twice"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--screenshots", "--screenshots"}, false,
                    "--screenshots is given twice"},
        // Several --row options: one each for the channel rows, as many as --channels says.
        CommandCase{{"new", "--type", "100", "--row", "120#20#0#00:00:00", "--row", "60#10#0#00:00:00", "-o", "d.xml"},
                    true, ""},
        CommandCase{{"new", "--type", "100", "--channels", "3", "--row", "120#20#0#00:00:00", "--row",
                     "60#10#0#00:00:00", "-o", "d.xml"},
                    false, "--channels 3 and 2 --row options: give one --row for each of the 3 channel rows"},
        // A bad value named, with the one thing wrong with it.
        CommandCase{{"new", "--type=abc", "-o", "d.xml"}, false, "--type \"abc\" is no test type: the types are 100"},
        CommandCase{{"new", "--type", "100", "--channels", "x", "-o", "d.xml"}, false,
                    "--channels \"x\": a test has 1 to 12 channel rows"},
        CommandCase{{"run", "d.xml", "--ports", "abc", "--channels", "3:1=1"}, false,
                    "--ports \"abc\": \"abc\" is no COM port number (1 to 256)"},
        CommandCase{{"run", "d.xml", "--ports", "3,300", "--channels", "3:1=1"}, false,
                    "--ports \"3,300\": \"300\" is no COM port number (1 to 256)"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "-5"}, false,
                    "--trigger \"-5\": \"-5\" is no second of the channel's run (1 to 359999)"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "20,abc"}, false,
                    "--trigger \"20,abc\": \"abc\" is no second of the channel's run"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", ","}, false,
                    "--trigger \",\": it holds no second of the channel's run (1 to 359999"},
        // A test channel's own demands: for a channel the run takes, once for each channel.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "2:30"}, false,
                    "--trigger 2:...: --channels gives no test channel 2"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "x:30"}, false,
                    "--trigger \"x:30\": \"x\" is no test channel (1 to 12) before \":\""},
        // --trigger twice for the same channels: the seconds go into one, and another --trigger
        // is for another test channel.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1:30", "--trigger", "1:60"}, false,
                    "--trigger is given twice for test channel 1 (\"1:30\", then \"1:60\"): join the seconds in "
                    "one, --trigger 1:30,60; another --trigger is for another test channel"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "20", "--trigger", "90"}, false,
                    "--trigger is given twice (\"20\", then \"90\"): join the seconds in one, --trigger 20,90; "
                    "another --trigger is for one test channel, --trigger CHANNEL:SECONDS,..."},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "20", "--trigger", "2:90"}, true, ""},
        // The advice works: a second given in both is given once.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "30", "--trigger", "30"}, false,
                    "--trigger is given twice (\"30\", then \"30\"): give it once, --trigger 30; another "
                    "--trigger is for one test channel"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "30,90", "--trigger", "60,30"}, false,
                    "--trigger is given twice (\"30,90\", then \"60,30\"): join the seconds in one, "
                    "--trigger 30,60,90;"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1:30", "--trigger", "1:30"}, false,
                    "--trigger is given twice for test channel 1 (\"1:30\", then \"1:30\"): give it once, "
                    "--trigger 1:30;"},
        // The seconds of a channel's run start at 1: a demand at 0 is no second of it.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "0"}, false,
                    "--trigger \"0\": \"0\" is no second of the channel's run (1 to 359999)"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1"}, true, ""},
        // A channel with a leading zero reads as a time: refused, with what either meaning is
        // written as.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "01:13"}, false,
                    "--trigger \"01:13\": \"01\" before \":\" is no test channel (1 to 12, written "
                    "without a leading zero), and a demand's time is given in seconds after the channel's "
                    "start (--trigger 73 for 01:13); a test channel's own demands are --trigger "
                    "CHANNEL:SECONDS (--trigger 1:13)"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1:13"}, true, ""},
        // A time of hours, minutes and seconds: its seconds, and no channel that is none ("0:01:13").
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "00:01:13"}, false,
                    "--trigger \"00:01:13\": \"00\" before \":\" is no test channel (1 to 12, written without a "
                    "leading zero), and a demand's time is given in seconds after the channel's start (--trigger 73 "
                    "for 00:01:13); a test channel's own demands are --trigger CHANNEL:SECONDS$"},
        // The channel without its zero only where the run has that channel.
        CommandCase{{"run", "d.xml", "--trigger", "02:13", "--channels", "3:1=1"}, false,
                    "(--trigger 133 for 02:13); a test channel's own demands are --trigger CHANNEL:SECONDS$"},
        CommandCase{{"run", "d.xml", "--trigger", "02:13", "--channels", "3:1=1,3:2=2"}, false,
                    "are --trigger CHANNEL:SECONDS (--trigger 2:13)"},
        // Several channels' demands in one --trigger: one --trigger for each, written out.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "1:30,2:60"}, false,
                    "--trigger \"1:30,2:60\" holds the demands of more than one test channel: give one --trigger for "
                    "each, --trigger 1:30 --trigger 2:60"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "30,2:60,90,1:45"}, false,
                    "give one --trigger for each, --trigger 30 --trigger 2:60,90 --trigger 1:45"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1,3:2=2", "--trigger", "1:30,x:60"}, false,
                    "give one --trigger for each, --trigger CHANNEL:SECONDS,..."},
        // A second left out: refused, with the seconds that were given.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "30,"}, false,
                    "--trigger \"30,\": a second is left out (a \",\" at its end): give the seconds joined by "
                    "\",\", --trigger 30"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", ",30,60"}, false,
                    "(a \",\" at its start): give the seconds joined by \",\", --trigger 30,60"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1:30,,60"}, false,
                    "(two \",\" in a row): give the seconds joined by \",\", --trigger 1:30,60"},
        // The document wherever it stands among the options; what is missing named with how it
        // is written.
        CommandCase{{"run", "--channels", "3:1=1", "flow.xml"}, true, ""},
        CommandCase{{"run", "--ports", "3", "--channels", "3:1=1"}, false,
                    "run needs a document: orvex run DOCUMENT --channels"},
        CommandCase{{"print", "-o", "x.pdf", "flow.xml"}, true, ""},
        CommandCase{{"print", "x.pdf", "flow.xml"}, false,
                    "print takes one document, and \"x.pdf\" and \"flow.xml\" are two: the file to write is "
                    "given with -o"},
        CommandCase{{"save", "-o", "b.xml", "a.xml"}, true, ""},
        CommandCase{{"save", "-o", "b.xml"}, false, "save needs a document: orvex save DOCUMENT -o DOCUMENT"},
        CommandCase{{"new", "--type", "100"}, false, "new needs -o DOCUMENT, the document to write"},
        CommandCase{{"new", "-o", "d.xml"}, false, "new needs --type (100, 200, 300 or 400)"},
        CommandCase{{"new"}, false, "new needs --type (100, 200, 300 or 400) and -o DOCUMENT"},
        CommandCase{{"new", "d.xml", "--type", "100"}, false,
                    "new takes no document but the one it writes, given with -o: -o \"d.xml\""},
        CommandCase{{"run", "d.xml"}, false, "run needs --channels COM:key=test channel,..."},
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--trigger", "1:30,30"}, false,
                    "--trigger \"1:30,30\": the demand at 30 s is given twice"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=0"}, false,
                    "bad channel \"3:1=0\": the test channel is the number of a channel row of the document, 1 or more"},
        CommandCase{{"run", "d.xml", "--channels", "0:1=1"}, false, "bad channel \"0:1=1\": the COM port number is 1 to 256"},
        CommandCase{{"run", "d.xml", "--channels", "3:1=2,3:2=2"}, false,
                    "test channel 2 is given twice (3:1=2 and 3:2=2)"},
        // A value left out before the next option: the option is named, not taken for a folder.
        CommandCase{{"run", "d.xml", "--channels", "3:1=1", "--out", "--screenshots"}, false,
                    "--out needs a value, and \"--screenshots\" that follows it is an option"},
        // The version, either way; nothing may follow it.
        // print: a document, -o and --force (to replace a file at -o that is no report).
        CommandCase{{"print", "d.xml"}, true, ""}, CommandCase{{"print", "d.xml", "-o", "r.pdf"}, true, ""},
        CommandCase{{"print"}, false, "print needs a document"},
        CommandCase{{"print", "d.xml", "-o", "d2.xml", "--force"}, true, ""},
        CommandCase{{"print", "d.xml", "--force", "--force"}, false, "--force is given twice"},
        CommandCase{{"--version"}, true, ""}, CommandCase{{"version"}, true, ""},
        CommandCase{{"--version", "run"}, false, "--version takes nothing after it (\"run\")"}));

// Every way of asking for help, and the topic it gives: the program's, or the command's.
TEST(HostAppCommandLine, HelpIsAskedForInEveryUsualWay) {
    const struct {
        QStringList arguments;
        const char* topic;
    } cases[] = {
        {{"--help"}, ""},
        {{"-h"}, ""},
        {{"help"}, ""},
        {{"help", "run"}, "run"},
        {{"help", "window"}, "window"},
        {{"help", "version"}, "version"},
        {{"version", "--help"}, "version"},
        {{"new", "--help"}, "new"},
        {{"tests", "-h"}, "tests"},
        {{"run", "--help"}, "run"},
        {{"save", "--help"}, "save"},
        {{"print", "d.xml", "--help"}, "print"},
        // "help" where the document stands, with no file of that name.
        {{"run", "help"}, "run"},
        {{"new", "help"}, "new"},
        {{"print", "d.xml", "help"}, "print"},
        // The command's help wherever its --help stands, before the rest is checked.
        {{"run", "d.xml", "--ports", "x", "--help"}, "run"},
        {{kExisting, "--help"}, "window"},
        {{"tset", "--help"}, ""},
    };
    for (const auto& c : cases) {
        QString error;
        const auto parsed = CommandLine::parse(c.arguments, error);
        ASSERT_TRUE(parsed) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(parsed->command, CommandLine::Command::Help) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed->helpTopic, QLatin1String(c.topic)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(Program::needs(c.arguments), Program::Needs::Nothing);
    }
    EXPECT_EQ(Program::needs({kExisting}), Program::Needs::Desktop);
    EXPECT_EQ(Program::needs({"tset"}), Program::Needs::Nothing);
    EXPECT_EQ(Program::needs({"tests"}), Program::Needs::Headless);
    EXPECT_EQ(Program::needs({"run", "d.xml", "--channels", "3:1=1", "--screenshots"}), Program::Needs::Headless);
}

TEST(HostAppCommandLine, RunTakesTheHandedInAnswers) {
    QString error;
    const auto c = CommandLine::parse({"run", "d.xml", "--ports", "3,4", "--channels", "3:1=1,4:4=8", "--out",
                                       "o", "--screenshots", "--prime", "autostart", "--stop-choice",
                                       "cancel", "--trigger", "40,10", "--trigger", "8:90,5"},
                                      error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->ports, (std::vector<int>{3, 4}));
    ASSERT_EQ(c->channelChoice.size(), 2u);
    EXPECT_EQ(c->channelChoice[1].comPort, 4);
    EXPECT_EQ(c->channelChoice[1].key, 4);
    EXPECT_EQ(c->channelChoice[1].testChannel, 8);
    EXPECT_EQ(c->outDir, "o");
    EXPECT_TRUE(c->screenshots);
    EXPECT_EQ(c->prime, RunAnswers::Prime::AutoStart);
    EXPECT_TRUE(c->cancelStop);
    EXPECT_EQ(c->triggers, (std::vector<int>{10, 40}));
    // Every channel takes the run's demands, a channel given its own takes those instead.
    EXPECT_EQ(c->triggersOf(1), (std::vector<int>{10, 40}));
    EXPECT_EQ(c->triggersOf(8), (std::vector<int>{5, 90}));
}

// The document of save, run and print is the one word that is no option and no option's value,
// wherever it stands.
TEST(HostAppCommandLine, TheDocumentStandsAnywhereAmongTheOptions) {
    const struct {
        QStringList arguments;
        const char* document;
        const char* output;
    } cases[] = {
        {{"run", "--ports", "3", "--channels", "3:1=1", "flow.xml"}, "flow.xml", ""},
        {{"run", "--channels=3:1=1", "flow.xml", "--out", "o"}, "flow.xml", ""},
        {{"print", "-o", "x.pdf", "flow.xml"}, "flow.xml", "x.pdf"},
        {{"print", "flow.xml", "-o", "x.pdf"}, "flow.xml", "x.pdf"},
        {{"save", "-o=b.xml", "a.xml"}, "a.xml", "b.xml"},
    };
    for (const auto& c : cases) {
        QString error;
        const auto parsed = CommandLine::parse(c.arguments, error);
        ASSERT_TRUE(parsed) << c.arguments.join(' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(parsed->document, QLatin1String(c.document)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed->output, QLatin1String(c.output)) << c.arguments.join(' ').toStdString();
    }
}

// Each --row in order is the next channel row; one --row is every row's.
TEST(HostAppCommandLine, NewTakesARowForEachChannelRow) {
    QString error;
    const auto several = CommandLine::parse({"new", "--type", "100", "--row", "120#20#0#00:00:00", "--row=60#10#0#00:00:00",
                                             "--row", "30#5#0#00:00:00", "-o", "d.xml"},
                                            error);
    ASSERT_TRUE(several) << error.toStdString();
    EXPECT_EQ(several->rows, (QStringList{"120#20#0#00:00:00", "60#10#0#00:00:00", "30#5#0#00:00:00"}));
    EXPECT_EQ(several->channels, 3);
    const auto one = CommandLine::parse({"new", "--type", "100", "--channels", "4", "--row", "120#20#0#00:00:00", "-o", "d.xml"},
                                        error);
    ASSERT_TRUE(one) << error.toStdString();
    EXPECT_EQ(one->rows, QStringList{"120#20#0#00:00:00"});
    EXPECT_EQ(one->channels, 4);
    EXPECT_EQ(Program::needs({"--version"}), Program::Needs::Nothing);
}

// A question a run without a window answers is written as what the answer decided, never as a
// question left standing; a box with one button as its text.
TEST(HostAppHeadlessRun, AnAnsweredQuestionSaysWhatWasDecided) {
    const QString remaining = "Do you want to test the remaining channels?";
    const int yesNo = msgbox::YesNo | msgbox::Question;
    const struct {
        msgbox::Request request;
        int answer;
        bool declined;
        const char* line;
    } cases[] = {
        {{remaining, "", yesNo, ""}, msgbox::Yes, false, "Note: the remaining channels are run"},
        {{remaining, "", yesNo, ""}, msgbox::No, true,
         "Note: the remaining channels are not run (the run is being stopped)"},
        {{"Replace the\nstandard?", "", yesNo, ""}, msgbox::Yes, false, "Message: Replace the standard? (answered Yes)"},
        {{"Go on?", "", msgbox::OkCancel, ""}, msgbox::Cancel, true,
         "Message: Go on? (answered Cancel: the run is being stopped)"},
        {{"The analyzer is busy.", "", msgbox::OkOnly | msgbox::Exclamation, ""}, msgbox::Ok, false,
         "Message: The analyzer is busy."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostSetup::answeredLine(c.request, c.answer, c.declined), QLatin1String(c.line))
            << c.request.text.toStdString();
}

// The reasons a run could not start or broke off are followed by what to do or to check where the
// text alone does not say; the time scale is named only where the scales of orvex and the link
// server are not known to be one (the link server's scale is not known: nothing), the analyzer's
// own text stays as it was.
TEST(HostAppHeadlessRun, AReasonSaysWhatToCheckAndTheScalesOnlyWhenTheyDiffer) {
    const QString noAnswer = "MTI fails to respond to a request within a specified time.";
    const QString primed = "The channels did not report primed in time: the run waits 120 s";
    const QString unreached =
        "The link server cannot be reached: The remote server machine does not exist or is "
        "unavailable (org.freedesktop.DBus.Error.Disconnected)";
    const struct {
        QString problem;
        double own;
        QString setting;
        std::optional<double> server;
        QStringList holds;
        QStringList lacks;
    } cases[] = {
        {noAnswer,
         100000,
         "100000",
         std::nullopt,
         {noAnswer +
              " The analyzer (MTI) did not answer in time: check that it is switched on and its cable in, "
              "that the COM port map names its serial device",
          "orvex runs at ORVEX_TIME_SCALE=\"100000\""},
         {}},
        {noAnswer,
         1,
         "",
         std::nullopt,
         {noAnswer + " The analyzer (MTI)", "orvex runs at real time, ORVEX_TIME_SCALE unset"},
         {}},
        {noAnswer, 20, "20", 20.0, {noAnswer + " The analyzer (MTI)", "names its serial device."}, {"scale"}},
        {noAnswer, 1, "1", 20.0, {"the scales match: orvex runs at time scale 1, the link server at 20"}, {}},
        // Channels that took longer to prime than orvex waits, all at one scale: not the scale.
        {primed, 20, "20", 20.0, {primed}, {"scale"}},
        {primed,
         20,
         "20",
         std::nullopt,
         {"(against the simulator, check that", "ORVEX_TIME_SCALE=\"20\""},
         {}},
        // Outside a session: what to do.
        {unreached,
         1,
         "",
         std::nullopt,
         {unreached + ". orvex run talks to the analyzers through the link server on a session bus",
          "./run shell --sim N", "./run shell against analyzers on serial ports"},
         {"scale"}},
    };
    for (const auto& c : cases) {
        const QString text = RunScale(c.own, c.setting, c.server).withWhatToCheck(c.problem);
        for (const QString& part : c.holds)
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\n--- lacks:\n" << part.toStdString();
        for (const QString& part : c.lacks)
            EXPECT_FALSE(text.contains(part)) << text.toStdString() << "\n--- holds:\n" << part.toStdString();
    }
    // Another reason is left as it is.
    const QString other = "No analyzer was found on COM45 (/dev/ttyS44: no such device)";
    EXPECT_EQ(RunScale(20, "20", std::nullopt).withWhatToCheck(other), other);
}

// A run at another scale than the link server's is refused, both named; one at the same scale, or
// against a link server whose scale is not known, is not.
TEST(HostAppHeadlessRun, ARunAtAnotherScaleThanTheLinkServersIsRefused) {
    const struct {
        double own;
        QString setting;
        std::optional<double> server;
        const char* refusal; // nullptr: none
    } cases[] = {
        {1, "1", 20.0,
         "This run's clock runs at time scale 1 (ORVEX_TIME_SCALE=\"1\"), and the link server's, with "
         "the analyzers of its session, at time scale 20"},
        {60, "60", 20.0, "at time scale 20: the run would judge the analyzers' times wrongly"},
        {1, "", 20.0, "This run's clock runs at real time (1: ORVEX_TIME_SCALE unset)"},
        {20, "20", 1.0, "ORVEX_TIME_SCALE=20 ./run shell --sim"},
        {20, "20", 20.0, nullptr},
        {0.5, "0.50", 0.5, nullptr},
        {20, "20", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const QString refusal = LinkScale::refusal(c.own, c.setting, c.server);
        if (!c.refusal) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            continue;
        }
        EXPECT_TRUE(refusal.contains(c.refusal)) << refusal.toStdString() << "\n--- lacks:\n" << c.refusal;
    }
}

// ------------------------------------------------------------------ loading the plug-in

TEST(HostAppPlugIn, IsCreatedByItsProgIdThroughTheLibrarysClassFactory) {
    PlugInLoader loader{QStringLiteral(ORVEX_FAKE_PLUGIN)};
    auto plugIn = loader.create();
    ASSERT_TRUE(plugIn) << loader.errorText().toStdString();
    EXPECT_EQ(plugIn->ID(), "Quelo4");
    EXPECT_EQ(std::string(PlugInLoader::kProgId), "OrvexQuelo4.CPlugInQuelo4");
}

TEST(HostAppPlugIn, ALibraryThatIsMissingOrNoPlugInGivesAClearError) {
    PlugInLoader missing{QStringLiteral("/no/such/folder/libOrvexQuelo4.so")};
    EXPECT_FALSE(missing.create());
    EXPECT_TRUE(missing.errorText().contains("/no/such/folder/libOrvexQuelo4.so"))
        << missing.errorText().toStdString();
    EXPECT_TRUE(missing.errorText().contains("does not exist"));

    PlugInLoader notAPlugIn{QStringLiteral(ORVEX_NOT_A_PLUGIN)};
    EXPECT_FALSE(notAPlugIn.create());
    EXPECT_TRUE(notAPlugIn.errorText().contains("no class factory")) << notAPlugIn.errorText().toStdString();

    PlugInLoader fake{QStringLiteral(ORVEX_FAKE_PLUGIN)};
    EXPECT_FALSE(fake.create(QStringLiteral("OrvexQuelo4.CNoSuchClass")));
    EXPECT_TRUE(fake.errorText().contains("does not offer the class OrvexQuelo4.CNoSuchClass"));
}

TEST(HostAppPlugIn, TheHostRegistersItsControlsForThePagesToCreate) {
    HostSetup services(HostSetup::Mode::Headless);
    for (const QString& id : HostSetup::hostControlProgIds())
        EXPECT_TRUE(ClassFactory::instance().hasControl(id)) << id.toStdString();
}

// ------------------------------------------------------------------ the test document

TEST(HostAppDocument, ANewElementTakesTheChannelRowsThroughItsConfiguration) {
    TestDocument doc(fakePlugIn());
    QString error;
    auto first = doc.addTest(100, 3, QString(), error);
    ASSERT_TRUE(first) << error.toStdString();
    auto second = doc.addTest(200, 2, QStringLiteral("120#20#0#00:00:00"), error);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->ID(), 1);
    EXPECT_EQ(second->ID(), 2);
    const QString xml = doc.xml();
    EXPECT_TRUE(xml.contains("<TotalChannels>3</TotalChannels>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Data>500#20#0#00:00:00XX500#20#0#00:00:00XX500#20#0#00:00:00</Data>"));
    EXPECT_TRUE(xml.contains("<Data>120#20#0#00:00:00XX120#20#0#00:00:00</Data>"));
    EXPECT_FALSE(doc.addTest(300, 0, QString(), error));
    EXPECT_TRUE(error.contains("0x8004A233")) << error.toStdString();
    EXPECT_EQ(doc.elements().size(), 2u);
}

TEST(HostAppDocument, SavedWithResultsItOpensAndSavesAgainByteForByte) {
    QTemporaryDir dir;
    TestDocument doc(fakePlugIn());
    QString error;
    ASSERT_TRUE(doc.addTest(100, 2, QString(), error));
    ASSERT_TRUE(doc.addTest(200, 1, QString(), error));
    QString text = doc.xml();
    text.replace("</PlugInData>", "</PlugInData>\n    <ResultItem Status=\"2\" Ticks=\"7\"/>");
    ASSERT_TRUE(doc.loadText(text, error)) << error.toStdString();
    EXPECT_EQ(doc.elements().at(0)->Result()->Status(), 2);
    const QString a = dir.filePath("a.xml"), b = dir.filePath("b.xml");
    ASSERT_TRUE(doc.save(a, error)) << error.toStdString();

    TestDocument reopened(fakePlugIn());
    ASSERT_TRUE(reopened.load(a, error)) << error.toStdString();
    ASSERT_TRUE(reopened.save(b, error));
    EXPECT_EQ(readFile(a), readFile(b));
    EXPECT_TRUE(readFile(a).startsWith("<?xml"));
    // The digest that tells whether a document changed is that of the bytes saved.
    EXPECT_EQ(doc.digest(), QCryptographicHash::hash(readFile(a), QCryptographicHash::Sha256));
    EXPECT_EQ(reopened.digest(), doc.digest());
    EXPECT_EQ(doc.xml().toUtf8(), readFile(a));
    // The second element makes its result object only when its stored result is handed over.
    ASSERT_TRUE(reopened.elements().at(1)->Result());
    EXPECT_EQ(reopened.elements().at(1)->Result()->MeasurementCount(), 7);
    EXPECT_TRUE(reopened.log()->entries().empty());
}

TEST(HostAppDocument, ADocumentThatCannotBeReadLeavesTheOpenOneAsItWas) {
    TestDocument doc(fakePlugIn());
    QString error;
    ASSERT_TRUE(doc.addTest(100, 1, QString(), error));
    const QString before = doc.xml();
    const struct {
        const char* text;
        const char* errorPart;
    } cases[] = {
        {"not xml", "0x80040A01"},
        {"<Other/>", "not a test document"},
        {"<TestDocument><Step/></TestDocument>", "no test element"},
        {"<TestDocument><TestElement PlugInID=\"Other\" TestID=\"100\" ID=\"1\"/></TestDocument>",
         "plug-in \"Other\""},
        {"<TestDocument><TestElement PlugInID=\"Quelo4\" TestID=\"100\" ID=\"1\"/>"
         "<TestElement PlugInID=\"Quelo4\" TestID=\"900\" ID=\"2\"/></TestDocument>",
         "element 2"},
        // A part its loader could not read would be lost by the next save.
        {"<TestDocument><TestElement PlugInID=\"Quelo4\" TestID=\"100\" ID=\"1\"><ExpectedResult/>"
         "</TestElement></TestDocument>",
         "cannot be read whole: Stored limits, but the test element has no limit data"},
        {"<TestDocument><Analyzers/></TestDocument>", "element 1 is no test element"},
        {"<TestDocument><TestElement PlugInID=\"Quelo4\" TestID=\"100\" ID=\"1\"/>"
         "<Analyzers><Analyzer Name=\"Quelo-4 Plus #1\"/></Analyzers></TestDocument>",
         "element 2: analyzer record 1 has no id"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(doc.loadText(QString::fromLatin1(c.text), error)) << c.text;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << c.text << ": " << error.toStdString();
        EXPECT_EQ(doc.xml(), before);
    }
    EXPECT_FALSE(doc.load("/no/such/doc.xml", error));
    EXPECT_TRUE(error.contains("/no/such/doc.xml"));
}

// A file that cannot be opened as a document says why in the user's words, the file named: never
// the parser's character offset.
TEST(HostAppDocument, AFileThatIsNoDocumentSaysWhyInWordsAUserCanActOn) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes; // no file at all for a null array
        const char* message;
    } cases[] = {
        {"missing.xml", QByteArray(), "missing.xml does not exist"},
        {"empty.xml", QByteArray(""), "empty.xml is empty or is not XML"},
        {"blank.xml", QByteArray("  \n\t\n"), "blank.xml is empty or is not XML"},
        {"words.xml", QByteArray("hello"), "words.xml is empty or is not XML"},
        {"report.xml", QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj"),
         "report.xml is a PDF file (a report), not a test document"},
        {"comment.xml", QByteArray("<?xml version=\"1.0\"?>\n<!-- nothing -->\n"), "comment.xml is empty or is not XML"},
        {"cut.xml", QByteArray("<?xml version=\"1.0\"?>\n<TestDocument Version=\"1\">\n  <TestElement a=\"1\"\n"),
         "cut.xml is not well-formed XML: "},
        {"other.xml", QByteArray("<Other/>"), "other.xml: not a test document"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        if (!c.bytes.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        TestDocument doc(fakePlugIn());
        QString error;
        EXPECT_FALSE(doc.load(path, error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains("0x8004")) << c.name << ": " << error.toStdString();
    }
    // Where a document breaks off: its line and column, not an offset.
    TestDocument doc(fakePlugIn());
    QString error;
    EXPECT_FALSE(doc.load(dir.filePath("cut.xml"), error));
    EXPECT_TRUE(error.contains("(line 3, column ")) << error.toStdString();
    EXPECT_FALSE(doc.load(dir.path(), error));
    EXPECT_TRUE(error.endsWith("is a folder, not a test document")) << error.toStdString();
}

// The analyzers a run registers in its test setup stay with the element: saved with the
// document, opened again, and replaced only by those of a later run that registers its own.
TEST(HostAppDocument, AnalyzerRecordsOfTheLastRunAreKeptWithTheDocument) {
    QTemporaryDir dir;
    TestDocument doc(fakePlugIn());
    QString error;
    const auto first = doc.addTest(100, 1, QString(), error);
    const auto second = doc.addTest(200, 1, QString(), error);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_FALSE(doc.analyzersOf(first));
    auto registerAnalyzer = [](TestSetup& setup, const QString& serial, long id) {
        auto record = std::make_shared<MtiRecord>();
        record->SetIdentity(QStringLiteral("Quelo-4 Plus #1"), serial, QStringLiteral("1.23"));
        record->SetProperty(QStringLiteral("WORKCHA"), QStringLiteral("SN #23451,SN #23452,SN #23453,SN #23454,"));
        record->SetProperty(QStringLiteral("RUNCHA"), serial);
        record->SetOwner(QStringLiteral("Quelo4"), id);
        setup.Mtis()->Add(record);
    };
    registerAnalyzer(*doc.newRunSetup(first), QStringLiteral("12345"), 3);
    // A later run that registers nothing (it could not start) leaves them.
    doc.newRunSetup(first);
    ASSERT_TRUE(doc.analyzersOf(first));
    EXPECT_EQ(doc.analyzersOf(first)->Count(), 1);
    EXPECT_FALSE(doc.analyzersOf(second));

    const QString a = dir.filePath("a.xml"), b = dir.filePath("b.xml");
    ASSERT_TRUE(doc.save(a, error)) << error.toStdString();
    const QByteArray saved = readFile(a);
    EXPECT_TRUE(saved.contains("<Analyzer Owner=\"Quelo4\" ID=\"3\" Name=\"Quelo-4 Plus #1\" "
                               "SerialNumber=\"12345\" Firmware=\"1.23\">"))
        << saved.toStdString();
    TestDocument reopened(fakePlugIn());
    ASSERT_TRUE(reopened.load(a, error)) << error.toStdString();
    ASSERT_TRUE(reopened.save(b, error));
    EXPECT_EQ(readFile(a), readFile(b));
    const auto records = reopened.analyzersOf(reopened.elements().at(0));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->Count(), 1);
    const auto record = records->Items().front();
    EXPECT_EQ(record->Owner(), "Quelo4");
    EXPECT_EQ(record->ID(), 3);
    EXPECT_EQ(record->SerialNumber(), "12345");
    EXPECT_EQ(record->Firmware(), "1.23");
    ASSERT_TRUE(record->Properties());
    ASSERT_EQ(record->Properties()->Count(), 2);
    EXPECT_EQ(record->Properties()->Item("WORKCHA")->Value(), "SN #23451,SN #23452,SN #23453,SN #23454,");
    EXPECT_FALSE(reopened.analyzersOf(reopened.elements().at(1)));

    // A run on another analyzer replaces them.
    registerAnalyzer(*reopened.newRunSetup(reopened.elements().at(0)), QStringLiteral("54321"), 1);
    EXPECT_EQ(reopened.analyzersOf(reopened.elements().at(0))->Items().front()->SerialNumber(), "54321");
    EXPECT_EQ(reopened.analyzersOf(reopened.elements().at(0))->Count(), 1);
}

// What a run said of each channel it lost (the reason and when) stays with the element, as its
// analyzer records do: saved with the document, with or without records beside it, and opened
// again, for a report printed from the stored document. A document written before has none
// and opens as it did.
TEST(HostAppDocument, LostChannelsOfTheLastRunAreKeptWithTheDocument) {
    QTemporaryDir dir;
    TestDocument doc(fakePlugIn());
    QString error;
    const auto first = doc.addTest(100, 4, QString(), error);
    const auto second = doc.addTest(100, 4, QString(), error);
    const auto third = doc.addTest(200, 1, QString(), error);
    ASSERT_TRUE(first && second && third) << error.toStdString();
    const std::map<int, QString> lost{{3, "COM4: Unable to read from port, at 00:01:02 into the run"},
                                      {4, "COM4: Unable to read from port, at 00:01:02 into the run"}};
    for (const auto& [channel, why] : lost)
        doc.noteLostChannel(first, channel, why);
    // The second element's run registered its analyzer and lost a channel on it.
    auto record = std::make_shared<MtiRecord>();
    record->SetIdentity(QStringLiteral("Quelo-4 Plus #1"), QStringLiteral("12345"), QStringLiteral("1.23"));
    record->SetOwner(QStringLiteral("Quelo4"), 1);
    doc.newRunSetup(second)->Mtis()->Add(record);
    doc.noteLostChannel(second, 1,
                        QStringLiteral("COM3: the link server cannot be reached, at 00:00:40 into the run"));

    const QString a = dir.filePath("a.xml"), b = dir.filePath("b.xml");
    ASSERT_TRUE(doc.save(a, error)) << error.toStdString();
    const QByteArray saved = readFile(a);
    EXPECT_TRUE(saved.contains("<LostChannel TestChannel=\"3\">COM4: Unable to read from port, at 00:01:02 "
                               "into the run</LostChannel>"))
        << saved.toStdString();
    TestDocument reopened(fakePlugIn());
    ASSERT_TRUE(reopened.load(a, error)) << error.toStdString();
    ASSERT_EQ(reopened.elements().size(), 3u);
    EXPECT_EQ(reopened.lostNotesOf(reopened.elements().at(0)), lost);
    // Lost channels alone give the element no analyzer records.
    EXPECT_FALSE(reopened.analyzersOf(reopened.elements().at(0)));
    EXPECT_EQ(
        reopened.lostNotesOf(reopened.elements().at(1)),
        (std::map<int, QString>{{1, "COM3: the link server cannot be reached, at 00:00:40 into the run"}}));
    ASSERT_TRUE(reopened.analyzersOf(reopened.elements().at(1)));
    EXPECT_EQ(reopened.analyzersOf(reopened.elements().at(1))->Count(), 1);
    EXPECT_TRUE(reopened.lostNotesOf(reopened.elements().at(2)).empty());
    // Read and written again, the same document.
    ASSERT_TRUE(reopened.save(b, error));
    EXPECT_EQ(readFile(a), readFile(b));

    // Written before lost channels were kept: the same document without them opens as it did.
    QString older = QString::fromUtf8(saved);
    older.remove(QRegularExpression("<Analyzers>\\s*(<LostChannel[^<]*</LostChannel>\\s*)+</Analyzers>\\s*"));
    older.remove(QRegularExpression("<LostChannel[^<]*</LostChannel>\\s*"));
    ASSERT_FALSE(older.contains("LostChannel"));
    TestDocument fromOlder(fakePlugIn());
    ASSERT_TRUE(fromOlder.loadText(older, error)) << error.toStdString() << older.toStdString();
    ASSERT_EQ(fromOlder.elements().size(), 3u);
    for (const auto& element : fromOlder.elements())
        EXPECT_TRUE(fromOlder.lostNotesOf(element).empty());
    EXPECT_EQ(fromOlder.analyzersOf(fromOlder.elements().at(1))->Count(), 1);

    // A removed element takes its notes along; a run of the element anew forgets them.
    reopened.forgetLostChannels(reopened.elements().at(1));
    reopened.remove(0);
    EXPECT_FALSE(reopened.xml().contains("LostChannel")) << reopened.xml().toStdString();
}

// ------------------------------------------------------------------ headless runs

struct RunFixture {
    QTemporaryDir dir;
    // Where run.xml is.
    QString folder = dir.path();
    QString output;
    QString errors;
    QTextStream out{&output};
    QTextStream err{&errors};
    TestDocument doc{fakePlugIn()};

    QString document() const { return folder + QStringLiteral("/run.xml"); }
    // One element per behaviour, saved as run.xml; with `padding` the first element's description
    // is that long, for a document of some size.
    void make(const QStringList& behaviours, int padding = 0) {
        QString error;
        for (int i = 0; i < behaviours.size(); ++i)
            ASSERT_TRUE(doc.addTest(100, 2, QString(), error));
        if (padding > 0)
            doc.elements().front()->Info()->SetName("Fake flow", QString(padding, QLatin1Char('d')));
        QString text = doc.xml();
        const QString plain = QStringLiteral("<Behaviour>ok</Behaviour>");
        int at = 0;
        for (const QString& b : behaviours) {
            at = text.indexOf(plain, at);
            const QString with = "<Behaviour>" + b + "</Behaviour>";
            text.replace(at, plain.size(), with);
            at += with.size();
        }
        ASSERT_TRUE(doc.loadText(text, error)) << error.toStdString();
        doc.setPath(document());
        ASSERT_TRUE(doc.save(document(), error));
    }
    int run(const QStringList& extra = {}) {
        QString error;
        const auto c =
            CommandLine::parse(QStringList{"run", document(), "--channels", "3:1=1"} + extra, error);
        if (!c) return -1;
        options = *c;
        HostSetup services(HostSetup::Mode::Headless, &out, &err);
        HeadlessRunner runner(doc, options, services, out, err);
        return runner.run();
    }
    CommandLine options;
};

// A run whose every test ran to its end tells by its status alone whether one failed: 1, else 0.
TEST(HostAppHeadlessRun, EveryElementRunsAndTheDocumentAndReportAreWritten) {
    {
        RunFixture passed;
        passed.make({"ok", "ok"});
        EXPECT_EQ(passed.run(), exitstatus::kDone) << passed.errors.toStdString();
    }
    RunFixture f;
    f.make({"ok", "fail"});
    EXPECT_EQ(f.run({"--out", f.dir.filePath("out"), "--screenshots"}), exitstatus::kTestFailed)
        << f.errors.toStdString();
    EXPECT_TRUE(f.output.contains("Element 1 (Fake flow): Passed")) << f.output.toStdString();
    EXPECT_TRUE(f.output.contains("Element 2 (Fake flow): Failed"));
    const QByteArray saved = readFile(f.dir.filePath("out/run.xml"));
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"1\" Ticks=\"5\""));
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"2\" Ticks=\"5\""));
    EXPECT_TRUE(readFile(f.dir.filePath("out/run.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(QFile::exists(f.dir.filePath("out/screenshots/run-1-guide.png")));
    EXPECT_TRUE(f.output.contains("Report: " + f.dir.filePath("out/run.pdf")));
    // The input stays as it was when the outputs go elsewhere.
    EXPECT_FALSE(readFile(f.dir.filePath("run.xml")).contains("ResultItem"));
}

// A result with no figure failed and one never measured is no pass: its line says "Not judged"
// with what to do, the report's head and the list of tests say so, and the exit status is its
// own; a failed element still makes the run's status 1.
TEST(HostAppHeadlessRun, ARunWithAFigureNeverMeasuredIsNotJudgedAndSaysWhatToDo) {
    const QString line =
        QStringLiteral("Ch 1: Volume not judged: records from 00:01:00 to 00:05:00 were lost at "
                       "the link: run the test again");
    {
        RunFixture f;
        f.make({"ok", "unmeasured"});
        EXPECT_EQ(f.run(), exitstatus::kNotJudged) << f.errors.toStdString();
        EXPECT_TRUE(f.output.contains("Element 1 (Fake flow): Passed\n")) << f.output.toStdString();
        EXPECT_TRUE(f.output.contains("Element 2 (Fake flow): Not judged\n  " + line + "\n"))
            << f.output.toStdString();
        EXPECT_TRUE(readFile(f.dir.filePath("run.xml")).contains("<ResultItem Status=\"4\" Ticks=\"5\""));
        const QString head = orvex::test::pdfPageTexts(f.dir.filePath("run.pdf")).value(0).simplified();
        EXPECT_TRUE(head.contains("Element 2 (Fake flow): Not judged")) << head.toStdString();
        EXPECT_TRUE(head.contains(line.simplified())) << head.toStdString();
        // The list of tests of the window.
        TestDocument doc(fakePlugIn());
        QString why;
        ASSERT_TRUE(doc.load(f.dir.filePath("run.xml"), why)) << why.toStdString();
        MainWindow window(fakePlugIn(), doc);
        ASSERT_EQ(window.elementList()->count(), 2);
        EXPECT_TRUE(window.elementList()->item(1)->text().endsWith("[Not judged]"))
            << window.elementList()->item(1)->text().toStdString();
    }
    RunFixture f;
    f.make({"unmeasured", "fail"});
    EXPECT_EQ(f.run(), exitstatus::kTestFailed) << f.errors.toStdString();
}

TEST(HostAppHeadlessRun, ARunThatCannotStartOrBreaksOffFailsWithTheResultsKept) {
    RunFixture f;
    f.make({"ok", "nostart", "abort"});
    EXPECT_EQ(f.run(), HeadlessRunner::kRunFailed);
    EXPECT_TRUE(f.errors.contains("element 2 (Fake flow) could not start")) << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains("element 3 (Fake flow) broke off: the test was aborted"))
        << f.errors.toStdString();
    EXPECT_TRUE(f.output.contains("Element 2 (Fake flow): Not run"));
    // Without --out the document is rewritten in place, with what was taken.
    const QByteArray saved = readFile(f.dir.filePath("run.xml"));
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"1\" Ticks=\"5\""));
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"3\" Ticks=\"5\""));
    EXPECT_TRUE(QFile::exists(f.dir.filePath("run.pdf")));
}

// A run in which no element started measured nothing: it writes nothing, and the document (with
// whatever results it held) and the report beside it stay as they were.
TEST(HostAppHeadlessRun, ARunInWhichNothingStartedWritesNothing) {
    RunFixture f;
    f.make({"nostart", "nostart"});
    const QByteArray before = readFile(f.document());
    EXPECT_EQ(f.run(), HeadlessRunner::kRunFailed);
    EXPECT_TRUE(f.errors.contains("no test started, so nothing was written; " + f.document() + " is as it was"))
        << f.errors.toStdString();
    EXPECT_EQ(readFile(f.document()), before);
    EXPECT_FALSE(QFile::exists(f.dir.filePath("run.pdf")));
    EXPECT_FALSE(f.output.contains("Result document:")) << f.output.toStdString();
}

// An element that could not start beside one that ran keeps the result of its earlier run: the
// document is written for the element that ran, with the other as it was.
// An output of a run never replaces an input of it: the report over a document named like it
// (t.pdf), or over the settings file with the COM port map, is refused before the run with
// status 2, and both stay as they were.
TEST(HostAppHeadlessRun, AnOutputNeverReplacesAnInputOfTheRun) {
    RunFixture f;
    f.make({"ok"});
    const QString named = f.dir.filePath("t.pdf");
    ASSERT_TRUE(QFile::copy(f.document(), named));
    const QByteArray settings = "[HKEY_LOCAL_MACHINE]\n";
    {
        QFile file(f.dir.filePath("run.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const QByteArray registry = qgetenv("ORVEX_REGISTRY");
    qputenv("ORVEX_REGISTRY", f.dir.filePath("run.pdf").toLocal8Bit());
    const QByteArray document = readFile(named);
    const auto run = [&](const QString& doc) {
        QString error;
        const auto c = CommandLine::parse({"run", doc, "--channels", "3:1=1"}, error);
        HostSetup services(HostSetup::Mode::Headless, &f.out, &f.err);
        HeadlessRunner runner(f.doc, *c, services, f.out, f.err);
        return runner.run();
    };
    EXPECT_EQ(run(named), Program::kUsage);
    EXPECT_EQ(run(f.document()), Program::kUsage);
    if (registry.isNull())
        qunsetenv("ORVEX_REGISTRY");
    else
        qputenv("ORVEX_REGISTRY", registry);
    EXPECT_TRUE(f.errors.contains("orvex: the report of " + named + " would be written over the test document "
                                  "itself (" + named + ")"))
        << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains("orvex: the report " + f.dir.filePath("run.pdf") +
                                  " would be written over the settings file with the COM port map "
                                  "(ORVEX_REGISTRY) " + f.dir.filePath("run.pdf")))
        << f.errors.toStdString();
    EXPECT_FALSE(f.output.contains("): starting")) << f.output.toStdString();
    EXPECT_EQ(readFile(named), document);
    EXPECT_EQ(readFile(f.dir.filePath("run.pdf")), settings);
}

// The runs a handed-in choice makes of a test: as given; where the test allows fewer channels
// and is given fewer, then the remaining test channels, lowest first, on the analyzer channels
// given, in the order of their test channel numbers, until every row has run; never a number
// twice.
TEST(HostAppHeadlessRun, TheRemainingChannelsTakeTheNumbersNoRunTook) {
    const auto parse = [](const QString& text) {
        std::vector<RunAnswers::Choice> choice;
        for (const QString& part : text.split(',')) {
            const QStringList p = part.split(QRegularExpression("[:=]"));
            choice.push_back({p.at(0).toInt(), p.at(1).toInt(), p.at(2).toInt()});
        }
        return choice;
    };
    const struct {
        const char* given;
        int rows;
        bool allowsFewer;
        const char* runs;
    } cases[] = {
        {"3:1=1,3:2=2", 4, true, "3:1=1,3:2=2 | 3:1=3,3:2=4"},
        {"3:1=1,3:2=2", 4, false, "3:1=1,3:2=2"},
        {"3:1=1,3:2=2", 5, true, "3:1=1,3:2=2 | 3:1=3,3:2=4 | 3:1=5"},
        {"3:1=1,3:2=2", 2, true, "3:1=1,3:2=2"},
        {"3:2=2,4:1=4", 4, true, "3:2=2,4:1=4 | 3:2=1,4:1=3"},
        {"4:1=2,3:1=1", 3, true, "4:1=2,3:1=1 | 3:1=3"},
        {"3:4=3", 3, true, "3:4=3 | 3:4=1 | 3:4=2"},
    };
    for (const auto& c : cases) {
        QStringList runs;
        for (const auto& run : RunAnswers::runsOf(parse(QString::fromLatin1(c.given)), c.rows, c.allowsFewer)) {
            QStringList channels;
            for (const auto& ch : run)
                channels << QStringLiteral("%1:%2=%3").arg(ch.comPort).arg(ch.key).arg(ch.testChannel);
            runs << channels.join(',');
        }
        EXPECT_EQ(runs.join(" | ").toStdString(), c.runs) << c.given << ", " << c.rows << " rows";
    }
}

TEST(HostAppHeadlessRun, AnElementThatCannotStartKeepsItsEarlierResult) {
    RunFixture f;
    f.make({"ok", "fail"});
    // Both ran to their end, one failed.
    ASSERT_EQ(f.run(), exitstatus::kTestFailed) << f.errors.toStdString();
    QString text = QString::fromUtf8(readFile(f.document()));
    ASSERT_TRUE(text.contains("<ResultItem Status=\"2\" Ticks=\"5\"")) << text.toStdString();
    text.replace("<Behaviour>fail</Behaviour>", "<Behaviour>nostart</Behaviour>");
    QString error;
    ASSERT_TRUE(f.doc.loadText(text, error)) << error.toStdString();
    // Its earlier run lost a channel: why and when stay with its result.
    const QString why = QStringLiteral("COM3: Unable to read from port, at 00:00:40 into the run");
    f.doc.noteLostChannel(f.doc.elements().at(1), 2, why);
    ASSERT_TRUE(f.doc.save(f.document(), error)) << error.toStdString();
    f.output.clear();
    f.errors.clear();

    EXPECT_EQ(f.run(), HeadlessRunner::kRunFailed) << f.errors.toStdString();
    EXPECT_TRUE(f.output.contains("Element 2 (Fake flow): Not run")) << f.output.toStdString();
    const QByteArray saved = readFile(f.document());
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"1\" Ticks=\"5\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"2\" Ticks=\"5\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<LostChannel TestChannel=\"2\">" + why.toUtf8() + "</LostChannel>"))
        << saved.toStdString();
    EXPECT_EQ(f.doc.lostNotesOf(f.doc.elements().at(1)), (std::map<int, QString>{{2, why}}));
}

// SIGTERM during a run (the handler installed by the runner, the signal taken in the run's event
// loop): the run is stopped with its Stop, the result is kept, handed over aborted whatever its
// Stop judged, and marked with why and when; the program's status is the signal's.
TEST(HostAppHeadlessRun, ASignalStopsTheRunAndKeepsItsResultAborted) {
    RunFixture f;
    f.make({"long", "ok"});
    // Once the first element has taken a tick (a result without one stores nothing), however long
    // the start took on a loaded machine.
    QTimer signal;
    QObject::connect(&signal, &QTimer::timeout, [&] {
        const auto result = f.doc.elements().front()->Result();
        if (!result || result->MeasurementCount() == 0) return;
        signal.stop();
        ::raise(SIGTERM);
    });
    signal.start(10);
    EXPECT_EQ(f.run(), 128 + SIGTERM) << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains("SIGTERM: the run is stopped")) << f.errors.toStdString();
    const QRegularExpression aborted(
        "Element 1 \\(Fake flow\\): Aborted \\(interrupted by SIGTERM at \\d{4}-\\d\\d-\\d\\d "
        "\\d\\d:\\d\\d:\\d\\d, \\d\\d:\\d\\d:\\d\\d into the run\\)\n");
    EXPECT_TRUE(f.output.contains(aborted)) << f.output.toStdString();
    EXPECT_TRUE(f.output.contains("Element 2 (Fake flow): Not run (interrupted)")) << f.output.toStdString();
    const QByteArray saved = readFile(f.dir.filePath("run.xml"));
    EXPECT_TRUE(saved.contains("<ResultItem Status=\"3\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Comment=\"Headless run: interrupted by SIGTERM at ")) << saved.toStdString();
    EXPECT_TRUE(
        saved.contains(" into the run. The result is aborted. What was measured until then is kept in "
                       "the test document (the report prints no tables of an aborted result).\""))
        << saved.toStdString();
    EXPECT_TRUE(QFile::exists(f.dir.filePath("run.pdf")));
}

// The note of a run that did not end by itself follows the user's comment, which keeps its blank
// lines; the note of an earlier run is replaced.
TEST(HostAppHeadlessRun, TheRunsNoteFollowsTheCommentAsTheUserWroteIt) {
    RunFixture f;
    f.make({"long"});
    ASSERT_TRUE(f.doc.elements().front()->Result());
    f.doc.elements().front()->Result()->SetComment(
        "Checked by T. Lab\n\nPump 2 replaced\nHeadless run: interrupted by SIGINT.");
    QTimer::singleShot(200, [] { ::raise(SIGTERM); });
    EXPECT_EQ(f.run(), 128 + SIGTERM) << f.errors.toStdString();
    const auto result = f.doc.elements().front()->Result();
    ASSERT_TRUE(result);
    const QString comment = result->Comment();
    EXPECT_TRUE(comment.startsWith("Checked by T. Lab\n\nPump 2 replaced\nHeadless run: interrupted by SIGTERM at "))
        << comment.toStdString();
    EXPECT_EQ(comment.count("Headless run: "), 1) << comment.toStdString();
    EXPECT_FALSE(comment.endsWith('\n')) << comment.toStdString();
}

// A stop that has no effect does not leave the run waiting: Stop is clicked, and once the
// give-up time has passed (none here) the window is closed as it stands. A stop the window holds
// back (Stop off after the click, the run stopped a while later) is a stop under way, as one
// inside the click is: it is neither clicked again nor given up on, however short the give-up
// time.
TEST(HostAppHeadlessRun, AStopWithoutEffectIsGivenUpAndOneHeldBackIsNot) {
    const struct Case {
        const char* behaviour; // of the fake plug-in's run
        bool closedByForce;
        bool oneClickOnly;
    } cases[] = {
        {"stuck", true, false},
        {"heldstop", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        RunFixture f;
        f.make({c.behaviour});
        const auto element = f.doc.elements().front();
        GuideDriver driver;
        driver.setStopFollowUp(0, 0, 0);
        driver.setPollHook([&] {
            if (driver.sawRunning()) driver.requestStop();
        });
        driver.start();
        element->Perform(std::make_shared<TestSetup>());
        driver.stop();
        EXPECT_EQ(driver.closedByForce(), c.closedByForce);
        EXPECT_TRUE(driver.runEnded());
        if (c.oneClickOnly) {
            EXPECT_EQ(driver.stopClicks(), 1);
        } else {
            EXPECT_GE(driver.stopClicks(), 1);
        }
    }
}

// While a run goes on undisturbed the driver looks rarely (after the window's ticks, which this
// window has none of), and an end the window comes to by itself is seen as it comes.
TEST(HostAppGuideDriver, LooksRarelyWhileARunGoesOnAndSeesItsEndAtOnce) {
    RunFixture f;
    f.make({"long", "ok"});
    GuideDriver driver;
    QElapsedTimer running;
    int looksWhileRunning = 0;
    driver.setPollHook([&] {
        if (!driver.sawRunning() || driver.runEnded()) return;
        if (!running.isValid()) running.start();
        ++looksWhileRunning;
        if (running.elapsed() >= 3000) driver.requestStop();
    });
    driver.start();
    f.doc.elements().at(0)->Perform(std::make_shared<TestSetup>());
    driver.stop();
    EXPECT_TRUE(driver.runEnded());
    EXPECT_FALSE(driver.closedByForce());
    // Looks ten times a second would make thirty.
    EXPECT_LE(looksWhileRunning, 8);

    // "ok" ends its run after five ticks of 20 ms: Next follows the end, not the next slow look.
    GuideDriver second;
    second.start();
    QElapsedTimer performing;
    performing.start();
    f.doc.elements().at(1)->Perform(std::make_shared<TestSetup>());
    second.stop();
    EXPECT_TRUE(second.runEnded());
    EXPECT_LT(performing.elapsed(), GuideDriver::kRunningPollMs);
}

// The user's home and temporary folders, elsewhere while it lives: where a run keeps what it could
// not write where it should have gone.
struct FallbackFolders {
    QTemporaryDir home;
    QTemporaryDir temp;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    FallbackFolders() {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    ~FallbackFolders() {
        qputenv("HOME", oldHome);
        qputenv("TMPDIR", oldTemp);
    }
};

// Every name in the folder, hidden ones too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A document under its final name is whole: it opens, or for a report, the PDF is complete.
void expectWhole(const QString& path) {
    if (path.endsWith(".pdf")) {
        EXPECT_TRUE(readFile(path).trimmed().endsWith("%%EOF")) << path.toStdString();
        return;
    }
    TestDocument opened(fakePlugIn());
    QString error;
    EXPECT_TRUE(opened.load(path, error)) << error.toStdString();
}

#define SKIP_WITHOUT(disk)                                                                                   \
    if (!(disk).available()) GTEST_SKIP() << "no disk of its own: " << (disk).reason().toStdString()

// Without --out the document is saved over; on a disk that fills up during that save the document
// stays the one the run started from, and the measured data is kept in the home folder.
TEST(HostAppHeadlessRun, ASaveOverTheDocumentOnAFullDiskKeepsItAndTheResultGoesElsewhere) {
    orvex::test::SmallDisk disk;
    SKIP_WITHOUT(disk);
    FallbackFolders fallback;
    RunFixture f;
    f.folder = disk.path();
    f.make({"ok"}, 20000);
    const QByteArray before = readFile(f.document());
    ASSERT_GT(before.size(), 20000);
    ASSERT_TRUE(disk.fill(8 * 1024));

    EXPECT_EQ(f.run(), HeadlessRunner::kOutputFailed) << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains(f.document() + " cannot be written: No space left on device"))
        << f.errors.toStdString();
    EXPECT_EQ(readFile(f.document()), before);
    expectWhole(f.document());
    for (const QString& name : namesIn(disk.path())) {
        EXPECT_TRUE(name == "filler" || name == "run.xml" || name == "run.pdf") << name.toStdString();
        if (name != "filler") expectWhole(disk.filePath(name));
    }

    const QStringList kept = QDir(fallback.home.path()).entryList({"run-*.xml"});
    ASSERT_EQ(kept.size(), 1) << f.errors.toStdString();
    const QString keptPath = fallback.home.filePath(kept.front());
    EXPECT_TRUE(f.errors.contains("the measured data is kept in " + keptPath + " instead"))
        << f.errors.toStdString();
    EXPECT_TRUE(f.output.contains("Result document: " + keptPath));
    expectWhole(keptPath);
    EXPECT_TRUE(readFile(keptPath).contains("<ResultItem Status=\"1\" Ticks=\"5\""));
}

// With --out on a full disk: no document or report is left there half written, the measured data
// goes to the document's own folder (never over the document), and the message says where and why.
TEST(HostAppHeadlessRun, AFullOutputDiskLeavesNothingHalfWrittenAndKeepsTheResultBesideTheDocument) {
    orvex::test::SmallDisk disk;
    SKIP_WITHOUT(disk);
    FallbackFolders fallback;
    RunFixture f;
    f.make({"ok"}, 20000);
    const QByteArray input = readFile(f.document());
    ASSERT_TRUE(disk.fill(4 * 1024));

    EXPECT_EQ(f.run({"--out", disk.path()}), HeadlessRunner::kOutputFailed) << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains(disk.filePath("run.xml") + " cannot be written: No space left on device"))
        << f.errors.toStdString();
    EXPECT_FALSE(f.errors.contains("Unknown error"));
    for (const QString& name : namesIn(disk.path())) {
        EXPECT_TRUE(name == "filler" || name == "run.xml" || name == "run.pdf") << name.toStdString();
        if (name != "filler") expectWhole(disk.filePath(name));
    }

    EXPECT_EQ(readFile(f.document()), input);
    const QStringList kept = QDir(f.dir.path()).entryList({"run-*.xml"});
    ASSERT_EQ(kept.size(), 1) << f.errors.toStdString();
    const QString keptPath = f.dir.filePath(kept.front());
    EXPECT_TRUE(f.errors.contains("the measured data is kept in " + keptPath + " instead"))
        << f.errors.toStdString();
    expectWhole(keptPath);
    EXPECT_TRUE(readFile(keptPath).contains("<ResultItem Status=\"1\" Ticks=\"5\""));
    // The report, which did not fit either, is beside it.
    if (!QFile::exists(disk.filePath("run.pdf"))) {
        const QStringList reports = QDir(f.dir.path()).entryList({"run-*.pdf"});
        ASSERT_EQ(reports.size(), 1) << f.errors.toStdString();
        EXPECT_TRUE(f.errors.contains("the report is kept in " + f.dir.filePath(reports.front())));
        expectWhole(f.dir.filePath(reports.front()));
    }
}

// An output folder the outputs cannot be written in is found before any channel starts.
TEST(HostAppHeadlessRun, AnOutputFolderThatCannotBeWrittenIsFoundBeforeTheRun) {
    orvex::test::UnwritableFolder folder;
    if (!folder.reason().isEmpty()) GTEST_SKIP() << folder.reason().toStdString();
    RunFixture f;
    f.make({"ok"});
    EXPECT_EQ(f.run({"--out", folder.path()}), HeadlessRunner::kOutputFailed);
    EXPECT_TRUE(f.errors.contains("cannot be written in the folder " + folder.path()))
        << f.errors.toStdString();
    EXPECT_TRUE(f.errors.contains("no test was run"));
    EXPECT_FALSE(f.output.contains("): starting")) << f.output.toStdString();
    EXPECT_TRUE(namesIn(folder.path()).isEmpty());
}

// An --out folder that cannot be made names the system's reason for it, not the answer of a later
// look at a folder that is not there: a read-only disk, a folder without write permission.
TEST(HostAppHeadlessRun, AnOutputFolderThatCannotBeMadeNamesTheSystemsReason) {
    orvex::test::UnwritableFolder folder;
    if (!folder.reason().isEmpty()) GTEST_SKIP() << folder.reason().toStdString();
    const QString reason = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    for (const QString& out : {folder.path() + "/made", folder.path() + "/made/deeper"}) {
        RunFixture f;
        f.make({"ok"});
        EXPECT_EQ(f.run({"--out", out}), HeadlessRunner::kOutputFailed) << out.toStdString();
        EXPECT_TRUE(f.errors.contains("the folder " + out + " cannot be made: " + reason + "; no test was run"))
            << f.errors.toStdString();
        EXPECT_FALSE(f.output.contains("): starting")) << f.output.toStdString();
    }
}

// The --out folders a run makes, however deep, are all removed when it writes nothing; a path
// that a symbolic link leads nowhere gives the system's reason for it, not "File exists".
TEST(HostAppHeadlessRun, MadeOutputFoldersGoAndLinksThatLeadNowhereSayWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath("loop-b"), dir.filePath("loop-a")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop-a"), dir.filePath("loop-b")));
    ASSERT_TRUE(QFile::link(dir.filePath("not-there"), dir.filePath("dangling")));
    const struct {
        const char* name;
        int depth;           // folders to make below the test's folder
        const char* through; // the first of them a link is; empty: none
        const char* reason;  // empty: made
    } cases[] = {
        {"one", 1, "", ""},
        {"sixteen", 16, "", ""},
        {"seventeen", 17, "", ""},
        {"forty", 40, "", ""},
        {"a link loop", 1, "loop-a", "Too many levels of symbolic links"},
        {"a dangling link", 1, "dangling", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = dir.filePath(*c.through ? QString::fromLatin1(c.through) : QStringLiteral("top"));
        for (int level = 1; level < c.depth; ++level)
            path += QStringLiteral("/f%1").arg(level);
        QString reason;
        const bool made = MadeFolders::make(path, &reason);
        EXPECT_EQ(made, !*c.reason) << reason.toStdString();
        if (*c.reason) {
            EXPECT_EQ(reason.toStdString(), c.reason);
        }
        if (made) {
            EXPECT_TRUE(QFileInfo(path).isDir());
        }
        MadeFolders::removeEmpty();
        // Nothing made stays: the test's folder holds only the links it put there.
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.sort();
        EXPECT_EQ(left.join(' ').toStdString(), "dangling loop-a loop-b");
    }
}

// A report named by a link into a folder the run may not write names that folder, where the file
// would go, not the link's own folder.
TEST(HostAppHeadlessRun, AReportLinkedIntoAnUnwritableFolderNamesThatFolder) {
    orvex::test::UnwritableFolder folder;
    if (!folder.reason().isEmpty()) GTEST_SKIP() << folder.reason().toStdString();
    RunFixture f;
    f.make({"ok"});
    QTemporaryDir out;
    ASSERT_TRUE(QFile::link(folder.path() + "/elsewhere.pdf", out.filePath("run.pdf")));
    EXPECT_EQ(f.run({"--out", out.path()}), HeadlessRunner::kOutputFailed);
    EXPECT_TRUE(f.errors.contains("run.pdf leads to " + folder.path() +
                                  "/elsewhere.pdf, which cannot be written "
                                  "in the folder " +
                                  folder.path() + ": "))
        << f.errors.toStdString();
    EXPECT_FALSE(f.errors.contains("in the folder " + out.path())) << f.errors.toStdString();
    EXPECT_FALSE(f.output.contains("): starting")) << f.output.toStdString();
}

TEST(HostAppHeadlessRun, ProgressLinesShowEachChannelsLastRecord) {
    const struct {
        long testId;
        const char* data;
        bool stopped;
        const char* expected;
    } cases[] = {
        {100, "0|499.876|1.25|m|00:00:09|500;0|500.012|1.39|m|00:00:10|500;", false,
         "channel  3  00:00:10  volume 1.39 ml, average rate 500.012 ml/h  running"},
        {200, "0|00:00:00|15-||00:01:02;", true, "channel  3  00:01:02  pressure -15 mmHg  stopped"},
        {300, "0|50|2|m|00:02:00|10|5|30|7.5|False|50;", false,
         "00:02:00  volume 7.5 ml, instant rate 50 ml/h  running"},
        // No record yet (the first look at a run of the remaining channels): no empty values.
        {400, "", false, "channel  3  00:00:00  no reading yet  running"},
        {300, ";", false, "channel  3  00:00:00  no reading yet  running"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(RunProgress::line(3, QString::fromLatin1(c.data), c.testId, c.stopped)
                        .contains(QLatin1String(c.expected)))
            << RunProgress::line(3, QString::fromLatin1(c.data), c.testId, c.stopped).toStdString();
    // A lost channel says so, whatever its stop state.
    EXPECT_TRUE(RunProgress::line(3, "0|0|1|m|00:00:09|0;", 100, false, true).endsWith("  lost"));
    // An auto-start channel armed on its analyzer waits for its pump, however long.
    EXPECT_TRUE(RunProgress::line(3, "", 100, false, false, true).endsWith("  waits for its pump to start"));
}

// ------------------------------------------------------------------ the program

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList& arguments,
                      const QString& plugIn = QStringLiteral(ORVEX_FAKE_PLUGIN),
                      const QProcessEnvironment& extra = {}) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVEX_PLUGIN_PATH", plugIn);
    for (const QString& name : extra.keys())
        env.insert(name, extra.value(name));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVEX_PROGRAM), arguments);
    ProgramRun r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(HostAppProgram, NewSaveAndTestsThroughTheCommandLine) {
    QTemporaryDir dir;
    const auto tests = runProgram({"tests"});
    EXPECT_EQ(tests.status, 0) << tests.err.toStdString();
    EXPECT_TRUE(tests.out.contains("100  Fake flow")) << tests.out.toStdString();
    EXPECT_TRUE(tests.out.contains("200  Fake occlusion"));

    const auto made = runProgram({"new", "--type", "200", "--channels", "4", "-o", dir.filePath("d.xml")});
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(readFile(dir.filePath("d.xml")).contains("<TotalChannels>4</TotalChannels>"));
    const auto saved = runProgram({"save", dir.filePath("d.xml"), "-o", dir.filePath("e.xml")});
    EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(readFile(dir.filePath("d.xml")), readFile(dir.filePath("e.xml")));
}

// The fixture's run.xml after a run of two tests, one failed, with its bytes then, and a new
// document without results beside it (plain.xml).
struct MeasuredDocument : RunFixture {
    QString measured = document();
    QByteArray results;
    QString plain = dir.filePath("plain.xml");
    // False, with a failure, when either could not be made.
    bool prepare() {
        make({"ok", "fail"});
        if (run() != exitstatus::kTestFailed) {
            ADD_FAILURE() << errors.toStdString();
            return false;
        }
        results = readFile(measured);
        return runProgram({"new", "--type", "100", "-o", plain}).status == 0;
    }
};

// `print` writes the report of a stored document, beside it or where -o says, as the window's
// Print report does; never over what it reads (the document, by its name or a link, the plug-in)
// nor over a document with results, each refused with status 2, named, and left as it was.
TEST(HostAppProgram, PrintWritesTheReportAndNeverOverWhatItReadsOrResults) {
    MeasuredDocument f;
    ASSERT_TRUE(f.prepare());
    const QString &plain = f.plain, &measured = f.measured;
    const QString link = f.dir.filePath("link.pdf");
    ASSERT_TRUE(QFile::link(measured, link));
    const QString plugIn = f.dir.filePath("libOrvexQuelo4.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVEX_FAKE_PLUGIN), plugIn));
    const QByteArray plugInBytes = readFile(plugIn);

    const auto printed = runProgram({"print", measured}, plugIn);
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    EXPECT_EQ(printed.out, "Report: " + f.dir.filePath("run.pdf") + "\n");
    EXPECT_TRUE(readFile(f.dir.filePath("run.pdf")).startsWith("%PDF"));
    const auto elsewhere = runProgram({"print", measured, "-o", f.dir.filePath("copy.pdf")}, plugIn);
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err.toStdString();
    EXPECT_TRUE(readFile(f.dir.filePath("copy.pdf")).startsWith("%PDF"));

    const struct {
        QStringList arguments;
        QString said;
    } refused[] = {
        {{"print", measured, "-o", measured}, "the report " + measured + " would be written over the test document "},
        {{"print", measured, "-o", link}, "would be written over the test document " + measured + " (" + link +
                                              " is a symbolic link to " + measured + ")"},
        {{"print", plain, "-o", measured}, measured + " holds the results of 2 tests (elements 1 and 2); print would "
                                                      "replace it with the report"},
        {{"print", measured, "-o", plugIn}, "would be written over the plug-in library " + plugIn},
    };
    for (const auto& c : refused) {
        const auto r = runProgram(c.arguments, plugIn);
        EXPECT_EQ(r.status, exitstatus::kUsage) << c.arguments.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("orvex: ") && r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("; nothing was printed")) << r.err.toStdString();
    }
    EXPECT_EQ(readFile(measured), f.results);
    EXPECT_EQ(readFile(plugIn), plugInBytes);
    EXPECT_EQ(runProgram({"print", f.dir.filePath("none.xml")}, plugIn).status, exitstatus::kDocument);
}

// `print -o` replaces only a report (a PDF file) without a word: over a test document, with
// results or without, or any other file it is refused with status 2, naming the file and --force,
// and the file is left as it was. Before, a document without results at -o (the user's own test
// document, `print results/flow.xml -o flow.xml`) was replaced by the PDF with status 0, and every
// later command on it said only "is empty or is not XML". --force replaces it; a command that then
// meets the PDF where it expects a document says that it is a PDF file.
TEST(HostAppProgram, PrintReplacesOnlyAReportUnlessForced) {
    MeasuredDocument f;
    ASSERT_TRUE(f.prepare());
    const QString plugIn = f.dir.filePath("libOrvexQuelo4.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVEX_FAKE_PLUGIN), plugIn));
    const QString notes = f.dir.filePath("notes.txt");
    {
        QFile n(notes);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("pump 7: service due\n");
    }
    const QByteArray plainBytes = readFile(f.plain), notesBytes = readFile(notes);
    const QString report = f.dir.filePath("old.pdf");
    ASSERT_EQ(runProgram({"print", f.measured, "-o", report}, plugIn).status, 0);

    const struct {
        QString target;
        QString said;
    } refused[] = {
        {f.plain, f.plain + " is a test document, not a report"},
        {notes, notes + " is not a report (not a PDF file)"},
    };
    for (const auto& c : refused) {
        const auto r = runProgram({"print", f.measured, "-o", c.target}, plugIn);
        EXPECT_EQ(r.status, exitstatus::kUsage) << c.target.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("orvex: " + c.said +
                                   "; print would replace it with the report: give -o "
                                   "another name, or add --force to replace it; nothing "
                                   "was printed"))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(readFile(f.plain), plainBytes);
    EXPECT_EQ(readFile(notes), notesBytes);

    // A report there is replaced; --force replaces any other file, never what print reads.
    EXPECT_EQ(runProgram({"print", f.measured, "-o", report}, plugIn).status, 0);
    const auto self = runProgram({"print", f.measured, "-o", f.measured, "--force"}, plugIn);
    EXPECT_EQ(self.status, exitstatus::kUsage) << self.err.toStdString();
    EXPECT_EQ(readFile(f.measured), f.results);
    const auto forced = runProgram({"print", f.measured, "-o", f.plain, "--force"}, plugIn);
    ASSERT_EQ(forced.status, 0) << forced.err.toStdString();
    EXPECT_TRUE(readFile(f.plain).startsWith("%PDF-"));

    // The PDF where a document is expected.
    const QString pdfSaid = f.plain + " is a PDF file (a report), not a test document";
    for (const QStringList& arguments : {QStringList{"print", f.plain, "-o", f.dir.filePath("again.pdf")},
                                         QStringList{"save", f.plain, "-o", f.dir.filePath("again.xml")}}) {
        const auto r = runProgram(arguments, plugIn);
        EXPECT_EQ(r.status, exitstatus::kDocument) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(pdfSaid)) << r.err.toStdString();
    }
    const auto over = runProgram({"new", "--type", "100", "-o", f.plain}, plugIn);
    EXPECT_EQ(over.status, exitstatus::kUsage);
    EXPECT_TRUE(over.err.contains(f.plain + " is not a test document (it is a PDF file, a report); new would "
                                            "replace it"))
        << over.err.toStdString();
}

// A file that is no regular file at -o (a device node, a named pipe, a socket) is never replaced
// by the document or the report: print, new and save refuse it with or without --force, naming it
// and what it is, and a run whose report would go there is refused before any channel starts. A
// device's size is 0, as a new empty file's, which once let it through: run as root, "-o
// /dev/null" would have replaced the machine's. The device node is made with mknod (root only;
// skipped elsewhere).
TEST(HostAppProgram, ADeviceAPipeOrASocketAtDashOIsNeverReplaced) {
    MeasuredDocument f;
    ASSERT_TRUE(f.prepare());
    struct Node {
        QString path;
        unsigned type;
        const char* what;
    };
    std::vector<Node> nodes;
    const QString fifo = f.dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0) << std::strerror(errno);
    nodes.push_back({fifo, S_IFIFO, "a named pipe (FIFO)"});
    const QString socketPath = f.dir.filePath("sock");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<size_t>(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    nodes.push_back({socketPath, S_IFSOCK, "a socket"});
    const QString device = f.dir.filePath("nul"); // the numbers of /dev/null
    const bool mayMakeDevices =
        ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (mayMakeDevices) nodes.push_back({device, S_IFCHR, "a character device"});

    for (const Node& node : nodes) {
        const QList<QStringList> commands = {
            {"print", f.measured, "-o", node.path},          {"print", f.measured, "-o", node.path, "--force"},
            {"new", "--type", "100", "-o", node.path},       {"new", "--type", "100", "-o", node.path, "--force"},
            {"save", f.plain, "-o", node.path},              {"save", f.plain, "-o", node.path, "--force"},
        };
        for (const QStringList& arguments : commands) {
            const std::string what = arguments.join(' ').toStdString();
            const auto r = runProgram(arguments);
            EXPECT_EQ(r.status, exitstatus::kOutputFailed) << what << ": " << r.err.toStdString();
            // "The report X could not be written: it is ..." (print), "X cannot be written: it is ..."
            const QString said = QStringLiteral(" be written: it is ") + QLatin1String(node.what) +
                                 QStringLiteral(", and only a regular file is replaced by a written file");
            EXPECT_TRUE(r.err.contains(node.path + QStringLiteral(" could not") + said) ||
                        r.err.contains(node.path + QStringLiteral(" cannot") + said))
                << what << ": " << r.err.toStdString();
            struct stat seen {};
            ASSERT_EQ(::lstat(QFile::encodeName(node.path).constData(), &seen), 0) << what;
            EXPECT_EQ(seen.st_mode & S_IFMT, node.type) << what << ": it was replaced";
            EXPECT_EQ(namesIn(f.dir.path()).filter(QStringLiteral(".") + QFileInfo(node.path).fileName()).size(), 0)
                << what << ": a new file was left beside it";
        }
    }
    ::close(listening);

    // A run whose report would go to a pipe is refused before anything starts.
    RunFixture run;
    run.make({"ok"});
    const QString out = run.dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const QString report = out + QStringLiteral("/run.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(report).constData(), 0666), 0);
    EXPECT_EQ(run.run({"--out", out}), HeadlessRunner::kOutputFailed) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("run.pdf cannot be written in the folder " + out +
                                    ": it is a named pipe (FIFO), and only a regular file is replaced"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("no test was run"));
    EXPECT_FALSE(run.output.contains("): starting")) << run.output.toStdString();
    struct stat seen {};
    ASSERT_EQ(::lstat(QFile::encodeName(report).constData(), &seen), 0);
    EXPECT_TRUE(S_ISFIFO(seen.st_mode));
    if (!mayMakeDevices) GTEST_SKIP() << "the device node case needs root (mknod)";
}

// A time scale the clock cannot take would run the test at real time while the user expects it
// scaled: `run` refuses it before anything (the document is not even opened), naming it and the
// range; one it can take goes on (here to the missing document). Commands that run no test do
// not mind it.
TEST(HostAppProgram, ARunRefusesATimeScaleItCannotTake) {
    QTemporaryDir dir;
    const QString none = dir.filePath("none.xml");
    const auto withScale = [](const QString& scale) {
        QProcessEnvironment env;
        env.insert("ORVEX_TIME_SCALE", scale);
        return env;
    };
    for (const QString scale : {"abc", "0", "-5", "1e9", "nan", "60x"}) {
        const auto r = runProgram({"run", none, "--channels", "3:1=1"}, ORVEX_FAKE_PLUGIN, withScale(scale));
        EXPECT_EQ(r.status, Program::kUsage) << scale.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("orvex: ORVEX_TIME_SCALE=\"" + scale +
                                   "\" is not a time scale: it takes a number from 0.001 to 100000"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("; no test was run")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("does not exist")) << r.err.toStdString();
    }
    for (const QString scale : {"60", "0.5", ""}) {
        const auto r = runProgram({"run", none, "--channels", "3:1=1"}, ORVEX_FAKE_PLUGIN, withScale(scale));
        EXPECT_EQ(r.status, Program::kDocument) << scale.toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("time scale")) << r.err.toStdString();
    }
    const auto made = runProgram({"new", "--type", "100", "-o", dir.filePath("d.xml")}, ORVEX_FAKE_PLUGIN,
                                 withScale("abc"));
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
}

// `new` and `save` replace a file that holds results, or one that is no test document, only
// with --force: without it they end with status 2, name the file and what it holds, and leave it
// as it was. A document without results, an empty file and a document saved over itself are
// replaced as before.
TEST(HostAppProgram, NewAndSaveReplaceResultsOnlyWhenForced) {
    MeasuredDocument f;
    ASSERT_TRUE(f.prepare());
    const QString &plain = f.plain, &measured = f.measured;
    const QByteArray& results = f.results;
    ASSERT_EQ(results.count("<ResultItem "), 2) << results.toStdString();
    const QString notes = f.dir.filePath("notes.txt");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pump 7: serial 0815, checked\n");
    }
    const QString empty = f.dir.filePath("empty.xml");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));

    const struct {
        QStringList arguments;
        int status;
        QString said;     // on the error output
        QString target;   // the file written
        int resultsAfter; // the results it holds then
    } cases[] = {
        {{"new", "--type", "100", "-o", measured}, 2,
         measured + " holds the results of 2 tests (elements 1 and 2); new would replace it: give -o another "
                    "name, or add --force to replace it",
         measured, 2},
        {{"save", plain, "-o", measured}, 2, measured + " holds the results of 2 tests (elements 1 and 2); save would",
         measured, 2},
        {{"new", "--type", "100", "-o", notes}, 2, notes + " is not a test document (is empty or is not XML); new",
         measured, 2},
        {{"save", measured, "-o", measured}, 0, QString(), measured, 2},
        {{"new", "--type", "100", "-o", empty}, 0, QString(), empty, 0},
        {{"new", "--type", "200", "-o", plain}, 0, QString(), plain, 0},
        {{"save", plain, "-o", notes, "--force"}, 0, QString(), notes, 0},
        {{"new", "--type", "100", "-o", measured, "--force"}, 0, QString(), measured, 0},
    };
    for (const auto& c : cases) {
        const QByteArray before = readFile(measured) + readFile(notes);
        const auto r = runProgram(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString() + ": " + r.err.toStdString();
        EXPECT_EQ(r.status, c.status) << shown;
        if (c.status != 0) {
            EXPECT_TRUE(r.err.contains("orvex: " + c.said)) << shown;
            EXPECT_EQ(readFile(measured) + readFile(notes), before) << shown;
        }
        EXPECT_TRUE(readFile(c.target).startsWith("<?xml")) << shown;
        EXPECT_EQ(readFile(c.target).count("<ResultItem "), c.resultsAfter) << shown;
    }
    EXPECT_EQ(readFile(plain).count("TestID=\"200\""), 1);
}

// --version (or version) says the program's version and the commit of the sources it was built
// from, without the plug-in or a display; a lab tells builds apart by it.
TEST(HostAppProgram, TheVersionNamesTheCommitOfTheBuild) {
    QTemporaryDir dir;
    QProcess git;
    git.start("git", {"-C", qEnvironmentVariable("ORVEX_SOURCE_DIR"), "rev-parse", "HEAD"});
    const bool haveGit = git.waitForFinished(30000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
    const QString head = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
    for (const QString word : {"--version", "version"}) {
        // No plug-in where it is looked for: the version needs none.
        const auto r = runProgram({word}, dir.filePath("libOrvexQuelo4.so"));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("orvex " + BuildInfo::version() + " (commit ")) << r.out.toStdString();
        EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
        // The commit the build was made from: a full hash the checkout knows, HEAD or a commit
        // before it (one may have been made since the build).
        const QString commit = r.out.section("(commit ", 1).left(40);
        if (haveGit) {
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(commit).hasMatch()) << r.out.toStdString();
            QProcess ancestor;
            ancestor.start("git", {"-C", qEnvironmentVariable("ORVEX_SOURCE_DIR"), "merge-base", "--is-ancestor",
                                   commit, head});
            ASSERT_TRUE(ancestor.waitForFinished(30000));
            EXPECT_EQ(ancestor.exitCode(), 0) << r.out.toStdString() << " is not HEAD (" << head.toStdString()
                                              << ") or a commit before it";
        }
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(HostAppProgram, RefusesClearlyWithoutThePlugInOrWithBadArguments) {
    QTemporaryDir dir;
    const auto noPlugIn = runProgram({"tests"}, dir.filePath("libOrvexQuelo4.so"));
    EXPECT_EQ(noPlugIn.status, Program::kNoPlugIn);
    EXPECT_TRUE(noPlugIn.err.contains("libOrvexQuelo4.so does not exist")) << noPlugIn.err.toStdString();
    const auto usage = runProgram({"new", "--type", "7"});
    EXPECT_EQ(usage.status, Program::kUsage);
    EXPECT_TRUE(usage.err.contains("usage:"));
    const auto noDocument = runProgram({"run", dir.filePath("none.xml"), "--channels", "3:1=1"});
    EXPECT_EQ(noDocument.status, Program::kDocument);
    EXPECT_TRUE(noDocument.err.contains("none.xml does not exist")) << noDocument.err.toStdString();
}

// ------------------------------------------------------------------ the window

// The toolbar's "New test" button opens its menu at a click; the arrow that says so stands apart
// from its text (it touched the text's last letter).
TEST(HostAppWindow, TheNewTestButtonsArrowStandsApartFromItsText) {
    TestDocument doc(fakePlugIn());
    MainWindow window(fakePlugIn(), doc);
    window.resize(800, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton* button = nullptr;
    for (auto* b : window.findChildren<QToolButton*>())
        if (b->text() == "New test") button = b;
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->menu());
    orvex::test::screenshot(*window.findChild<QToolBar*>(), "host", "toolbar");
    const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(orvex::test::screenshotDir("host") + "/new-test-button.png");
    // The dark pixels in groups that touch (the letters, the arrow): the arrow is the rightmost
    // group, no wider than the style's arrow, and two columns at least stand between it and the
    // text.
    const int w = shot.width(), h = shot.height();
    std::vector<int> group(static_cast<size_t>(w * h), -1);
    const auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 150; };
    struct Extent {
        int left, right;
    };
    std::vector<Extent> groups;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (!dark(x0, y0) || group[static_cast<size_t>(y0 * w + x0)] >= 0) continue;
            const int id = static_cast<int>(groups.size());
            groups.push_back({x0, x0});
            std::vector<QPoint> todo{{x0, y0}};
            group[static_cast<size_t>(y0 * w + x0)] = id;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                groups.back().left = std::min(groups.back().left, p.x());
                groups.back().right = std::max(groups.back().right, p.x());
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx, y = p.y() + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h || !dark(x, y)) continue;
                        int& g = group[static_cast<size_t>(y * w + x)];
                        if (g >= 0) continue;
                        g = id;
                        todo.push_back({x, y});
                    }
            }
        }
    ASSERT_GE(groups.size(), 2u);
    const auto arrow = std::max_element(groups.begin(), groups.end(),
                                        [](const Extent& a, const Extent& b) { return a.right < b.right; });
    int textRight = -1;
    for (auto g = groups.begin(); g != groups.end(); ++g)
        if (g != arrow) textRight = std::max(textRight, g->right);
    const int indicator = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    EXPECT_LE(arrow->right - arrow->left + 1, indicator) << "the arrow and the text's last letter touch";
    EXPECT_GE(arrow->left - textRight - 1, 2)
        << "text ends at " << textRight << ", arrow starts at " << arrow->left;
    EXPECT_LT(arrow->right, w - 1);
}

// A run in the window leaves the notes its result gives (its program's standstills, the demands
// its PCA Trigger button gave) in the result's comment, as a headless run leaves its own: stored
// with the document, printed in the report; the user's own lines stay, and a later run's notes
// replace an earlier run's, a headless run's among them.
TEST(HostAppWindow, AWindowRunLeavesItsNotesInTheResult) {
    QTemporaryDir dir;
    TestDocument doc(fakePlugIn());
    QString error;
    ASSERT_TRUE(doc.addTest(100, 1, QString(), error));
    QString text = doc.xml();
    text.replace(QStringLiteral("<Behaviour>ok</Behaviour>"), QStringLiteral("<Behaviour>notes</Behaviour>"));
    ASSERT_TRUE(doc.loadText(text, error)) << error.toStdString();
    const auto element = doc.elements().front();
    element->Result()->SetComment(
        QStringLiteral("The lab's own line\nHeadless run: Orvex stood still for 99 s of real time."));
    MainWindow window(fakePlugIn(), doc);
    window.show();
    window.selectElement(0);
    GuideDriver driver;
    driver.start();
    window.runSelected();
    driver.stop();
    const QString expected = QStringLiteral(
        "The lab's own line\n"
        "Window run: Orvex stood still for 12 s of real time.\n"
        "Window run: Bolus demand to channel 1: given in second 20 of the channel, answered by bolus 1, "
        "which began in second 20.");
    EXPECT_EQ(element->Result()->Comment().toStdString(), expected.toStdString());

    ASSERT_TRUE(window.saveDocument(dir.filePath("w.xml")));
    ASSERT_TRUE(window.printReport(dir.filePath("w.pdf")));
    const QString report = orvex::test::pdfText(dir.filePath("w.pdf")).simplified();
    EXPECT_TRUE(report.contains("Window run: Bolus demand to channel 1: given in second 20 of the channel"))
        << report.toStdString();
    TestDocument reopened(fakePlugIn());
    ASSERT_TRUE(reopened.load(dir.filePath("w.xml"), error)) << error.toStdString();
    EXPECT_EQ(reopened.elements().front()->Result()->Comment().toStdString(), expected.toStdString());
}

TEST(HostAppWindow, ListsTheDocumentAndRunsTheChosenElement) {
    QTemporaryDir dir;
    TestDocument doc(fakePlugIn());
    MainWindow window(fakePlugIn(), doc);
    window.show();
    window.addTest(100);
    window.addTest(200);
    ASSERT_EQ(window.elementList()->count(), 2);
    EXPECT_EQ(window.selectedIndex(), 1);
    EXPECT_TRUE(window.isModified());
    EXPECT_TRUE(window.windowTitle().contains("*"));

    // The element's test guide window is modal: drive it as the headless runs do.
    window.selectElement(0);
    GuideDriver driver;
    driver.start();
    window.runSelected();
    driver.stop();
    EXPECT_TRUE(driver.runEnded());
    EXPECT_EQ(doc.elements().at(0)->Result()->Status(), 1);
    EXPECT_TRUE(window.elementList()->item(0)->text().contains("[Passed]"));

    ASSERT_TRUE(window.saveDocument(dir.filePath("w.xml")));
    EXPECT_FALSE(window.isModified());
    ASSERT_TRUE(window.printReport(dir.filePath("w.pdf")));
    EXPECT_TRUE(readFile(dir.filePath("w.pdf")).startsWith("%PDF"));
    window.removeTest();
    EXPECT_EQ(window.elementList()->count(), 1);
    ASSERT_TRUE(window.openDocument(dir.filePath("w.xml")));
    EXPECT_EQ(window.elementList()->count(), 2);
}

} // namespace
