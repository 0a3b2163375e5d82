// The host program `orvex`: a window on a test document, or the headless commands.
#include "orvex/ErrorText.h"
#include "orvex/Program.h"

#include <QApplication>
#include <QByteArray>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using orvex::app::Program;

QtMessageHandler previousHandler = nullptr;
// While the application is being made: what went wrong if Qt cannot start its platform, and the
// messages held back until it is clear whether it could.
const char* startFailure = nullptr;
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage>* held = nullptr;

void forward(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler) {
        previousHandler(type, context, text);
    } else {
        std::fputs(qPrintable(qFormatLogMessage(type, context, text) + u'\n'), stderr);
        std::fflush(stderr);
    }
}

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt makes a private runtime folder of its own where the session names none: nothing for
    // the user to do.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // The offscreen platform of the headless commands keeps no window manager to tell a window's
    // size limits to, and says so whenever a shown window's limits change: the test guide window
    // raises its minimum height to keep its live panel whole when its toolbar grows (a status
    // line that wraps, as a demand's note or a stop's does). Nothing for the user to do.
    if (type == QtWarningMsg && text == QLatin1String("This plugin does not support propagateSizeHints()") &&
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (startFailure && type == QtFatalMsg) {
        // Qt could not start its platform: one line instead of its explanation and an abort.
        std::fputs(startFailure, stderr);
        std::fflush(stderr);
        std::_Exit(Program::kUsage);
    }
    if (held) {
        held->push_back({type, QByteArray(context.category ? context.category : ""), text});
        return;
    }
    forward(type, context, text);
}

// No exception may leave an event handler: Qt's event loops are not written for one, and a modal
// window whose loop one unwinds keeps a pointer to that loop, which its destruction then uses.
// The program's own handlers and the plug-in's trap their errors; one that still escapes is
// caught here, said, and the program goes on (a run keeps what it measured).
class HostApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            QString where;
            try {
                throw;
            } catch (const orvex::RuntimeError& e) {
                where = QStringLiteral(" (%1:%2)")
                            .arg(QString::fromUtf8(e.where().file_name()))
                            .arg(e.where().line());
            } catch (...) {
            }
            std::fputs(
                qPrintable(QStringLiteral("orvex: an error in the handling of an event was caught, and the "
                                          "program goes on: %1%2\n")
                               .arg(orvex::app::describe(std::current_exception()), where)),
                stderr);
            std::fflush(stderr);
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const Program::Needs needs = Program::needs(arguments);
    if (needs == Program::Needs::Nothing) return Program::run(arguments, out, err);

    const bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (needs == Program::Needs::Headless) {
        // The headless commands never show a window: they draw offscreen, whether or not there
        // is a desktop, unless the user names a platform.
        if (!platformGiven) qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") &&
               qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        err << "orvex: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; "
               "the commands tests, new, save, run and print work without one"
            << Qt::endl;
        return Program::kUsage;
    }

    QByteArray failure;
    if (needs == Program::Needs::Desktop)
        failure = "orvex: the window needs a display, and none could be opened (DISPLAY=\"" +
                  qgetenv("DISPLAY") + "\", WAYLAND_DISPLAY=\"" + qgetenv("WAYLAND_DISPLAY") +
                  "\"); the commands tests, new, save, run and print work without one\n";
    else
        failure = "orvex: the platform QT_QPA_PLATFORM=\"" + qgetenv("QT_QPA_PLATFORM") +
                  "\" cannot be started; leave QT_QPA_PLATFORM unset, the command needs no display\n";
    std::vector<HeldMessage> heldMessages;
    startFailure = failure.constData();
    held = &heldMessages;
    previousHandler = qInstallMessageHandler(filterMessages);
    HostApplication app(argc, argv);
    startFailure = nullptr;
    held = nullptr;
    for (const HeldMessage& m : heldMessages)
        forward(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);

    QApplication::setApplicationName(QStringLiteral("Orvex"));
    return Program::run(arguments, out, err);
}
