#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QLabel;

namespace OrvexQuelo4 {

// The live panel of a Dual Flow test ("OrvexQuelo4.XTempResultsDualFlow"): back pressure,
// instant flow, elapsed and remaining time of the channel chosen in its combo. Records: 0
// pressure (mmHg), 4 elapsed time, 10 instant flow (the placeholder record has no field 10);
// settings rows: 4 stop-at-time switch, 5 stop time. The phase values are not shown.
class XTempResultsDualFlow : public XTempResultsFrame {
    Q_OBJECT
public:
    explicit XTempResultsDualFlow(QWidget* parent = nullptr);

    QLabel* lblPressure() const { return m_pressure; }
    QLabel* lblMeanFlow() const { return m_meanFlow; }

protected:
    bool showRecord(const orvex::LiveRecordFields& fields) override;
    // A narrow panel drops the value frames and the time borders.
    void fitToWidth(int widthTwips) override;

private:
    QLabel* m_meanFlow = nullptr;
};

} // namespace OrvexQuelo4
