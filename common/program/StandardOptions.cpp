/*
 * Answers the common options ahead of a program's own work: a returned value is the exit status to
 * end with, an empty optional means carry on.
 */
#include "common/program/StandardOptions.h"

#include "common/program/BuildInfo.h"

namespace orvex {

std::optional<int> StandardOptions::answer(const QString& program, const QStringList& arguments,
                                           const QString& usage, QTextStream& out) {
    // The options count at any position, and help is looked for first: with both --version and
    // --help only the usage is printed.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << usage << Qt::flush;
        return 0;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        out << BuildInfo::versionLine(program) << Qt::endl;
        return 0;
    }
    return std::nullopt;
}

std::optional<int> StandardOptions::answerWithoutArguments(const QString& program, const QStringList& arguments,
                                                           const QString& usage, QTextStream& out,
                                                           QTextStream& err) {
    // Asked first, so a help request wins even beside an unknown argument: "foo --help" returns 0,
    // "foo" alone returns 2.
    if (const auto status = answer(program, arguments, usage, out)) return status;
    if (arguments.isEmpty()) return std::nullopt;
    // `help` and `version` as words are what the other programs take them for: pointed to the
    // options that answer them here.
    err << program << ": unknown argument \"" << arguments.first() << "\": " << program
        << " takes no arguments but --help and --version (" << program << " --help)\n"
        << Qt::flush;
    return 2;
}

} // namespace orvex
