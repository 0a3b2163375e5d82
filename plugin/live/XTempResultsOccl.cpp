/*
 * Builds the live panel for test type 200 and turns each record into a pressure and an elapsed
 * time. The constructor hands the layout to the shared frame, which then drives the panel through
 * the hooks here. The combo position saved when a channel is chosen is what a later channel list
 * selects.
 */
#include "plugin/live/XTempResultsOccl.h"

#include "common/Guard.h"

#include <QComboBox>
#include <QLabel>

namespace OrvexQuelo4 {

namespace {

constexpr uint32_t kOcclWhite = 0x00FFFFFF;

const XTempResultsFrame::FrameDesign kOcclDesign{
    "XTempResultsOccl",
    QSize(4350, 2550),
    QRect(120, 720, 1935, 270),   // Label3
    QRect(2400, 600, 1695, 360),  // lblChnnelSelected
    QRect(120, 1200, 1935, 255),  // lbl1(3)
    QRect(2400, 1080, 1740, 390), // lblTimeElapsed
    QRect(120, 1635, 2535, 255),  // lbl2(6)
    QStringLiteral("20217::Time remaining"),
    QRect(2400, 1560, 1740, 390), // lblTimeRemaining
    QRect(360, 2040, 3735, 375),  // lblTestStoppedStatus
    QRect(3000, 2040, 1215, 375), // cmdRestart
    200,
};

} // namespace

XTempResultsOccl::XTempResultsOccl(QWidget* parent) : XTempResultsFrame(kOcclDesign, parent) {
    makeLabel("lbl5(2)", QStringLiteral("20206::Current pressure"), QRect(120, 240, 2295, 255), 9.75, kOcclWhite);
    m_pressure = makeLabel("lblPressure", QString(), QRect(2400, 120, 1740, 390), 11.25, kOcclWhite, true, true);
    // This frame surrounds the channel combo, not a value: both start at 2400, 600, and the frame
    // is 45 twips wider and 30 higher.
    makeValueFrame(3, QRect(2400, 600, 1740, 390));
    translateCaptions();
    m_comboIndex = 0;
    showRemainingRow(false);
    ComboVisited = false;
}

void XTempResultsOccl::Initialize(const QString& sPressureUnit) {
    orvex::guarded(where("Initialize"), [&] {
        m_pressureUnit = sPressureUnit;
        showUnitAlone();
    });
}

void XTempResultsOccl::TimeRemaining(const QString& sTimeRem, int32_t iChSelected) {
    (void)iChSelected;
    // Resolves to the frame's one-argument form, visible here only through the using-declaration
    // in the class.
    TimeRemaining(sTimeRem);
}

void XTempResultsOccl::channelChosen() {
    m_comboIndex = m_combo->currentIndex();
}

bool XTempResultsOccl::showRecord(const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    // Without an elapsed field both labels keep their previous text, and true still lets the
    // update go on to the remaining time.
    if (!fields.has(F::Elapsed)) return true;
    // An empty pressure, a unit other than the three and a field that is no number all show 0.
    double pressure = 0;
    if (!fields.field(F::Pressure).isEmpty())
        pressure = convertPressure(fields.field(F::Pressure), m_pressureUnit).value_or(0);
    showElapsed(fields);
    m_pressure->setText(pressureText(pressure, m_pressureUnit));
    return true;
}

void XTempResultsOccl::clearOwnLabels() {
    m_remaining->setVisible(false);
}

} // namespace OrvexQuelo4
