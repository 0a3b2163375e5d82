#pragma once

#include <QBasicTimer>
#include <QProgressBar>

namespace orvex {

// The host control library's progress bar: no value of its own, only an animation that runs
// while its switch is on (a busy bar) and an empty bar otherwise.
//
// The busy animation is the bar's own: a block that moves along the groove a few times a
// second, and only while the bar is visible. The style's busy animation would repaint at the
// display's frame rate for the whole of a run, which costs more than everything else the test
// guide window shows.
class XTgProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)
public:
    explicit XTgProgressBar(QWidget* parent = nullptr);

    bool Animate() const { return m_animate; }
    void setAnimate(bool on);

    // Real milliseconds between two frames of the busy animation, and the frames of one pass.
    static constexpr int kFrameMs = 100;
    static constexpr int kFrames = 20;
    // The frame shown now (0 .. kFrames - 1).
    int frame() const { return m_frame; }
    bool animationRunning() const { return m_frameTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateFrameTimer();

    bool m_animate = false;
    int m_frame = 0;
    QBasicTimer m_frameTimer;
};

} // namespace orvex
