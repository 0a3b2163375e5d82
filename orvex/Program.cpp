#include "orvex/Program.h"

#include "host/IPlugIn.h"
#include "host/ITestCollection.h"
#include "host/ITestElement.h"
#include "host/ProgressLog.h"
#include "orvex/CommandLine.h"
#include "orvex/HeadlessRunner.h"
#include "orvex/Help.h"
#include "orvex/HostSetup.h"
#include "orvex/MainWindow.h"
#include "orvex/PlugInLoader.h"
#include "orvex/TestDocument.h"
#include "orvex/ErrorText.h"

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

} // namespace

Program::Needs Program::needs(const QStringList& arguments) {
    QString error;
    const auto c = CommandLine::parse(arguments, error);
    if (!c || c->command == CommandLine::Command::Help) return Needs::Nothing;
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
    const bool window = options->command == CommandLine::Command::Window;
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
                document.addTest(options->testType, options->channels, options->row, error, &rowRefused);
            if (!added) {
                err << "orvex: " << (rowRefused ? QStringLiteral("--row: ") : QString()) << error << Qt::endl;
                status = rowRefused ? kUsage : kNoPlugIn;
                break;
            }
            // A row whose channels never stop by themselves can be run in the window, where Stop
            // ends it; the document is written, and the user hears what a headless run will say.
            if (const QString endless = TestDocument::endlessRow(added, 1, false); !endless.isEmpty())
                err << "orvex: warning: --row: " << endless
                    << "; orvex run refuses such a row, and in the window only Stop ends its run" << Qt::endl;
            if (!document.save(options->output, error)) {
                err << "orvex: " << error << Qt::endl;
                status = exitstatus::kOutputFailed;
                break;
            }
            out << "Test document: " << QFileInfo(options->output).absoluteFilePath() << Qt::endl;
            break;
        }
        case CommandLine::Command::Save:
        case CommandLine::Command::Run: {
            if (!document.load(options->document, error)) {
                err << "orvex: " << error << Qt::endl;
                status = kDocument;
                break;
            }
            printLog(*document.log(), err);
            if (options->command == CommandLine::Command::Save) {
                if (!document.save(options->output, error)) {
                    err << "orvex: " << error << Qt::endl;
                    status = exitstatus::kOutputFailed;
                }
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
