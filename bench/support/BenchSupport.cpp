/*
 * Runs the registered benchmarks and reads a process's CPU time from the Linux proc file system.
 */
#include "bench/support/BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace orvex::bench {

int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or parentheses, so
    // splitting starts two characters after the last closing one.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is 0, utime 11, stime 12.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace orvex::bench
