#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QProgressBar>

namespace orvex {

// The host control library's progress bar: no value of its own, only an animation that runs
// while its switch is on (a busy bar) and an empty bar otherwise.
//
// The busy animation is the bar's own: a block that moves along the groove a few times a
// second, and only while the bar is on the screen. The style's busy animation would repaint at
// the display's frame rate for the whole of a run, which costs more than everything else the
// test guide window shows.
class XTgProgressBar : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)
public:
    explicit XTgProgressBar(QWidget* parent = nullptr);

    bool Animate() const { return m_animate; }
    void setAnimate(bool on);

    // Real milliseconds between two frames of the busy animation, and the frames of one pass:
    // four frames a second, a pass every two seconds. Each step moves the block by less than its
    // own width, so the eye joins the frames into one moving block; fewer frames would make it
    // jump.
    static constexpr int kFrameMs = 250;
    static constexpr int kFrames = 8;
    // The frame shown now (0 .. kFrames - 1).
    int frame() const { return m_frame; }
    bool animationRunning() const { return m_frameTimer.isActive(); }
    // Where the block stands in the given frame, in the bar's own coordinates; empty where it is
    // outside the groove.
    QRect blockRect(int frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateFrameTimer();
    // The inside of the groove, where the block moves.
    QRect grooveContents() const;
    // The whole block in a frame, partly outside the groove while it enters or leaves.
    static QRect wholeBlock(int frame, const QRect& contents);
    // The groove and a block as the style draws them, kept until the size or the look changes:
    // a frame then costs two copies instead of the style's drawing.
    void prepareFrames();

    bool m_animate = false;
    // Shown and not hidden by the window system (a minimized window hides its widgets without
    // making them invisible).
    bool m_onScreen = false;
    int m_frame = 0;
    QBasicTimer m_frameTimer;
    QPixmap m_groove;
    QPixmap m_block;
};

} // namespace orvex
