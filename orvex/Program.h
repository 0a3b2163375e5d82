#pragma once

#include "orvex/ExitStatus.h"

#include <QStringList>
#include <QTextStream>

namespace orvex::app {

// The host program: the commands of its command line (see CommandLine), run in a QApplication
// that the caller made (the help and a command line that is not understood need none). Returns
// the exit status of the one table (ExitStatus.h).
class Program {
public:
    static constexpr int kUsage = exitstatus::kUsage;
    static constexpr int kNoPlugIn = exitstatus::kNoPlugIn;
    static constexpr int kDocument = exitstatus::kDocument;

    // What the arguments need of the application: nothing (the help, or arguments that are not
    // understood: Program::run answers them at once), no desktop (the headless commands), or
    // the desktop (the window).
    enum class Needs { Nothing, Headless, Desktop };
    static Needs needs(const QStringList& arguments);
    static int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
};

} // namespace orvex::app
