/*
 * Joins a check box, a coloured square and a text label into one clickable strip. The check box
 * holds the only copy of the tick: presses on the strip, the square or the label are turned into a
 * change of its state, and its stateChanged signal is what raises Click. Colours are kept as OLE
 * values and pushed to the children together, while places are worked out in twips from measured
 * pixel sizes.
 */
#include "graph/ui/XGraphLegend.h"

#include "graph/ui/PropertyBag.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

namespace twips = orvex::twips;

namespace {
// Defaults for the property bag only; a key that has read no bag starts with the member
// initialisers in the header.
constexpr uint32_t kDefaultBackColor = 0x8000000C; // application workspace
constexpr uint32_t kDefaultForeColor = 0x00FFFFFF;
} // namespace

XGraphLegend::XGraphLegend(QWidget* parent)
    : QWidget(parent), m_check(new QCheckBox(this)), m_key(new QWidget(this)), m_caption(new QLabel(this)) {
    setAttribute(Qt::WA_StyledBackground, true);
    twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(), QSize(2235, 255)));
    twips::placeAndNotify(m_check, QRect(0, 0, 255, 255));
    twips::placeAndNotify(m_key, QRect(240, 15, 255, 255));
    m_key->setAttribute(Qt::WA_StyledBackground, true);
    QFont font = orvex::designfont::font(QStringLiteral("Verdana"), 9);
    font.setBold(true);
    m_caption->setFont(font);
    // Set directly on the label, so the strip keeps its 2235 twips and no PropertyChanged goes
    // out.
    m_caption->setText(QStringLiteral("Limits"));
    m_caption->adjustSize();
    twips::placeAndNotify(m_caption, QRect(510, 30, twips::fromPixelsX(m_caption->width()),
                                           twips::fromPixelsY(m_caption->height())));
    m_caption->installEventFilter(this);
    m_key->installEventFilter(this);
    m_check->setTristate(false);
    connect(m_check, &QCheckBox::stateChanged, this, [this] { emit Click(); });
    applyColors();
}

void XGraphLegend::setBackColor(uint32_t oleColor) {
    m_backColor = oleColor;
    applyColors();
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void XGraphLegend::setForeColor(uint32_t oleColor) {
    m_foreColor = oleColor;
    applyColors();
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

QString XGraphLegend::Caption() const {
    return m_caption->text();
}

void XGraphLegend::setCaption(const QString& caption) {
    m_caption->setText(caption);
    m_caption->adjustSize();
    const int labelWidth = twips::fromPixelsX(m_caption->width());
    twips::placeAndNotify(m_caption, QRect(510, 30, labelWidth, twips::fromPixelsY(m_caption->height())));
    // 510 is the label's left edge, so a label 1000 twips wide gives a strip of 1510; position and
    // height stay.
    twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(),
                                      QSize(510 + labelWidth, twips::geometryOf(this).height())));
    emit PropertyChanged(QStringLiteral("Caption"));
}

int XGraphLegend::Value() const {
    switch (m_check->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// Any value other than 1 or 2 unticks. Click handlers run before PropertyChanged goes out, and
// PropertyChanged is sent even when the state stays the same.
void XGraphLegend::setValue(int value) {
    const Qt::CheckState state = value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    if (state == Qt::PartiallyChecked) m_check->setTristate(true);
    m_check->setCheckState(state); // raises Click through stateChanged when it differs
    emit PropertyChanged(QStringLiteral("Value"));
}

void XGraphLegend::ReadProperties(const PropertyBag& bag) {
    m_backColor = bag.ReadProperty(QStringLiteral("BackColor"), kDefaultBackColor).toUInt();
    m_foreColor = bag.ReadProperty(QStringLiteral("ForeColor"), kDefaultForeColor).toUInt();
    // The label text only: the strip keeps its width until Caption is set.
    m_caption->setText(bag.ReadProperty(QStringLiteral("Caption"), QString()).toString());
    m_caption->adjustSize();
    // Loading a stored tick must not look like a user's click: with the box's signals blocked
    // until the method returns, stateChanged and therefore Click stay silent.
    const QSignalBlocker block(m_check);
    const int value = bag.ReadProperty(QStringLiteral("Value"), 0).toInt();
    if (value == 2) m_check->setTristate(true);
    m_check->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    applyColors();
}

// The defaults equal those ReadProperties passes for the same names; change both together.
void XGraphLegend::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, kDefaultBackColor);
    bag.WriteProperty(QStringLiteral("ForeColor"), m_foreColor, kDefaultForeColor);
    bag.WriteProperty(QStringLiteral("Caption"), Caption(), QString());
    bag.WriteProperty(QStringLiteral("Value"), Value(), 0);
}

void XGraphLegend::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) toggleFromCode();
    QWidget::mousePressEvent(event);
}

bool XGraphLegend::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_caption || watched == m_key) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        toggleFromCode();
        // Ends the press here. Passed on, it would be ignored by the child, reach mousePressEvent
        // on the strip and toggle the box back.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void XGraphLegend::toggleFromCode() {
    // A grey key becomes unticked, like a ticked one.
    const bool tick = m_check->checkState() == Qt::Unchecked;
    m_check->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    // Leaves two states for later clicks on the box itself, which would otherwise cycle through
    // grey again after a Value of 2.
    m_check->setTristate(false);
}

void XGraphLegend::applyColors() {
    const QColor back = orvex::ole::toColor(m_backColor);
    const QColor fore = orvex::ole::toColor(m_foreColor);
    setStyleSheet(QString());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, back);
    setPalette(pal);
    setAutoFillBackground(true);
    m_check->setAutoFillBackground(true);
    m_check->setPalette(pal);
    // The border takes the strip's back colour, so the coloured square looks 2 pixels smaller on
    // each side; it has to be rebuilt when either colour changes.
    m_key->setStyleSheet(
        QStringLiteral("background-color: %1; border: 2px solid %2;").arg(fore.name(), back.name()));
    QPalette labelPal = m_caption->palette();
    labelPal.setColor(QPalette::WindowText, fore);
    m_caption->setPalette(labelPal);
}
