/*
 * Sends one command line to a running simulator over a local socket and prints its reply. send
 * blocks through connecting, writing and reading, with no event loop needed, and turns the outcome
 * into an exit code: 0 when the first reply line starts with "OK", 1 for any other reply, 2 when
 * there was nothing to send or no reply came. The command is not checked against the list that
 * commands returns; the simulator judges it.
 */
#include "sim/ControlClient.h"

#include <QLocalSocket>
#include <QStringList>

namespace orvex::sim {

namespace {
// A running simulator answers at once; one that does not in this long is stuck or gone.
constexpr int kReplyWaitMs = 10000;
} // namespace

QString ControlClient::commands() {
    return QStringLiteral(
        "control commands (quelo4-sim --send COMMAND, to the socket of --control, else of\n"
        "ORVEX_SIM_CONTROL, which a lab session sets; COM is the analyzer's COM number, KEY its\n"
        "channel 1 to 4):\n"
        "  flow COM KEY             an auto-start channel's pump starts now\n"
        "  prime COM KEY            a channel that primes is primed now\n"
        "  event COM KEYS LETTER    the channel's next record carries the event LETTER: a (air lock),\n"
        "                           b (air bubble), o (over pressure), Y (invalid), t (lockout);\n"
        "                           KEYS may be several (\"1,2\")\n"
        "  demand COM KEY           a PCA bolus demand, as the analyzer's trigger gives it\n"
        "  pressure COM KEY P       the back pressure of the channel's line\n"
        "  keys COM KEY [TYPE [RATE]]  a test started at the analyzer's own keys (F, 100 mL/h)\n"
        "  silent COM on|off        the analyzer stops answering, or answers again\n"
        "  vanish COM, reappear COM the analyzer's port disappears, or comes back\n"
        "  late COM MS              every reply comes MS ms late (0: on time)\n"
        "  late-once COM MS LINE    the next reply to the command line LINE alone comes MS ms late\n"
        "  garbage COM N            N bytes of garbage on the analyzer's line\n"
        "  status COM, channel COM KEY  the analyzer's status letters, a channel's state\n"
        "  received COM, clear-received COM  the lines the analyzer received\n"
        "  ports, time, quit        the ports, the simulated clock, end the simulator\n");
}

int ControlClient::send(const QString& socket, const QString& command, QTextStream& out, QTextStream& err) {
    if (socket.isEmpty()) {
        err << "quelo4-sim: --send needs the control socket: --control PATH, or ORVEX_SIM_CONTROL (a lab "
               "session, ./run shell --sim N, sets it)\n";
        return 2;
    }
    if (command.trimmed().isEmpty()) {
        err << "quelo4-sim: --send needs a command (quelo4-sim --help lists them)\n";
        return 2;
    }
    QLocalSocket s;
    s.connectToServer(socket);
    if (!s.waitForConnected(kReplyWaitMs)) {
        err << "quelo4-sim: no simulator answers on " << socket << ": " << s.errorString() << '\n';
        return 2;
    }
    // The newline ends the command, so surrounding blanks and line ends are trimmed first.
    s.write(command.trimmed().toUtf8() + '\n');
    s.flush();
    // The first line, and as many more as a count on it announces ("OK 3" of "received").
    QStringList lines;
    // With 0 the loop wants one line. "OK 3" sets it to 3, and reading goes on until four lines
    // are there; a first line without a number in second place converts to 0 and ends it.
    int more = 0;
    while (lines.size() <= more) {
        // Lines already buffered are taken before waiting, since waitForReadyRead waits for new
        // data and could sit out its whole time. The limit applies to each wait, not to the whole
        // reply; when one fails, the lines read so far are kept.
        if (!s.canReadLine() && !s.waitForReadyRead(kReplyWaitMs)) break;
        while (s.canReadLine()) {
            // canReadLine guarantees a complete line, so the character chopped off is its newline.
            lines << QString::fromUtf8(s.readLine()).chopped(1);
            if (lines.size() == 1 && command.trimmed().startsWith(QLatin1String("received")))
                more = lines.first().section(u' ', 1, 1).toInt();
        }
    }
    if (lines.isEmpty()) {
        err << "quelo4-sim: the simulator on " << socket << " gave no reply\n";
        return 2;
    }
    // Only the first line decides, so a counted list that broke off early still prints and returns
    // 0.
    const bool ok = lines.first().startsWith(QLatin1String("OK"));
    (ok ? out : err) << lines.join(u'\n') << '\n' << Qt::flush;
    return ok ? 0 : 1;
}

} // namespace orvex::sim
