// quelo4-probe: drives the instrument access library from the command line.
#include "common/TerminationSignals.h"
#include "vti/probe/ProbeOptions.h"
#include "vti/probe/ProbeRun.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const auto options = ProbeOptions::parse(app.arguments().mid(1), error);
    if (!options) {
        err << "error: " << error << '\n' << ProbeOptions::usage();
        return 2;
    }
    if (options->command == ProbeOptions::Command::Help) {
        out << ProbeOptions::usage();
        return 0;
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
