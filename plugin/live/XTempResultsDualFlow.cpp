/*
 * Sets out the Dual Flow live panel and writes one record's values into it. The constructor gives
 * the base class the design places and the value rows, then has the captions translated once the
 * labels exist. The base class hands the last record of the shown channel's batch to showRecord
 * and calls fitToWidth when the panel is resized.
 */
#include "plugin/live/XTempResultsDualFlow.h"

#include <QLabel>

namespace OrvexQuelo4 {

namespace {

const XTempResultsFrame::FrameDesign kDualFlowDesign{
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
    300,
};

constexpr int kValueColumnEnd = 2160 + 2100;

} // namespace

XTempResultsDualFlow::XTempResultsDualFlow(QWidget* parent) : XTempResultsFrame(kDualFlowDesign, parent) {
    makeValueRows({
        {"lblPress", "20104::Back pressure", QRect(120, 120, 1935, 495), 2, 120, "lblPressure",
         QRect(2280, 160, 1740, 375), &m_pressure},
        {"lblMF", "20100::Instant flow", QRect(120, 1215, 1935, 270), 0, 1140, "lblMeanFlow",
         QRect(2280, 1200, 1740, 270), &m_meanFlow, true},
    });
    translateCaptions();
}

bool XTempResultsDualFlow::showRecord(const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    if (fields.has(F::Unit) && !fields.field(F::Pressure).isEmpty()) {
        showBackPressure(fields.field(F::Pressure));
    }
    // False makes UpdateTheScreen stop after this call, so the remaining time keeps its text; a
    // pressure written just above stays.
    if (!fields.has(F::VolumeAfterPrimary)) return false;
    // The placeholder record of a channel without data ends at the primary flag.
    if (fields.has(F::InstantRate)) {
        if (const auto f = flowText(fields.field(F::InstantRate))) m_meanFlow->setText(*f);
    }
    showElapsed(fields);
    return true;
}

void XTempResultsDualFlow::fitToWidth(int widthTwips) {
    // Unlike the Flow panel, the combo stays at every width.
    const bool fits = kValueColumnEnd < widthTwips;
    // The rows above make frames 2 and 0 only; this panel has no frame 1 to switch.
    showValueFrames({0, 2}, fits);
    borderTimes(fits);
}

} // namespace OrvexQuelo4
