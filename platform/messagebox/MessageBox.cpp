/*
 * Turns a style number into buttons, an icon and a default answer, and gets the answer from a
 * handler or a modal QMessageBox. show builds the Request and passes it to the handler if one is
 * set, otherwise to modalBox, which takes the buttons and their order from the Request's
 * answers(). note goes through a handler of its own and shows no box.
 */
#include "platform/messagebox/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace orvex {
namespace detail {

// Default visibility and external linkage: a host program that exports its symbols gives the
// libraries it loads this one handler.
msgbox::Handler& messageBoxHandler() {
    static msgbox::Handler handler;
    return handler;
}

msgbox::NoteHandler& noteHandler() {
    static msgbox::NoteHandler handler;
    return handler;
}

} // namespace detail

namespace msgbox {
namespace {

QMessageBox::StandardButton standardButton(int answer) {
    switch (answer) {
    case Ok:
        return QMessageBox::Ok;
    case Cancel:
        return QMessageBox::Cancel;
    case Abort:
        return QMessageBox::Abort;
    case Retry:
        return QMessageBox::Retry;
    case Ignore:
        return QMessageBox::Ignore;
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

// Compares the whole masked icon part rather than single bits, because Exclamation (48) has the
// bits of both Critical (16) and Question (32).
QMessageBox::Icon boxIcon(int icon) {
    switch (icon) {
    case Critical:
        return QMessageBox::Critical;
    case Question:
        return QMessageBox::Question;
    case Exclamation:
        return QMessageBox::Warning;
    case Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int modalBox(const Request& request) {
    QMessageBox box(boxIcon(request.icon()), request.title, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    const QList<int> answers = request.answers();
    for (int answer : answers)
        box.addButton(standardButton(answer));
    box.setDefaultButton(standardButton(request.defaultAnswer()));
    // Esc answers Cancel (or No, Ok, Abort) where the box has such a button, as the original's did.
    for (int escape : {Cancel, No, Ok, Abort})
        if (answers.contains(escape)) {
            // The first match wins: a Yes/No/Cancel box takes Cancel, a Yes/No box takes No.
            box.setEscapeButton(standardButton(escape));
            break;
        }
    box.exec();
    auto* clicked = box.clickedButton();
    for (int answer : answers)
        if (clicked && box.button(standardButton(answer)) == clicked) return answer;
    // Reached when no button of the box counts as clicked: a box with Cancel answers Cancel, a
    // Yes/No box its default answer.
    return answers.contains(Cancel) ? Cancel : request.defaultAnswer();
}

} // namespace

QList<int> Request::answers() const {
    switch (buttons()) {
    case OkCancel:
        return {Ok, Cancel};
    case AbortRetryIgnore:
        return {Abort, Retry, Ignore};
    case YesNoCancel:
        return {Yes, No, Cancel};
    case YesNo:
        return {Yes, No};
    case RetryCancel:
        return {Retry, Cancel};
    default:
        return {Ok};
    }
}

int Request::defaultAnswer() const {
    const QList<int> all = answers();
    // Style 292 (YesNo 4 + Question 32 + DefaultButton2 256) gives index 1, so No. An index past
    // the last button, such as DefaultButton3 on an OK/Cancel box, falls back to the first answer.
    const int which = (style & DefaultButton3) ? 2 : (style & DefaultButton2) ? 1 : 0;
    return all.value(which, all.first());
}

// The title is filled in before the handler is asked, so a handler sees the same title a box would
// show.
int show(const QString& text, int style, const QString& title, const QString& note) {
    Request request{text, title.isEmpty() ? QCoreApplication::applicationName() : title, style, note};
    // A copy: the handler may be replaced while a box is open.
    const Handler current = detail::messageBoxHandler();
    return current ? current(request) : modalBox(request);
}

void setHandler(Handler handler) {
    detail::messageBoxHandler() = std::move(handler);
}
Handler handler() {
    return detail::messageBoxHandler();
}

void note(const QString& text) {
    const NoteHandler current = detail::noteHandler();
    if (current) current(text);
}

void setNoteHandler(NoteHandler handler) {
    detail::noteHandler() = std::move(handler);
}

} // namespace msgbox
} // namespace orvex
