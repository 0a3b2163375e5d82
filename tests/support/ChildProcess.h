#pragma once

class QProcess;

namespace orvex::test {

// Makes a program the test starts end together with the test program: the kernel sends it
// SIGKILL when the test program dies, also when a failed assertion, a sanitizer or a time-out
// ends the test without running any destructor. Call before QProcess::start.
void endWithThisProcess(QProcess& process);

} // namespace orvex::test
