#pragma once

#include "plugin/live/XTempResultsFrame.h"

class QFrame;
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

    // The elapsed time on view; nothing in the system asks for it.
    QString TotalTestTime() const;

    QLabel* lblPressure() const { return m_pressure; }
    QLabel* lblMeanFlow() const { return m_meanFlow; }
    QLabel* lblAvgFlow() const { return m_avgFlow; }
    QFrame* shpValueFrame(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

    void showEmpty() override;
    bool showRecord(const QStringList& fields) override;
    void clearOwnLabels() override;
    std::optional<std::pair<int, int>> stopFields() const override { return std::pair{2, 3}; }
    void showUnitAlone() override;

private:
    void UserControl_Resize();

    QLabel* m_pressure = nullptr;
    QLabel* m_meanFlow = nullptr;
    QLabel* m_avgFlow = nullptr;
    QFrame* m_frames[3] = {};
};

} // namespace OrvexQuelo4
