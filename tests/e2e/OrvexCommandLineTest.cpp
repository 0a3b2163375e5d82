// The host program as a new user meets it on the command line, against the simulated analyzers:
// a table of what such a user tried, each with the exit status and the message the program must
// give. The help, the program without a display, a run's normal end, documents that cannot be
// read, and options that do not fit together.
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HostProgram.h"
#include "tests/support/ReportText.h"
#include "tests/support/SimulatorSuite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr double kScale = 60;

// The program with the test's registry (the simulator's ports), link server and clock; the
// "NAME=value" settings of `set` added, the environment names in `unset` removed.
orvex::test::ProgramRun runOrvex(const QStringList& arguments, const QStringList& unset = {},
                                 const QStringList& set = {}) {
    QProcessEnvironment env;
    env.insert("ORVEX_TIME_SCALE", QString::number(kScale));
    for (const QString& s : set)
        env.insert(s.section('=', 0, 0), s.section('=', 1));
    return orvex::test::runHostProgram(arguments, env, unset);
}

// No display of any kind: what a lab machine without a desktop, or a remote shell, gives.
const QStringList kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Where a case's message is: the error output, the output, the text of the report the run wrote
// ({dir}/out/<document>.pdf), the result document it wrote ({dir}/out/<document>.xml), or the
// names in the case's folder after it, one a line (what it left there; the name to be absent is
// looked for there, not in the outputs).
enum class Where { Err, Out, Report, Document, Folder };

struct SeenCase {
    const char* name;
    // "{dir}" is the case's folder, "{flow}" a one-channel Flow document there (600 mL/h until
    // 1 mL), "{badlimit}" the same with the High and Low of its average flow limit swapped by
    // hand, "{flow2}" the same with two channels, "{timed}" one channel at 60 mL/h stopped after
    // 4 min (a few seconds at the tests' clock: long enough for a round of progress lines), "{dual}" a Dual Flow document whose pump changes rate after 1 mL (the simulated one
    // does after 5 mL), "{pca}" a PCA document of 1 mL at 10 mL/h, "{com1}" and "{com2}" the two simulated
    // analyzers' COM numbers.
    QStringList arguments;
    QStringList unset;
    QStringList set;
    int status;
    Where where;         // where the message is
    const char* message; // it holds it
    const char* absent;  // and not this, when given (nor the report or document it is in)
    bool oneLine;        // the error output is the one line of the message
};

void PrintTo(const SeenCase& c, std::ostream* os) {
    *os << c.name;
}

class Seen : public orvex::test::SimulatorSuite<::testing::TestWithParam<SeenCase>> {
protected:
    static void SetUpTestSuite() { startAnalyzers(2, kScale, {"--noise", "1"}); }

    QString fill(QString text) const {
        const QList<int> ports = analyzers->comPorts();
        return text.replace("{dir}", dir.path())
            .replace("{flow}", dir.filePath("flow.xml"))
            .replace("{flow2}", dir.filePath("flow2.xml"))
            .replace("{badlimit}", dir.filePath("badlimit.xml"))
            .replace("{timed}", dir.filePath("timed.xml"))
            .replace("{dual}", dir.filePath("dual.xml"))
            .replace("{pca}", dir.filePath("pca.xml"))
            .replace("{com1}", QString::number(ports.value(0)))
            .replace("{com2}", QString::number(ports.value(1)));
    }
    bool write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    QTemporaryDir dir;
};

TEST_P(Seen, EndsWithItsStatusAndAMessageAUserCanActOn) {
    const SeenCase& c = GetParam();
    ASSERT_EQ(analyzers->comPorts().size(), 2);
    const auto made = runOrvex({"new", "--type", "100", "--row", "600#1#0#00:00:00", "-o", fill("{flow}")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    if (c.arguments.contains("{flow2}")) {
        const auto two = runOrvex(
            {"new", "--type", "100", "--channels", "2", "--row", "600#1#0#00:00:00", "-o", fill("{flow2}")});
        ASSERT_EQ(two.status, 0) << two.err.toStdString();
    }
    const QList<QStringList> others{
        {"{timed}", "new", "--type", "100", "--row", "60#100#1#00:04:00", "-o", "{timed}"},
        {"{dual}", "new", "--type", "300", "--row", "20#50#1#1#0#00:00:00", "-o", "{dual}"},
        {"{pca}", "new", "--type", "400", "--row", "0#10#00:30#1#1#0#0#00:00:00", "-o", "{pca}"}};
    for (const QStringList& other : others) {
        if (!c.arguments.contains(other.first())) continue;
        QStringList making;
        for (const QString& a : other.mid(1))
            making << fill(a);
        const auto made = runOrvex(making);
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
    }
    if (c.arguments.contains("{badlimit}")) {
        QFile flow(fill("{flow}"));
        ASSERT_TRUE(flow.open(QIODevice::ReadOnly));
        QByteArray xml = flow.readAll();
        const QByteArray limit = R"x(Key="MAVGFR" Unit="ml/h" Expression="X+(X*Y%)" High="25" Low="-25")x";
        ASSERT_TRUE(xml.contains(limit)) << xml.toStdString();
        xml.replace(limit, R"x(Key="MAVGFR" Unit="ml/h" Expression="X+(X*Y%)" High="-25" Low="25")x");
        ASSERT_TRUE(write("badlimit.xml", xml));
    }
    ASSERT_TRUE(write("empty.xml", ""));
    ASSERT_TRUE(write("words.xml", "Flow test of pump 7, channel 1\n"));

    QStringList arguments;
    for (const QString& a : c.arguments)
        arguments << fill(a);
    const auto f = runOrvex(arguments, c.unset, c.set);
    const std::string shown = "orvex " + arguments.join(' ').toStdString() + "\n--- output:\n" +
                              f.out.toStdString() + "--- error output:\n" + f.err.toStdString();
    EXPECT_EQ(f.status, c.status) << shown;
    const QString written = dir.filePath("out/" + QFileInfo(arguments.value(1)).completeBaseName());
    const QString stream =
        c.where == Where::Out        ? f.out
        : c.where == Where::Report   ? orvex::test::pdfText(written + ".pdf")
        : c.where == Where::Document ? QString::fromUtf8(orvex::test::fileBytes(written + ".xml"))
        : c.where == Where::Folder   ? QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('\n')
                                     : f.err;
    EXPECT_TRUE(stream.contains(fill(QString::fromUtf8(c.message))))
        << shown << "\n--- where the message is:\n"
        << stream.toStdString();
    if (c.absent && c.where == Where::Folder) {
        EXPECT_FALSE(stream.split('\n').contains(c.absent)) << shown << "\n--- the folder:\n" << stream.toStdString();
    } else if (c.absent) {
        EXPECT_FALSE(f.out.contains(c.absent) || f.err.contains(c.absent)) << shown;
        EXPECT_FALSE(stream.contains(c.absent)) << shown << "\n--- where the message is:\n" << stream.toStdString();
    }
    if (c.oneLine) {
        EXPECT_EQ(f.err.trimmed().count('\n'), 0) << shown;
    }
    // Qt's notice of a missing runtime folder is no concern of the user's, nor the offscreen
    // platform's of the size limits it cannot pass on.
    EXPECT_FALSE(f.err.contains("XDG_RUNTIME_DIR")) << shown;
    EXPECT_FALSE(f.err.contains("propagateSizeHints")) << shown;
}

const QStringList kNoRuntimeFolder = QStringList(kNoDisplay) << "XDG_RUNTIME_DIR";

INSTANTIATE_TEST_SUITE_P(
    OrvexCommandLine, Seen,
    ::testing::Values(
        // The help, of the program and of each command, on the output with exit status 0.
        SeenCase{"HelpOption", {"--help"}, {}, {}, 0, Where::Out, "Exit status (the same for every command):", nullptr, false},
        SeenCase{"ShortHelpOption", {"-h"}, {}, {}, 0, Where::Out, "orvex help [COMMAND]", nullptr, false},
        SeenCase{"HelpOfNew", {"new", "--help"}, {}, {}, 0, Where::Out, "RATE#VOLUME#STOP#TIME", nullptr, false},
        SeenCase{"HelpOfTests", {"tests", "--help"}, {}, {}, 0, Where::Out, "Lists the test types", nullptr, false},
        SeenCase{"HelpOfRun", {"run", "--help"}, {}, {}, 0, Where::Out, "KEY      the channel on that analyzer", nullptr, false},
        SeenCase{"HelpOfSave", {"save", "--help"}, {}, {}, 0, Where::Out, "orvex save DOCUMENT -o DOCUMENT", nullptr, false},
        SeenCase{"HelpCommandWithoutADisplay", {"help"}, kNoDisplay, {}, 0, Where::Out, "ORVEX_TIME_SCALE", nullptr, false},
        SeenCase{"HelpOfACommand", {"help", "run"}, {}, {}, 0, Where::Out, "--trigger SECONDS,...", nullptr, false},
        // The window without a display: one line, exit status 2.
        SeenCase{"WindowWithoutADisplay", {"{flow}"}, kNoDisplay, {}, 2, Where::Err,
                 "orvex: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set", nullptr, true},
        SeenCase{"WindowWithADisplayThatCannotBeOpened", {"{flow}"}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {"DISPLAY=:97"}, 2, Where::Err,
                 "orvex: the window needs a display, and none could be opened (DISPLAY=\":97\"", nullptr, true},
        // The headless commands with no display and no runtime folder, as they are.
        SeenCase{"TestsWithoutADisplay", {"tests"}, kNoRuntimeFolder, {}, 0, Where::Out, "100  Flow test", nullptr, false},
        // A run's normal end: each channel's stop a note of the run, not a message box's text.
        SeenCase{"ANormalEndIsANoteOfTheRun",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out", "--screenshots"},
                 kNoRuntimeFolder, {}, 0, Where::Out, "Note: channel 1 stopped: volume reached\n",
                 "stopped due to the volume", false},
        // Documents that cannot be read: the file named and why, exit status 6.
        SeenCase{"AMissingDocument", {"save", "{dir}/missing.xml", "-o", "{dir}/copy.xml"}, {}, {}, 6, Where::Err,
                 "orvex: {dir}/missing.xml does not exist", nullptr, true},
        SeenCase{"AnEmptyDocument", {"run", "{dir}/empty.xml", "--channels", "{com1}:1=1"}, {}, {}, 6, Where::Err,
                 "orvex: {dir}/empty.xml is empty or is not XML", nullptr, true},
        SeenCase{"ADocumentThatIsNotXml", {"save", "{dir}/words.xml", "-o", "{dir}/copy.xml"}, {}, {}, 6, Where::Err,
                 "orvex: {dir}/words.xml is empty or is not XML", nullptr, true},
        // A document that cannot be written where it goes is an output that failed: exit status 4,
        // the system's reason given (here the folder is a file).
        SeenCase{"NewIntoAFolderThatCannotBeWritten", {"new", "--type", "100", "-o", "{dir}/words.xml/new.xml"}, {}, {},
                 4, Where::Err, "orvex: {dir}/words.xml/new.xml cannot be written: Not a directory", nullptr, true},
        SeenCase{"SaveIntoAFolderThatCannotBeWritten", {"save", "{flow}", "-o", "{dir}/words.xml/copy.xml"}, {}, {}, 4,
                 Where::Err, "orvex: {dir}/words.xml/copy.xml cannot be written: Not a directory", nullptr, true},
        // --channels on a port --ports leaves out: both named, before anything runs.
        SeenCase{"ChannelsOnAPortThatPortsDoesNotList",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com2}:1=1"}, {}, {}, 2, Where::Err,
                 "orvex: --channels names COM{com2} ({com2}:1=1), which --ports does not list ({com1})",
                 "No analyzer", false},
        // A bolus demand for a test that has none: the element's type named, nothing run.
        SeenCase{"TriggerOnATestWithoutOne",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--trigger", "30", "--out",
                  "{dir}/out"},
                 {}, {}, 2, Where::Err,
                 "orvex: --trigger gives the bolus demands of a PCA test (type 400), and no test of the document "
                 "is one: element 1 (Flow test) is of type 100 (Flow), which has no trigger; no test was run",
                 "): starting", true},
        // Channel mistakes, each refused before anything starts or is written: one analyzer channel
        // for two test channels, a test channel given twice, a key that is no channel of an analyzer.
        SeenCase{"OneAnalyzerChannelForTwoTestChannels",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:1=2", "--out", "{dir}/out"},
                 {}, {}, 2, Where::Err,
                 "orvex: --channels gives COM{com1} channel 1 for test channels 1 and 2: an analyzer channel runs "
                 "one test channel",
                 "Not run", false},
        SeenCase{"ATestChannelGivenTwice",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:2=1", "--out", "{dir}/out"},
                 {}, {}, 2, Where::Err, "orvex: test channel 1 is given twice", "Not run", false},
        SeenCase{"AKeyBeyondFour", {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:5=1"}, {}, {}, 2, Where::Err,
                 "orvex: bad channel \"{com1}:5=1\": the key is the channel on the analyzer, 1 to 4", "Not run", false},
        // A channel choice the test refuses: which test channel and why, not only "refused".
        SeenCase{"FewerChannelsThanTheDocumentsTestHas",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 3,
                 Where::Err,
                 "orvex: element 1 (Flow test) could not start: Test channel 2 has no analyzer channel: the "
                 "document's test has 2 channels and does not allow fewer",
                 "The channel choice was refused", false},
        // A misspelt command is no document the window could open, with a display or without:
        // the word named, the commands listed, exit status 2.
        SeenCase{"AMisspeltCommandWithoutADisplay", {"tset"}, kNoDisplay, {}, 2, Where::Err,
                 "orvex: unknown command \"tset\", and no file of that name: the commands are tests, new, save, run, "
                 "print and help", "needs a display", false},
        SeenCase{"AMisspeltCommandWithADisplay", {"helpp"}, {}, {"QT_QPA_PLATFORM=offscreen"}, 2, Where::Err,
                 "orvex: unknown command \"helpp\"", "does not exist", false},
        // What a run prints: no test hook's counts; the rate named for what it is; a channel that
        // ends on its time says so as one that ends on its volume does.
        SeenCase{"ARunPrintsNoTestHook",
                 {"run", "{timed}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 0,
                 Where::Out, "ml, average rate ", "result ticks", false},
        SeenCase{"AChannelThatEndsOnItsTimeSaysSo",
                 {"run", "{timed}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 0,
                 Where::Out, "Note: channel 1 stopped: time reached\n", nullptr, false},
        // No analyzer on a port: the device its COM number stands for, and why.
        SeenCase{"NoAnalyzerNamesTheDeviceAndWhy",
                 {"run", "{flow}", "--ports", "45", "--channels", "45:1=1", "--out", "{dir}/out"}, {}, {}, 3, Where::Err,
                 "No analyzer was found on COM45 (/dev/ttyS44: no such device)", nullptr, false},
        // The report says what it is: the document, the run's start and end, the analyzer, and
        // the page numbers.
        SeenCase{"TheReportIsHeadedByTheDocumentAndTheRun",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 0,
                 Where::Report, "Test document: flow.xml\nRun: ", nullptr, false},
        SeenCase{"TheReportNamesTheAnalyzerByItsCom",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 0,
                 Where::Report, "Analyzer COM{com1}: serial ", nullptr, false},
        // Both analyzers found, the channel on the second: the report's caption and the document's
        // records know the run's one analyzer only, by its number in the search as the channel
        // choice and the window call it.
        SeenCase{"TheReportNumbersOnlyTheAnalyzersTheRunUsed",
                 {"run", "{flow}", "--ports", "{com1},{com2}", "--channels", "{com2}:1=1", "--out", "{dir}/out"}, {},
                 {}, 0, Where::Report, "Quelo4 Plus #2", "Quelo4 Plus #1", false},
        SeenCase{"TheDocumentKeepsOnlyTheAnalyzersTheRunUsed",
                 {"run", "{flow}", "--ports", "{com1},{com2}", "--channels", "{com2}:1=1", "--out", "{dir}/out"}, {},
                 {}, 0, Where::Document,
                 "SerialNumber=\"10002\"", "SerialNumber=\"10001\"", false},
        SeenCase{"TheDocumentNumbersTheAnalyzerAsTheSearchDid",
                 {"run", "{flow}", "--ports", "{com1},{com2}", "--channels", "{com2}:1=1", "--out", "{dir}/out"}, {},
                 {}, 0, Where::Document, "Name=\"Quelo-4 Plus #2\"", "Quelo-4 Plus #1", false},
        SeenCase{"TheReportsPagesAreNumbered",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 0,
                 Where::Report, "\u2013 page 1 of ", nullptr, false},
        // A test that ran to its end and failed (the pump did not change its rate where the
        // document expects it): a status of its own.
        SeenCase{"AFailedTestHasAStatusOfItsOwn",
                 {"run", "{dual}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 1,
                 Where::Out, "Element 1 (Dual Flow rate test): Failed", nullptr, false},
        // It says what failed, under the judgement, and so does the report's head: here the
        // channel stopped by its volume in its primary phase, whose secondary phase has no
        // reading (never judged on the zeros it holds).
        SeenCase{"AFailedRunSaysWhatFailed",
                 {"run", "{dual}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 1,
                 Where::Out,
                 "Element 1 (Dual Flow rate test): Failed\n  phase not reached: no reading: Channel #1 SN #00011, "
                 "Secondary Flow",
                 nullptr, false},
        // Options as users of GNU-style tools type them: "--option=value"; an option given twice is
        // refused with both values named, never the last one taken silently.
        SeenCase{"AnOptionsValueAfterAnEqualsSign", {"new", "--type=100", "--channels=2", "-o", "{dir}/eq.xml"}, {}, {},
                 0, Where::Out, "Test document: {dir}/eq.xml", nullptr, false},
        SeenCase{"TheOutputAfterAnEqualsSign", {"new", "--type=100", "-o={dir}/eq.xml"}, {}, {}, 0, Where::Out,
                 "Test document: {dir}/eq.xml", nullptr, false},
        SeenCase{"ADemandTimeGivenTwice",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--trigger", "30,60,30"}, {}, {}, 2,
                 Where::Err, "orvex: --trigger \"30,60,30\": the demand at 30 s is given twice: give each second once",
                 "): starting", false},
        // Outside a session: no session bus, or one that has no link server. What to do is said.
        SeenCase{"NoSessionBus",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"},
                 QStringList(kNoDisplay) << "DBUS_SESSION_BUS_ADDRESS", {}, 3, Where::Err,
                 "orvex run talks to the analyzers through the link server on a session bus: run it in a lab "
                 "session, ./run shell --sim N against simulated analyzers, or ./run shell against analyzers on "
                 "serial ports",
                 nullptr, false},
        SeenCase{"ABusWithoutALinkServerSaysWhatToDo",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {},
                 {"ORVEX_LINK_BUS_NAME=com.brenk.OrvexQueloLink.absent"}, 3, Where::Err,
                 "run it in a lab session, ./run shell --sim N against simulated analyzers", nullptr, false},
        // --trigger twice for the run's channels: how to give the seconds, and what another
        // --trigger is for, before anything runs.
        SeenCase{"ATriggerGivenTwice",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:2=2", "--trigger", "20",
                  "--trigger", "90"},
                 {}, {}, 2, Where::Err,
                 "orvex: --trigger is given twice (\"20\", then \"90\"): join the seconds in one, --trigger 20,90; "
                 "another --trigger is for one test channel, --trigger CHANNEL:SECONDS,...\n",
                 "): starting", false},
        SeenCase{"ATriggerGivenTwiceForOneChannel",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:2=2", "--trigger", "2:20",
                  "--trigger", "2:90"},
                 {}, {}, 2, Where::Err,
                 "orvex: --trigger is given twice for test channel 2 (\"2:20\", then \"2:90\"): join the seconds in "
                 "one, --trigger 2:20,90; another --trigger is for another test channel\n",
                 "): starting", false},
        // A PCA run with bolus demands: its error output holds none of the offscreen platform's
        // notices (the check after every case).
        SeenCase{"APcaRunWithDemandsWritesNoStrayLine",
                 {"run", "{pca}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--trigger", "20", "--out",
                  "{dir}/out"},
                 {}, {}, 0, Where::Out, "Element 1 (PCA test): Passed\n", "propagateSizeHints", false},
        // The document wherever it stands among the options; what is missing named alone.
        SeenCase{"TheDocumentAfterTheOptions",
                 {"run", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out", "{flow}"}, {}, {}, 0,
                 Where::Out, "Element 1 (Flow test): Passed\n", nullptr, false},
        SeenCase{"TheReportBeforeTheDocument", {"print", "-o", "{dir}/x.pdf", "{flow}"}, {}, {}, 0, Where::Out,
                 "Report: {dir}/x.pdf", "unknown option", false},
        SeenCase{"TheHelpOfRunAsAWord", {"run", "help"}, {}, {}, 0, Where::Out, "KEY      the channel on that analyzer",
                 "needs --channels", false},
        SeenCase{"NewWithoutItsOutput", {"new", "--type", "100"}, {}, {}, 2, Where::Err,
                 "orvex: new needs -o DOCUMENT, the document to write\n", "--type and", false},
        SeenCase{"RunWithoutADocument", {"run", "--ports", "{com1}", "--channels", "{com1}:1=1"}, {}, {}, 2,
                 Where::Err, "orvex: run needs a document: orvex run DOCUMENT --channels", nullptr, false},
        SeenCase{"AnOptionGivenTwice", {"new", "--type", "100", "--type", "200", "-o", "{dir}/twice.xml"}, {}, {}, 2,
                 Where::Err, "orvex: --type is given twice (\"100\", then \"200\"): give it once", "Test document",
                 false},
        SeenCase{"AnOutputGivenTwice",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/a", "--out", "{dir}/b"},
                 {}, {}, 2, Where::Err, "orvex: --out is given twice (\"{dir}/a\", then \"{dir}/b\")", "): starting",
                 false},
        // Several --row options: each in order is the next channel row.
        SeenCase{"ARowForEachChannelRow",
                 {"new", "--type", "100", "--row", "120#20#0#00:00:00", "--row", "60#0#0#00:00:00", "-o", "{dir}/rows.xml"},
                 {}, {}, 0, Where::Err,
                 "orvex: warning: --row 2: the channel never stops", "--row 1", false},
        // A bad value named, with the one thing wrong with it.
        SeenCase{"PortsThatAreNoNumbers", {"run", "{flow}", "--ports", "abc", "--channels", "{com1}:1=1"}, {}, {}, 2,
                 Where::Err, "orvex: --ports \"abc\": \"abc\" is no COM port number (1 to 256)", nullptr, false},
        SeenCase{"ANegativeTrigger",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--trigger", "-5"}, {}, {}, 2,
                 Where::Err, "orvex: --trigger \"-5\": \"-5\" is no second of the channel's run (1 to 359999)",
                 nullptr, false},
        SeenCase{"TestChannelZero", {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=0"}, {}, {}, 2,
                 Where::Err,
                 "orvex: bad channel \"{com1}:1=0\": the test channel is the number of a channel row of the "
                 "document, 1 or more",
                 "given twice", false},
        // A run that could not start leaves no folder of --out it made: nothing was written there.
        SeenCase{"ARunThatCannotStartLeavesNoOutFolder",
                 {"run", "{flow}", "--ports", "45", "--channels", "45:1=1", "--out", "{dir}/nowhere2/deeper"}, {}, {}, 3,
                 Where::Folder, "flow.xml", "nowhere2", false},
        SeenCase{"ARunThatCannotStartSaysItDidNotRun",
                 {"run", "{flow}", "--ports", "45", "--channels", "45:1=1", "--out", "{dir}/out"}, {}, {}, 3, Where::Out,
                 "Element 1 (Flow test): starting\nElement 1 (Flow test): Not run (it could not start)\n", "running",
                 false},
        // The version and the commit of the build, without a display or the plug-in's start.
        SeenCase{"TheVersion", {"--version"}, kNoDisplay, {}, 0, Where::Out, "(commit ", nullptr, false},
        // A limit whose High is below its Low (edited by hand) would fail every channel: the run is
        // refused before it starts, the limit named.
        SeenCase{"ALimitWithHighBelowLow",
                 {"run", "{badlimit}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 6,
                 Where::Err,
                 "orvex: element 1 (Flow test) cannot be run: the limit \"MAVGFR\" of the standard \"Default "
                 "limits\" has High -25 below Low 25",
                 "): starting", true},
        SeenCase{"AFailedRunsReportSaysWhatFailed",
                 {"run", "{dual}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 1,
                 Where::Report,
                 "Element 1 (Dual Flow rate test): Failed\nphase not reached: no reading: Channel #1 SN #00011, "
                 "Secondary Flow",
                 nullptr,
                 false}),
    [](const ::testing::TestParamInfo<SeenCase>& info) { return std::string(info.param.name); });

// Every program the README names, asked what it is as a new user asks: its usage or its build on
// the output with exit status 0 (never its work started: the trace viewer listened and the run
// hung), a request it does not know refused with its name first and status 2. (What they answered
// already, orvex's --help and --version, the simulator's and the probe's --help, is left out.)
struct AskedCase {
    const char* program;
    QStringList arguments;
    int status;
    bool onOutput;       // the text on the output, else on the error output
    const char* message; // it holds it
};

void PrintTo(const AskedCase& c, std::ostream* os) {
    *os << c.program << ' ' << c.arguments.join(' ').toStdString();
}

class Asked : public ::testing::TestWithParam<AskedCase> {};

TEST_P(Asked, AnswersWithItsUsageOrItsVersion) {
    const AskedCase& c = GetParam();
    QProcess p;
    p.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        return env;
    }());
    p.start(qEnvironmentVariable("ORVEX_BUILD_DIR") + "/bin/" + c.program, c.arguments);
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool ended = orvex::test::waitForProcessEnd(p, 30000);
    if (!ended) {
        p.kill();
        p.waitForFinished(10000);
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const std::string shown = std::string(c.program) + ' ' + c.arguments.join(' ').toStdString() +
                              "\n--- output:\n" + out.toStdString() + "--- error output:\n" +
                              err.toStdString();
    ASSERT_TRUE(ended) << "it did not end: " << shown;
    EXPECT_EQ(p.exitCode(), c.status) << shown;
    EXPECT_TRUE((c.onOutput ? out : err).contains(QString::fromUtf8(c.message))) << shown;
    if (c.onOutput) {
        EXPECT_TRUE(err.isEmpty()) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, Asked,
    ::testing::Values(
        AskedCase{"orvex", {"help", "version"}, 0, true, "the commit it was built from"},
        AskedCase{"OrvexQueloLink", {"--help"}, 0, true, "usage: OrvexQueloLink"},
        AskedCase{"OrvexQueloLink", {"-h"}, 0, true, "usage: OrvexQueloLink"},
        AskedCase{"OrvexQueloLink", {"--version"}, 0, true, "OrvexQueloLink 1."},
        AskedCase{
            "OrvexQueloLink", {"--verbose"}, 2, false, "OrvexQueloLink: unknown argument \"--verbose\""},
        AskedCase{"quelo4-sim", {"--version"}, 0, true, "quelo4-sim 1."},
        AskedCase{"quelo4-sim", {"help"}, 0, true, "usage: quelo4-sim"},
        AskedCase{"quelo4-sim", {"version"}, 0, true, "quelo4-sim 1."},
        // The simulator's control commands, with where they go.
        AskedCase{"quelo4-sim", {"--help"}, 0, true, "  event COM KEYS LETTER "},
        AskedCase{"quelo4-sim", {"--help"}, 0, true, "ORVEX_SIM_CONTROL, which a lab session sets"},
        AskedCase{
            "quelo4-sim", {"--send", "status", "3"}, 2, false, "quelo4-sim: --send needs the control socket"},
        AskedCase{"quelo4-probe", {"help"}, 0, true, "quelo4-probe ports"},
        AskedCase{"quelo4-probe", {"--version"}, 0, true, "quelo4-probe 1."},
        AskedCase{"quelo4-probe", {"version"}, 0, true, "quelo4-probe 1."},
        AskedCase{"quelo4-probe", {"bogus"}, 2, false, "quelo4-probe: unknown command \"bogus\""},
        AskedCase{"tracewin", {"--help"}, 0, true, "usage: tracewin"},
        AskedCase{"tracewin", {"-h"}, 0, true, "usage: tracewin"},
        AskedCase{"tracewin", {"--version"}, 0, true, "tracewin 1."},
        AskedCase{"tracewin", {"--follow"}, 2, false, "tracewin: unknown argument \"--follow\""},
        // The word the other programs take for their help points to the option that gives it.
        AskedCase{"OrvexQueloLink",
                  {"help"},
                  2,
                  false,
                  "takes no arguments but --help and --version (OrvexQueloLink --help)"},
        AskedCase{
            "tracewin", {"help"}, 2, false, "takes no arguments but --help and --version (tracewin --help)"},
        // A command that does not exist is refused, a --help after it or not.
        AskedCase{"quelo4-probe", {"list", "--help"}, 2, false, "quelo4-probe: unknown command \"list\""},
        AskedCase{"quelo4-probe", {"list", "--version"}, 2, false, "quelo4-probe: unknown command \"list\""},
        AskedCase{"quelo4-probe", {"run", "--help"}, 0, true, "quelo4-probe run --type"}),
    [](const ::testing::TestParamInfo<AskedCase>& info) {
        QString name = QString::fromLatin1(info.param.program) + '_' + info.param.arguments.join('_');
        name.remove(QRegularExpression("[^A-Za-z0-9_]"));
        return name.toStdString() + '_' + std::to_string(info.index);
    });

// Writes the steps as a script in the test's folder and starts it as a lab session's command on
// one simulated analyzer (COM3), with the simulator's options given; the script gets the folder
// as $1.
void startSessionSteps(QProcess& session, const QTemporaryDir& dir, const char* steps,
                       bool ownProcessGroup = false, const QStringList& simulatorOptions = {}) {
    QFile script(dir.filePath("steps.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(steps);
    script.close();
    QStringList arguments{"--sim", "1"};
    if (!simulatorOptions.isEmpty()) arguments << "--" << simulatorOptions << "--";
    orvex::test::startLabSession(session, arguments << "bash" << script.fileName() << dir.path(),
                                 ownProcessGroup);
    ASSERT_TRUE(session.waitForStarted(10000));
}

// What a user meets in a lab session of one simulated analyzer (COM3, the session's scale 60),
// each case a script ("$1" its folder) that ends with the status of its run: the message, and
// what it must not say.
struct SessionCase {
    const char* name;
    QStringList simulatorOptions;
    const char* steps;
    const char* message;
    const char* absent;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class InASession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(InASession, TheRunSaysWhatHappened) {
    const SessionCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess session;
    startSessionSteps(session, dir, c.steps, false, c.simulatorOptions);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(orvex::test::waitForProcessEnd(session, 240000));
    const QString output = QString::fromUtf8(session.readAll());
    EXPECT_TRUE(output.contains(QString::fromUtf8(c.message))) << output.toStdString();
    if (c.absent) {
        EXPECT_FALSE(output.contains(QString::fromUtf8(c.absent))) << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    OrvexSession, InASession,
    ::testing::Values(
        // A run at another scale than the session's analyzers and link server: refused before any
        // channel starts, both scales named (it ran to Passed on a volume far over its row's).
        SessionCase{
            "ARunAtAnotherScaleThanTheSessionsIsRefused",
            {},
            "orvex new --type 100 --row '120#2#0#00:00:00' -o \"$1/f.xml\" > /dev/null\n"
            "ORVEX_TIME_SCALE=1 orvex run \"$1/f.xml\" --ports 3 --channels 3:1=1 --out \"$1/out\"\n"
            "echo \"status: $?\"\n",
            "orvex: element 1 (Flow test) could not start: This run's clock runs at time scale 1 "
            "(ORVEX_TIME_SCALE=\"1\"), and the link server's, with the analyzers of its session, at time "
            "scale 60: the run would judge the analyzers' times wrongly",
            "Result document:"},
        SessionCase{"ARunAtAnotherScaleWritesNothing",
                    {},
                    "orvex new --type 100 --row '120#2#0#00:00:00' -o \"$1/f.xml\" > /dev/null\n"
                    "ORVEX_TIME_SCALE=20 orvex run \"$1/f.xml\" --ports 3 --channels 3:1=1\n"
                    "echo \"status: $?\"\n",
                    "no test started, so nothing was written",
                    "  channel  1  "},
        // Channels that prime longer than orvex waits, all programs at one scale: the wait and the
        // priming seen named, the scale not blamed.
        SessionCase{
            "APrimingLongerThanTheWaitNamesTheWaitAndThePrimingSeen",
            {"--prime-time", "400"},
            "orvex new --type 100 --row '120#2#0#00:00:00' -o \"$1/f.xml\" > /dev/null\n"
            "orvex run \"$1/f.xml\" --ports 3 --channels 3:1=1\n"
            "echo \"status: $?\"\n",
            "The channels did not report primed in time: the run waits 120 s for every channel to report "
            "primed, and test channel 1 (COM3 channel 1) had not after 1",
            "against the simulator, check that"},
        // A bolus demand after the row's stop time: named before the run.
        SessionCase{
            "ADemandAfterTheStopTimeIsNamedBeforeTheRun",
            {},
            "orvex new --type 400 --row '0#10#01:00#40#5#0#1#00:03:00' -o \"$1/p.xml\" > /dev/null\n"
            "orvex run \"$1/p.xml\" --ports 3 --channels 3:1=1 --trigger 20,200 --out \"$1/out\"\n"
            "echo \"status: $?\"\n",
            "orvex: warning: --trigger: the bolus demand at 200 s comes after test channel 1 has stopped "
            "(its row stops it at 00:03:00, 180 s): it is not given\nElement 1 (PCA test): starting",
            "demand at 20 s"},
        // A demand the run never came to is named at its end with why; one at the stop time's own
        // second is given in the channel's last second, and no warning says otherwise.
        SessionCase{
            "ADemandPastItsChannelsEndIsNamedWithWhy",
            {},
            "orvex new --type 400 --row '0#10#01:00#40#5#0#1#00:01:00' -o \"$1/p.xml\" > /dev/null\n"
            "orvex run \"$1/p.xml\" --ports 3 --channels 3:1=1 --trigger 20,60,5000 --out \"$1/out\"\n"
            "echo \"status: $?\"\n",
            "Note: the bolus demand at 5000 s was not given: channel 1 had ended before its second came (time "
            "reached)",
            "demands at 60"}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// Ctrl-C in a lab session's command (`./run shell --sim 1 COMMAND`, as demo/session.sh of the
// build): the terminal sends SIGINT to its whole foreground process group. The run stops and keeps
// what it measured; the simulated analyzers and the session's bus are not the command's, and go
// on: the interrupted run loses no channel, and a second run in the same session works.
TEST(OrvexSession, CtrlCToTheSessionsCommandKeepsTheSimulatedAnalyzers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess session;
    // 120 mL/h until 20 mL: ten simulated minutes, interrupted early; then 0.2 mL at 600 mL/h.
    startSessionSteps(session, dir,
                      "orvex new --type 100 --row '120#20#0#00:00:00' -o \"$1/long.xml\" > /dev/null\n"
                      "orvex run \"$1/long.xml\" --ports 3 --channels 3:1=1 --out \"$1/out\"\n"
                      "echo \"first run: $?\"\n"
                      "orvex new --type 100 --row '600#0.2#0#00:00:00' -o \"$1/short.xml\" > /dev/null\n"
                      "orvex run \"$1/short.xml\" --ports 3 --channels 3:1=1 --out \"$1/out\"\n"
                      "echo \"second run: $?\"\n",
                      true);
    if (HasFatalFailure()) return;
    QString output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("  channel  1  ") && waited.elapsed() < 120000 &&
           session.state() == QProcess::Running) {
        session.waitForReadyRead(500);
        output += QString::fromUtf8(session.readAll());
    }
    ASSERT_TRUE(output.contains("  channel  1  ")) << output.toStdString();
    // The terminal's Ctrl-C: the whole foreground process group.
    ASSERT_EQ(::kill(-static_cast<pid_t>(session.processId()), SIGINT), 0);
    ASSERT_TRUE(orvex::test::waitForProcessEnd(session, 240000)) << output.toStdString();
    output += QString::fromUtf8(session.readAll());
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("first run: 130")) << output.toStdString();
    // Every line the interrupted run wrote is the program's own.
    EXPECT_FALSE(output.contains("propagateSizeHints")) << output.toStdString();
    EXPECT_FALSE(output.contains("lost")) << output.toStdString();
    EXPECT_TRUE(output.contains("second run: 0") || output.contains("second run: 1")) << output.toStdString();
}


// A run's output piped into a program that reads only its first lines (`| head`, a pager the
// user quits): the pipe closes while the run goes on. The run keeps going to its end and writes
// its document and report; only the progress lines nobody reads any more are dropped.
TEST(OrvexSession, ARunWhoseOutputPipeClosesStillWritesWhatItMeasured) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess session;
    // 120 mL/h until 2 mL: a minute of the analyzer's clock, a few rounds of progress lines.
    startSessionSteps(session, dir,
                      "orvex new --type 100 --row '120#2#0#00:00:00' -o \"$1/piped.xml\" > /dev/null\n"
                      "orvex run \"$1/piped.xml\" --ports 3 --channels 3:1=1 --out \"$1/out\" | head -n 2\n"
                      "echo \"run: ${PIPESTATUS[0]}\"\n"
                      "test -f \"$1/out/piped.pdf\" && echo 'report written'\n");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(orvex::test::waitForProcessEnd(session, 240000));
    const QString output = QString::fromUtf8(session.readAll());
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("run: 0")) << output.toStdString();
    EXPECT_TRUE(output.contains("report written")) << output.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("out/piped.xml")).size() > 0) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out/.piped.xml.lock"))) << output.toStdString();
}

} // namespace
