#include "orvex/Program.h"

#include "common/Clock.h"
#include "host/IPlugIn.h"
#include "host/ITestCollection.h"
#include "host/ITestElement.h"
#include "host/ProgressLog.h"
#include "host/SafeFile.h"
#include "orvex/BuildInfo.h"
#include "orvex/CommandLine.h"
#include "orvex/ErrorText.h"
#include "orvex/HeadlessRunner.h"
#include "orvex/Help.h"
#include "orvex/HostSetup.h"
#include "orvex/MainWindow.h"
#include "orvex/PlugInLoader.h"
#include "orvex/PrintCommand.h"
#include "orvex/ElementChecks.h"
#include "orvex/TestDocument.h"

#include <QApplication>
#include <QFileInfo>

namespace orvex::app {

namespace {

void printLog(const ProgressLog& log, QTextStream& err) {
    for (const auto& entry : log.entries())
        err << "orvex: "
            << (entry.severity >= 2   ? "error"
                : entry.severity == 1 ? "warning"
                                      : "note")
            << ": " << entry.text
            << (entry.source.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(entry.source)) << Qt::endl;
}

// `new` and `save` replace the file -o names only where nothing is lost, unless --force says
// so: a typing slip in -o would otherwise delete a lab's measured results without a word.
bool mayReplace(const CommandLine& options, QTextStream& err) {
    if (options.force) return true;
    const QFileInfo target(options.output);
    // A document saved over itself loses nothing: it was read whole.
    if (options.command == CommandLine::Command::Save && target.exists() &&
        target.canonicalFilePath() == QFileInfo(options.document).canonicalFilePath())
        return true;
    const QString loses = TestDocument::whatSavingOverLoses(options.output);
    if (loses.isEmpty()) return true;
    const char* const command = options.command == CommandLine::Command::New ? "new" : "save";
    err << "orvex: " << SafeFile::absolute(options.output) << " " << loses << "; " << command
        << " would replace it: give -o another name, or add --force to replace it" << Qt::endl;
    return false;
}

// A row whose channels never stop by themselves can be run in the window, where Stop ends it;
// the document is written, and the user hears what a headless run will say. `given`: the
// number of --row options (each of several is named by its place).
void warnOfEndlessRows(const std::shared_ptr<ITestElement>& element, int given, QTextStream& err) {
    for (int row = 1; row <= std::max(given, 1); ++row) {
        const QString endless = ElementChecks::endlessRow(element, row, {});
        if (endless.isEmpty()) continue;
        err << "orvex: warning: --row" << (given > 1 ? QStringLiteral(" %1").arg(row) : QString()) << ": "
            << endless << "; orvex run refuses such a row, and in the window only Stop ends its run"
            << Qt::endl;
    }
}

// A document named like its report (flow.pdf) cannot be run: the report of `orvex run` takes
// the document's name with ".pdf", beside it.
void warnOfReportName(const QString& output, QTextStream& err) {
    const QFileInfo info(output);
    if (HeadlessRunner::reportFileOf(output) != info.fileName()) return;
    err << "orvex: warning: -o " << output << ": orvex run writes a document's report under its name with "
        << "\".pdf\", so it refuses to run a document named so; give it a name such as "
        << info.completeBaseName() << ".xml" << Qt::endl;
}

} // namespace

Program::Needs Program::needs(const QStringList& arguments) {
    QString error;
    const auto c = CommandLine::parse(arguments, error);
    if (!c || c->command == CommandLine::Command::Help || c->command == CommandLine::Command::Version)
        return Needs::Nothing;
    return c->command == CommandLine::Command::Window ? Needs::Desktop : Needs::Headless;
}

int Program::run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QString error;
    const auto options = CommandLine::parse(arguments, error);
    if (!options) {
        err << "orvex: " << error << "\n" << Help::usage(CommandLine::topicOf(arguments)) << Qt::flush;
        return kUsage;
    }
    if (options->command == CommandLine::Command::Help) {
        out << *Help::text(options->helpTopic) << Qt::flush;
        return exitstatus::kDone;
    }
    if (options->command == CommandLine::Command::Version) {
        out << BuildInfo::versionLine() << Qt::endl;
        return exitstatus::kDone;
    }
    const bool window = options->command == CommandLine::Command::Window;
    // Tests run on the clock: a time scale that cannot be taken is refused before any starts.
    if (window || options->command == CommandLine::Command::Run)
        if (const QString problem = Clock::scaleSettingProblem(); !problem.isEmpty()) {
            err << "orvex: " << problem << "; no test was run" << Qt::endl;
            return kUsage;
        }
    HostSetup services(window ? HostSetup::Mode::Desktop : HostSetup::Mode::Headless, &out, &err);

    PlugInLoader loader;
    std::shared_ptr<IPlugIn> plugIn = loader.create();
    if (!plugIn) {
        err << "orvex: " << loader.errorText() << Qt::endl;
        return kNoPlugIn;
    }
    auto log = std::make_shared<ProgressLog>();
    try {
        plugIn->Initialize(log);
    } catch (...) {
        err << "orvex: the plug-in could not be initialised: " << describe(std::current_exception())
            << Qt::endl;
        return kNoPlugIn;
    }
    printLog(*log, err);

    int status = 0;
    {
        TestDocument document(plugIn);
        switch (options->command) {
        case CommandLine::Command::Help:
        case CommandLine::Command::Version:
            break;
        case CommandLine::Command::Tests: {
            const auto tests = plugIn->Tests();
            if (tests)
                for (const auto& t : tests->Items())
                    out << t->TestID() << "  " << TestDocument::titleOf(t) << Qt::endl;
            break;
        }
        case CommandLine::Command::New: {
            // A row that cannot be run is the command line's fault, and the document is not
            // written; another test the plug-in cannot make is the plug-in's failing; a document
            // that cannot be written where it goes is an output's.
            bool rowRefused = false;
            const auto added =
                document.addTest(options->testType, options->channels, options->rows, error, &rowRefused);
            if (!added) {
                err << "orvex: " << (rowRefused ? QStringLiteral("--row: ") : QString()) << error << Qt::endl;
                status = rowRefused ? kUsage : kNoPlugIn;
                break;
            }
            if (!mayReplace(*options, err)) {
                status = kUsage;
                break;
            }
            warnOfEndlessRows(added, static_cast<int>(options->rows.size()), err);
            warnOfReportName(options->output, err);
            if (!document.save(options->output, error)) {
                err << "orvex: " << error << Qt::endl;
                status = exitstatus::kOutputFailed;
                break;
            }
            out << "Test document: " << SafeFile::absolute(options->output) << Qt::endl;
            break;
        }
        case CommandLine::Command::Save:
        case CommandLine::Command::Print:
        case CommandLine::Command::Run: {
            if (!document.load(options->document, error)) {
                err << "orvex: " << error << Qt::endl;
                status = kDocument;
                break;
            }
            printLog(*document.log(), err);
            if (options->command == CommandLine::Command::Save) {
                if (!mayReplace(*options, err)) {
                    status = kUsage;
                    break;
                }
                warnOfReportName(options->output, err);
                if (!document.save(options->output, error)) {
                    err << "orvex: " << error << Qt::endl;
                    status = exitstatus::kOutputFailed;
                }
                break;
            }
            if (options->command == CommandLine::Command::Print) {
                status = PrintCommand(document, *options, out, err).run();
                break;
            }
            HeadlessRunner runner(document, *options, services, out, err);
            status = runner.run();
            break;
        }
        case CommandLine::Command::Window: {
            if (!options->document.isEmpty() && !document.load(options->document, error)) {
                err << "orvex: " << error << Qt::endl;
                status = kDocument;
                break;
            }
            MainWindow main(plugIn, document);
            main.show();
            status = QApplication::exec();
            break;
        }
        }
    }
    // The elements are terminated with the document; the plug-in lets its templates go when the
    // host releases it.
    plugIn.reset();
    return status;
}

} // namespace orvex::app
