#pragma once

#include <QFrame>

class QLabel;

namespace orvex {

// The status panel of the test guide toolbar: a status text and the judgement of the last run
// (Result: 0 none, 1 passed, 2 failed, 3 aborted, as a result's status).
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the text wrapped when it fits the label, else on one line elided, with the whole text
    // as the label's tooltip.
    void showText();

    QString m_fullText;
    QLabel* m_text;
    QLabel* m_judgement;
    long m_result = 0;
};

} // namespace orvex
