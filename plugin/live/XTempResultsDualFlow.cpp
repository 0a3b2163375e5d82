#include "plugin/live/XTempResultsDualFlow.h"

#include "common/Guard.h"
#include "platform/grid/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

namespace OrvexQuelo4 {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

const XTempResultsFrame::FrameDesign kDesign{
    "XTempResultsDualFlow",
    QSize(4335, 3525),
    QRect(120, 630, 1935, 270),   // Label3
    QRect(2160, 600, 2055, 360),  // lblChnnelSelected
    QRect(120, 1755, 1935, 255),  // lbl1(3)
    QRect(2160, 1680, 2100, 390), // lblTimeElapsed
    QRect(120, 2235, 2055, 375),  // lbl2(6)
    QStringLiteral("20217::Time remaining"),
    QRect(2160, 2160, 2100, 390), // lblTimeRemaining
    QRect(360, 2880, 3735, 375),  // lblTestStoppedStatus
    QRect(2880, 2880, 1215, 375), // cmdRestart
};

constexpr int kValueColumnEnd = 2160 + 2100;

} // namespace

XTempResultsDualFlow::XTempResultsDualFlow(QWidget* parent) : XTempResultsFrame(kDesign, parent) {
    makeLabel("lblPress", QStringLiteral("20104::Back pressure"), QRect(120, 120, 1935, 495), 9.75, kWhite);
    m_frames[2] = makeShape("shpValueFrame(2)", QRect(2160, 120, 2100, 390));
    m_pressure = makeLabel("lblPressure", QString(), QRect(2280, 160, 1740, 375), 12, kWhite, true);
    makeLabel("lblMF", QStringLiteral("20100::Instant flow"), QRect(120, 1215, 1935, 270), 9.75, kWhite);
    m_frames[0] = makeShape("shpValueFrame(0)", QRect(2160, 1140, 2100, 390));
    m_meanFlow =
        makeLabel("lblMeanFlow", QStringLiteral("ml/h"), QRect(2280, 1200, 1740, 270), 12, kWhite, true);
    translateCaptions();
}

QString XTempResultsDualFlow::TotalTestTime() const {
    return m_elapsed->text();
}

QFrame* XTempResultsDualFlow::shpValueFrame(int index) const {
    return index == 0 || index == 2 ? m_frames[index] : nullptr;
}

void XTempResultsDualFlow::showUnitAlone() {
    m_pressure->setText(m_pressureUnit);
}

void XTempResultsDualFlow::showEmpty() {
    m_pressure->setText(pressureText(0, m_pressureUnit));
    m_meanFlow->setText(*flowText(QStringLiteral("0")));
    m_remaining->setText(QStringLiteral("00:00:00"));
    m_elapsed->setText(QStringLiteral("00:00:00"));
}

bool XTempResultsDualFlow::showRecord(const QStringList& fields) {
    if (fields.size() >= 4 && !fields.at(0).isEmpty()) {
        if (const auto p = convertPressure(fields.at(0), m_pressureUnit))
            m_pressure->setText(pressureText(*p, m_pressureUnit));
    }
    if (fields.size() < 3) return false;
    // The placeholder record of a channel without data ends at field 9.
    if (fields.size() > 10) {
        if (const auto f = flowText(fields.at(10))) m_meanFlow->setText(*f);
    }
    if (fields.size() > 4 && !fields.at(4).isEmpty()) m_elapsed->setText(fields.at(4));
    return true;
}

void XTempResultsDualFlow::clearOwnLabels() {
    m_pressure->setText(m_pressureUnit);
    m_meanFlow->setText(QStringLiteral("ml/h"));
}

void XTempResultsDualFlow::resizeEvent(QResizeEvent* event) {
    XTempResultsFrame::resizeEvent(event);
    UserControl_Resize();
}

void XTempResultsDualFlow::UserControl_Resize() {
    orvex::guarded(where("UserControl_Resize"), [&] {
        // Unlike the Flow panel, the combo stays at every width.
        const bool fits = kValueColumnEnd < orvex::twips::fromPixelsX(width());
        m_frames[0]->setVisible(fits);
        m_frames[2]->setVisible(fits);
        setBordered(m_elapsed, fits);
        setBordered(m_remaining, fits);
    });
}

} // namespace OrvexQuelo4
