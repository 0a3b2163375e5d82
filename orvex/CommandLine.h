#pragma once

#include "orvex/RunAnswers.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace orvex::app {

// The command line of the host program.
//   orvex [DOCUMENT]                       the host window (on the document)
//   orvex tests                            lists the plug-in's tests
//   orvex new --type 100|200|300|400 [--channels N] [--row ROW]... -o DOCUMENT [--force]
//   orvex save DOCUMENT -o DOCUMENT [--force]   opens a document and saves it again
//   orvex run DOCUMENT --ports 3,4 --channels <COM:key=test channel,...> [--out DIR]
//             [--screenshots] [--prime start|autostart|cancel] [--stop-choice all|cancel]
//             [--trigger [CHANNEL:]SECONDS,...]... [--force]
//   orvex print DOCUMENT [-o PDF] [--force]  prints the document's report again (PrintCommand)
//   orvex help [COMMAND], orvex --help, orvex -h, orvex COMMAND --help|-h   the help (Help)
//   orvex version, orvex --version          the program's version and the commit it was built from
// An option with a value is written "--option value" or "--option=value"; an option given twice
// is refused, except --row, each of which gives the next channel row, and --trigger, once for
// the run's channels and once for each test channel given its own. The document of save, run and
// print may stand anywhere among the options; "orvex COMMAND help" is the command's help.
struct CommandLine {
    enum class Command { Window, Tests, New, Save, Run, Print, Help, Version };

    Command command = Command::Window;
    // help: the command whose help is asked for ("window" for the program without a command);
    // empty for the program's.
    QString helpTopic;
    QString document;
    QString output; // -o for new, save and print
    // new and save: -o may replace a file that holds results, or that is no test document; run:
    // so may the result document in --out.
    bool force = false;
    // new
    long testType = 0;
    int channels = 0;
    // One row for every channel row, or one for each channel row in order (then as many as
    // --channels, when it is given).
    QStringList rows;
    // run
    std::vector<int> ports;
    std::vector<RunAnswers::Choice> channelChoice;
    QString outDir;
    bool screenshots = false;
    RunAnswers::Prime prime = RunAnswers::Prime::Start;
    bool cancelStop = false;
    // Clock seconds after the start at which the test guide's "PCA Trigger" button is pressed
    // for each channel of the run ("--trigger 30,150"), and for a test channel given its own
    // ("--trigger 2:30,150"), its own instead.
    std::vector<int> triggers;
    std::map<int, std::vector<int>> channelTriggers;
    // The demands test channel `testChannel` is given, in order.
    std::vector<int> triggersOf(int testChannel) const;
    bool anyTrigger() const { return !triggers.empty() || !channelTriggers.empty(); }

    // Nothing, with `error` set, when the arguments (without the program's name) are not understood.
    static std::optional<CommandLine> parse(const QStringList& arguments, QString& error);
    // The help topic the arguments are about: the command named first, "window" for the window,
    // empty when they name nothing the program knows. The usage a mistake is shown with.
    static QString topicOf(const QStringList& arguments);
};

} // namespace orvex::app
