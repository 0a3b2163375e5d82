#pragma once

#include <QObject>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

namespace orvex {

// Termination signals (SIGINT, SIGTERM, SIGHUP) handed to the event loop. The handler does
// nothing but write the signal's number into a socket pair; a notifier on the other end reads it
// on the UI thread and raises received(), where the program does its work (stopping runs, closing
// ports). One object at a time: it installs the handlers and puts the earlier ones back when it goes
// (unless it keeps them to the process's end).
//
// Signals that come together are one request. GNU timeout signals the program and then its
// process group a few microseconds later, a service manager does the same, and a closed terminal
// brings one SIGHUP from the shell and another from the kernel: every termination signal within
// kOneRequestMs of a request's first signal (whichever of them) belongs to that request and is
// not handed on again. Only a signal after that is a request of its own. A signal the process
// was started with ignored (`nohup`, a background job of a script) is left ignored.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the socket pair could not be made (nothing was installed).
    bool isValid() const { return m_valid; }

    // Real milliseconds after the first signal within which a further one is part of it.
    static constexpr int kOneRequestMs = 1000;

    // A second request (a signal kOneRequestMs or more after the first request began) ends the
    // process at once, from the handler, with the shell's status for it (128 + its number): the
    // user's second Ctrl-C does not wait for the work the first one began.
    void setSecondEndsProcess(bool ends);

    // The handlers stay installed after this object has gone, until the process ends (or another
    // object takes them over): a program that has done its work and returns its status is not
    // ended by a signal's default action on the way out, with that signal's status in place of
    // its own. A signal within kOneRequestMs of the request before is part of it, as ever; any
    // other is a request of its own and ends the process at once, with the second signal's
    // clean-up and note and its own status, as no event loop takes it any more.
    void keepUntilExit();

    // What the second signal does before it ends the process: `cleanUp` (none: nothing), which
    // must be safe to call from a signal handler (removing half-written files), then `note`
    // written to the error output as it stands (what the program did not do; empty: nothing).
    // Both may be changed while the signals are installed; the note is cut at 4 KiB.
    static void setAtSecondSignal(void (*cleanUp)());
    static void setSecondSignalNote(const QByteArray& note);

    // What the first request says at once, from the handler, before the event loop has it: the
    // program's main thread may be held in a call that waits (a bus call to a server that does not
    // answer) for many seconds. The note is written as it stands, with the signal's name (as
    // nameOf gives it) in place of its first kSignalName byte; empty: nothing. It may be changed
    // while the signals are installed; it is cut at 4 KiB.
    static constexpr char kSignalName = '\x01';
    // What the first request does at once from the handler, before its note (none: nothing):
    // it must be safe to call from a signal handler (bounding the waits of the work the event loop
    // is held in).
    static void setAtFirstSignal(void (*atFirst)());
    static void setFirstSignalNote(const QByteArray& note);
    // Whether the handler wrote the first request's note (then received() need not say it again);
    // cleared when asked.
    static bool takeFirstNoteWritten();
    // Real milliseconds since the latest request began (the handler's clock); -1 before any.
    static qint64 msSinceRequest();

    // Raises received() now for the signals the handler has handed on and the event loop has not
    // yet taken: the program takes a request that came first before what it finds after it.
    void takePending() { onReadable(); }

    // The status a program ended by the signal reports: 128 + its number.
    static int exitStatusOf(int signalNumber) { return 128 + signalNumber; }
    // "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
    static QString nameOf(int signalNumber);

    // For tests: the clock the handler reads (nanoseconds, monotonic), in place of the system's;
    // nullptr puts the system's back. The function is called from the signal handler.
    static void setClockForTest(long long (*nowNs)());

signals:
    void received(int signalNumber);

private:
    void onReadable();

    bool m_valid = false;
    bool m_keepUntilExit = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace orvex
