#pragma once

#include "platform/messagebox/MessageBox.h"

#include <QList>
#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>

namespace orvex {
class BeepRecorder;
}

namespace orvex::app {

// The host's application-wide services for one program run: the language service in the
// interface language (English unless the environment says otherwise), the error service's
// reporter, the environment's handlers, the message box and beep handlers, and the registration
// of the host's controls with the class factory, which the plug-in's pages create by ProgID.
//
// With a desktop, errors and questions are message boxes. Headless, nobody can answer: errors go
// to the error output, every message box is written to the output and answered with its default
// button (a question with what that decided), tones are kept quiet, and a question whether to
// abort a running test is answered yes. A box that carries a note (a channel's normal end) is
// written as that note. What the handlers replaced comes back when the object ends.
class HostSetup {
public:
    enum class Mode { Desktop, Headless };

    explicit HostSetup(Mode mode, QTextStream* out = nullptr, QTextStream* err = nullptr);
    ~HostSetup();
    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    Mode mode() const { return m_mode; }
    // The message boxes shown headless, in order (empty on a desktop).
    const QList<msgbox::Request>& messageBoxes() const { return m_boxes; }
    // The notes of the run's course shown headless ("channel 2 stopped: volume reached"), in
    // order, as the output shows them after "Note: ".
    const QStringList& notes() const { return m_notes; }
    // Called with each such note as it is shown, inside the run's own step that showed it; none
    // when empty.
    void setNoteListener(std::function<void(const QString&)> listener) {
        m_noteListener = std::move(listener);
    }
    // The host errors reported so far, as the output shows them.
    const QStringList& errors() const { return m_errors; }
    // Headless: while set, a question with a No button is answered No, not with its default: a
    // run that is being broken off says no to what would carry it on (the run of the remaining
    // channels).
    void setDecliningQuestions(bool declining) { m_declining = declining; }

    // Headless: the line a message box is written as, answered with `answer`. A question whose
    // meaning the host knows says what was decided ("Note: the remaining channels are run");
    // another question says what it was answered.
    static QString answeredLine(const msgbox::Request& request, int answer, bool declined);

    // Registers the host's own controls with the class factory (safe to call again).
    static void registerHostControls();
    // The ProgIDs of the host's controls this program registers.
    static QStringList hostControlProgIds();

private:
    Mode m_mode;
    QTextStream* m_out;
    QTextStream* m_err;
    msgbox::Handler m_previousBoxes;
    QList<msgbox::Request> m_boxes;
    QStringList m_errors;
    QStringList m_notes;
    std::function<void(const QString&)> m_noteListener;
    bool m_declining = false;
    std::unique_ptr<BeepRecorder> m_beeps;
};

} // namespace orvex::app
