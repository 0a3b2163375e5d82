#pragma once

#include <QLineEdit>

// The one-line text box of the editor pages and their time boxes, with the events the editors
// are written against:
// - keyDown(keyCode) for every key pressed, with its key code (38 Up, 40 Down, 13 Enter, ...),
//   before the box acts on it; the box then handles the key as usual;
// - keyPress(keyAscii) for every character typed (Enter 13 and Backspace 8 included), before it
//   reaches the text; a handler that sets the code to 0 drops the key;
// - gotFocus and lostFocus when the keyboard focus moves between controls of the window; a
//   message box or another window taking the keyboard for a while is no focus change.
// A box given the focus by a click keeps the selection its gotFocus handler made, so clicking
// into a box whose handler selects its whole text leaves the text selected.
// The typed length limit counts only typing and pasting: a text set by code is kept whole.
class EditorTextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditorTextBox(QWidget* parent = nullptr);

    // 0 for no limit.
    void setTypedMaxLength(int length);
    int typedMaxLength() const { return m_typedMax; }

signals:
    void keyDown(int keyCode);
    void keyPress(int& keyAscii);
    void gotFocus();
    void lostFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_typedMax = 0;
    bool m_focusedByClick = false;
};
