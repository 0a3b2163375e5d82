/*
 * Holds the limit standards of one test element, moves them to and from XML, and runs the dialog
 * in which they are edited. Standards come in through Load, CreateStandard or CopyCloneData, and a
 * null collection stands for a test without limits. Initialize has to supply the owner first,
 * because the test ID and the pressure unit are read from it. When an edit in the dialog changes
 * the pressure unit, ControlEvent stores it in the owner's configuration and RefreshLimits later
 * converts the limits. PrintReport passes the standards on through an array in MUtils that all
 * limit data share.
 */
#include "plugin/foundation/CLimitData.h"

#include "common/Guard.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IConfigData.h"
#include "host/ILimit.h"
#include "host/ILimitView.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/IStandardsCheck.h"
#include "host/ITestElement.h"
#include "host/IXmlElement.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/MLimitUtils.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"

#include <QCoreApplication>
#include <QTimer>

#define LIMITDATA_WHERE(procedure) PLUGIN_WHERE("CLimitData", procedure)

namespace {

// Only for this test ID does CreateStandard read the owner's pressure unit and ControlEvent act on
// a change.
constexpr long kOcclusionTest = 200;
// Both factors give the size of one mmHg in the other unit, so converting from mmHg multiplies and
// converting to it divides: 100 mmHg is 13.33224 kPa.
constexpr double kKpaPerMmHg = 0.1333224;
constexpr double kPsiPerMmHg = 0.0193367868;
const QString kPeakPressure = QStringLiteral("PKPR");

// Turns a null pointer into an error that the surrounding guarded or step call handles, so the
// lines after it may dereference freely.
void need(const void* object) {
    if (!object) orvex::raise(orvex::err::ObjectRequired);
}

} // namespace

// Clone also runs this constructor, so making a copy empties the shared array too.
CLimitData::CLimitData() {
    // The report's standards belong to the latest limit data: none yet.
    OrvexQuelo4::MUtils::maStandards.assign(1, nullptr);
}

CLimitData::~CLimitData() {
    // The dialog can outlive this object through the pointer CreateDialog returned, so its
    // connections are removed here.
    QObject::disconnect(mControlEventConnection);
    QObject::disconnect(mUnloadConnection);
    orvex::step(LIMITDATA_WHERE("Class_Terminate"), [&] {
        if (mStandards) mStandards->Clear();
    });
}

void CLimitData::Initialize(const std::shared_ptr<orvex::ITestElement>& owner) {
    // The owner is held weakly and locked anew at each use, so the limit data does not keep it
    // alive.
    miteOwner = owner;
}

void CLimitData::CopyCloneData(const std::shared_ptr<orvex::ILimitData>& source) {
    orvex::guarded(LIMITDATA_WHERE("CopyCloneData"), [&] {
        // A null source leaves the present standards alone, while a source without standards
        // leaves this object with none.
        if (!source) return;
        mStandards.reset();
        // The collection is cloned, not shared, because the destructor clears it and would empty
        // the other object's limits as well.
        if (const auto standards = source->Standards()) mStandards = standards->Clone();
    });
}

// The copy has neither owner nor dialog, so it needs its own Initialize before it can answer for a
// test ID.
std::shared_ptr<orvex::ILimitData> CLimitData::Clone() {
    return orvex::guarded(
        LIMITDATA_WHERE("ILimitData_Clone"),
        [&]() -> std::shared_ptr<orvex::ILimitData> {
            auto copy = std::make_shared<CLimitData>();
            // The copy needs this one's standards only; it may be asked of an object no
            // shared_ptr holds.
            if (mStandards) copy->mStandards = mStandards->Clone();
            return copy;
        },
        std::shared_ptr<orvex::ILimitData>());
}

// Raises when the owner is unset or already gone, so call it within guarded or step.
long CLimitData::ownerTestId() const {
    const auto owner = miteOwner.lock();
    need(owner.get());
    return owner->TestID();
}

OrvexQuelo4::IPressureUnitSource* CLimitData::pressureUnitSource() const {
    const auto owner = miteOwner.lock();
    need(owner.get());
    // The configuration belongs to the owner, which outlives this call.
    auto* source = dynamic_cast<OrvexQuelo4::IPressureUnitSource*>(owner->Configuration().get());
    // A missing configuration and one without the pressure unit interface both come out of the
    // cast as null, so one check covers both.
    need(source);
    return source;
}

// Both members refer to the same control, and the widget member decides whether the interface
// pointer may still be used.
orvex::ILimitView* CLimitData::limitView() const {
    return mLimitViewWidget ? mLimitView : nullptr;
}

// Disconnecting comes before the release because others may still hold the dialog, and its later
// events must not reach this object.
void CLimitData::dropDialog() {
    QObject::disconnect(mControlEventConnection);
    QObject::disconnect(mUnloadConnection);
    mfdwDialog.reset();
}

std::shared_ptr<orvex::IDialog> CLimitData::CreateDialog() {
    static const char* where = LIMITDATA_WHERE("ILimitData_CreateDialog");
    return orvex::guarded(
        where,
        [&]() -> std::shared_ptr<orvex::IDialog> {
            // One dialog at a time is connected: a second call cuts off the first before making
            // its own.
            dropDialog();
            mfdwDialog = FDialogWrapper::create();
            QWidget* control = mfdwDialog->CreateSetupCtrl(QStringLiteral("OrvexView.XLimitView"));
            mLimitViewWidget = control;
            mLimitView = dynamic_cast<orvex::ILimitView*>(control);
            if (!mLimitView) {
                mLimitViewWidget = nullptr;
                // The member is emptied before Unload runs, so nothing reached from there finds
                // the half-made dialog. The connections are not made yet, so Unloaded does not
                // call back here.
                const auto wrapper = mfdwDialog;
                mfdwDialog.reset();
                wrapper->Unload();
                return nullptr;
            }
            // The handlers capture a weak pointer: a strong one would sit in the dialog's
            // connections while mfdwDialog holds the dialog, and neither would be freed.
            const std::weak_ptr<CLimitData> self = weak_from_this();
            mControlEventConnection =
                QObject::connect(mfdwDialog.get(), &FDialogWrapper::ControlEvent, mfdwDialog.get(),
                                 [self](const QString& name, const QVariantList& data) {
                                     if (const auto limits = self.lock()) limits->ControlEvent(name, data);
                                 });
            mUnloadConnection =
                QObject::connect(mfdwDialog.get(), &FDialogWrapper::Unloaded, mfdwDialog.get(), [self] {
                    if (const auto limits = self.lock()) limits->Unload();
                });
            // Without an owner this step fails alone; the dialog is still initialized and
            // returned, but its control is not set up for a test.
            orvex::step(where,
                        [&] { OrvexQuelo4::MLimitUtils::InitializeLimitControl(mLimitView, ownerTestId()); });
            // The editor holds the limit data until its dialog is unloaded, as the host's pages do.
            orvex::step(where, [&] {
                // Locking a weak pointer gives null when no shared_ptr holds this object, which
                // need reports as ObjectRequired.
                const auto self = weak_from_this().lock();
                need(self.get());
                mfdwDialog->Initialize(std::static_pointer_cast<orvex::IHostObject>(self));
            });
            return mfdwDialog;
        },
        std::shared_ptr<orvex::IDialog>());
}

// Releases the dialog, which ends the cycle in which the dialog holds the limit data and the limit
// data holds the dialog.
void CLimitData::Unload() {
    dropDialog();
}

std::shared_ptr<orvex::IStandard> CLimitData::CreateStandard(const QString& sAlphaName,
                                                             const QString& sCompleteName) {
    static const char* where = LIMITDATA_WHERE("ILimitData_CreateStandard");
    return orvex::guarded(
        where,
        [&]() -> std::shared_ptr<orvex::IStandard> {
            int32_t pressureUnit = 0;
            long testId = 0;
            // Without an owner the standard is still made, named and added, without limits.
            orvex::step(where, [&] {
                // The ID is stored before the unit is read. If the configuration then proves
                // unusable, the standard is still set up for test 200, with unit 0; other tests
                // pass unit 0 as well.
                testId = ownerTestId();
                if (testId == kOcclusionTest) pressureUnit = pressureUnitSource()->PressureUnit();
            });
            auto standard = std::make_shared<orvex::Standard>();
            standard->Initialize(sAlphaName, sCompleteName, 1);
            OrvexQuelo4::MLimitUtils::InitializeStandard(standard, static_cast<int32_t>(testId),
                                                         pressureUnit);
            // Load leaves null when it read no standards, so the collection is made on demand. The
            // standard is added last, so one whose setup raised an error never enters it.
            if (!mStandards) mStandards = std::make_shared<orvex::Standards>();
            mStandards->Add(standard);
            return standard;
        },
        std::shared_ptr<orvex::IStandard>());
}

void CLimitData::Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
                      const std::shared_ptr<orvex::IProgressLog>& iprLog) {
    static const char* where = LIMITDATA_WHERE("ILimitData_Load");
    // Another tag is told to the host; the element is loaded all the same.
    orvex::step(where, [&] {
        need(ixeIn.get());
        if (ixeIn->TagName() != QLatin1String("ExpectedResult"))
            orvex::HostErrorService::RaiseError(QString(), orvex::hosterr::BadLimitsTag,
                                                QStringLiteral("CLimitData"), 1);
    });
    // Loading goes into a new collection, so standards held before do not mix with those read.
    orvex::step(where, [&] { mStandards = std::make_shared<orvex::Standards>(); });
    orvex::step(where, [&] { mStandards->Load(ixeIn, iprLog); });
    orvex::step(where, [&] {
        // This runs even when loading failed. An empty collection becomes null, so a test without
        // limits has one form and Save writes no element for it.
        if (mStandards && mStandards->Count() == 0) mStandards.reset();
    });
}

std::shared_ptr<orvex::IXmlElement> CLimitData::Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) {
    return orvex::guarded(
        LIMITDATA_WHERE("ILimitData_Save"),
        [&]() -> std::shared_ptr<orvex::IXmlElement> {
            if (!mStandards) return nullptr;
            auto element = mStandards->Save(ixdOwner);
            if (!element) return nullptr;
            // Load checks for this same tag, so the two must change together.
            element->SetTagName(QStringLiteral("ExpectedResult"));
            return element;
        },
        std::shared_ptr<orvex::IXmlElement>());
}

void CLimitData::PrintReport(const std::shared_ptr<orvex::IReport>&,
                             const std::shared_ptr<orvex::ITestSetup>&) {
    orvex::guarded(LIMITDATA_WHERE("ILimitData_PrintReport"), [&] {
        auto& report = OrvexQuelo4::MUtils::maStandards;
        // A test without standards prints without limits: the report's standards must not be
        // those of the test printed before it.
        if (!mStandards || mStandards->Count() < 1) {
            report.assign(1, nullptr);
            return;
        }
        // One entry more than there are standards, left empty: the rows read up to the last but one.
        report.assign(static_cast<size_t>(mStandards->Count()) + 1, nullptr);
        size_t i = 0;
        for (const auto& standard : mStandards->Items()) {
            // Keeps the last entry empty even if Items yields more than Count said. With 3
            // standards the array has 4 entries: 0 to 2 are filled and 3 stays null.
            if (i + 1 >= report.size()) break;
            // A null standard still uses up an entry, so the following ones keep their positions.
            report[i++] =
                standard ? mStandards->Find(0, standard->AlphaName(), standard->CompleteName()) : nullptr;
        }
    });
}

std::shared_ptr<orvex::IStandards>
CLimitData::FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>& imeMeas,
                                const std::shared_ptr<orvex::IStandards>& iscSelected) {
    return orvex::guarded(
        LIMITDATA_WHERE("ILimitData_FindFailedStandards"),
        [&]() -> std::shared_ptr<orvex::IStandards> {
            // Casting a null collection gives null too, so a test without limits returns here with
            // nothing checked.
            const auto check = std::dynamic_pointer_cast<orvex::IStandardsCheck>(mStandards);
            if (!check) return nullptr;
            return check->FindFailed(imeMeas, iscSelected);
        },
        std::shared_ptr<orvex::IStandards>());
}

void CLimitData::ControlEvent(const QString& sEventName, const QVariantList& vEventData) {
    orvex::guarded(LIMITDATA_WHERE("mfdwDialog_ControlEvent"), [&] {
        if (sEventName != QLatin1String("Change")) return;
        if (ownerTestId() != kOcclusionTest) return;
        // "Change" without data: a standard was added.
        if (vEventData.isEmpty()) return;
        const auto limit = orvex::hostArgObject<orvex::ILimit>(vEventData.at(0));
        if (!limit) return;
        // The occlusion limits are keyed "PKPR"; "ALPR" is the key older documents may carry.
        const QString key = limit->Key();
        if (key != kPeakPressure && key != QLatin1String("ALPR")) return;
        const int32_t unit = OrvexQuelo4::MUtils::PressureStringToEnum(limit->Unit());
        // These are the numbers RefreshLimits works with: 2 is kPa, 3 is psi, and it takes a value
        // in any other unit as mmHg.
        if (unit < 1 || unit > 3) return;
        auto* configuration = pressureUnitSource();
        // A change that brings the unit already set stops here and schedules no second conversion.
        if (configuration->PressureUnit() == unit) return;
        // The configuration changes at once, so a standard created before the delayed conversion
        // runs already gets the new unit.
        configuration->SetPressureUnit(unit);
        // The conversion shows the limits anew, which rebuilds the editor's table; the editor is
        // still inside the edit that raised this event, so the conversion waits until it returns.
        const std::weak_ptr<CLimitData> self = weak_from_this();
        // If the limit data is gone by the time the timer fires, the lock fails and nothing is
        // converted.
        QTimer::singleShot(0, QCoreApplication::instance(), [self, unit] {
            if (const auto limits = self.lock()) limits->RefreshLimits(unit);
        });
    });
}

void CLimitData::RefreshLimits(int pressureUnit) {
    static const char* where = LIMITDATA_WHERE("RefreshLimits");
    orvex::guarded(where, [&] {
        if (!mStandards) return;
        const QString newUnit = OrvexQuelo4::MUtils::PressureEnumToString(pressureUnit);
        for (const auto& standard : mStandards->Items()) {
            if (!standard) continue;
            for (const auto& limit : standard->Limits()) {
                // Each limit has its own step, so an error in one does not keep the others from
                // being converted.
                orvex::step(where, [&] {
                    if (!limit || limit->Key() != kPeakPressure) return;
                    // A limit already in the new unit keeps its numbers; converting it again would
                    // scale them twice.
                    if (limit->Unit() == newUnit) return;
                    // The old unit must be read before SetUnit overwrites it, as it selects the
                    // divisor below.
                    const int32_t oldUnit = OrvexQuelo4::MUtils::PressureStringToEnum(limit->Unit());
                    limit->SetUnit(newUnit);
                    for (int side = 0; side < 2; ++side) {
                        // A side without a value stays that way instead of receiving a converted
                        // number.
                        if (!limit->HasValue(side)) continue;
                        // Each step reads single precision and writes single precision back, so
                        // the value passes through mmHg rounded to single precision.
                        float value = limit->Value(side);
                        // The value goes to mmHg first, then to the new unit. From kPa to psi, 20
                        // / 0.1333224 is about 150.012 mmHg, and times 0.0193367868 that gives
                        // about 2.9008 psi.
                        if (oldUnit == 2)
                            value = orvex::rt::toSingle(value / kKpaPerMmHg);
                        else if (oldUnit == 3)
                            value = orvex::rt::toSingle(value / kPsiPerMmHg);
                        // For mmHg neither branch applies, since the value is already in that
                        // unit.
                        if (newUnit == QLatin1String("kPa"))
                            value = orvex::rt::toSingle(value * kKpaPerMmHg);
                        else if (newUnit == QLatin1String("psi"))
                            value = orvex::rt::toSingle(value * kPsiPerMmHg);
                        limit->SetValue(side, value);
                    }
                });
            }
        }
        // The editor reloads once, after the loop, so it does not show a mix of old and new units.
        // With no editor open, the standards are converted all the same.
        if (auto* view = limitView()) {
            const auto self = weak_from_this().lock();
            if (self) view->ReloadLimits(self);
        }
    });
}
