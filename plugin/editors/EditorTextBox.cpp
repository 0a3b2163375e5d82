#include "plugin/editors/EditorTextBox.h"

#include "platform/listview/VirtualKey.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <utility>

namespace {

// Moving to another window (a message box, a pop-up) is no focus change between controls.
bool isWindowSwitch(const QFocusEvent* event) {
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

EditorTextBox::EditorTextBox(QWidget* parent) : QLineEdit(parent) {}

void EditorTextBox::setTypedMaxLength(int length) {
    m_typedMax = length > 0 ? length : 0;
    // A validator judges only what the user types or pastes; setText() is not validated, so a
    // longer text from code stays whole.
    if (m_typedMax == 0) {
        setValidator(nullptr);
        return;
    }
    const QRegularExpression upTo(QStringLiteral(".{0,%1}").arg(m_typedMax),
                                  QRegularExpression::DotMatchesEverythingOption);
    setValidator(new QRegularExpressionValidator(upTo, this));
}

void EditorTextBox::keyPressEvent(QKeyEvent* event) {
    emit keyDown(orvex::virtualKeyCode(event->key()));
    const QString typed = event->text();
    // Characters only: Tab moves the focus, and Delete is an editing key, not a character.
    if (typed.size() == 1 && typed.at(0) != QLatin1Char('\t') && typed.at(0).unicode() != 0x7f) {
        int keyAscii = typed.at(0).unicode();
        emit keyPress(keyAscii);
        if (keyAscii == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void EditorTextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (isWindowSwitch(event)) return;
    m_focusedByClick = event->reason() == Qt::MouseFocusReason;
    emit gotFocus();
}

void EditorTextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_focusedByClick = false;
    if (!isWindowSwitch(event)) emit lostFocus();
}

void EditorTextBox::mousePressEvent(QMouseEvent* event) {
    if (!std::exchange(m_focusedByClick, false)) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // The click that brought the focus would place the cursor and undo the selection the
    // gotFocus handler made.
    const int start = selectionStart();
    const int length = static_cast<int>(selectedText().size());
    QLineEdit::mousePressEvent(event);
    if (start >= 0 && length > 0) setSelection(start, length);
}
