#pragma once

#include "host/ILimitData.h"
#include "plugin/foundation/IPressureUnits.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>

class FDialogWrapper;

namespace orvex {
class ILimitView;
class IStandards;
} // namespace orvex

// The limit data of one test element: its limit standards (a host standards collection), new
// standards with the default limits of the test type, the host's limit editor in a dialog
// wrapper, the "ExpectedResult" element, the standards of the report rows and the judgement of
// a measurement against the standards.
//
// Held by std::shared_ptr (the dialog's events reach it through a weak reference). The owner, the
// test element, holds the limit data; the limit data holds its owner weakly. The occlusion
// configuration's pressure unit is read and written through IPressureUnitSource.
class CLimitData : public orvex::ILimitData,
                   public OrvexQuelo4::IPressureLimitRefresh,
                   public std::enable_shared_from_this<CLimitData> {
public:
    // Every new limit data empties the report's standards to the single empty entry.
    CLimitData();
    ~CLimitData() override;

    CLimitData(const CLimitData&) = delete;
    CLimitData& operator=(const CLimitData&) = delete;

    // The test element that owns the limit data (replaces any earlier owner).
    void Initialize(const std::shared_ptr<orvex::ITestElement>& owner);
    // Takes a copy of the source's standards; the owner is not copied.
    void CopyCloneData(const std::shared_ptr<orvex::ILimitData>& source);
    // Converts every peak-pressure ("PKPR") limit into the pressure unit (1 mmHg, 2 kPa, 3 psi)
    // and shows the limits anew in the editor.
    void RefreshLimits(int pressureUnit) override;

    // The dialog's events.
    void ControlEvent(const QString& sEventName, const QVariantList& vEventData);
    void Unload();

    // ILimitData
    QString Description() const override { return QString(); }
    void SetDescription(const QString&) override {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<orvex::IStandards> Standards() const override { return mStandards; }
    std::shared_ptr<orvex::ITestElement> Owner() const override { return miteOwner.lock(); }
    std::shared_ptr<orvex::ILimitData> Clone() override;
    std::shared_ptr<orvex::IDialog> CreateDialog() override;
    std::shared_ptr<orvex::IStandard> CreateStandard(const QString& sAlphaName,
                                                     const QString& sCompleteName) override;
    void Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
              const std::shared_ptr<orvex::IProgressLog>& iprLog) override;
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) override;
    void PrintReport(const std::shared_ptr<orvex::IReport>& iarReport,
                     const std::shared_ptr<orvex::ITestSetup>& itsSetup) override;
    void UpdateLimits(const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>& imeMeas,
                        const std::shared_ptr<orvex::IStandards>& iscSelected) override;

    // The editor dialog while it exists, and the editor control of the latest dialog while it lives.
    std::shared_ptr<FDialogWrapper> dialog() const { return mfdwDialog; }
    orvex::ILimitView* limitView() const;

private:
    long ownerTestId() const;
    // The occlusion configuration's unit source, none for the other test types.
    OrvexQuelo4::IPressureUnitSource* pressureUnitSource() const;
    void dropDialog();

    std::shared_ptr<orvex::IStandards> mStandards;
    std::weak_ptr<orvex::ITestElement> miteOwner;
    std::shared_ptr<FDialogWrapper> mfdwDialog;
    // The editor is a widget of its dialog: it goes with the dialog's page, so it is held guarded.
    QPointer<QWidget> mLimitViewWidget;
    orvex::ILimitView* mLimitView = nullptr;
    QMetaObject::Connection mControlEventConnection;
    QMetaObject::Connection mUnloadConnection;
};
