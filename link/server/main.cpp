// OrvexQueloLink: the one process that owns the analyzers' serial ports and shares them between
// client processes over the session bus. Started by bus activation on first use; ends when its
// last client has gone.
#include "common/TerminationSignals.h"
#include "common/program/StandardOptions.h"
#include "link/client/LinkBus.h"
#include "link/server/GGlobals.h"
#include "link/server/LinkFactory.h"
#include "link/server/MModuleMain.h"
#include "link/server/ObjectDirectory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        const QString usage = QStringLiteral(
            "usage: OrvexQueloLink [--help | --version]\n"
            "The link server: it owns the analyzers' serial ports and shares them between the programs\n"
            "of a run (orvex, quelo4-probe) over the D-Bus session bus. The bus starts it when a program\n"
            "first asks for it, and it ends when its last client has gone; started by hand it ends at\n"
            "once. For runs against the simulator, ./run shell --sim opens a session whose bus starts it.\n");
        if (const auto status = orvex::StandardOptions::answerWithoutArguments(
                QStringLiteral("OrvexQueloLink"), app.arguments().mid(1), usage, out, err))
            return *status;
    }
    auto& module = linkserver::MModuleMain::instance();
    module.Main();

    // The bus sets these for a program it starts; a start by hand ends here, silently.
    if (qEnvironmentVariableIsEmpty("DBUS_STARTER_BUS_TYPE") &&
        qEnvironmentVariableIsEmpty("DBUS_STARTER_ADDRESS"))
        ::_exit(0);

    // A session of its own: the bus starts the server for a client, often from a terminal whose
    // Ctrl-C is meant for that client alone. The server stops the channels itself when its last
    // client goes, and when that Ctrl-C ended the bus daemon instead.
    ::setsid();

    // Ended by a signal all the same, the server first stops the channels that run on its ports.
    orvex::TerminationSignals terminations({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&terminations, &orvex::TerminationSignals::received, &app, [&module](int signalNumber) {
        module.shutDown(orvex::TerminationSignals::nameOf(signalNumber));
    });

    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::ActivationBus, QStringLiteral("orvex-link"));
    if (!bus.isConnected()) ::_exit(1);

    linkserver::ObjectDirectory::instance().setConnection(bus);
    module.setConnection(bus);
    linkserver::GGlobals globals;
    linkserver::LinkFactory factory;
    bus.registerObject(QString::fromLatin1(OrvexQueloLink::LinkBus::kGGlobalsPath), &globals,
                       linkserver::ObjectDirectory::kExports);
    bus.registerObject(QString::fromLatin1(OrvexQueloLink::LinkBus::kFactoryPath), &factory,
                       linkserver::ObjectDirectory::kExports);

    // Another server already serves this name: the clients are its, not ours.
    if (!bus.registerService(OrvexQueloLink::LinkBus::serviceName())) ::_exit(0);

    // Without its bus the server has no clients left to serve: it stops their channels and ends.
    // The bus connection says so at once (MModuleMain::busLost); this rare look is only in case
    // that word never comes. A look every second would wake the server all the time of a run.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, [&bus, &module] {
        if (!bus.isConnected()) module.busLost();
    });
    busCheck.start(10000);

    return app.exec();
}
