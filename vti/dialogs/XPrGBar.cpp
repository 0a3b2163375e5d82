/*
 * Builds a small white panel with a centred search text over a progress bar, and switches that bar
 * between still and running. Positions are given in twips and converted to pixels.
 */
#include "vti/dialogs/XPrGBar.h"

#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/DialogTexts.h"

#include <QLabel>
#include <QProgressBar>

namespace twips = orvex::twips;

XPrGBar::XPrGBar(QWidget* parent) : QWidget(parent) {
    setObjectName("xpBar");
    // Without this a plain child widget would not paint the white Window colour set below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(orvex::ole::White));
    setPalette(p);
    resize(twips::toPixels(QRect(0, 0, 3015, 495)).size());
    m_label = new QLabel("00000::Searching for Instruments", this);
    m_label->setObjectName("lblSearch");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setGeometry(twips::toPixels(QRect(0, 0, 3015, 255)));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("xtgBar");
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1);
    // Starting at 240 and 255 high, the bar ends at 495, the full height of the widget.
    m_bar->setGeometry(twips::toPixels(QRect(0, 240, 3015, 255)));
    // Runs last, when the label with its numbered text already exists as a child.
    vti::dialogs::translateControls(this);
}

void XPrGBar::setAnimateMe(bool on) {
    m_animate = on;
    // A busy bar: the range 0..0 makes the bar run on its own.
    m_bar->setRange(0, on ? 0 : 1);
}
