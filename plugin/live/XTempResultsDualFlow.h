#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QFrame;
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

    QString TotalTestTime() const;

    QLabel* lblPressure() const { return m_pressure; }
    QLabel* lblMeanFlow() const { return m_meanFlow; }
    QFrame* shpValueFrame(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

    void showEmpty() override;
    bool showRecord(const QStringList& fields) override;
    void clearOwnLabels() override;
    std::optional<std::pair<int, int>> stopFields() const override { return std::pair{4, 5}; }
    void showUnitAlone() override;

private:
    void UserControl_Resize();

    QLabel* m_pressure = nullptr;
    QLabel* m_meanFlow = nullptr;
    QFrame* m_frames[3] = {};
};

} // namespace OrvexQuelo4
