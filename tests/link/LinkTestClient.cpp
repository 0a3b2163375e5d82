// A client process for the link server's tests: runs the steps named on its command line
// through the client proxy and reports each on standard output, one line a step.
//   globals | array:N | open:SLOT:COM | events:SLOT | send:SLOT:TEXT | collect:SLOT:CH:COUNT
//   window | register:PORTS | unregister | closewindow | close:SLOT | sleep:MS | waitfile:PATH
//   status:SLOT | fetch:SLOT:CH | remove:SLOT:CH | clocks:SLOT | atsend:SLOT | hold
#include "common/Wait.h"
#include "link/client/CQuelo4Channel.h"
#include "link/client/GGlobals.h"
#include "platform/automation/RuntimeError.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace OrvexQueloLink;

namespace {
void say(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    // Output to a pipe is buffered in blocks; without the flush, a test waiting for this line
    // would not see it while the client sleeps or holds.
    std::fflush(stdout);
}

// Keeps a reply on one output line, since the test reads line by line: a reply ending in CR LF is
// printed with a visible \r\n at its end.
QString escaped(QString text) {
    return text.replace("\r", "\\r").replace("\n", "\\n");
}
} // namespace

// Steps run strictly in argument order and share one window and its id. A step that raises a
// RuntimeError prints an error line and the next step still runs.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::unique_ptr<QWindow> window;
    int32_t windowId = 0;
    for (int i = 1; i < argc; ++i) {
        const QString step = QString::fromLocal8Bit(argv[i]);
        // The fields are read by index without a check, so a step must carry all the parts its
        // form names. Steps that end in free text join the remaining parts again, because the text
        // may itself contain colons.
        const QStringList p = step.split(QLatin1Char(':'));
        try {
            if (p[0] == "globals") {
                say(QStringLiteral("globals %1").arg(GGlobals::ArrayCount()));
            } else if (p[0] == "array") {
                GGlobals::ArrayCount(p[1].toInt());
                say(QStringLiteral("array %1").arg(GGlobals::ArrayCount()));
            } else if (p[0] == "open") {
                auto port = GGlobals::QueloChannel(p[1].toInt());
                // Port 0 means that nobody has opened this slot yet. The first client opens it; a
                // later one finds the port set and only adds a use, so with two clients the second
                // reports refcount 2.
                if (port->Port() == 0)
                    port->OpenPort(static_cast<int16_t>(p[2].toInt()), "19200,n,8,1");
                else
                    port->IncRefCount();
                say(QStringLiteral("open %1 status %2 refcount %3")
                        .arg(port->Port())
                        .arg(port->Status())
                        .arg(port->RefCount()));
            } else if (p[0] == "events") {
                GGlobals::QueloChannel(p[1].toInt())->AssignEventComm();
                say("events");
            } else if (p[0] == "send") {
                // For "send:1:[GETSN]" the parts from index 2 on are joined, and "[GETSN]" goes
                // out with CR LF added.
                const QString reply =
                    GGlobals::QueloChannel(p[1].toInt())->Transmit(p.mid(2).join(':') + "\r\n", 6000);
                say("reply " + escaped(reply));
            } else if (p[0] == "collect") {
                auto port = GGlobals::QueloChannel(p[1].toInt());
                const int channel = p[2].toInt();
                const int wanted = p[3].toInt();
                int got = 0;
                // One fetch may bring more lines than are still wanted; all are printed, so COUNT
                // is a minimum. There is no time limit here: the waiting test sets it.
                while (got < wanted) {
                    // A new collection for each pass, so that Count() covers this fetch alone and
                    // no line is printed or counted twice.
                    orvex::Collection<QString> lines;
                    port->RetrieveData(channel, lines);
                    for (const QString& line : lines)
                        say(QStringLiteral("line %1 %2").arg(channel).arg(line));
                    got += lines.Count();
                    if (got < wanted) orvex::waitFor(20);
                }
                say("collected");
            } else if (p[0] == "window") {
                window = std::make_unique<QWindow>();
                window->show();
                // The register and unregister steps pass this id on. Without an earlier window
                // step it is still 0.
                windowId = static_cast<int32_t>(window->winId());
                say(QStringLiteral("window %1").arg(windowId));
            } else if (p[0] == "register") {
                GGlobals::RegisterInstances(static_cast<int32_t>(::getpid()), windowId, p.mid(1).join(':'));
                say("registered");
            } else if (p[0] == "unregister") {
                GGlobals::UnRegisterInstance(static_cast<int32_t>(::getpid()), windowId);
                say("unregistered");
            } else if (p[0] == "closewindow") {
                // Needs an earlier window step, as the pointer is empty until then.
                window->close();
                say("closedwindow");
            } else if (p[0] == "close") {
                GGlobals::QueloChannel(p[1].toInt())->ClosePort();
                say("closed");
            } else if (p[0] == "sleep") {
                orvex::waitFor(p[1].toInt());
                say("slept");
            } else if (p[0] == "waitfile") {
                const QString path = p.mid(1).join(':');
                // Only the existence of the file counts, not its content. The test creates it when
                // the other processes have reached the state it wants, which orders steps across
                // processes without fixed sleeps.
                while (!QFileInfo::exists(path))
                    orvex::waitFor(20);
                say("gate");
            } else if (p[0] == "fetch") {
                orvex::Collection<QString> lines;
                GGlobals::QueloChannel(p[1].toInt())->RetrieveData(p[2].toInt(), lines);
                say(QStringLiteral("fetched %1").arg(lines.Count()));
            } else if (p[0] == "remove") {
                GGlobals::QueloChannel(p[1].toInt())->RemoveFIFoData(p[2].toInt());
                say("removed");
            } else if (p[0] == "clocks") {
                // If the call raises an error, nothing has been printed yet, so the step's only
                // line is the error line.
                say("clocks " + GGlobals::QueloChannel(p[1].toInt())->ChannelClocks());
            } else if (p[0] == "atsend") {
                say("atsend " + GGlobals::QueloChannel(p[1].toInt())->RecordsAtSend());
            } else if (p[0] == "status") {
                say(QStringLiteral("status %1").arg(GGlobals::QueloChannel(p[1].toInt())->Status()));
            } else if (p[0] == "hold") {
                say("holding");
                // Keeps the process and its uses of the server alive in the event loop until it is
                // ended from outside; later steps are not reached and "end" is not printed.
                return app.exec();
            }
        } catch (const orvex::RuntimeError& e) {
            say(QStringLiteral("error %1 %2").arg(e.number()).arg(e.description()));
        }
    }
    // Says only that the steps were gone through: it is printed, with exit code 0, even when some
    // of them gave error lines.
    say("end");
    return 0;
}
