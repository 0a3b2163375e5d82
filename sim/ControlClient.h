#pragma once

#include <QString>
#include <QTextStream>

namespace orvex::sim {

// `quelo4-sim --send COMMAND...`: one command to a running simulator's control socket, as a lab
// user types it beside a run ("event 3 1 a" for an air lock on COM3 channel 1). The socket is the
// one `--control` names, else the one a lab session gives in ORVEX_SIM_CONTROL. The reply goes to
// the output: exit status 0 for "OK ...", 1 for "ERR ..." (on the error output), 2 when there is
// no socket to send to.
class ControlClient {
public:
    static int send(const QString& socket, const QString& command, QTextStream& out, QTextStream& err);
    // The control commands, for the usage.
    static QString commands();
};

} // namespace orvex::sim
