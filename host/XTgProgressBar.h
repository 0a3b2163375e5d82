#pragma once

#include <QProgressBar>

namespace orvex {

// The host control library's progress bar: no value of its own, only an animation that runs
// while its switch is on (a busy bar) and an empty bar otherwise.
class XTgProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)
public:
    explicit XTgProgressBar(QWidget* parent = nullptr);

    bool Animate() const { return m_animate; }
    void setAnimate(bool on);

private:
    bool m_animate = false;
};

} // namespace orvex
