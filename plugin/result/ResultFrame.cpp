#include "plugin/result/ResultFrame.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/HostXmlValues.h"
#include "host/ILimitData.h"
#include "host/IProgressLog.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/MeasurementChanges.h"
#include "plugin/result/ResultReport.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

#include <algorithm>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;
namespace rs = orvex::resultstatus;

namespace {
const QString kChname = QStringLiteral("CHNAME");

QString translated(const char* resource) {
    return OrvexQuelo4::MUtils::translated(QString::fromLatin1(resource));
}
} // namespace

ResultFrame::ResultFrame(Family family, std::vector<Row> rows)
    : m_family(std::move(family)), m_rows(std::move(rows)),
      m_whereMeasurement(where("IResultData_Measurement")) {}

ResultFrame::~ResultFrame() = default;

QByteArray ResultFrame::where(const char* procedure) const {
    return QByteArray("OrvexQuelo4.") + m_family.className + '.' + procedure;
}

QString ResultFrame::field(const orvex::SettingsRow& row, orvex::RowField f) {
    if (!row.has(f)) orvex::raise(orvex::err::SubscriptOutOfRange);
    return row.field(f);
}

std::shared_ptr<orvex::Collection<QString>> ResultFrame::GraphTypes() const {
    auto captions = std::make_shared<orvex::Collection<QString>>();
    for (const QString& caption : m_family.graphCaptions)
        captions->Add(caption);
    return captions;
}

// ------------------------------------------------------------------ look-ups

ResultFrame::StorePtr ResultFrame::ChannelStoreData(int32_t index) const {
    if (index < 1 || index > ChnMeasurementCount()) return nullptr;
    return m_stores[static_cast<size_t>(index)];
}

int32_t ResultFrame::findStore(const QString& codeAndNumber, const QString* name) const {
    if (codeAndNumber.isEmpty()) return 0;
    int32_t archived = 0;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const StorePtr& store = m_stores[static_cast<size_t>(i)];
        if (!store || !store->IsChannel(codeAndNumber)) continue;
        if (name && store->Name() != *name) continue;
        if (!store->ArchivedData()) return i;
        if (archived == 0) archived = i;
    }
    return archived;
}

int32_t ResultFrame::ReturnChnIndexNumber(const QString& sKey) const {
    return findStore(sKey);
}

ResultFrame::StorePtr ResultFrame::ReturnChannelDataFMKey(const QString& sKey) const {
    return ChannelStoreData(findStore(sKey));
}

// ------------------------------------------------------------------ measurement set

ResultFrame::StorePtr ResultFrame::newStore(const QString& key, bool measured) const {
    auto store = std::make_shared<CChannelStore>();
    store->setChannelKey(key);
    store->WaveObjInitialize(m_family.averageBuffer, m_family.calcTrumpet);
    if (measured && m_family.pressureBuffer) store->WaveData()->setWaveformType(1);
    return store;
}

void ResultFrame::initMeasurements(const std::shared_ptr<ConfigFrame>& config) {
    const QByteArray w = where("InitMeasurements");
    if (m_family.pressureBuffer)
        orvex::step(w.constData(),
                    [&] { m_presUnit = MUtils::PressureEnumToString(config->PressureUnit()); });
    m_config = config;
    if (!config) return;
    const GridRowsPtr rows = config->GridDetails();
    for (int32_t i = 1; i <= config->ChannelSelect(); ++i) {
        if (ChnMeasurementCount() >= i) continue;
        m_stores.resize(static_cast<size_t>(i) + 1);
        const QString number = QString::number(i);
        const StorePtr store = newStore(kChname + number, false);
        m_stores[static_cast<size_t>(i)] = store;

        auto header = std::make_shared<CMeasurement>();
        header->Initialize(kChname + number, translated("29554::Channel") + QStringLiteral("  ") + number,
                           QString(), CMeasurement::VtText);
        store->AddMeasurement(header);

        orvex::SettingsRow fields;
        orvex::step(w.constData(), [&] {
            if (rows && i <= rows->Count()) fields = orvex::SettingsRow(m_family.testType, rows->Item(i));
        });
        for (const Row& row : m_rows) {
            auto m = std::make_shared<CMeasurement>();
            m->Initialize(QString::fromLatin1(row.code) + number,
                          QStringLiteral("   ") + translated(row.resource), runUnit(row), row.valueType);
            if (row.format[0] != '\0') m->setValueFormat(QString::fromLatin1(row.format));
            if (row.presetField)
                orvex::step(w.constData(), [&] {
                    m->setPresetValue(rt::toSingle(rt::leadingNumber(field(fields, *row.presetField))));
                });
            store->AddMeasurement(m);
        }
    }
}

void ResultFrame::ClearNAddInitailMeasurements(const std::shared_ptr<ConfigFrame>& config) {
    const QByteArray w = where("ClearNAddInitailMeasurements");
    orvex::guarded(w.constData(), [&] {
        const auto vti = MUtils::GlobalVTIObj();
        if (!vti || !config) return;
        const int32_t rowCount = config->ChannelSelect();
        config->setTGCollection(std::make_shared<MUtils::TextCollection>());
        if (vti->ChnMeasurementCount() <= 0) return;

        const int32_t n = ChnMeasurementCount();
        int32_t kept = 0;
        for (int32_t i = 1; i <= n; ++i)
            if (m_stores[static_cast<size_t>(i)] && !m_stores[static_cast<size_t>(i)]->ArchivedData()) ++kept;
        int32_t m = 0;
        if (kept == n)
            m_stores.resize(1);
        else
            m = n - kept;

        const GridRowsPtr rows = config->GridDetails();
        for (int32_t j = 1; j <= rowCount; ++j) {
            const auto run = vti->Channel(QString::number(j), true, false, false);
            if (!run) continue;
            const QString number = QString::number(run->OrgChnNumber());
            const QString name = run->Name();
            orvex::step(w.constData(), [&] {
                if (!config->ChannelSNResult())
                    config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
                config->ChannelSNResult()->Add(name, number);
            });
            orvex::step(w.constData(),
                        [&] { config->TGCollection()->Add(name + QLatin1Char('%') + number, number); });
            const QString suffix = number + name;

            ++m;
            m_stores.resize(static_cast<size_t>(m) + 1);
            const StorePtr store = newStore(kChname + suffix, true);
            m_stores[static_cast<size_t>(m)] = store;
            store->setOrgChnNumber(run->OrgChnNumber());
            store->setName(name);

            orvex::SettingsRow fields;
            orvex::step(w.constData(), [&] {
                if (rows && j <= rows->Count()) fields = orvex::SettingsRow(m_family.testType, rows->Item(j));
            });
            setRunStoreFields(*store, fields);
            if (m_config) orvex::step(w.constData(), [&] { initBuffers(*store, setRateOfRow(j)); });

            auto header = std::make_shared<CMeasurement>();
            header->Initialize(kChname + suffix, name, QString(), CMeasurement::VtNumber);
            store->AddMeasurement(header);
            for (const Row& row : m_rows) {
                auto meas = std::make_shared<CMeasurement>();
                meas->Initialize(QString::fromLatin1(row.code) + suffix,
                                 QStringLiteral("   ") + translated(row.resource), runUnit(row),
                                 row.valueType);
                if (row.format[0] != '\0') meas->setValueFormat(QString::fromLatin1(row.format));
                if (row.presetField)
                    orvex::step(w.constData(), [&] {
                        meas->setPresetValue(
                            rt::toSingle(MUtils::PercentTextToDouble(field(fields, *row.presetField))));
                    });
                if (row.zeroAtRun) meas->setValue(orvex::Variant(0));
                store->AddMeasurement(meas);
            }
            if (store->WaveData()) store->WaveData()->Add(0, 0);
            if (m_family.averageBuffer && store->AVGWaveData()) store->AVGWaveData()->Add(0, 0);
        }
    });
}

// ------------------------------------------------------------------ waveforms and marks

float ResultFrame::setRateOfRow(int32_t row) const {
    if (!m_family.setRateField) return 0;
    if (!m_config || !m_config->GridDetails()) orvex::raise(orvex::err::ObjectRequired);
    const orvex::SettingsRow fields(m_family.testType, m_config->GridDetails()->Item(row));
    // The row's text is the editor's, "." whatever the locale; anything else is no rate.
    return rt::toSingle(rt::parseNumber(field(fields, *m_family.setRateField)));
}

float ResultFrame::setRateOfStore(const CChannelStore& store) const {
    int32_t row = store.OrgChnNumber();
    if (row <= 0) row = static_cast<int32_t>(rt::leadingNumber(store.ChannelKey().mid(kChname.size())));
    return setRateOfRow(row);
}

void ResultFrame::setStopRules(CChannelStore& store, const orvex::SettingsRow& row,
                               const std::function<double()>& volume, const char* where) const {
    orvex::step(where, [&] {
        const int32_t seconds = MUtils::TimeStringToSeconds(field(row, orvex::RowField::StopTime));
        store.setTimeRemaining(seconds);
        store.setTimeRemainingCount(seconds);
    });
    store.setTimeReached(false);
    store.setVolumeReached(false);
    orvex::step(where, [&] { store.setVolume(rt::toSingle(volume())); });
    orvex::step(where, [&] {
        store.setTimeRemainCheck(MUtils::PercentTextToDouble(field(row, orvex::RowField::StopAtTime)) == 1);
    });
}

void ResultFrame::initBuffers(CChannelStore& store, float setRate) const {
    if (!m_config) return;
    const int16_t interval = rt::toInteger(m_config->InterrogationTime());
    if (const auto& wave = store.WaveData()) {
        if (m_family.pressureBuffer) wave->setWaveformType(1);
        wave->Initialize(setRate, interval, m_config->TestTime(), m_config->TrumpetCurveSetting());
    }
    if (m_family.averageBuffer)
        if (const auto& avg = store.AVGWaveData())
            avg->Initialize(setRate, 1, m_config->TestTime(), m_config->TrumpetCurveSetting());
}

void ResultFrame::InitializeWaveData() {
    const QByteArray w = where("InitializeWaveData");
    if (!m_config) return;
    for (int32_t i = 1; i <= ChnMeasurementCount(); ++i) {
        const StorePtr store = m_stores[static_cast<size_t>(i)];
        if (!store) continue;
        orvex::step(w.constData(), [&] { initBuffers(*store, setRateOfRow(i)); });
    }
}

void ResultFrame::ArchiveMeasurementData() {
    for (const StorePtr& store : m_stores)
        if (store) store->setArchivedData(m_archiveResults);
}

std::shared_ptr<CDynamicArray> ResultFrame::ReturnKeyIndexWaveData(const QString& sKey, int32_t lIndex,
                                                                   bool fAvgData) {
    if (!sKey.isEmpty())
        if (const int32_t found = findStore(sKey)) lIndex = found;
    const StorePtr store = ChannelStoreData(lIndex);
    if (!store) return nullptr;
    return fAvgData ? store->AVGWaveData() : store->WaveData();
}

void ResultFrame::pushCaption(const CMeasurement& header) const {
    if (ITestGuide* guide = MUtils::GlobalTGObj())
        guide->UpdateResultItem(header.Key(), header.DescriptionText());
}

void ResultFrame::ResetChannelResult(const StorePtr& store) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    // A re-tested channel starts over: the lost mark goes with the alarm marks.
    const QStringList classMarks = marks() << QString::fromLatin1(kLostMark);
    for (const MeasurementPtr& m : store->MeasurementColl()) {
        m->setStatus(rs::kNotJudged);
        if (!containsNoCase(m->Key(), kChname)) {
            m->setValue(orvex::Variant(0));
            m->setMeanValue(orvex::Variant(0));
            m->setMaxValue(orvex::Variant(0));
            continue;
        }
        bool marked = false;
        for (const QString& mark : classMarks)
            marked = marked || containsNoCase(m->DescriptionText(), mark);
        if (!marked) continue;
        QString text = m->DescriptionText();
        for (const QString& mark : classMarks)
            text.remove(mark, Qt::CaseSensitive);
        m->setDescriptionText(text);
        pushCaption(*m);
    }
    afterReset(*store);
    // The channel's own settings row gives the set rate, as at run start.
    initBuffers(*store, setRateOfStore(*store));
    if (store->WaveData()) store->WaveData()->Add(0, 0);
    if (m_family.averageBuffer && store->AVGWaveData()) store->AVGWaveData()->Add(0, 0);
    if (ITestGuide* guide = MUtils::GlobalTGObj()) {
        const auto standard = guide->ToolBarSelStd();
        if (m_family.instantLimits && store->WaveData()) store->WaveData()->setInstantFlowLimits(true);
        if (store->WaveData()) store->WaveData()->UpdatePeakLimits(standard);
        if (m_family.averageBuffer && store->AVGWaveData()) store->AVGWaveData()->UpdatePeakLimits(standard);
    }
}

void ResultFrame::MarkChannelAlarm(const StorePtr& store, const QString& suffix, bool bubble, bool airLock) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    const MeasurementPtr header = store->MeasurementData(kChname + suffix, false);
    if (!header) orvex::raise(orvex::err::InvalidProcedureCall);
    const QString mark = airLock ? QStringLiteral(" (a)") : bubble ? QStringLiteral(" (b)") : QString();
    if (!mark.isEmpty() && !containsNoCase(header->DescriptionText(), mark))
        header->setDescriptionText(header->DescriptionText() + mark);
    pushCaption(*header);
}

namespace {
std::shared_ptr<CMeasurement> headerOf(const CChannelStore& store) {
    for (const auto& m : store.MeasurementColl())
        if (m->Key().contains(kChname, Qt::CaseInsensitive)) return m;
    return nullptr;
}
} // namespace

void ResultFrame::MarkChannelLost(const StorePtr& store) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    const MeasurementPtr header = headerOf(*store);
    if (!header) orvex::raise(orvex::err::InvalidProcedureCall);
    const QString mark = QString::fromLatin1(kLostMark);
    if (containsNoCase(header->DescriptionText(), mark)) return;
    header->setDescriptionText(header->DescriptionText() + mark);
    pushCaption(*header);
    failLostChannels();
}

bool ResultFrame::ChannelLost(const CChannelStore& store) {
    const MeasurementPtr header = headerOf(store);
    return header && containsNoCase(header->DescriptionText(), QString::fromLatin1(kLostMark));
}

bool ResultFrame::failLostChannels() {
    bool any = false;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData() || !ChannelLost(*store)) continue;
        any = true;
        for (const MeasurementPtr& m : store->MeasurementColl())
            m->setStatus(rs::kFailed);
    }
    if (any) m_status = rs::kFailed;
    return any;
}

void ResultFrame::followAlarmFlags(const CChannelStore& store, const QString& suffix, bool bubble,
                                   bool airLock) {
    const MeasurementPtr header = store.MeasurementData(kChname + suffix, false);
    if (!header) return;
    const QString text = header->DescriptionText();
    if (airLock || bubble) {
        const QString mark = airLock ? QStringLiteral(" (a)") : QStringLiteral(" (b)");
        if (!containsNoCase(text, mark)) header->setDescriptionText(text + mark);
        pushCaption(*header);
    } else if (containsNoCase(text, QStringLiteral(" (a)")) || containsNoCase(text, QStringLiteral(" (b)"))) {
        QString cleared = text;
        cleared.remove(QStringLiteral(" (a)"), Qt::CaseSensitive);
        cleared.remove(QStringLiteral(" (b)"), Qt::CaseSensitive);
        header->setDescriptionText(cleared);
        pushCaption(*header);
    }
}

// ------------------------------------------------------------------ live data

void ResultFrame::StoreValues(const std::shared_ptr<CQuelo4Result>& snapshot, bool) {
    const QByteArray w = where("StoreValues");
    orvex::guarded(w.constData(), [&] {
        if (!snapshot || snapshot->RunningChannels().isEmpty()) return;
        const auto vti = MUtils::GlobalVTIObj();
        if (!vti) return;
        const int32_t runs = vti->ChnMeasurementCount();
        for (int32_t i = 1; i <= runs; ++i) {
            const auto run = vti->Channel(QString::number(i), false, true, false);
            if (!run || !run->DataUpdated()) continue;
            run->setDataUpdated(false);
            const QString data = run->StoreData();
            if (data.isEmpty()) continue;

            // The batch goes whole into the one store of this channel: found once, and no window
            // message runs in between that could reset or replace it under the batch. A run
            // without its store keeps its records to itself.
            const QString name = run->Name();
            const QString suffix = QString::number(run->OrgChnNumber()) + name;
            const StorePtr store =
                ChannelStoreData(findStore(kChname + QString::number(run->OrgChnNumber()), &name));
            if (!store) continue;

            storeBatch(*run, *store, suffix, data);
        }
    });
}

void ResultFrame::storeBatch(CChannelRun& run, CChannelStore& store, const QString& suffix, const QString& data) {
    const QByteArray w = where("StoreValues");
    const QStringList pieces = data.split(QLatin1Char(';'));
    const qsizetype records = pieces.size() == 1 ? 1 : pieces.size() - 1;
    for (qsizetype r = 0; r < records; ++r) {
        orvex::LiveRecordFields fields(m_family.testType, pieces[r]);
        orvex::step(w.constData(), [&] { storeRecord(run, store, suffix, fields); });
    }
}

// ------------------------------------------------------------------ judgement

void ResultFrame::CheckLimits(const std::shared_ptr<orvex::ILimitData>& limits,
                              const std::shared_ptr<orvex::IStandards>& standards) {
    judge(limits, standards, Judgement::Check, where("CheckLimits").constData());
}

void ResultFrame::UpdateResult(const std::shared_ptr<orvex::ITestElement>& element,
                               const std::shared_ptr<orvex::IStandards>& standards, bool aborted,
                               bool notJudged) {
    const QByteArray w = where("UpdateResult");
    orvex::guarded(w.constData(), [&] {
        if (!element) return;
        const auto limits = element->Limits();
        if (aborted) {
            m_status = rs::kAborted;
            return;
        }
        if (notJudged) {
            m_status = rs::kNotJudged;
            return;
        }
        judge(limits, standards, Judgement::Update, w.constData());
    });
}

namespace {
// Rounds of judging, process-wide: a measurement's verdict is known to belong to its result's
// last round.
uint64_t gJudgingRound = 0;
} // namespace

bool ResultFrame::judgeOne(const MeasurementPtr& m, const std::shared_ptr<orvex::ILimitData>& limits,
                           const std::shared_ptr<orvex::IStandards>& standards, Judgement how,
                           bool lockoutOnly, const char* at) {
    // A bolus given in the lockout time fails the channel whatever the standards say, with limit
    // data or without.
    const bool bolusLock = m_family.bolusLockFails && containsNoCase(m->Key(), QStringLiteral("BolusLock"));
    if (lockoutOnly) {
        if (bolusLock) m->setStatus(rs::kFailed);
        return bolusLock;
    }
    bool failed = false;
    orvex::step(at, [&] {
        if (!limits && how == Judgement::Check) orvex::raise(orvex::err::ObjectRequired);
        if ((limits && limits->FindFailedStandards(m, standards)) || bolusLock) {
            m->setStatus(rs::kFailed);
            failed = true;
        } else {
            // Also at the run's end: a row that kept a tick's verdict on a one-second reading
            // was stored failed with its final value inside its limits, in a passed result.
            m->setStatus(rs::kPassed);
        }
    });
    return failed;
}

void ResultFrame::judge(const std::shared_ptr<orvex::ILimitData>& limits,
                        const std::shared_ptr<orvex::IStandards>& standards, Judgement how, const char* at) {
    // Without standards a check judges nothing against limits, but a bolus given in the lockout
    // fails the PCA result at every judgement: a run without a chosen standard must not show it
    // as passed.
    const bool lockoutOnly = how == Judgement::Check && !standards;
    // A check that traces every measurement (no limit data) or an end-of-run update judges all.
    const bool goesOn = how == Judgement::Check && (lockoutOnly || limits);
    std::vector<std::pair<long, MeasurementPtr>> changed;
    if (goesOn && m_judged.round != 0 && m_judged.lockoutOnly == lockoutOnly &&
        m_judged.limits.lock() == limits && m_judged.standards.lock() == standards &&
        changedMeasurements(m_judged.stamp, m_judged.shape, changed)) {
        for (const auto& [index, m] : changed) {
            (void)index;
            if (m->JudgedRound() == m_judged.round && m->JudgedFailed()) --m_judged.failed;
            const bool failed = judgeOne(m, limits, standards, how, lockoutOnly, at);
            m->setJudged(m_judged.round, failed);
            if (failed) ++m_judged.failed;
        }
        m_status = m_judged.failed > 0 ? rs::kFailed : rs::kPassed;
        failLostChannels();
        m_judged.stamp = MeasurementChanges::Now();
        m_judged.shape = CurrentShape();
        return;
    }
    m_status = rs::kPassed;
    const uint64_t round = ++gJudgingRound;
    long failedCount = 0;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData()) continue;
        for (const MeasurementPtr& m : store->MeasurementColl()) {
            const bool failed = judgeOne(m, limits, standards, how, lockoutOnly, at);
            m->setJudged(round, failed);
            if (failed) {
                ++failedCount;
                m_status = rs::kFailed;
            }
        }
    }
    failLostChannels();
    m_judged = Judged{};
    if (goesOn) {
        m_judged.round = round;
        m_judged.lockoutOnly = lockoutOnly;
        m_judged.limits = limits;
        m_judged.standards = standards;
        m_judged.stamp = MeasurementChanges::Now();
        m_judged.shape = CurrentShape();
        m_judged.failed = failedCount;
    }
}

void ResultFrame::UpdateFlowCurveLimit(const std::shared_ptr<orvex::IStandard>& standard) {
    const QByteArray w = where("UpdateFlowCurveLimit");
    for (const StorePtr& store : m_stores) {
        if (!store) continue;
        orvex::step(w.constData(), [&] {
            if (m_family.instantLimits) {
                store->WaveData()->setInstantFlowLimits(true);
                store->WaveData()->UpdatePeakLimits(standard);
                store->AVGWaveData()->UpdatePeakLimits(standard);
            } else {
                store->WaveData()->UpdatePeakLimits(standard);
            }
        });
    }
}

// ------------------------------------------------------------------ IResultData

QString ResultFrame::Comment() const {
    return !m_comment.isEmpty() && DisplayComment ? m_comment : QString();
}

bool ResultFrame::HasDialog() const {
    if (!m_comment.isEmpty()) return true;
    if (m_status != rs::kPassed && m_status != rs::kFailed) return false;
    for (const StorePtr& store : m_stores) {
        if (!store) continue;
        if (store->WaveData() && store->WaveData()->Count() > 1) return true;
        if (m_family.averageBuffer && store->AVGWaveData() && store->AVGWaveData()->Count() > 1) return true;
    }
    return false;
}

long ResultFrame::MeasurementCount() const {
    long count = 0;
    for (const StorePtr& store : m_stores)
        if (store) count += store->Count();
    return count;
}

IResultChanges::Shape ResultFrame::CurrentShape() const {
    Shape shape;
    for (const StorePtr& store : m_stores)
        if (store && !store->ArchivedData()) shape.emplace_back(store.get(), store->Count());
    return shape;
}

bool ResultFrame::changedMeasurements(uint64_t since, const Shape& shape,
                                      std::vector<std::pair<long, MeasurementPtr>>& changed) const {
    changed.clear();
    // The stores that count, each with the index before its first measurement and how many
    // measurements it gained.
    struct Live {
        const CChannelStore* store;
        long before;
        int gained;
    };
    std::vector<Live> live;
    long before = 0;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData()) continue;
        const size_t s = live.size();
        const int count = store->Count();
        if (s >= shape.size() || shape[s].first != store.get() || count < shape[s].second) return false;
        live.push_back({store.get(), before, count - shape[s].second});
        before += count;
    }
    if (live.size() != shape.size()) return false;
    size_t hint = 0;
    for (CMeasurement* m : MeasurementChanges::Since(since)) {
        // Its store, looked for first where the one before was found: a tick changes a channel's
        // measurements together. A measurement of no store here (another result's, or one taken
        // out) is none of this result's.
        const QString key = m->Key();
        for (size_t tried = 0; tried < live.size(); ++tried) {
            const size_t s = (hint + tried) % live.size();
            const auto& rows = live[s].store->MeasurementColl();
            const int at = rows.IndexOf(key);
            if (at == 0 || rows.Item(at).get() != m) continue;
            hint = s;
            // Every measurement a store gained is new since: one older than that came in unseen.
            if (m->BornStamp() > since) --live[s].gained;
            changed.emplace_back(live[s].before + at, rows.Item(at));
            break;
        }
    }
    for (const Live& l : live)
        if (l.gained != 0) return false;
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

bool ResultFrame::ChangesSince(uint64_t since, const Shape& shape, Changed& changed) const {
    std::vector<std::pair<long, MeasurementPtr>> own;
    changed.clear();
    if (!changedMeasurements(since, shape, own)) return false;
    changed.reserve(own.size());
    for (auto& [index, m] : own)
        changed.emplace_back(index, std::move(m));
    return true;
}

std::shared_ptr<orvex::IMeasurement> ResultFrame::Measurement(const orvex::Variant& index) {
    return orvex::guarded(
        m_whereMeasurement.constData(),
        [&]() -> std::shared_ptr<orvex::IMeasurement> {
            const long wanted = index.toLong();
            if (wanted < 1) return nullptr;
            long total = 0;
            for (const StorePtr& store : m_stores) {
                if (!store || store->ArchivedData()) continue;
                const long count = store->Count();
                total += count;
                if (wanted <= total)
                    return store->MeasurementData(QString::number(wanted - (total - count)), true);
            }
            return nullptr;
        },
        std::shared_ptr<orvex::IMeasurement>());
}

std::shared_ptr<orvex::IDialog> ResultFrame::CreateDialog() {
    const QByteArray w = where("IResultData_CreateDialog");
    std::shared_ptr<FDialogWrapper> wrapper;
    orvex::guarded(w.constData(), [&] {
        wrapper = FDialogWrapper::create();
        wrapper->CreateSetupCtrl(QString::fromLatin1(m_family.pageProgId));
        wrapper->Initialize(orvex::HostObjectPtr(shared_from_this()));
    });
    return wrapper;
}

// ------------------------------------------------------------------ storage

namespace {
// Whole numbers stored as text ("MTI", the number in a header key): the leading number, halves
// to even.
int32_t storedWholeNumber(const QString& text) {
    return rt::toLong(rt::leadingNumber(text));
}
} // namespace

std::shared_ptr<orvex::IXmlElement> ResultFrame::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    const QByteArray w = where("IResultData_Save");
    const char* wc = w.constData();
    std::shared_ptr<orvex::IXmlElement> element;
    orvex::step(wc, [&] {
        element = owner ? owner->CreateElement(QStringLiteral("ResultItem")) : nullptr;
        if (!element)
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::ResultNotCreated,
                                                QString::fromLatin1(m_family.className), 4);
    });
    if (!element) return nullptr;
    orvex::step(wc, [&] {
        if (m_mtiId != 0) element->SetAttribute(QStringLiteral("MTI"), rt::invariantNumber(m_mtiId));
    });
    orvex::step(wc, [&] {
        if (auto status = orvex::HostXmlValues::WriteStatus(owner, m_status, QString()))
            element->AppendChild(status);
    });
    orvex::step(wc, [&] {
        if (!m_comment.isEmpty()) element->AddTextChild(QStringLiteral("Comment"), m_comment);
    });
    for (const StorePtr& store : m_stores) {
        if (!store) continue;
        for (const MeasurementPtr& m : store->MeasurementColl())
            orvex::step(wc, [&] {
                if (auto child = m->Save(owner)) element->AppendChild(child);
            });
    }
    // One waveform child per store that is present, in store order, so that Load hands each back
    // to its own store: a buffer without samples writes an empty child in its place. Each is
    // built when the document takes it (a document that is printed at once builds them one at a
    // time as it prints them: their texts are the largest part of a long run's result).
    auto waveforms = [&](const QString& tag, bool average) {
        for (const StorePtr& store : m_stores) {
            if (!store) continue;
            std::shared_ptr<CDynamicArray> buffer = average ? store->AVGWaveData() : store->WaveData();
            element->AppendChildLater([w, buffer, tag, average](const std::shared_ptr<orvex::IXmlDocument>& doc) {
                std::shared_ptr<orvex::IXmlElement> child;
                orvex::step(w.constData(), [&] {
                    std::shared_ptr<orvex::IXmlElement> made;
                    if (buffer && buffer->Count() >= 1)
                        made = average ? buffer->SaveAnother(doc) : buffer->Save(doc);
                    if (!made) made = doc->CreateElement(tag);
                    child = made;
                });
                return child;
            });
        }
    };
    waveforms(QStringLiteral("WaveformData"), false);
    if (m_family.averageBuffer) waveforms(QStringLiteral("WaveformData1"), true);
    orvex::step(wc, [&] {
        if (!owner->CreateElement(QStringLiteral("SelectedChSNs"))) orvex::raise(orvex::err::ObjectRequired);
        QString serials;
        for (int i = 0; i < m_selectedChSNs.size(); ++i) {
            const QString& sn = m_selectedChSNs[i];
            if (sn.isEmpty() || sn == QLatin1String("0")) continue;
            serials += sn;
            if (i < 11) serials += QLatin1Char(',');
        }
        element->AddTextChild(QStringLiteral("SelectedChSNs"), serials);
    });
    return element;
}

namespace {
// The caption of a channel that ended on an alarm carries the alarm's marks behind the channel's
// name (" (O)", " (a)", " (b)"); the key holds the bare name. Without taking them off, a reopened
// result would know the channel by another name and lose its data and its number.
QString nameInKey(const QString& key, const QString& caption) {
    static const QString marks[] = {QStringLiteral(" (O)"), QStringLiteral(" (a)"), QStringLiteral(" (b)"),
                                    QString::fromLatin1(ResultFrame::kLostMark)};
    QString name = caption;
    while (!key.endsWith(name, Qt::CaseSensitive)) {
        const auto mark = std::find_if(std::begin(marks), std::end(marks),
                                       [&](const QString& m) { return name.endsWith(m, Qt::CaseSensitive); });
        if (mark == std::end(marks)) return caption;
        name.chop(mark->size());
    }
    return name;
}
} // namespace

void ResultFrame::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                       const std::shared_ptr<orvex::IProgressLog>& log) {
    const QByteArray w = where("IResultData_Load");
    const char* wc = w.constData();
    if (!element) return;
    orvex::step(wc, [&] {
        if (element->TagName() != QLatin1String("ResultItem"))
            orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                                orvex::hosterr::BadResultTag,
                                                QString::fromLatin1(m_family.className), 8);
    });
    orvex::step(wc, [&] {
        const QString mti = element->GetAttribute(QStringLiteral("MTI"));
        if (!mti.isEmpty()) m_mtiId = storedWholeNumber(mti);
    });
    m_stores.assign(1, nullptr);
    StorePtr current;
    // Each waveform tag counts its own children: the k-th child goes to the k-th store.
    int32_t wave = 0;
    int32_t average = 0;
    const auto children = element->ChildNodes();
    const int count = children ? children->Count() : 0;
    for (int c = 0; c < count; ++c) {
        const auto child = children->Item(c);
        if (!child) continue;
        const QString tag = child->TagName();
        if (tag == QLatin1String("Status")) {
            orvex::step(wc, [&] {
                QString remark;
                orvex::HostXmlValues::ReadStatus(child, m_status, remark);
            });
        } else if (tag == QLatin1String("Comment")) {
            orvex::step(wc, [&] { m_comment = child->Text(); });
        } else if (tag == QLatin1String("Measurement")) {
            orvex::step(wc, [&] {
                auto m = std::make_shared<CMeasurement>();
                m->Load(child, log);
                const QString key = m->Key();
                if (key.contains(kChname, Qt::CaseSensitive)) {
                    current = newStore(key, true);
                    m_stores.push_back(current);
                    const QString name = nameInKey(key, m->Description());
                    current->setName(name);
                    // The key is "CHNAME", the number and the name: the name comes off first,
                    // since it may begin with digits.
                    QString numberText = key;
                    if (!name.isEmpty() && numberText.endsWith(name, Qt::CaseSensitive))
                        numberText.chop(name.size());
                    numberText.remove(kChname, Qt::CaseSensitive);
                    orvex::step(wc, [&] { current->setOrgChnNumber(storedWholeNumber(numberText)); });
                    if (m_config) {
                        orvex::step(wc, [&] {
                            if (!m_config->ChannelSNResult())
                                m_config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
                            m_config->ChannelSNResult()->Add(name, QString::number(current->OrgChnNumber()));
                        });
                        orvex::step(wc, [&] { initBuffers(*current, setRateOfStore(*current)); });
                    }
                }
                if (!current) return;
                current->AddMeasurement(m);
                if (m_family.handlesMeanFlow && key == QLatin1String("MEFR") && current->WaveData())
                    current->WaveData()->UpdateOverallError(m->StoredValue().toSingle());
            });
        } else if (tag == QLatin1String("WaveformData") ||
                   (m_family.averageBuffer && tag == QLatin1String("WaveformData1"))) {
            const bool isAverage = tag == QLatin1String("WaveformData1");
            int32_t& k = isAverage ? average : wave;
            ++k;
            const StorePtr store = ChannelStoreData(k);
            // An empty child stands in for a store whose buffer held nothing.
            if (!store || !child->HasChildNodes()) continue;
            orvex::step(wc, [&] {
                try {
                    if (isAverage) {
                        if (store->AVGWaveData()) store->AVGWaveData()->LoadAnother(child, log);
                    } else if (store->WaveData()) {
                        store->WaveData()->Load(child, log);
                    }
                } catch (const orvex::HostError& e) {
                    // A waveform that was not read would be missing from every later save of the
                    // document: the host is told, by channel, and does not take the document.
                    if (log)
                        log->Add(2, QString::fromLatin1(m_family.className),
                                 QStringLiteral("channel %1 (%2): its waveform \"%3\" cannot be read: %4")
                                     .arg(store->OrgChnNumber())
                                     .arg(store->Name(), tag, e.parameters().value(0, e.description())));
                    throw;
                }
            });
        }
    }
    restoreOverallErrors(wc);
}

void ResultFrame::restoreOverallErrors(const char* at) {
    // The waveform does not store its overall error: the channel's own "OERR" row gives it back
    // against the set rate the waveform was loaded with, so that a reopened result's trumpet
    // curve shows the error its table shows. A result without such rows changes nothing.
    for (const StorePtr& store : m_stores) {
        if (!store || !store->WaveData()) continue;
        orvex::step(at, [&] {
            const auto& wave = store->WaveData();
            for (const MeasurementPtr& m : store->MeasurementColl()) {
                if (!m->Key().startsWith(QLatin1String("OERR"), Qt::CaseSensitive)) continue;
                const double percent = MUtils::PercentTextToDouble(m->StoredValue().toString());
                wave->UpdateOverallError(rt::toSingle(wave->SetRate() * (1 + percent / 100)));
            }
        });
    }
}

// ------------------------------------------------------------------ report

void ResultFrame::CreateTableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format,
                                    QString& header) const {
    ResultReport::tableFormat(report, format, header);
}

void ResultFrame::PrintReport(const std::shared_ptr<orvex::IReport>& report,
                              const std::shared_ptr<orvex::ITestSetup>& setup) {
    const QByteArray w = where("IResultData_PrintReport");
    ResultReport(*this).print(report, setup, w.constData());
}

void ResultFrame::PrintWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                                const std::shared_ptr<orvex::ITestSetup>& setup) {
    ResultReport(*this).printWaveform(report, index, setup);
}

} // namespace OrvexQuelo4
