// quelo4-sim: simulated analyzers on pseudo-terminals.

#include "common/TerminationSignals.h"
#include "common/program/StandardOptions.h"
#include "sim/ControlClient.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = app.arguments().mid(1);
    // The commands `help` and `version` are the options, as the other programs take them.
    if (!args.isEmpty() &&
        (args.first() == QLatin1String("help") || args.first() == QLatin1String("version")))
        args.first().prepend(QStringLiteral("--"));
    const QString usage =
        orvex::sim::SimOptions::usage() +
        QStringLiteral("  --send COMMAND...        send one control command to a running simulator "
                       "and print its reply\n"
                       "  --help, -h, help         this text; --version, version: the build\n\n") +
        orvex::sim::ControlClient::commands();
    if (const auto status = orvex::StandardOptions::answer(QStringLiteral("quelo4-sim"), args, usage, out))
        return *status;
    // A control command to a running simulator: everything after --send, to the socket of
    // --control before it, else of the lab session's.
    if (const qsizetype send = args.indexOf(QStringLiteral("--send")); send >= 0) {
        const QStringList before = args.mid(0, send);
        QString socket = qEnvironmentVariable("ORVEX_SIM_CONTROL");
        if (before.size() == 2 && before.first() == QLatin1String("--control")) {
            socket = before.at(1);
        } else if (!before.isEmpty()) {
            err << "quelo4-sim: only --control PATH may stand before --send (\"" << before.join(u' ') << "\")\n";
            return 2;
        }
        return orvex::sim::ControlClient::send(socket, args.mid(send + 1).join(u' '), out, err);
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
    orvex::TerminationSignals terminations({SIGTERM, SIGINT, SIGHUP});
    if (!terminations.isValid()) {
        err << "quelo4-sim: socketpair failed\n";
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    QObject::connect(&terminations, &orvex::TerminationSignals::received, &app, [&app] { app.quit(); });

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
