#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The instrument search bar: "Searching for Instruments" above a progress bar that runs while
// the animation switch is on.
class XPrGBar : public QWidget {
    Q_OBJECT
public:
    explicit XPrGBar(QWidget* parent = nullptr);

    void setAnimateMe(bool on);
    bool animateMe() const { return m_animate; }
    QLabel* searchLabel() const { return m_label; }

private:
    QLabel* m_label;
    QProgressBar* m_bar;
    bool m_animate = false;
};
