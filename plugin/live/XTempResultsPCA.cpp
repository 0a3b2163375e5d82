#include "plugin/live/XTempResultsPCA.h"

#include <QLabel>

namespace OrvexQuelo4 {

namespace {

const XTempResultsFrame::FrameDesign kPcaDesign{
    "XTempResultsPCA",
    QSize(4335, 4770),
    QRect(120, 680, 1935, 270),   // Label3
    QRect(2160, 600, 2055, 360),  // lblChnnelSelected
    QRect(120, 3195, 1935, 255),  // lbl1(3)
    QRect(2160, 3120, 2100, 390), // lblTimeElapsed
    QRect(120, 3675, 1935, 255),  // lbl2(6)
    QStringLiteral("20217::Time Remaining"),
    QRect(2160, 3600, 2100, 390), // lblTimeRemaining
    QRect(360, 4200, 3735, 375),  // lblTestStoppedStatus
    QRect(3000, 4200, 1215, 375), // cmdRestart
    400,
};

} // namespace

XTempResultsPCA::XTempResultsPCA(QWidget* parent) : XTempResultsFrame(kPcaDesign, parent) {
    makeValueRows({
        {"Label4", "29508::Loading dose", QRect(120, 240, 1815, 270), 6, 120, "lblLoadingDose",
         QRect(2520, 160, 1380, 375), &m_loadingDose},
        {"lblPress", "29509::Bolus volume", QRect(120, 1200, 1935, 270), 2, 1080, "lblBolusVolume",
         QRect(2520, 1120, 1380, 375), &m_bolusVolume},
        {"Label5", "29510::Lockout time", QRect(120, 1680, 1935, 255), 1, 1560, "lblLockout",
         QRect(2355, 1640, 1860, 270), &m_lockout},
        {"Label2", "29511::Bolus count", QRect(120, 2160, 1935, 375), 5, 2040, "lblBolusCount",
         QRect(2355, 2110, 1860, 270), &m_bolusCount},
        {"Label1", "29534::PCA pre trigg time", QRect(120, 2640, 1935, 615), 4, 2640, "lblPcaPTT",
         QRect(2400, 2710, 1860, 270), &m_pcaPTT},
    });
    translateCaptions();
}

int32_t XTempResultsPCA::bolusCount(const orvex::LiveRecordFields& fields) {
    // The entries before the first "^^", each ended by "##", counted where they stand: a long
    // run's every record lists all its boluses, and the panel shows record after record.
    const QString bolusText = fields.field(orvex::RecordField::BolusText);
    QStringView entries(bolusText);
    if (const qsizetype counters = entries.indexOf(u"^^"); counters >= 0) entries.truncate(counters);
    int32_t count = 0;
    for (qsizetype end = entries.indexOf(u"##"); end >= 0; end = entries.indexOf(u"##", end + 2))
        ++count;
    return count;
}

void XTempResultsPCA::showSettingsOnChoice() {
    XTempResultsFrame::showSettingsOnChoice();
    const auto row = shownSettingsRow();
    if (!row) return;
    // A row too short for a value leaves that label as it was.
    using F = orvex::RowField;
    if (row->has(F::LoadingDose)) m_loadingDose->setText(row->field(F::LoadingDose) + QStringLiteral(" mL"));
    if (row->has(F::Lockout)) m_lockout->setText(row->field(F::Lockout));
    if (row->has(F::PreTrigger)) m_pcaPTT->setText(row->field(F::PreTrigger));
    if (row->has(F::BolusVolume)) m_bolusVolume->setText(row->field(F::BolusVolume) + QStringLiteral(" mL"));
}

void XTempResultsPCA::showEmpty() {
    // The bolus volume shows a bare "0", without its unit.
    m_bolusVolume->setText(QStringLiteral("0"));
    m_bolusCount->setText(QStringLiteral("0"));
}

bool XTempResultsPCA::showRecord(const orvex::LiveRecordFields& fields) {
    if (!fields.has(orvex::RecordField::Unit)) return false;
    showElapsed(fields);
    m_bolusCount->setText(QString::number(bolusCount(fields)));
    return true;
}

void XTempResultsPCA::clearOwnLabels() {
    m_bolusCount->clear();
}

void XTempResultsPCA::fitToWidth(int) {
    // The PCA panel keeps its frames and borders at every width.
    showValueFrames({1, 2, 4, 5}, true);
    borderTimes(true);
}

} // namespace OrvexQuelo4
