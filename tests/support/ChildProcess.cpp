#include "tests/support/ChildProcess.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace orvex::test {

void endWithThisProcess(QProcess& process, bool ownProcessGroup) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, ownProcessGroup] {
        if (ownProcessGroup) ::setpgid(0, 0);
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent) ::_exit(1);
        // The signals a test sends take their default course, as in a terminal's program, also
        // when the test itself was started with them ignored (a shell's background job ignores
        // SIGINT and SIGQUIT, and a program that keeps an ignored disposition never sees them).
        for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            ::signal(s, SIG_DFL);
    });
}

bool waitForProcessEnd(QProcess& process, int ms) {
    if (process.state() != QProcess::NotRunning && process.waitForFinished(ms)) return true;
    return process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
}

} // namespace orvex::test
