#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QLabel;

namespace OrvexQuelo4 {

// The live panel of a Flow test ("OrvexQuelo4.XTempResultsFlow"): back pressure in the
// configured unit, instant and average flow, elapsed and remaining time of the channel chosen in
// its combo. Records: 0 pressure (mmHg), 1 average flow, 2 volume, 3 unit letter, 4 elapsed
// time, 5 instant flow; settings rows: 2 stop-at-time switch, 3 stop time.
class XTempResultsFlow : public XTempResultsFrame {
    Q_OBJECT
public:
    explicit XTempResultsFlow(QWidget* parent = nullptr);

    QLabel* lblPressure() const { return m_pressure; }
    QLabel* lblMeanFlow() const { return m_meanFlow; }
    QLabel* lblAvgFlow() const { return m_avgFlow; }

protected:
    bool showRecord(const orvex::LiveRecordFields& fields) override;
    // A narrow panel drops the outer value frames, the combo and the time borders.
    void fitToWidth(int widthTwips) override;

private:
    QLabel* m_meanFlow = nullptr;
    QLabel* m_avgFlow = nullptr;
};

} // namespace OrvexQuelo4
