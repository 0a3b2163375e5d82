// quelo4-sim: simulated analyzers on pseudo-terminals.

#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList args = app.arguments().mid(1);
    if (args.contains("--help") || args.contains("-h")) {
        out << orvex::sim::SimOptions::usage();
        return 0;
    }
    QString error;
    const auto options = orvex::sim::SimOptions::parse(args, &error);
    if (!options) {
        err << "quelo4-sim: " << error << '\n' << orvex::sim::SimOptions::usage();
        return 2;
    }

    // The option stands for the setting: the clock reads it at its first use, below.
    if (options->scale) qputenv("ORVEX_TIME_SCALE", QByteArray::number(*options->scale, 'g', 17));

    // Termination signals end the event loop, so that the port-map entries are removed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        err << "quelo4-sim: socketpair failed\n";
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        app.quit();
    });

    orvex::sim::Simulator simulator(*options);
    QObject::connect(&simulator, &orvex::sim::Simulator::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!simulator.start(out, &error)) {
        err << "quelo4-sim: " << error << '\n';
        return 1;
    }
    const int rc = app.exec();
    simulator.shutdown();
    return rc;
}
