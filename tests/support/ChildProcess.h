#pragma once

class QProcess;

namespace orvex::test {

// Makes a program the test starts end together with the test program: the kernel sends it
// SIGKILL when the test program dies, also when a failed assertion, a sanitizer or a time-out
// ends the test without running any destructor. The program takes the signals the test sends
// (SIGINT, SIGQUIT, SIGTERM, SIGHUP) by their default course, even when the test was started with
// them ignored. Call before QProcess::start.
// `ownProcessGroup`: the program leads a process group of its own, as a terminal's foreground
// job does, so that the test can signal the whole group as the terminal's Ctrl-C does.
void endWithThisProcess(QProcess& process, bool ownProcessGroup = false);

// Waits up to `ms` for the process to end: true once it has ended, also when it ended before
// this call (an earlier wait for its output may have seen it end), which QProcess's own wait
// answers with false as it does a time-out; false for a process that is still running when the
// time runs out or that never started.
bool waitForProcessEnd(QProcess& process, int ms);

} // namespace orvex::test
