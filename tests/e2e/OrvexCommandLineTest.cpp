// The host program as a new user meets it on the command line, against the simulated analyzers:
// a table of what such a user tried, each with the exit status and the message the program must
// give. The help, the program without a display, a run's normal end, documents that cannot be
// read, and options that do not fit together.
#include "tests/support/CoreAppEnvironment.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/SimulatorSuite.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

struct SeenCase {
    const char* name;
    // "{dir}" is the case's folder, "{flow}" a one-channel Flow document there (600 mL/h until
    // 1 mL), "{flow2}" the same with two channels, "{com1}" and "{com2}" the two simulated
    // analyzers' COM numbers.
    QStringList arguments;
    QStringList unset;
    QStringList set;
    int status;
    bool inOutput;       // where the message is: the output, else the error output
    const char* message; // the stream holds it
    const char* absent;  // and not this, when given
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
    ASSERT_TRUE(write("empty.xml", ""));
    ASSERT_TRUE(write("words.xml", "Flow test of pump 7, channel 1\n"));

    QStringList arguments;
    for (const QString& a : c.arguments)
        arguments << fill(a);
    const auto f = runOrvex(arguments, c.unset, c.set);
    const std::string shown = "orvex " + arguments.join(' ').toStdString() + "\n--- output:\n" +
                              f.out.toStdString() + "--- error output:\n" + f.err.toStdString();
    EXPECT_EQ(f.status, c.status) << shown;
    const QString& stream = c.inOutput ? f.out : f.err;
    EXPECT_TRUE(stream.contains(fill(QString::fromUtf8(c.message)))) << shown;
    if (c.absent) {
        EXPECT_FALSE(f.out.contains(c.absent) || f.err.contains(c.absent)) << shown;
    }
    if (c.oneLine) {
        EXPECT_EQ(f.err.trimmed().count('\n'), 0) << shown;
    }
    // Qt's notice of a missing runtime folder is no concern of the user's.
    EXPECT_FALSE(f.err.contains("XDG_RUNTIME_DIR")) << shown;
}

const QStringList kNoRuntimeFolder = QStringList(kNoDisplay) << "XDG_RUNTIME_DIR";

INSTANTIATE_TEST_SUITE_P(
    OrvexCommandLine, Seen,
    ::testing::Values(
        // The help, of the program and of each command, on the output with exit status 0.
        SeenCase{"HelpOption", {"--help"}, {}, {}, 0, true, "Exit status (the same for every command):", nullptr, false},
        SeenCase{"ShortHelpOption", {"-h"}, {}, {}, 0, true, "orvex help [COMMAND]", nullptr, false},
        SeenCase{"HelpOfNew", {"new", "--help"}, {}, {}, 0, true, "RATE#VOLUME#STOP#TIME", nullptr, false},
        SeenCase{"HelpOfTests", {"tests", "--help"}, {}, {}, 0, true, "Lists the test types", nullptr, false},
        SeenCase{"HelpOfRun", {"run", "--help"}, {}, {}, 0, true, "KEY      the channel on that analyzer", nullptr, false},
        SeenCase{"HelpOfSave", {"save", "--help"}, {}, {}, 0, true, "orvex save DOCUMENT -o DOCUMENT", nullptr, false},
        SeenCase{"HelpCommandWithoutADisplay", {"help"}, kNoDisplay, {}, 0, true, "ORVEX_TIME_SCALE", nullptr, false},
        SeenCase{"HelpOfACommand", {"help", "run"}, {}, {}, 0, true, "--trigger SECONDS,...", nullptr, false},
        // The window without a display: one line, exit status 2.
        SeenCase{"WindowWithoutADisplay", {"{flow}"}, kNoDisplay, {}, 2, false,
                 "orvex: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set", nullptr, true},
        SeenCase{"WindowWithADisplayThatCannotBeOpened", {"{flow}"}, {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {"DISPLAY=:97"}, 2, false,
                 "orvex: the window needs a display, and none could be opened (DISPLAY=\":97\"", nullptr, true},
        // The headless commands with no display and no runtime folder, as they are.
        SeenCase{"TestsWithoutADisplay", {"tests"}, kNoRuntimeFolder, {}, 0, true, "100  Flow test", nullptr, false},
        // A run's normal end: each channel's stop a note of the run, not a message box's text.
        SeenCase{"ANormalEndIsANoteOfTheRun",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out", "--screenshots"},
                 kNoRuntimeFolder, {}, 0, true, "Note: channel 1 stopped: volume reached\n",
                 "stopped due to the volume", false},
        // Documents that cannot be read: the file named and why, exit status 6.
        SeenCase{"AMissingDocument", {"save", "{dir}/missing.xml", "-o", "{dir}/copy.xml"}, {}, {}, 6, false,
                 "orvex: {dir}/missing.xml does not exist", nullptr, true},
        SeenCase{"AnEmptyDocument", {"run", "{dir}/empty.xml", "--channels", "{com1}:1=1"}, {}, {}, 6, false,
                 "orvex: {dir}/empty.xml is empty or is not XML", nullptr, true},
        SeenCase{"ADocumentThatIsNotXml", {"save", "{dir}/words.xml", "-o", "{dir}/copy.xml"}, {}, {}, 6, false,
                 "orvex: {dir}/words.xml is empty or is not XML", nullptr, true},
        // A document that cannot be written where it goes is an output that failed: exit status 4,
        // the system's reason given (here the folder is a file).
        SeenCase{"NewIntoAFolderThatCannotBeWritten", {"new", "--type", "100", "-o", "{dir}/words.xml/new.xml"}, {}, {},
                 4, false, "orvex: {dir}/words.xml/new.xml cannot be written: Not a directory", nullptr, true},
        SeenCase{"SaveIntoAFolderThatCannotBeWritten", {"save", "{flow}", "-o", "{dir}/words.xml/copy.xml"}, {}, {}, 4,
                 false, "orvex: {dir}/words.xml/copy.xml cannot be written: Not a directory", nullptr, true},
        // --channels on a port --ports leaves out: both named, before anything runs.
        SeenCase{"ChannelsOnAPortThatPortsDoesNotList",
                 {"run", "{flow}", "--ports", "{com1}", "--channels", "{com2}:1=1"}, {}, {}, 2, false,
                 "orvex: --channels names COM{com2} ({com2}:1=1), which --ports does not list ({com1})",
                 "No analyzer", false},
        // Channel mistakes, each refused before anything starts or is written: one analyzer channel
        // for two test channels, a test channel given twice, a key that is no channel of an analyzer.
        SeenCase{"OneAnalyzerChannelForTwoTestChannels",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:1=2", "--out", "{dir}/out"},
                 {}, {}, 2, false,
                 "orvex: --channels gives COM{com1} channel 1 for test channels 1 and 2: an analyzer channel runs "
                 "one test channel",
                 "Not run", false},
        SeenCase{"ATestChannelGivenTwice",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1,{com1}:2=1", "--out", "{dir}/out"},
                 {}, {}, 2, false, "orvex: test channel 1 is given twice", "Not run", false},
        SeenCase{"AKeyBeyondFour", {"run", "{flow}", "--ports", "{com1}", "--channels", "{com1}:5=1"}, {}, {}, 2, false,
                 "orvex: bad channel \"{com1}:5=1\": the key is the channel on the analyzer, 1 to 4", "Not run", false},
        // A channel choice the test refuses: which test channel and why, not only "refused".
        SeenCase{"FewerChannelsThanTheDocumentsTestHas",
                 {"run", "{flow2}", "--ports", "{com1}", "--channels", "{com1}:1=1", "--out", "{dir}/out"}, {}, {}, 3,
                 false,
                 "orvex: element 1 (Flow test) could not start: Test channel 2 has no analyzer channel: the "
                 "document's test has 2 channels and does not allow fewer",
                 "The channel choice was refused", false}),
    [](const ::testing::TestParamInfo<SeenCase>& info) { return std::string(info.param.name); });

} // namespace
