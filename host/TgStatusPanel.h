#pragma once

#include <QFrame>

class QLabel;

namespace orvex {

// The status panel of the test guide toolbar: a status text and the judgement of the last run
// (Result: 0 none, 1 passed, 2 failed, 3 aborted, as a result's status). A status is read, not
// hovered: the text is always shown whole, wrapped at its blanks; where the panel is too small
// for it, the toolbar gives the panel a line of its own (see fitsIn).
class TgStatusPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(long Result READ Result WRITE setResult)
public:
    explicit TgStatusPanel(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);

    long Result() const { return m_result; }
    void setResult(long result);
    // What the judgement shows ("" for 0 and for values that are no judgement).
    QString resultText() const;

    // Whether the text shows whole, wrapped at its blanks, in a panel of this size (pixels).
    bool fitsIn(const QSize& panel) const;
    // The height a panel of this width needs for its whole text, wrapped at its blanks (pixels).
    int heightFor(int width) const;

signals:
    // The text or the judgement changed: the panel may need another place.
    void contentChanged();

private:
    // The label's room in a panel of this width: less the frame, the margins and the judgement.
    int textRoom(int width) const;

    QLabel* m_text;
    QLabel* m_judgement;
    long m_result = 0;
};

} // namespace orvex
