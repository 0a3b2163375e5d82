#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace orvex {

// What every program of the system answers before it does anything else, so that a user can
// always ask a program what it is: `--help` and `-h` print its usage, `--version` its build
// (BuildInfo), each on the output with exit status 0. A program that takes no arguments refuses
// any other one rather than starting its work on a mistyped request.
class StandardOptions {
public:
    // The exit status when `arguments` ask for the help or the version, which is then written to
    // `out`; nothing when they do not.
    static std::optional<int> answer(const QString& program, const QStringList& arguments, const QString& usage,
                                     QTextStream& out);
    // The same for a program that takes no arguments: any other argument is refused on `err`,
    // named, with the options it takes and the command that prints its usage, exit status 2.
    static std::optional<int> answerWithoutArguments(const QString& program, const QStringList& arguments,
                                                     const QString& usage, QTextStream& out, QTextStream& err);
};

} // namespace orvex
