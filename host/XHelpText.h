#pragma once

#include <QFrame>

class QLabel;

namespace orvex {

// The host's help strip ("OrvexView.XHelpText"): an information sign and a text of several lines
// on a light background. A "\n" in the text, as two characters or as a line feed, breaks the
// line. Docked to the bottom (Align 2), it keeps to its container's bottom edge at the
// container's full width and its own height.
class XHelpText : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int Align READ Align WRITE setAlign)
public:
    static constexpr int AlignNone = 0;
    static constexpr int AlignBottom = 2;

    explicit XHelpText(QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    void setText(const QString& text);
    // The text as shown, with its line breaks.
    QString shownText() const;

    int Align() const { return m_align; }
    void setAlign(int align);

private:
    void dock();

    QLabel* m_icon;
    QLabel* m_label;
    QString m_text;
    int m_align = AlignNone;
};

} // namespace orvex
