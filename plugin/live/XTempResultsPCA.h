#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QLabel;

namespace OrvexQuelo4 {

// The live panel of a PCA test ("OrvexQuelo4.XTempResultsPCA"): the chosen channel's settings
// from its settings row (0 loading dose, 2 lockout time, 4 bolus volume, 5 pre-trigger time, 6
// stop-at-time switch, 7 stop time), the bolus count and elapsed time of its latest record
// (fields 5 and 4) and the remaining time. It shows no pressure, volume or flow.
class XTempResultsPCA : public XTempResultsFrame {
    Q_OBJECT
public:
    explicit XTempResultsPCA(QWidget* parent = nullptr);

    // The number of bolus entries of a bolus text: the entries before the first "^^", each
    // ended by "##".
    static int32_t bolusCount(const orvex::LiveRecordFields& fields);

    QLabel* lblLoadingDose() const { return m_loadingDose; }
    QLabel* lblBolusVolume() const { return m_bolusVolume; }
    QLabel* lblLockout() const { return m_lockout; }
    QLabel* lblBolusCount() const { return m_bolusCount; }
    QLabel* lblPcaPTT() const { return m_pcaPTT; }

protected:
    void showEmpty() override;
    bool showRecord(const orvex::LiveRecordFields& fields) override;
    void clearOwnLabels() override;
    void showSettingsOnChoice() override;
    void fitToWidth(int widthTwips) override;

private:
    QLabel* m_loadingDose = nullptr;
    QLabel* m_bolusVolume = nullptr;
    QLabel* m_lockout = nullptr;
    QLabel* m_bolusCount = nullptr;
    QLabel* m_pcaPTT = nullptr;
};

} // namespace OrvexQuelo4
