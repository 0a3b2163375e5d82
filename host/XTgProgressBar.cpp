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
    if (m_animate && m_onScreen && isVisible()) {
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
    const int before = m_frame;
    m_frame = (m_frame + 1) % kFrames;
    // Nothing to show where the bar is covered by its own window's edges or scrolled away.
    if (visibleRegion().isEmpty()) return;
    // Only where the block was and where it is now.
    update(blockRect(before).united(blockRect(m_frame)));
}

void XTgProgressBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    m_onScreen = true;
    updateFrameTimer();
}

void XTgProgressBar::hideEvent(QHideEvent* event) {
    QProgressBar::hideEvent(event);
    m_onScreen = false;
    updateFrameTimer();
}

void XTgProgressBar::resizeEvent(QResizeEvent* event) {
    QProgressBar::resizeEvent(event);
    m_groove = QPixmap();
}

void XTgProgressBar::changeEvent(QEvent* event) {
    QProgressBar::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::EnabledChange)
        m_groove = QPixmap();
}

QRect XTgProgressBar::grooveContents() const {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    return style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
}

QRect XTgProgressBar::wholeBlock(int frame, const QRect& contents) {
    // A block of a quarter of the groove's width enters on the left and leaves on the right
    // over one pass.
    const int block = std::max(4, contents.width() / 4);
    const int x = contents.left() - block + (contents.width() + block) * frame / (kFrames - 1);
    return QRect(x, contents.top(), block, std::max(1, contents.height()));
}

QRect XTgProgressBar::blockRect(int frame) const {
    const QRect contents = grooveContents();
    return wholeBlock(frame, contents).intersected(contents);
}

void XTgProgressBar::prepareFrames() {
    if (!m_groove.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    option.rect = rect();
    // The groove as the style draws an empty bar.
    m_groove = QPixmap(size() * ratio);
    m_groove.setDevicePixelRatio(ratio);
    m_groove.fill(Qt::transparent);
    {
        QPainter painter(&m_groove);
        style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);
    }
    // The block drawn as a full bar's contents: the style never sees a busy bar, so it starts
    // no animation of its own.
    const QSize block = wholeBlock(0, grooveContents()).size();
    m_block = QPixmap(block * ratio);
    m_block.setDevicePixelRatio(ratio);
    m_block.fill(Qt::transparent);
    option.rect = QRect(QPoint(0, 0), block);
    option.progress = 1;
    QPainter painter(&m_block);
    style()->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, this);
}

void XTgProgressBar::paintEvent(QPaintEvent* event) {
    if (!m_animate) {
        QProgressBar::paintEvent(event);
        return;
    }
    prepareFrames();
    // The painter keeps to the region being updated: mostly the block's old and new place.
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_groove);
    const QRect contents = grooveContents();
    const QRect block = wholeBlock(m_frame, contents);
    if (!block.intersects(contents)) return;
    // The block slides in and out of the groove: the part outside it is cut off.
    painter.setClipRect(contents, Qt::IntersectClip);
    painter.drawPixmap(block.topLeft(), m_block);
}

} // namespace orvex
