#pragma once

#include <QtGlobal>

namespace orvex::bench {

// Runs the benchmarks the program registered, with the command line's options (which it takes
// out of argc/argv); the program's exit status. The caller makes its application object first.
int runBenchmarks(int& argc, char** argv);

// User plus system CPU seconds of a process (0 when it cannot be read).
double cpuSeconds(qint64 pid);

} // namespace orvex::bench
