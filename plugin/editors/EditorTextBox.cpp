#include "plugin/editors/EditorTextBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <utility>

namespace {

// The key codes the editors compare with (the keyboard's virtual key numbers); 0 for the rest.
int keyCodeOf(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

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
    emit keyDown(keyCodeOf(event->key()));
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
