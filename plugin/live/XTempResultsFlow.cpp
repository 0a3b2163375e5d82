/*
 * Sets out the Flow live panel and writes one record's values into it. The base class makes the
 * labels from the rows given in the constructor, picks the record and works out the remaining
 * time; showRecord only fills in pressure, flows and elapsed time. A field that is no number
 * leaves its label's earlier text in place.
 */
#include "plugin/live/XTempResultsFlow.h"

#include <QComboBox>
#include <QLabel>

namespace OrvexQuelo4 {

namespace {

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
    100,
};

// Where the value column ends: narrower panels drop the frames, the combo and the borders.
constexpr int kFlowValueColumnEnd = 2160 + 2100;

} // namespace

XTempResultsFlow::XTempResultsFlow(QWidget* parent) : XTempResultsFrame(kDesign, parent) {
    makeValueRows({
        {"lblPress", "20104::Back pressure", QRect(120, 120, 1935, 495), 2, 120, "lblPressure",
         QRect(2280, 160, 1860, 270), &m_pressure},
        {"lblMF", "20100::Instant flow", QRect(120, 1080, 1935, 270), 0, 1080, "lblMeanFlow",
         QRect(2280, 1140, 1860, 270), &m_meanFlow, true},
        {"Label1", "20507::Average flow", QRect(120, 1560, 1935, 270), 1, 1560, "lblAvgFlow",
         QRect(2280, 1600, 1860, 270), &m_avgFlow, true},
    });
    translateCaptions();
}

bool XTempResultsFlow::showRecord(const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    // An empty volume field marks a record whose pressure is not to be trusted.
    if (fields.has(F::Unit) && !fields.field(F::Volume).isEmpty()) {
        showBackPressure(fields.field(F::Pressure));
    }
    // True although nothing more can be shown: UpdateTheScreen then goes on and, finding no
    // elapsed field, sets the remaining time of a stop-at-time channel to zero.
    if (!fields.has(F::Volume)) return true;
    if (fields.has(F::InstantRate)) {
        if (const auto f = flowText(fields.field(F::InstantRate))) m_meanFlow->setText(*f);
    }
    if (const auto f = flowText(fields.field(F::AverageRate))) m_avgFlow->setText(*f);
    showElapsed(fields);
    return true;
}

void XTempResultsFlow::fitToWidth(int widthTwips) {
    // The limit is 4260 twips and the test is strict: the design width of 4320 keeps everything, a
    // width of exactly 4260 does not. Frame 1, around the average flow, is not touched.
    const bool fits = kFlowValueColumnEnd < widthTwips;
    showValueFrames({0, 2}, fits);
    m_combo->setVisible(fits);
    borderTimes(fits);
}

} // namespace OrvexQuelo4
