#pragma once

#include <QString>
#include <functional>

// The message box service: a text, a title and a style made of the buttons, the icon and the
// default button, answered with the button chosen. By default it shows a modal box (its own event
// loop runs meanwhile); tests and headless runs set a handler that answers and records instead
// (MessageBoxRecorder). The handler is one for the whole process: the host program exports it to
// the libraries it loads, as it does its services.
namespace orvex::msgbox {

// Style parts, added together as the original's message box takes them.
enum Style : int {
    OkOnly = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
    DefaultButton2 = 256,
    DefaultButton3 = 512,
};

enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct Request {
    QString text;
    // As shown: a box without a title of its own shows the application's name.
    QString title;
    int style = OkOnly;
    // What a program without windows writes in the box's place, as a short line of its log
    // ("channel 4 stopped: volume reached"); the box itself shows the text. Empty: the text.
    QString note;

    int buttons() const { return style & 0x0F; }
    int icon() const { return style & 0x70; }
    // The answers of the box's buttons, in order.
    QList<int> answers() const;
    // The answer of the default button (the first unless DefaultButton2/3 say otherwise).
    int defaultAnswer() const;
};

using Handler = std::function<int(const Request&)>;

// Shows the box (or asks the handler) and returns the answer.
int show(const QString& text, int style = OkOnly, const QString& title = QString(),
         const QString& note = QString());

// An empty handler brings the modal box back.
void setHandler(Handler handler);
Handler handler();

// A note of a run's normal course that no box goes with (a channel stopped at its set time): a
// program without windows writes it in its log, as it writes a box's note; with windows nobody
// is told, as before.
using NoteHandler = std::function<void(const QString&)>;
void note(const QString& text);
void setNoteHandler(NoteHandler handler);

} // namespace orvex::msgbox
