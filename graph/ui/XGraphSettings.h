#pragma once

#include "graph/ui/TimeUnitMenu.h"

#include <QWidget>
#include <memory>

class CDynamicArray;
class CTrumpetCurveRange;
class CTrumpetCurveSetting;
class QLabel;
class QLineEdit;
class QToolButton;
class XTrumpetCurveSettings;

// The side panel of a trumpet-curve graph: the buffer's interrogation time, the time range of
// the samples the curve evaluates (in a unit of the user's choice) and the time-span settings
// panel. Its refresh button, or the embedded panel's, asks the graph panel to recompute the
// curve through RefreshObsWnd.
class XGraphSettings : public QWidget {
    Q_OBJECT
public:
    explicit XGraphSettings(QWidget* parent = nullptr);

    void Initialize(const std::shared_ptr<CDynamicArray>& cdaGraphData);

    std::shared_ptr<CTrumpetCurveRange> Range() const { return m_range; }
    int RangeUnit() const { return m_rangeUnit; }
    QLabel* dTLabel() const { return m_dTLabel; }
    QLineEdit* dTText() const { return m_dT; }
    QLabel* rangeLabel() const { return m_rangeLabel; }
    QLabel* popUpPicture() const { return m_popUp; }
    QLineEdit* rangeText() const { return m_rangeText; }
    QToolButton* refreshButton() const { return m_refresh; }
    XTrumpetCurveSettings* timeSpans() const { return m_timeSpans; }
    QMenu* unitMenu() const { return m_menu; }

signals:
    // Recompute the curve: with the embedded panel's setting, or none to keep the setting and
    // only apply the new range.
    void RefreshObsWnd(std::shared_ptr<CTrumpetCurveSetting> cts);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void validateRange();
    void refresh();
    void chooseUnit();
    int SelectRangeUnit(int unit, int x, int y);
    void setRangeCaption(int unit);
    void placePopUp();
    void layoutControls();

    QLabel* m_dTLabel;
    QLineEdit* m_dT;
    QLabel* m_rangeLabel;
    QLabel* m_popUp;
    QLineEdit* m_rangeText;
    QToolButton* m_refresh;
    QLabel* m_tcLabel;
    XTrumpetCurveSettings* m_timeSpans;
    TimeUnitMenu* m_menu;

    std::shared_ptr<CTrumpetCurveRange> m_range;
    int m_rangeUnit = 2;
    bool m_busy = false;
};
