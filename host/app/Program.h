#pragma once

#include <QStringList>
#include <QTextStream>

namespace orvex::app {

// The host program: the commands of its command line (see CommandLine), run in a QApplication
// that the caller made. Returns the exit status: 0 done, kUsage for arguments it does not
// understand, kNoPlugIn when the plug-in cannot be loaded or initialised, kDocument when the
// document cannot be read or written; a headless run adds its own (HeadlessRunner).
class Program {
public:
    static constexpr int kUsage = 2;
    static constexpr int kNoPlugIn = 5;
    static constexpr int kDocument = 6;

    // Whether the arguments ask for a command that needs no desktop (all but the window).
    static bool isHeadless(const QStringList& arguments);
    static int run(const QStringList& arguments, QTextStream& out, QTextStream& err);
};

} // namespace orvex::app
