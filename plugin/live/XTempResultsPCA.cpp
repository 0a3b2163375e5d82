#include "plugin/live/XTempResultsPCA.h"

#include "common/Guard.h"
#include "platform/automation/Runtime.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

const XTempResultsFrame::FrameDesign kDesign{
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
};

QRect valueFrame(int top) {
    return QRect(2160, top, 2100, 390);
}

} // namespace

XTempResultsPCA::XTempResultsPCA(QWidget* parent) : XTempResultsFrame(kDesign, parent) {
    makeLabel("Label4", QStringLiteral("29508::Loading dose"), QRect(120, 240, 1815, 270), 9.75, kWhite);
    m_frames[6] = makeShape("shpValueFrame(6)", valueFrame(120));
    m_loadingDose = makeLabel("lblLoadingDose", QString(), QRect(2520, 160, 1380, 375), 12, kWhite, true);
    makeLabel("lblPress", QStringLiteral("29509::Bolus volume"), QRect(120, 1200, 1935, 270), 9.75, kWhite);
    m_frames[2] = makeShape("shpValueFrame(2)", valueFrame(1080));
    m_bolusVolume = makeLabel("lblBolusVolume", QString(), QRect(2520, 1120, 1380, 375), 12, kWhite, true);
    makeLabel("Label5", QStringLiteral("29510::Lockout time"), QRect(120, 1680, 1935, 255), 9.75, kWhite);
    m_frames[1] = makeShape("shpValueFrame(1)", valueFrame(1560));
    m_lockout = makeLabel("lblLockout", QString(), QRect(2355, 1640, 1860, 270), 12, kWhite, true);
    makeLabel("Label2", QStringLiteral("29511::Bolus count"), QRect(120, 2160, 1935, 375), 9.75, kWhite);
    m_frames[5] = makeShape("shpValueFrame(5)", valueFrame(2040));
    m_bolusCount = makeLabel("lblBolusCount", QString(), QRect(2355, 2110, 1860, 270), 12, kWhite, true);
    makeLabel("Label1", QStringLiteral("29534::PCA pre trigg time"), QRect(120, 2640, 1935, 615), 9.75,
              kWhite);
    m_frames[4] = makeShape("shpValueFrame(4)", valueFrame(2640));
    m_pcaPTT = makeLabel("lblPcaPTT", QString(), QRect(2400, 2710, 1860, 270), 12, kWhite, true);
    translateCaptions();
}

QString XTempResultsPCA::TotalTestTime() const {
    return m_elapsed->text();
}

QFrame* XTempResultsPCA::shpValueFrame(int index) const {
    return index >= 0 && index < 7 ? m_frames[index] : nullptr;
}

int32_t XTempResultsPCA::bolusCount(const QStringList& fields) {
    if (fields.size() <= 5 || fields.at(5).isEmpty()) return 0;
    const QString entries = fields.at(5).section(QStringLiteral("^^"), 0, 0);
    if (entries.isEmpty()) return 0;
    const QStringList pieces = rt::split(entries, QStringLiteral("##"));
    if (rt::isArrayEmpty(pieces)) return 0;
    return static_cast<int32_t>(pieces.size()) - 1;
}

void XTempResultsPCA::showSettingsOnChoice() {
    const auto row = shownSettingsRow();
    if (!row) return;
    int32_t seconds = 0;
    if (isOne(*row, 6) && row->size() > 7) seconds = MUtils::TimeStringToSeconds(row->at(7));
    // A row too short for a value leaves that label as it was.
    if (row->size() > 0) m_loadingDose->setText(row->at(0) + QStringLiteral(" mL"));
    if (row->size() > 2) m_lockout->setText(row->at(2));
    if (row->size() > 5) m_pcaPTT->setText(row->at(5));
    if (row->size() > 4) m_bolusVolume->setText(row->at(4) + QStringLiteral(" mL"));
    if (seconds >= 1) {
        m_remaining->setText(MUtils::SecondsToTimeString(seconds));
        showRemainingRow(true);
    } else {
        showRemainingRow(false);
    }
}

void XTempResultsPCA::showEmpty() {
    // The bolus volume shows a bare "0", without its unit.
    m_bolusVolume->setText(QStringLiteral("0"));
    m_remaining->setText(QStringLiteral("00:00:00"));
    m_elapsed->setText(QStringLiteral("00:00:00"));
    m_bolusCount->setText(QStringLiteral("0"));
}

bool XTempResultsPCA::showRecord(const QStringList& fields) {
    if (fields.size() < 4) return false;
    if (fields.size() > 4 && !fields.at(4).isEmpty()) m_elapsed->setText(fields.at(4));
    m_bolusCount->setText(QString::number(bolusCount(fields)));
    return true;
}

void XTempResultsPCA::clearOwnLabels() {
    m_bolusCount->clear();
}

void XTempResultsPCA::resizeEvent(QResizeEvent* event) {
    XTempResultsFrame::resizeEvent(event);
    UserControl_Resize();
}

void XTempResultsPCA::UserControl_Resize() {
    orvex::guarded(where("UserControl_Resize"), [&] {
        for (int i : {1, 2, 4, 5})
            m_frames[i]->setVisible(true);
        setBordered(m_elapsed, true);
        setBordered(m_remaining, true);
    });
}

} // namespace OrvexQuelo4
