#include "plugin/live/XTempResultsFlow.h"

#include "common/Guard.h"
#include "platform/grid/Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

namespace OrvexQuelo4 {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

const XTempResultsFrame::FrameDesign kDesign{
    "XTempResultsFlow",
    QSize(4320, 3840),
    QRect(120, 600, 1815, 270),   // Label3
    QRect(2160, 600, 2055, 360),  // lblChnnelSelected
    QRect(120, 2040, 1935, 255),  // lbl1(3)
    QRect(2160, 2040, 2100, 390), // lblTimeElapsed
    QRect(120, 2520, 2535, 255),  // lbl2(6)
    QStringLiteral("20217::Time remaining"),
    QRect(2160, 2520, 2100, 390), // lblTimeRemaining
    QRect(480, 3000, 3375, 375),  // lblTestStoppedStatus
    QRect(3000, 3000, 1215, 375), // cmdRestart
};

// Where the value column ends: narrower panels drop the frames, the combo and the borders.
constexpr int kValueColumnEnd = 2160 + 2100;

} // namespace

XTempResultsFlow::XTempResultsFlow(QWidget* parent) : XTempResultsFrame(kDesign, parent) {
    makeLabel("lblPress", QStringLiteral("20104::Back pressure"), QRect(120, 120, 1935, 495), 9.75, kWhite);
    m_frames[2] = makeShape("shpValueFrame(2)", QRect(2160, 120, 2100, 390));
    m_pressure = makeLabel("lblPressure", QString(), QRect(2280, 160, 1860, 270), 12, kWhite, true);
    makeLabel("lblMF", QStringLiteral("20100::Instant flow"), QRect(120, 1080, 1935, 270), 9.75, kWhite);
    m_frames[0] = makeShape("shpValueFrame(0)", QRect(2160, 1080, 2100, 390));
    m_meanFlow =
        makeLabel("lblMeanFlow", QStringLiteral("ml/h"), QRect(2280, 1140, 1860, 270), 12, kWhite, true);
    makeLabel("Label1", QStringLiteral("20507::Average flow"), QRect(120, 1560, 1935, 270), 9.75, kWhite);
    m_frames[1] = makeShape("shpValueFrame(1)", QRect(2160, 1560, 2100, 390));
    m_avgFlow =
        makeLabel("lblAvgFlow", QStringLiteral("ml/h"), QRect(2280, 1600, 1860, 270), 12, kWhite, true);
    translateCaptions();
}

QString XTempResultsFlow::TotalTestTime() const {
    return m_elapsed->text();
}

QFrame* XTempResultsFlow::shpValueFrame(int index) const {
    return index >= 0 && index < 3 ? m_frames[index] : nullptr;
}

void XTempResultsFlow::showUnitAlone() {
    m_pressure->setText(m_pressureUnit);
}

void XTempResultsFlow::showEmpty() {
    m_pressure->setText(pressureText(0, m_pressureUnit));
    m_meanFlow->setText(*flowText(QStringLiteral("0")));
    m_avgFlow->setText(*flowText(QStringLiteral("0")));
    m_remaining->setText(QStringLiteral("00:00:00"));
    m_elapsed->setText(QStringLiteral("00:00:00"));
}

bool XTempResultsFlow::showRecord(const QStringList& fields) {
    // An empty volume field marks a record whose pressure is not to be trusted.
    if (fields.size() >= 4 && !fields.at(2).isEmpty()) {
        if (const auto p = convertPressure(fields.at(0), m_pressureUnit))
            m_pressure->setText(pressureText(*p, m_pressureUnit));
    }
    if (fields.size() < 3) return true;
    if (fields.size() > 5) {
        if (const auto f = flowText(fields.at(5))) m_meanFlow->setText(*f);
    }
    if (const auto f = flowText(fields.at(1))) m_avgFlow->setText(*f);
    if (fields.size() > 4 && !fields.at(4).isEmpty()) m_elapsed->setText(fields.at(4));
    return true;
}

void XTempResultsFlow::clearOwnLabels() {
    m_pressure->setText(m_pressureUnit);
    m_meanFlow->setText(QStringLiteral("ml/h"));
    m_avgFlow->setText(QStringLiteral("ml/h"));
}

void XTempResultsFlow::resizeEvent(QResizeEvent* event) {
    XTempResultsFrame::resizeEvent(event);
    UserControl_Resize();
}

void XTempResultsFlow::UserControl_Resize() {
    orvex::guarded(where("UserControl_Resize"), [&] {
        const bool fits = kValueColumnEnd < orvex::twips::fromPixelsX(width());
        m_frames[0]->setVisible(fits);
        m_frames[2]->setVisible(fits);
        m_combo->setVisible(fits);
        setBordered(m_elapsed, fits);
        setBordered(m_remaining, fits);
    });
}

} // namespace OrvexQuelo4
