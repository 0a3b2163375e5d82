/*
 * Lets the user edit the sample range and its unit and passes refresh requests on by signal.
 * Initialize loads the panel from the graph data; edits then go through validateRange, which only
 * tests the text, and refresh, which parses it into m_range and emits RefreshObsWnd. Both parse
 * under m_rangeUnit, so a new unit has to be stored before they run. m_busy silences the text
 * handler while Initialize fills the fields. Positions are in twips and are worked out again by
 * layoutControls on a resize.
 */
#include "graph/ui/XGraphSettings.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveRange.h"
#include "graph/data/MUtils.h"
#include "graph/ui/GraphPictures.h"
#include "graph/ui/ParseMessages.h"
#include "graph/ui/PropertyBag.h"
#include "graph/ui/SkipStep.h"
#include "graph/ui/XTrumpetCurveSettings.h"
#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace twips = orvex::twips;

using MUtils::translated;

namespace {

// OLE colours keep red in the lowest byte, as 0x00BBGGRR, so kBack is red D6, green DF, blue F7.
constexpr uint32_t kBack = 0x00F7DFD6;
constexpr uint32_t kCaption = 0x00B24801;

// Sets two pairs of roles so that it serves both kinds of widget: labels and the panel use Window
// and WindowText, line edits use Base and Text.
void setColors(QWidget* w, uint32_t back, uint32_t text) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, orvex::ole::toColor(back));
    pal.setColor(QPalette::Base, orvex::ole::toColor(back));
    pal.setColor(QPalette::WindowText, orvex::ole::toColor(text));
    pal.setColor(QPalette::Text, orvex::ole::toColor(text));
    w->setPalette(pal);
}

QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(parent);
    const QFont font = orvex::designfont::font(QStringLiteral("Tahoma"), 8.25, true);
    label->setFont(font);
    label->setText(text);
    // Needs the font and text in place first; the pixel size it finds is converted to twips below.
    label->adjustSize();
    setColors(label, kBack, kCaption);
    twips::placeAndNotify(
        label, QRect(left, top, twips::fromPixelsX(label->width()), twips::fromPixelsY(label->height())));
    return label;
}

// Refits the label to its current text without moving its top left corner. It has to run before
// placePopUp, which reads the new width.
void fitLabel(QLabel* label) {
    label->adjustSize();
    twips::placeAndNotify(label,
                          QRect(twips::geometryOf(label).left(), twips::geometryOf(label).top(),
                                twips::fromPixelsX(label->width()), twips::fromPixelsY(label->height())));
}

} // namespace

XGraphSettings::XGraphSettings(QWidget* parent)
    : QWidget(parent),
      m_dTLabel(captionLabel(this, translated(QStringLiteral("20575::Interrogation time [dT]:")), 0, 0)),
      m_dT(new QLineEdit(this)),
      m_rangeLabel(captionLabel(this, translated(QStringLiteral("20574::Range %%1:")), 0, 600)),
      m_popUp(new QLabel(this)), m_rangeText(new QLineEdit(this)), m_refresh(new QToolButton(this)),
      m_tcLabel(captionLabel(this, translated(QStringLiteral("20576::Trumpet Curve Settings:")), 0, 1320)),
      m_timeSpans(new XTrumpetCurveSettings(this)), m_menu(new TimeUnitMenu(this)) {
    setAutoFillBackground(true);
    setColors(this, kBack, 0x80000008);
    // The rectangles here are a starting layout; layoutControls at the end works the positions out
    // again from the panel's size.
    twips::placeAndNotify(this, QRect(twips::geometryOf(this).topLeft(), QSize(2340, 3180)));
    m_dT->setReadOnly(true);
    setColors(m_dT, kBack, 0x80000008);
    twips::placeAndNotify(m_dT, QRect(0, 240, 2295, 300));
    m_popUp->setPixmap(GraphPictures::dropDown());
    twips::placeAndNotify(m_popUp, QRect(1440, 675, 135, 75));
    twips::placeAndNotify(m_rangeText, QRect(0, 840, 2055, 300));
    m_refresh->setIcon(GraphPictures::refresh());
    m_refresh->setToolTip(translated(QStringLiteral("20578::Redraw graph with new settings.")));
    // Stays off until validateRange accepts an edited text or a newly chosen unit; filling the
    // text in Initialize does not count as an edit.
    m_refresh->setEnabled(false);
    twips::placeAndNotify(m_refresh, QRect(2040, 840, 270, 300));

    // The embedded time-span panel as designed: its own refresh button shown.
    PropertyBag bag;
    const QFont font = orvex::designfont::standard();
    bag.WriteProperty(QStringLiteral("Font"), font.toString());
    // Has to be written, because ReadProperties takes a missing entry as false and hides the
    // button.
    bag.WriteProperty(QStringLiteral("ShowRefreshButton"), true, false);
    m_timeSpans->ReadProperties(bag);
    twips::placeAndNotify(m_timeSpans, QRect(0, 1560, 2295, 1575));

    // Matches the initial value 2 of m_rangeUnit.
    m_menu->actions()[2]->setChecked(true);

    // A QLabel has no clicked signal, so eventFilter picks up presses on the caption and the
    // arrow.
    m_rangeLabel->installEventFilter(this);
    m_popUp->installEventFilter(this);
    connect(m_rangeText, &QLineEdit::textChanged, this, [this] {
        if (!m_busy) skipStep([&] { validateRange(); });
    });
    connect(m_refresh, &QToolButton::clicked, this, [this] { skipStep([&] { refresh(); }); });
    // Passes the embedded panel's setting along, whereas refresh sends null for a change of range
    // alone.
    connect(m_timeSpans, &XTrumpetCurveSettings::ObsWndChange, this,
            [this](std::shared_ptr<CTrumpetCurveSetting> cts) { emit RefreshObsWnd(cts); });
    placePopUp();
    layoutControls();
}

// With null data or no curve, the earlier range, unit and range text stay as they are and the
// caption is redone for that unit.
void XGraphSettings::Initialize(const std::shared_ptr<CDynamicArray>& cdaGraphData) {
    m_busy = true;
    const std::shared_ptr<CTrumpetCurve> curve = cdaGraphData ? cdaGraphData->TrumpetCurve() : nullptr;
    if (curve) {
        skipStep([&] { m_timeSpans->Initialize(curve->Setting()); });
        skipStep([&] { m_range = curve->Range(); });
        skipStep([&] { m_rangeText->setText(m_range->RangeString()); });
        skipStep([&] { m_rangeUnit = m_range->Unit(); });
    }
    if (cdaGraphData) {
        skipStep([&] {
            m_dT->setText(translated(QStringLiteral("20573::%%1 seconds"),
                                     {orvex::rt::format(cdaGraphData->dT(), "# ##0")}));
        });
    }
    // Runs last because it shows the unit just read from the range.
    skipStep([&] { setRangeCaption(m_rangeUnit); });
    m_busy = false;
}

// Changes the display alone; storing m_rangeUnit is left to the caller. The order matters: the
// text decides the label's width, and the width decides where the arrow goes.
void XGraphSettings::setRangeCaption(int unit) {
    m_rangeLabel->setText(translated(QStringLiteral("20574::Range %%1:"), {MUtils::TimeUnitCaption(unit)}));
    fitLabel(m_rangeLabel);
    placePopUp();
}

// A caption at left 0, top 600 and 1200 wide puts the arrow at 1215, 675. layoutControls repeats
// the offsets 15 and 75, so change them in both places.
void XGraphSettings::placePopUp() {
    twips::placeAndNotify(
        m_popUp, QRect(twips::geometryOf(m_rangeLabel).left() + twips::geometryOf(m_rangeLabel).width() + 15,
                       twips::geometryOf(m_rangeLabel).top() + 75, twips::geometryOf(m_popUp).width(),
                       twips::geometryOf(m_popUp).height()));
}

// Parses into a throwaway object, so a half-typed text does not reach m_range; only refresh writes
// there. The outcome sets the refresh button, the text colour and the tooltip together.
void XGraphSettings::validateRange() {
    CTrumpetCurveRange check;
    const EParseStatus status = check.Parse(ETCTimeUnit(m_rangeUnit), m_rangeText->text());
    if (status == epsSuccess) {
        m_refresh->setEnabled(true);
        setColors(m_rangeText, 0x80000005, 0x80000008);
        m_rangeText->setToolTip(QString());
    } else {
        m_refresh->setEnabled(false);
        setColors(m_rangeText, 0x80000005, 0x000000FF);
        const QString message = parseStatusMessage(status);
        m_rangeText->setToolTip(message.isEmpty() ? QString() : translated(message));
    }
}

// Does nothing while there is no range. The parse updates the object that Range() hands out, so a
// receiver of RefreshObsWnd finds the new range there.
void XGraphSettings::refresh() {
    if (!m_range) return;
    if (m_range->Parse(ETCTimeUnit(m_rangeUnit), m_rangeText->text()) == epsSuccess)
        emit RefreshObsWnd(nullptr);
}

int XGraphSettings::SelectRangeUnit(int unit, int x, int y) {
    return m_menu->Select(unit, x, y, true);
}

// Opens the menu at the arrow's right edge and the caption's bottom. The typed text is not
// converted but checked again under the new unit, so m_rangeUnit has to change before
// validateRange runs.
void XGraphSettings::chooseUnit() {
    const int x = twips::geometryOf(m_popUp).left() + twips::geometryOf(m_popUp).width();
    const int y = twips::geometryOf(m_rangeLabel).top() + twips::geometryOf(m_rangeLabel).height();
    const int u = SelectRangeUnit(m_rangeUnit, x, y);
    if (u == m_rangeUnit) return;
    setRangeCaption(u);
    m_rangeUnit = u;
    validateRange();
}

bool XGraphSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == m_rangeLabel || watched == m_popUp)) {
        skipStep([&] { chooseUnit(); });
        // Consumes the press, so the label does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void XGraphSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    skipStep([&] { layoutControls(); });
}

// Stacks the controls downward, each from the bottom of the one above. For a panel 2340 by 3180
// with captions 195 high, y is 240 + 300 + 60 = 600, r is 840, t is 1320 and s is 1560, which
// leaves 1620 for the time-span panel. Below a height of 2880 the interrogation time is hidden and
// the rest moves up by 600.
void XGraphSettings::layoutControls() {
    const int W = twips::geometryOf(this).width();
    const int H = twips::geometryOf(this).height();
    int y = 0;
    if (H >= 2880) {
        m_dTLabel->show();
        m_dT->show();
        y = twips::geometryOf(m_dT).top() + twips::geometryOf(m_dT).height() + 60;
    } else {
        m_dTLabel->hide();
        m_dT->hide();
    }
    twips::placeAndNotify(m_dT, QRect(twips::geometryOf(m_dT).left(), twips::geometryOf(m_dT).top(), W,
                                      twips::geometryOf(m_dT).height()));
    twips::placeAndNotify(m_rangeLabel, QRect(0, y, twips::geometryOf(m_rangeLabel).width(),
                                              twips::geometryOf(m_rangeLabel).height()));
    twips::placeAndNotify(m_popUp,
                          QRect(twips::geometryOf(m_rangeLabel).width() + 15, y + 75,
                                twips::geometryOf(m_popUp).width(), twips::geometryOf(m_popUp).height()));
    const int r = y + twips::geometryOf(m_rangeLabel).height() + 45;
    // The button keeps its 270 at the right edge and the text takes the rest; at width 2340 they
    // meet at 2070.
    twips::placeAndNotify(m_refresh, QRect(W - 270, r, 270, 300));
    twips::placeAndNotify(m_rangeText, QRect(0, r, W - 270, 300));
    const int t = r + twips::geometryOf(m_rangeText).height() + 180;
    twips::placeAndNotify(m_tcLabel, QRect(0, t, W, twips::geometryOf(m_tcLabel).height()));
    const int s = t + twips::geometryOf(m_tcLabel).height() + 45;
    twips::placeAndNotify(m_timeSpans, QRect(0, s, W, H - s));
}
