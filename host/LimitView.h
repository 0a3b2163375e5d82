#pragma once

#include "host/ICustomControl.h"
#include "host/ILimitView.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace orvex {

class ICallBack;
class ILimit;
class ILimitData;
class IStandard;

// The host's limit editor: a choice of standard, a field and button to add a standard, and a
// table with one row per registered measurement (or, without registrations, per limit of the
// standard): caption, high value, low value, unit and expression. An empty value takes the side
// out of use; a text that is not a number ("." decimal point) is refused and the cell shows the
// old value again. A measurement without a limit in the standard gets one on its first edit.
class LimitView : public QWidget, public ICustomControl, public ILimitView {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "OrvexView.XLimitView";
    enum Column { ColCaption, ColHigh, ColLow, ColUnit, ColExpression, ColumnCount };

    explicit LimitView(QWidget* parent = nullptr);
    ~LimitView() override;

    // ICustomControl
    std::shared_ptr<ICallBack> CallBack() const override { return m_callBack; }
    void SetCallBack(const std::shared_ptr<ICallBack>& callBack) override { m_callBack = callBack; }
    QWidget* hWnd() const override { return const_cast<LimitView*>(this); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return m_locked; }
    void SetLocked(bool locked) override;
    // inData is the limit data (ILimitData).
    void Initialize(const HostObjectPtr& inData) override;
    void Refresh() override;
    void SetFocus() override;

    // ILimitView
    void AddMeasurement(const QString& key, const QString& caption, const QString& unit,
                        const QString& format) override;
    void ReloadLimits(const std::shared_ptr<ILimitData>& limitData) override;

    // Registers the control's ProgID with the class factory (the host program calls it once).
    static void registerClass();

    QComboBox* standardChoice() const { return m_standardChoice; }
    QLineEdit* newStandardName() const { return m_newName; }
    QPushButton* addStandardButton() const { return m_addStandard; }
    QTableWidget* table() const { return m_table; }
    std::shared_ptr<IStandard> currentStandard() const;

private:
    struct Measurement {
        QString key;
        QString caption;
        QString unit;
        QStringList operations;
        bool time = false;
    };

    void fillStandards();
    void fillTable();
    void cellEdited(int row, int column);
    void expressionChosen(int row, const QString& expression);
    void addStandard();
    std::shared_ptr<ILimit> limitOfRow(int row, bool create);
    void changed(const std::shared_ptr<ILimit>& limit);
    QString valueText(const std::shared_ptr<ILimit>& limit, int side) const;

    std::shared_ptr<ICallBack> m_callBack;
    std::shared_ptr<ILimitData> m_limitData;
    std::vector<Measurement> m_measurements;
    std::vector<std::shared_ptr<ILimit>> m_rowLimits; // rows without registrations
    bool m_locked = false;
    bool m_filling = false;
    QComboBox* m_standardChoice;
    QLineEdit* m_newName;
    QPushButton* m_addStandard;
    QTableWidget* m_table;
};

} // namespace orvex
