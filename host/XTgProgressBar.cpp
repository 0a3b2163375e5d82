#include "host/XTgProgressBar.h"

namespace orvex {

XTgProgressBar::XTgProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setRange(0, 1);
    setValue(0);
}

void XTgProgressBar::setAnimate(bool on) {
    m_animate = on;
    // A range of 0..0 is the style's busy animation; 0..1 at 0 is an empty, still bar.
    if (on) {
        setRange(0, 0);
    } else {
        setRange(0, 1);
        setValue(0);
    }
}

} // namespace orvex
