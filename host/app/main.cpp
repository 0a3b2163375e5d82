// The host program `orvex`: a window on a test document, or the headless commands.
#include "host/app/Program.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The headless commands need no desktop; without one they draw offscreen.
    if (orvex::app::Program::isHeadless(arguments) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvex"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvex::app::Program::run(arguments, out, err);
}
