#include "plugin/editors/XTimeBoxBase.h"

#include "common/Guard.h"
#include "common/TimeTexts.h"
#include "graph/ui/PropertyBag.h"
#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/foundation/MUtils.h"
#include "platform/grid/DesignFont.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace MUtils = OrvexQuelo4::MUtils;
namespace rt = orvex::rt;

namespace {

// The design, in twips, relative to the component.
constexpr QRect kContainer(0, 0, 1090, 300);
constexpr QRect kBoxes[3] = {QRect(0, 30, 230, 285), QRect(265, 30, 230, 195), QRect(525, 30, 230, 285)};
constexpr QRect kDelimiter1(230, 30, 45, 195);
constexpr QRect kDelimiter2(495, 30, 45, 195);
constexpr QRect kUpDown(780, 0, 255, 235);
constexpr int kTypedDigits = 2;
// The inner margin a line edit keeps on either side of its text, in pixels.
constexpr int kLineEditMargin = 2;

QFont designFont() {
    QFont font = orvex::designfont::standard();
    return font;
}

void paintBoxBackground(QWidget* w, uint32_t ole) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(ole));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A number of the time texts as a whole number, halves to even; beyond 64 bits it stops at the
// bound, which every rule below treats as "too large" or "below 0" alike.
int64_t wholeNumberOf(const QString& text) {
    const double n = rt::roundHalfEven(rt::leadingNumber(text));
    if (n >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (n <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n);
}

} // namespace

XTimeBoxBase::XTimeBoxBase(const Design& design, QWidget* parent) : QWidget(parent), m_design(design) {
    paintBoxBackground(this, design.backColor);
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("pboContainer"));
    paintBoxBackground(m_container, orvex::ole::SysWindowBackground);

    const bool shown[3] = {design.hoursShown, true, design.secondsShown};
    for (int i = 0; i < 3; ++i) {
        auto* box = new EditorTextBox(m_container);
        box->setObjectName(QStringLiteral("txtTime(%1)").arg(i));
        box->setText(QStringLiteral("00"));
        box->setFrame(false);
        // Text boxes draw their line at the top, so boxes of different heights line up.
        box->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        box->setTypedMaxLength(kTypedDigits);
        // Two digits of the design's font fill the 230-twips box: the line edit's own inner
        // margin would clip them, so the text takes the box's whole width.
        box->setFont(designFont());
        box->setTextMargins(-kLineEditMargin, 0, -kLineEditMargin, 0);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setVisible(shown[i]);
        m_boxes[i] = box;
        connect(box, &QLineEdit::textChanged, this, [this] { emit ValueChanged(); });
        connect(box, &EditorTextBox::keyDown, this, [this](int keyCode) { boxKeyDown(keyCode); });
        connect(box, &EditorTextBox::keyPress, this, [this](int& keyAscii) {
            keyAscii = MUtils::ValidateChar(static_cast<int16_t>(keyAscii), MUtils::timeBoxCharacters());
        });
        connect(box, &EditorTextBox::gotFocus, this, [this, i] { boxGotFocus(i); });
        connect(box, &EditorTextBox::lostFocus, this, [this, i] { boxLostFocus(i); });
    }
    setTabOrder(m_boxes[0], m_boxes[1]);
    setTabOrder(m_boxes[1], m_boxes[2]);
    // Focusing the component focuses its first box in the tab order.
    setFocusProxy(design.hoursShown ? m_boxes[0] : m_boxes[1]);

    auto delimiter = [&](const char* name, bool visible) {
        auto* label = new QLabel(QStringLiteral(":"), m_container);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(designFont());
        paintBoxBackground(label, orvex::ole::SysWindowBackground);
        label->setVisible(visible);
        return label;
    };
    m_delimiter1 = delimiter("lblDelimiter1", design.firstDelimiterShown);
    m_delimiter2 = delimiter("lblDelimiter2", design.secondDelimiterShown);

    // The spin control: an up and a down arrow that never take the keyboard, so the box being
    // stepped keeps it.
    m_upDown = new QWidget(m_container);
    m_upDown->setObjectName(QStringLiteral("UpDown1"));
    auto* column = new QVBoxLayout(m_upDown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto arrow = [&](Qt::ArrowType type, int direction) {
        auto* button = new QToolButton(m_upDown);
        button->setArrowType(type);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumSize(1, 1);
        column->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, direction] { spinClick(direction); });
        return button;
    };
    m_up = arrow(Qt::UpArrow, 1);
    m_down = arrow(Qt::DownArrow, -1);

    orvex::twips::place(this, QRect(QPoint(0, 0), design.size));
    orvex::twips::place(m_container, kContainer);
    // A box ends where the container and the component show it: the design's hours and seconds
    // boxes reach 15 twips past the container, and the lower components end 30 twips above it.
    const int shownBottom = std::min(kContainer.bottom(), design.size.height() - 1);
    for (int i = 0; i < 3; ++i) {
        QRect place = kBoxes[i];
        place.setBottom(std::min(place.bottom(), shownBottom));
        orvex::twips::place(m_boxes[i], place);
    }
    orvex::twips::place(m_delimiter1, kDelimiter1);
    orvex::twips::place(m_delimiter2, kDelimiter2);
    orvex::twips::place(m_upDown, kUpDown);
}

EditorTextBox* XTimeBoxBase::txtTime(int index) const {
    return index >= 0 && index < 3 ? m_boxes[index] : nullptr;
}

QLabel* XTimeBoxBase::lblDelimiter(int number) const {
    return number == 1 ? m_delimiter1 : number == 2 ? m_delimiter2 : nullptr;
}

const char* XTimeBoxBase::where(const char* procedure) const {
    auto [it, added] = m_where.try_emplace(procedure);
    if (added) it->second = std::string("OrvexQuelo4.") + m_design.object + "." + procedure;
    return it->second.c_str();
}

QString XTimeBoxBase::Value(int32_t etfFormat) const {
    return orvex::guarded(
        where("Value"),
        [&] {
            const QString joined = m_boxes[0]->text() + QLatin1Char(':') + m_boxes[1]->text() +
                                   QLatin1Char(':') + m_boxes[2]->text();
            if (etfFormat == 1) return QString::number(MUtils::TimeStringToSeconds(joined));
            return joined;
        },
        QString());
}

void XTimeBoxBase::SetValue(const QString& sTime) {
    orvex::guarded(where("SetValue"), [&] { DisplayTime(sTime); });
}

void XTimeBoxBase::Locked(bool fLock) {
    orvex::guarded(where("Locked"), [&] {
        for (EditorTextBox* box : m_boxes)
            box->setEnabled(!fLock);
        m_upDown->setEnabled(!fLock);
    });
}

void XTimeBoxBase::ReadProperties(const PropertyBag&) {
    m_hoursStep = m_minutesStep = m_secondsStep = 1;
}

void XTimeBoxBase::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("HoursStep"), QVariant(m_hoursStep));
    bag.WriteProperty(QStringLiteral("MinutesStep"), QVariant(m_minutesStep));
    bag.WriteProperty(QStringLiteral("SecondsStep"), QVariant(m_secondsStep));
}

void XTimeBoxBase::DisplayTime(QString sTime) {
    const char* here = where("DisplayTime");
    // A whole number is a count of seconds. One that does not fit 32 bits stays a text.
    orvex::step(here, [&] {
        if (rt::isNumeric(sTime)) sTime = SecondsToTimeString(rt::toLong(rt::parseNumber(sTime)));
    });
    orvex::step(here, [&] {
        const QStringList fields = sTime.split(QLatin1Char(':'));
        auto field = [&](int i) { return i < fields.size() ? wholeNumberOf(fields.at(i)) : int64_t{0}; };
        int64_t hours = field(0);
        int64_t minutes = field(1);
        int64_t seconds = fields.size() >= 3 ? field(2) : 0;
        if (minutes > 59) minutes = 59;
        if (seconds > 59) seconds = 59;
        if (m_design.hoursCapped && hours > 99) hours = 0;
        m_boxes[0]->setText(QString::number(hours));
        m_boxes[1]->setText(QString::number(minutes));
        m_boxes[2]->setText(QString::number(seconds));
    });
    for (int i = 0; i < 3; ++i)
        ValidateTextBox(i);
}

void XTimeBoxBase::ValidateTextBox(int index) {
    orvex::guarded(where("ValidateTextBox"), [&] {
        EditorTextBox* box = m_boxes.at(static_cast<size_t>(index));
        const int64_t n = wholeNumberOf(box->text());
        if (index != 0 && n > 59)
            box->setText(QStringLiteral("59"));
        else if (n < 0)
            box->setText(QStringLiteral("00"));
        else if (n <= 9)
            box->setText(QStringLiteral("0") + QString::number(n));
        // Anything else stays as typed: 12 remains 12, and the hours keep any number from 10.
    });
}

void XTimeBoxBase::HandleClick(int direction) {
    orvex::guarded(where("HandleClick"), [&] {
        int64_t step = 0;
        switch (m_focusIndex) {
        case 0:
            step = int64_t{m_hoursStep} * 3600;
            break;
        case 1:
            step = int64_t{m_minutesStep} * 60;
            break;
        case 2:
            step = m_secondsStep;
            break;
        }
        // While a box is being typed into, the total is what its text gives: 0 for an empty box,
        // -1 for a text with a typed ":".
        int64_t total = Value(1).toLongLong();
        if (direction == -1) step = -step;
        total += step;
        if (total < 1) total = 0;
        DisplayTime(QString::number(total));
    });
}

void XTimeBoxBase::spinClick(int direction) {
    orvex::guarded(where(direction > 0 ? "UpDown1_UpClick" : "UpDown1_DownClick"), [&] {
        HandleClick(direction);
        // The hidden hours box of the minute box has nothing to select and takes no focus.
        if (m_design.spinWithoutBox && m_focusIndex == 0) return;
        MUtils::HighlightTextBox(m_boxes.at(static_cast<size_t>(m_focusIndex)));
    });
}

void XTimeBoxBase::boxKeyDown(int keyCode) {
    orvex::guarded(where("txtTime_KeyDown"), [&] {
        if (keyCode == 40)
            HandleClick(-1);
        else if (keyCode == 38)
            HandleClick(1);
    });
}

void XTimeBoxBase::boxGotFocus(int index) {
    orvex::guarded(where("txtTime_GotFocus"), [&] {
        m_focusIndex = index;
        MUtils::HighlightTextBox(m_boxes.at(static_cast<size_t>(index)));
    });
    if (!m_hasFocus) {
        m_hasFocus = true;
        emit GotFocus();
    }
}

void XTimeBoxBase::boxLostFocus(int) {
    // The box losing the focus is the one that had it last.
    orvex::guarded(where("txtTime_LostFocus"), [&] { ValidateTextBox(m_focusIndex); });
    const QWidget* now = QApplication::focusWidget();
    if (m_hasFocus && !(now && isAncestorOf(now))) {
        m_hasFocus = false;
        emit LostFocus();
    }
}
