#include "host/XTgProgressBar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QTimerEvent>
#include <algorithm>

namespace orvex {

XTgProgressBar::XTgProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setRange(0, 1);
    setValue(0);
}

void XTgProgressBar::setAnimate(bool on) {
    m_animate = on;
    // A range of 0..0 is a busy bar, 0..1 at 0 an empty, still bar.
    if (on) {
        setRange(0, 0);
    } else {
        setRange(0, 1);
        setValue(0);
    }
    m_frame = 0;
    updateFrameTimer();
    update();
}

void XTgProgressBar::updateFrameTimer() {
    if (m_animate && isVisible()) {
        if (!m_frameTimer.isActive()) m_frameTimer.start(kFrameMs, Qt::CoarseTimer, this);
    } else {
        m_frameTimer.stop();
    }
}

void XTgProgressBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_frameTimer.timerId()) {
        QProgressBar::timerEvent(event);
        return;
    }
    m_frame = (m_frame + 1) % kFrames;
    update();
}

void XTgProgressBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    updateFrameTimer();
}

void XTgProgressBar::hideEvent(QHideEvent* event) {
    QProgressBar::hideEvent(event);
    updateFrameTimer();
}

void XTgProgressBar::paintEvent(QPaintEvent* event) {
    if (!m_animate) {
        QProgressBar::paintEvent(event);
        return;
    }
    // The groove as the style draws an empty bar, and a block of a quarter of its width that
    // enters on the left and leaves on the right over one pass, drawn as a full bar's contents.
    // The style never sees a busy bar, so it starts no animation of its own.
    QPainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const int block = std::max(4, contents.width() / 4);
    const int x = contents.left() - block + (contents.width() + block) * m_frame / (kFrames - 1);
    option.rect = QRect(x, contents.top(), block, contents.height()).intersected(contents);
    if (option.rect.isEmpty()) return;
    option.progress = 1;
    painter.setClipRect(contents);
    style()->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, this);
}

} // namespace orvex
