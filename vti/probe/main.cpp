// quelo4-probe: drives the instrument access library from the command line.
#include "vti/probe/ProbeOptions.h"
#include "vti/probe/ProbeRun.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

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
    if (options->command == ProbeOptions::Command::Ports) return ProbeRun::ports(out);

    ProbeRun probe(*options, out, err);
    // Ctrl-C and SIGTERM end a run at its next tick, so the channels are stopped and the ports
    // closed properly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char c;
            [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
            probe.stop();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    if (options->command == ProbeOptions::Command::Identify) return probe.identify();
    return probe.run();
}
