// quelo4-probe: drives the instrument access library from the command line.
#include "common/TerminationSignals.h"
#include "common/program/StandardOptions.h"
#include "vti/probe/ProbeOptions.h"
#include "vti/probe/ProbeRun.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = app.arguments().mid(1);
    // The commands `help` and `version` are the options, as the host program takes them.
    if (!arguments.isEmpty() && (arguments.first() == QLatin1String("help") ||
                                 arguments.first() == QLatin1String("version")))
        arguments.first().prepend(QStringLiteral("--"));
    // A command it does not have is refused before a --help after it is answered: the usage with
    // status 0 would pass the mistyped command for one that exists.
    if (!arguments.isEmpty() && !arguments.first().startsWith(u'-') &&
        !ProbeOptions::isCommand(arguments.first())) {
        err << "quelo4-probe: unknown command \"" << arguments.first() << "\"\n" << ProbeOptions::usage();
        return 2;
    }
    if (const auto status =
            orvex::StandardOptions::answer(QStringLiteral("quelo4-probe"), arguments, ProbeOptions::usage(), out))
        return *status;
    QString error;
    const auto options = ProbeOptions::parse(arguments, error);
    if (!options) {
        err << "quelo4-probe: " << error << '\n' << ProbeOptions::usage();
        return 2;
    }
    if (options->command == ProbeOptions::Command::Ports) return ProbeRun::ports(out);

    ProbeRun probe(*options, out, err);
    // Ctrl-C and SIGTERM end a run at its next tick, so the channels are stopped and the ports
    // closed properly.
    orvex::TerminationSignals terminations({SIGINT, SIGTERM});
    QObject::connect(&terminations, &orvex::TerminationSignals::received, &app, [&probe] { probe.stop(); });
    if (options->command == ProbeOptions::Command::Identify) return probe.identify();
    return probe.run();
}
