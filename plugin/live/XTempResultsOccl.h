#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QLabel;

namespace OrvexQuelo4 {

// The live panel of an Occlusion test ("OrvexQuelo4.XTempResultsOccl"): the current pressure and
// the elapsed time of the channel chosen in its combo. Records: 2 pressure (mmHg), 4 elapsed
// time. Its remaining-time row exists but never shows, and a new channel list selects the entry
// position the user last chose rather than the first.
class XTempResultsOccl : public XTempResultsFrame {
    Q_OBJECT
public:
    explicit XTempResultsOccl(QWidget* parent = nullptr);

    // Keeps and shows the unit; the remaining-time row stays hidden.
    void Initialize(const QString& sPressureUnit) override;
    using XTempResultsFrame::TimeRemaining;
    // The window's form with a channel it does not use.
    void TimeRemaining(const QString& sTimeRem, int32_t iChSelected);

    QLabel* lblPressure() const { return m_pressure; }
    QFrame* shpValueFrame3() const { return shpValueFrame(3); }
    int32_t mlComboIndex() const { return m_comboIndex; }

protected:
    bool showRecord(const orvex::LiveRecordFields& fields) override;
    void clearOwnLabels() override;
    int entryToSelect() const override { return m_comboIndex; }
    void channelChosen() override;

private:
    int32_t m_comboIndex = 0;
};

} // namespace OrvexQuelo4
