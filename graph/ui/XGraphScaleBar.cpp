/*
 * Builds, lays out and paints the bar's five buttons and turns mouse clicks into signals. A
 * ScaleButton tracks press and release and hands a completed click to buttonClicked, which flips
 * automatic scaling for button 2 and then emits ScaleAction. The pictures depend on m_autoScale,
 * so code that changes it calls showPictures afterwards. Places and sizes are given in twips, and
 * layoutButtons also sizes the bar itself to fit the buttons shown.
 */
#include "graph/ui/XGraphScaleBar.h"

#include "graph/ui/PropertyBag.h"
#include "host/HostTranslator.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace twips = orvex::twips;

namespace {

// Indexed by button number, as are the Y texts below, so the entries must stay in the order that
// EnableButton and ScaleAction use.
const char* const kTooltipsX[5] = {"20541::Zoom in", "20546::Scroll curve right",
                                   "20540::Toggle auto scaling", "20545::Scroll curve left",
                                   "20542::Zoom out"};
const char* const kTooltipsY[5] = {"20541::Zoom in", "20543::Scroll data up", "20540::Toggle auto scaling",
                                   "20544::Scroll data down.", "20542::Zoom out"};

} // namespace

XGraphScaleBar::XGraphScaleBar(Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation) {
    const bool horizontal = orientation == Orientation::Horizontal;
    for (int k = 0; k < 5; ++k) {
        auto* b = new ScaleButton(*this, k);
        b->setToolTip(orvex::HostTranslator::Translate(
            QStringLiteral("Quelo4"), QString::fromLatin1(horizontal ? kTooltipsX[k] : kTooltipsY[k])));
        // At 15 twips to the pixel, 240 by 270 is 16 by 18 pixels, the size drawPicture paints for
        // a horizontal bar.
        twips::placeAndNotify(
            b, QRect(twips::geometryOf(b).topLeft(), QSize(horizontal ? 240 : 270, horizontal ? 270 : 240)));
        m_buttons[size_t(k)] = b;
    }
    // Both calls go through the whole of m_buttons, so the loop has to have filled it first.
    showPictures();
    layoutButtons();
}

void XGraphScaleBar::setAutoScale(bool on) {
    // Setting the present value again emits nothing, so a handler that writes the value back does
    // not loop.
    if (on == m_autoScale) return;
    m_autoScale = on;
    showPictures();
    emit PropertyChanged(QStringLiteral("AutoScale"));
}

void XGraphScaleBar::EnableButton(int button, bool enable) {
    if (button < 0 || button > 4) orvex::raise(orvex::err::SubscriptOutOfRange);
    m_buttons[size_t(button)]->setVisible(enable);
    // Recorded apart from the widget's visibility: isVisible is also false while the bar itself is
    // hidden, and layoutButtons must still place the button then.
    m_buttons[size_t(button)]->setProperty("shown", enable);
    layoutButtons();
}

bool XGraphScaleBar::ButtonShown(int button) const {
    return m_buttons[size_t(button)]->property("shown").toBool();
}

// Sets the field directly, so loading emits no PropertyChanged. The default true must match the
// one in WriteProperties.
void XGraphScaleBar::ReadProperties(const PropertyBag& bag) {
    m_autoScale = bag.ReadProperty(QStringLiteral("AutoScale"), true).toBool();
    showPictures();
}

void XGraphScaleBar::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("AutoScale"), m_autoScale, true);
}

QPixmap XGraphScaleBar::picture(int index) const {
    return m_buttons[size_t(index)]->picture();
}

void XGraphScaleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

// Toggles before emitting, so a ScaleAction handler already reads the new AutoScale. m_busy covers
// the whole emit, because a handler that runs an event loop can let another click in.
void XGraphScaleBar::buttonClicked(int index) {
    if (m_busy) return; // dropped, not queued
    m_busy = true;
    if (index == 2) {
        m_autoScale = !m_autoScale;
        showPictures();
    }
    emit ScaleAction(index);
    m_busy = false;
}

void XGraphScaleBar::showPictures() {
    for (int k = 0; k < 5; ++k)
        m_buttons[size_t(k)]->setPicture(drawPicture(k, m_autoScale));
}

// Packs the shown buttons from position 0, with no gap for hidden ones, then fits the bar with 30
// twips to spare. With 240 by 270 buttons and button 2 hidden, a horizontal bar puts 4, 3, 1 and 0
// at 0, 240, 480 and 720 and becomes 990 by 300.
void XGraphScaleBar::layoutButtons() {
    // Resizing the bar below can bring resizeEvent back here; the flag ends that recursion.
    if (m_laying) return;
    m_laying = true;
    const bool horizontal = m_orientation == Orientation::Horizontal;
    int pos = 0;
    if (horizontal) {
        for (int k = 4; k >= 0; --k) {
            ScaleButton* b = m_buttons[size_t(k)];
            if (!ButtonShown(k)) continue;
            twips::placeAndNotify(b,
                                  QRect(pos, 0, twips::geometryOf(b).width(), twips::geometryOf(b).height()));
            pos += twips::geometryOf(b).width();
        }
        // Button 0 gives the bar's thickness even when it is hidden, as a hidden widget keeps its
        // geometry.
        twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(),
                                          QSize(pos + 30, twips::geometryOf(m_buttons[0]).height() + 30)));
    } else {
        for (int k = 0; k <= 4; ++k) {
            ScaleButton* b = m_buttons[size_t(k)];
            if (!ButtonShown(k)) continue;
            twips::placeAndNotify(b,
                                  QRect(0, pos, twips::geometryOf(b).width(), twips::geometryOf(b).height()));
            pos += twips::geometryOf(b).height();
        }
        twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(),
                                          QSize(twips::geometryOf(m_buttons[0]).width() + 30, pos + 30)));
    }
    m_laying = false;
}

QPixmap XGraphScaleBar::drawPicture(int index, bool automatic) const {
    const bool horizontal = m_orientation == Orientation::Horizontal;
    const QSize size = horizontal ? QSize(16, 18) : QSize(18, 16);
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    if (index == 2) {
        QFont f = p.font();
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        // The word stays inside the picture, clear of the arrows beside it: where the font sets
        // it wider than the picture, it is narrowed to fit rather than cut at both ends.
        const QString word = QStringLiteral("AUTO");
        const double room = size.width() - 2.0;
        const double wide = QFontMetricsF(f).horizontalAdvance(word);
        p.save();
        p.translate(size.width() / 2.0, 0);
        // The word is drawn about x = 0 after the translate, so the squeeze keeps it centred. With
        // room 14 and a word 20 wide the factor is 0.7, and the text spans 1 to 15 of the 16
        // pixels.
        if (wide > room) p.scale(room / wide, 1);
        p.drawText(QRectF(-std::max(wide, room) / 2, 0, std::max(wide, room), 7), Qt::AlignCenter, word);
        p.restore();
        const QRectF box(size.width() / 2.0 - 4, 8, 8, 8);
        p.setBrush(Qt::white);
        p.drawRect(box);
        // The tick of a horizontal bar runs from (5.5, 12) down to (8, 14.5) and up to (11, 9).
        if (automatic) {
            p.setPen(QPen(Qt::red, 1.6));
            p.drawLine(QPointF(box.left() + 1.5, box.center().y()),
                       QPointF(box.center().x(), box.bottom() - 1.5));
            p.drawLine(QPointF(box.center().x(), box.bottom() - 1.5),
                       QPointF(box.right() - 1, box.top() + 1));
        }
        return pm;
    }
    // Buttons 0 and 1 point right (X) or up (Y); 3 and 4 left or down.
    const bool forward = index <= 1;
    QPolygonF tri;
    if (horizontal) {
        tri = forward ? QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()})
                      : QPolygonF({r.topRight(), QPointF(r.left(), r.center().y()), r.bottomRight()});
    } else {
        tri = forward ? QPolygonF({r.bottomLeft(), QPointF(r.center().x(), r.top()), r.bottomRight()})
                      : QPolygonF({r.topLeft(), QPointF(r.center().x(), r.bottom()), r.topRight()});
    }
    p.setPen(QPen(Qt::black, 1));
    // Grey only marks that automatic scaling is on; the button still takes clicks.
    p.setBrush(automatic ? QColor(0x90, 0x90, 0x90) : QColor(0xff, 0xe0, 0x00));
    p.drawPolygon(tri);
    if (index == 0 || index == 4) {
        // Moves the sign 2 pixels from the middle toward the triangle's base, where it is wider.
        // Button 0 of a horizontal bar points right, so (8, 9) becomes (6, 9).
        const QPointF c = tri.boundingRect().center() +
                          QPointF(horizontal ? (forward ? -2 : 2) : 0, horizontal ? 0 : (forward ? 2 : -2));
        p.setPen(QPen(Qt::black, 1.4));
        p.drawLine(c - QPointF(2.5, 0), c + QPointF(2.5, 0));
        if (index == 0) p.drawLine(c - QPointF(0, 2.5), c + QPointF(0, 2.5));
    }
    return pm;
}

ScaleButton::ScaleButton(XGraphScaleBar& bar, int index) : QWidget(&bar), m_bar(bar), m_index(index) {
    // ButtonShown reads this property; unset, it would count as false and layoutButtons would
    // leave the button out.
    setProperty("shown", true);
}

void ScaleButton::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void ScaleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
    if (m_pressed) {
        p.setPen(QPen(Qt::black, 1));
        // One pixel less each way, since a 1-pixel outline otherwise falls just outside the right
        // and bottom edges.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ScaleButton::mousePressEvent(QMouseEvent*) {
    m_pressed = true;
    update();
}

// Releasing outside the button cancels the click. m_pressed is cleared before the call, so a
// repaint while a ScaleAction handler runs shows no border.
void ScaleButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint())) m_bar.buttonClicked(m_index);
}

// Qt sends press, release, double click, release. With m_pressed false the last release does
// nothing, so a double click counts as two clicks and not three.
void ScaleButton::mouseDoubleClickEvent(QMouseEvent*) {
    // The second click of a double click acts again.
    m_pressed = false;
    m_bar.buttonClicked(m_index);
}
