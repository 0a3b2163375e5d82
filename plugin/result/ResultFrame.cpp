#include "plugin/result/ResultFrame.h"

#include "common/Guard.h"
#include "common/TimeTexts.h"
#include "graph/data/CDynamicArray.h"
#include "host/HostErrorCodes.h"
#include "host/HostTranslator.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ResultStatus.h"
#include "platform/automation/Runtime.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/AlarmStops.h"
#include "plugin/result/ChannelEnd.h"
#include "plugin/result/ChannelMarks.h"
#include "plugin/result/LinkLosses.h"
#include "plugin/result/ResultReport.h"
#include "plugin/result/ResultStorage.h"
#include "plugin/result/StopSecond.h"
#include "plugin/result/StoreChanges.h"
#include "vti/CChannelRun.h"
#include "vti/CQuelo4Result.h"
#include "vti/CQuelo4VTI.h"

namespace OrvexQuelo4 {

namespace rt = orvex::rt;
namespace rs = orvex::resultstatus;

namespace {
const QString kChname = QStringLiteral("CHNAME");

QString translated(const char* resource) {
    return OrvexQuelo4::MUtils::translated(QString::fromLatin1(resource));
}

// The mark of the alarm a channel ended on: an air lock, else a bubble.
QString alarmMark(bool airLock) {
    return airLock ? QStringLiteral(" (a)") : QStringLiteral(" (b)");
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

ResultFrame::MeasurementPtr ResultFrame::rowMeasurement(const Row& row, const QString& suffix) const {
    auto m = std::make_shared<CMeasurement>();
    m->Initialize(QString::fromLatin1(row.code) + suffix, QStringLiteral("   ") + translated(row.resource),
                  runUnit(row), row.valueType);
    if (row.format[0] != '\0') m->setValueFormat(QString::fromLatin1(row.format));
    return m;
}

orvex::SettingsRow ResultFrame::settingsRow(const std::shared_ptr<const orvex::Collection<QString>>& rows,
                                            int32_t row, const char* where) const {
    orvex::SettingsRow fields;
    orvex::step(where, [&] {
        if (rows && row <= rows->Count()) fields = orvex::SettingsRow(m_family.testType, rows->Item(row));
    });
    return fields;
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

        const orvex::SettingsRow fields = settingsRow(rows, i, w.constData());
        for (const Row& row : m_rows) {
            const MeasurementPtr m = rowMeasurement(row, number);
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
    const char* wc = w.constData();
    orvex::guarded(wc, [&] {
        const auto vti = MUtils::GlobalVTIObj();
        if (!vti || !config) return;
        const int32_t rowCount = config->ChannelSelect();
        config->setTGCollection(std::make_shared<MUtils::TextCollection>());
        if (vti->ChnMeasurementCount() <= 0) return;

        int32_t m = runStoresStart();
        const GridRowsPtr rows = config->GridDetails();
        for (int32_t j = 1; j <= rowCount; ++j) {
            const auto run = vti->Channel(QString::number(j), true, false, false);
            if (!run) continue;
            const QString number = QString::number(run->OrgChnNumber());
            const QString name = run->Name();
            orvex::step(wc, [&] {
                if (!config->ChannelSNResult())
                    config->setChannelSNResult(std::make_shared<MUtils::TextCollection>());
                config->ChannelSNResult()->Add(name, number);
            });
            orvex::step(wc, [&] { config->TGCollection()->Add(name + QLatin1Char('%') + number, number); });

            addRunStore(++m, *run, number + name, rows, j, wc);
        }
    });
}

int32_t ResultFrame::runStoresStart() {
    const int32_t n = ChnMeasurementCount();
    int32_t kept = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (m_stores[static_cast<size_t>(i)] && !m_stores[static_cast<size_t>(i)]->ArchivedData()) ++kept;
    if (kept != n) return n - kept;
    m_stores.resize(1);
    return 0;
}

void ResultFrame::addRunStore(int32_t at, const CChannelRun& run, const QString& suffix,
                              const GridRowsPtr& rows, int32_t row, const char* where) {
    m_stores.resize(static_cast<size_t>(at) + 1);
    const StorePtr store = newStore(kChname + suffix, true);
    m_stores[static_cast<size_t>(at)] = store;
    store->setOrgChnNumber(run.OrgChnNumber());
    store->setName(run.Name());
    const orvex::SettingsRow fields = settingsRow(rows, row, where);
    setRunStoreFields(*store, fields);
    if (m_config) orvex::step(where, [&] { initBuffers(*store, setRateOfRow(row)); });

    auto header = std::make_shared<CMeasurement>();
    header->Initialize(kChname + suffix, run.Name(), QString(), CMeasurement::VtNumber);
    store->AddMeasurement(header);
    for (const Row& r : m_rows) {
        const MeasurementPtr meas = rowMeasurement(r, suffix);
        if (r.presetField)
            orvex::step(where, [&] {
                meas->setPresetValue(
                    rt::toSingle(MUtils::PercentTextToDouble(field(fields, *r.presetField))));
            });
        if (r.zeroAtRun) meas->setValue(orvex::Variant(0));
        store->AddMeasurement(meas);
    }
    if (store->WaveData()) store->WaveData()->Add(0, 0);
    if (m_family.averageBuffer && store->AVGWaveData()) store->AVGWaveData()->Add(0, 0);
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
    store.setStopMet(StopSecond::None, -1, -1);
    store.setAlarmAfterEnd(StopSecond::None, -1);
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
    ChannelMarks::push(header);
}

void ResultFrame::ResetChannelResult(const StorePtr& store) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    // A re-tested channel starts over: the lost mark goes with the alarm marks.
    const QStringList classMarks = marks() << QString::fromLatin1(kLostMark);
    for (const MeasurementPtr& m : store->MeasurementColl()) {
        m->setStatus(rs::kNotJudged);
        if (!containsNoCase(m->Key(), kChname)) {
            // As the run started it: a row with no value of its own (the PCA "Bolus average"
            // heading) stays without one, where a bare "0" showed in the grid and the report.
            const Row* row = rowOf(*store, m->Key());
            m->setValue(row && !row->zeroAtRun ? orvex::Variant() : orvex::Variant(0));
            m->setMeanValue(orvex::Variant(0));
            m->setMaxValue(orvex::Variant(0));
            continue;
        }
        if (ChannelMarks::remove(*m, classMarks)) pushCaption(*m);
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
    if (airLock || bubble) ChannelMarks::add(*header, alarmMark(airLock));
    pushCaption(*header);
}

void ResultFrame::MarkChannelLost(const StorePtr& store) {
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    const MeasurementPtr header = ChannelMarks::header(*store);
    if (!header) orvex::raise(orvex::err::InvalidProcedureCall);
    if (!ChannelMarks::add(*header, QString::fromLatin1(kLostMark))) return;
    pushCaption(*header);
    failLostChannels();
}

bool ResultFrame::ChannelLost(const CChannelStore& store) {
    const MeasurementPtr header = ChannelMarks::header(store);
    return header && ChannelMarks::has(*header, QString::fromLatin1(kLostMark));
}

bool ResultFrame::ChannelHadReading(const CChannelStore& store) {
    return (store.WaveData() && store.WaveData()->Count() > 1) ||
           (store.AVGWaveData() && store.AVGWaveData()->Count() > 1);
}

bool ResultFrame::ChannelWithoutReading(const CChannelStore& store) const {
    if (ChannelHadReading(store)) return false;
    // An alarm in a PCA channel's first record stopped it before it measured anything, as it
    // does a Flow or Dual Flow channel.
    return ChannelLost(store) || m_family.testType == 100 || m_family.testType == 300 ||
           AlarmStops::stopped(*this, store);
}

const ResultFrame::Row* ResultFrame::rowOf(const CChannelStore& store, const QString& key) const {
    const QString suffix = store.ChannelKey().mid(6);
    for (const Row& row : m_rows) {
        const qsizetype n = qsizetype(qstrlen(row.code));
        if (key.size() == n + suffix.size() && key.startsWith(QLatin1String(row.code)) &&
            key.endsWith(suffix))
            return &row;
    }
    return nullptr;
}

namespace {
// A row of the Dual Flow's secondary phase, by its key.
bool secondaryPhaseRow(const QString& key) {
    return key.startsWith(QLatin1String("DSFR")) || key.startsWith(QLatin1String("DSVOL"));
}

// Whether a secondary row holds a value of its own: anything but the zero the run began it with
// (a run's number, or a stored document's text of it, "." or "," its decimal point).
bool heldAReading(const CMeasurement& m) {
    using Type = orvex::Variant::Type;
    const orvex::Variant& value = m.StoredValue();
    switch (value.type()) {
    case Type::Long:
    case Type::Single:
    case Type::Double: return value.toDouble() != 0;
    case Type::String: {
        QString text = value.toString();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        return rt::leadingNumber(text) != 0;
    }
    default: return false;
    }
}
} // namespace

bool ResultFrame::PhaseWithoutReading(const CChannelStore& store) const {
    if (m_family.testType != 300 || !ChannelHadReading(store) || !store.WaveData()) return false;
    // Where the waveform keeps a change of rate, the phase was read from that sample on.
    if (store.WaveData()->RateChangedAt() >= 0) return false;
    // A channel whose stop was met in seconds the link lost may have gone over to its secondary
    // phase in them (a volume rule counts both phases' volumes): nobody saw whether it did, and
    // its figures are not judged for those seconds, which is no failure of the pump.
    if (StopSecond::metInLostSeconds(store)) return false;
    // A waveform without one (stored before the change was kept, or run without a secondary
    // preset, which changes no rate) leaves it to the secondary rows: a value other than the zero
    // they started with was read, and is shown.
    for (const MeasurementPtr& m : store.MeasurementColl())
        if (m && secondaryPhaseRow(m->Key()) && heldAReading(*m)) return false;
    return true;
}

bool ResultFrame::ValueWithoutReading(const CChannelStore& store, const CMeasurement& m) const {
    const QString& key = m.Key();
    if (containsNoCase(key, kChname)) return false;
    if (ChannelWithoutReading(store)) return true;
    return secondaryPhaseRow(key) && PhaseWithoutReading(store);
}

QString ResultFrame::TextInsteadOfValue(const CChannelStore& store, const CMeasurement& m) const {
    if (ValueWithoutReading(store, m)) return QString::fromLatin1(kNoReading);
    // A figure over lost seconds that the judgement still gave a verdict (it fails whatever the
    // seconds held) shows its value, as the verdict is on it. A result stored before such figures
    // were judged keeps them not judged, and so reads as it did.
    if (m.Status() == rs::kPassed || m.Status() == rs::kFailed) return QString();
    return NotJudgedForLostSeconds(store, m);
}

void ResultFrame::showJudgedErrorLines() {
    // Only a trumpet graph draws the overall error, and only lost seconds leave it not judged so:
    // a tick of any other channel looks no row up.
    if (!m_family.calcTrumpet) return;
    for (const StorePtr& store : m_stores) {
        if (!store || !store->WaveData()) continue;
        const QString key = QStringLiteral("OERR") + store->ChannelKey().mid(6);
        const auto error = LinkLosses::lostAny(*store) && store->MeasurementColl().Contains(key)
                               ? store->MeasurementData(key, false)
                               : nullptr;
        const bool judged = !error || error->Status() != rs::kNotJudged ||
                            NotJudgedForLostSeconds(*store, *error).isEmpty();
        for (const auto& wave : {store->WaveData(), store->AVGWaveData()})
            if (wave) wave->setOverallPctErrorJudged(judged);
    }
}

bool ResultFrame::FigureOfTheStop(const CChannelStore& store, const CMeasurement& m) const {
    const QString suffix = store.ChannelKey().mid(6);
    const auto is = [&](const char* code) { return m.Key() == QLatin1String(code) + suffix; };
    switch (m_family.testType) {
    case 100:
        return is("VOL");
    case 400:
        return is("MEBTV");
    case 300:
        return is("DSVOL") || is("DSFR") || is("OERR");
    default:
        return false;
    }
}

QString ResultFrame::NotJudgedForLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
    if (!LinkLosses::lostAny(store)) return QString();
    if (StopSecond::metInLostSeconds(store) && FigureOfTheStop(store, m)) {
        const char* what = store.StopMetRule() == StopSecond::Volume ? "its volume" : "its stop time";
        return QStringLiteral("not judged: the channel reached %1 %2, in seconds lost at the link")
            .arg(QLatin1String(what), StopSecond::metWithinText(store));
    }
    return NotJudgedOverLostSeconds(store, m);
}

ResultFrame::Reach ResultFrame::ReachForLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
    if (!(StopSecond::metInLostSeconds(store) && FigureOfTheStop(store, m)))
        return ReachOverLostSeconds(store, m);
    return ReachAtALostStop(store, m);
}

ResultFrame::Reach ResultFrame::ReachAtALostStop(const CChannelStore& store, const CMeasurement& m) const {
    const QString suffix = store.ChannelKey().mid(6);
    const bool volume =
        m.Key() == QStringLiteral("VOL") + suffix || m.Key() == QStringLiteral("MEBTV") + suffix;
    if (!volume) return {};
    Reach reach;
    reach.highest = MUtils::PercentTextToDouble(m.StoredValue().toString());
    if (store.StopMetRule() == StopSecond::Volume)
        reach.lowest = std::min(static_cast<double>(store.Volume()), *reach.highest);
    return reach;
}

bool ResultFrame::AnyTextInsteadOfValue(const CChannelStore& store) const {
    return ChannelWithoutReading(store) || PhaseWithoutReading(store) || LinkLosses::lostAny(store);
}

bool ResultFrame::failLostChannels() {
    bool any = false;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData() || !ChannelLost(*store)) continue;
        any = true;
        // Values the channel never measured are no failure of the pump: the loss is.
        // Nor are those of a phase it never reached.
        for (const MeasurementPtr& m : store->MeasurementColl())
            m->setStatus(ValueWithoutReading(*store, *m) ? rs::kNotJudged : rs::kFailed);
    }
    if (any) m_status = rs::kFailed;
    return any;
}

void ResultFrame::followAlarmFlags(const CChannelStore& store, const QString& suffix, bool bubble,
                                   bool airLock) {
    const MeasurementPtr header = store.MeasurementData(kChname + suffix, false);
    if (!header) return;
    if (airLock || bubble) {
        ChannelMarks::add(*header, alarmMark(airLock));
        pushCaption(*header);
    } else if (ChannelMarks::remove(*header, {alarmMark(true), alarmMark(false)})) {
        pushCaption(*header);
    }
}

// ------------------------------------------------------------------ live data

void ResultFrame::StoreValues(const std::shared_ptr<CQuelo4Result>& snapshot, bool) {
    const QByteArray w = where("StoreValues");
    orvex::guarded(w.constData(), [&] {
        if (!snapshot || snapshot->RunningChannels().isEmpty()) return;
        storeUpdatedRuns();
    });
}

void ResultFrame::StoreRecordsOfTheStop() {
    const QByteArray w = where("StoreValues");
    orvex::guarded(w.constData(), [&] { storeUpdatedRuns(); });
}

bool ResultFrame::placeAlarm(CChannelRun& run, CChannelStore& store) {
    const StopSecond::Rule rule = StopSecond::alarmRule(run.AlarmLetter());
    if (rule == StopSecond::None || run.AlarmSeconds() < 0) return true;
    const QString suffix = QString::number(run.OrgChnNumber()) + run.Name();
    // The alarm's record came after the seconds the link lost before it, whether or not a batch of
    // records came with it.
    const LostSpans spans = LinkLosses::mark(run, store);
    if (!spans.empty()) lostSeconds(run, store, suffix, spans);
    const auto second = [](double seconds) { return rt::toLong(rt::roundHalfEven(seconds)); };
    const int32_t at = second(run.AlarmSeconds());
    const bool ends =
        ChannelEnd::placeAlarm(store, rule, at, second(run.AlarmReadSeconds()), run.AlarmVolume());
    // The rule met by the alarm's own record: its volume is the volume at the end.
    const bool metByItsRecord = !ends && store.StopMetSecond() == at && store.AlarmAfterEndSecond() == at;
    const char* code = m_family.testType == 100 ? "VOL" : m_family.testType == 400 ? "MEBTV" : nullptr;
    if (metByItsRecord && code && run.AlarmVolume() >= 0)
        if (const MeasurementPtr m = store.MeasurementData(QLatin1String(code) + suffix, false))
            m->setValue(orvex::Variant(rt::format(run.AlarmVolume(), QStringLiteral("##0.00"))));
    // Dual Flow: the record's volume is both phases'; the secondary volume is what it shows past
    // the primary phase's end, where the change was seen (without it neither phase is measured).
    const QString change = store.PrimaryVolumeTimeStart();
    const int mark = change.indexOf(QLatin1Char('$'));
    if (metByItsRecord && m_family.testType == 300 && run.AlarmVolume() >= 0 && mark > 0)
        if (const MeasurementPtr m = store.MeasurementData(QStringLiteral("DSVOL") + suffix, false))
            m->setValue(orvex::Variant(
                std::max(0.0, run.AlarmVolume() - MUtils::PercentTextToDouble(change.left(mark)))));
    return ends;
}

void ResultFrame::storeUpdatedRuns() {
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
}

void ResultFrame::storeBatch(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             const QString& data) {
    // Seconds the link lost before records of this batch: marked before those records go in,
    // so that the seconds the waveforms fill are never taken for measured ones, and told to the
    // test type, whose figures over a span of time must not take them in either.
    const QByteArray w = where("StoreValues");
    LostSpans spans;
    orvex::step(w.constData(), [&] { spans = LinkLosses::mark(run, store); });
    if (!spans.empty()) orvex::step(w.constData(), [&] { lostSeconds(run, store, suffix, spans); });
    // A stop rule is met in the analyzer's second that met it: the batch of a run that read late
    // ends there, for the store and for the tick's stop rules and panels that read the run's batch
    // after it (StopSecond). A batch whose newest record is the first to meet it stays whole.
    QString batch = data;
    bool trails = false;
    orvex::step(w.constData(), [&] {
        const StopSecond::Met met = StopSecond::firstMet(m_family.testType, store, data);
        if (met.record < 0) return;
        // Records that trail a stop the tick's rules have not acted on yet (a tick nested in the
        // waits of another channel's stop stores and shows, and stops nothing) are no more the
        // channel's than the rest of the batch that met it: none is stored, and the run's batch
        // is its first record, which meets the rule as well, for the stop rules to act on.
        if (StopSecond::trails(store, met)) {
            trails = true;
            run.setStoreData(met.kept.section(QLatin1Char(';'), 0, 0) + QLatin1Char(';'));
            return;
        }
        if (store.StopMetRule() == StopSecond::None) store.setStopMet(met.rule, met.second, StopSecond::readAt(met.second, met.readSecond));
        if (met.kept.size() == data.size()) return;
        batch = met.kept;
        run.setStoreData(batch);
    });
    // An alarm the batch brought is placed before its records go in: one after the channel's end
    // (the batch met the rule first, or an earlier one did) is no alarm of the channel, and the
    // records mark nothing for it.
    if ((run.BubbleDetected() || run.AirLock()) && !trails)
        orvex::step(w.constData(), [&] {
            if (placeAlarm(run, store)) return;
            run.setBubbleDetected(false);
            run.setAirLock(false);
        });
    if (!trails) storeRecords(run, store, suffix, batch);
}

void ResultFrame::storeRecords(CChannelRun& run, CChannelStore& store, const QString& suffix,
                               const QString& data) {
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
    m_judge.judge(*this, limits, standards, ResultJudge::Judgement::Check, where("CheckLimits").constData());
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
            m_judge.judgeAbortedPhases(*this);
            return;
        }
        if (notJudged) {
            m_status = rs::kNotJudged;
            return;
        }
        m_judge.judge(*this, limits, standards, ResultJudge::Judgement::Update, w.constData());
    });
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
    if (m_status != rs::kPassed && m_status != rs::kFailed && m_status != rs::kInconclusive) return false;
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

QStringList ResultFrame::DemandNotes() const {
    QStringList lines;
    for (const auto& [channel, notes] : m_demandNotes)
        lines << notes;
    return lines;
}

QStringList ResultFrame::ChannelNotes() const {
    return AlarmStops::notes(*this);
}

QStringList ResultFrame::LinkLossNotes() const {
    return LinkLosses::notes(*this);
}

QStringList ResultFrame::NotJudgedNotes() const {
    return LinkLosses::notJudgedNotes(*this);
}

QStringList ResultFrame::LateStopNotes() const {
    return StopSecond::notes(*this);
}

QStringList ResultFrame::WaitedChannels() const {
    QStringList keys;
    for (const StorePtr& store : m_stores) {
        if (!store || store->ArchivedData() || !ChannelWithoutReading(*store) || ChannelLost(*store) ||
            AlarmStops::stopped(*this, *store))
            continue;
        if (const MeasurementPtr header = ChannelMarks::header(*store)) keys << header->Key();
    }
    return keys;
}

IResultChanges::Shape ResultFrame::CurrentShape() const {
    return StoreChanges(m_stores).shape();
}

bool ResultFrame::ChangesSince(uint64_t since, const Shape& shape, Changed& changed) const {
    StoreChanges::Found own;
    changed.clear();
    if (!StoreChanges(m_stores).since(since, shape, own)) return false;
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

std::shared_ptr<orvex::IXmlElement> ResultFrame::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    return ResultStorage(*this).save(owner, where("IResultData_Save"));
}

void ResultFrame::Load(const std::shared_ptr<orvex::IXmlElement>& element,
                       const std::shared_ptr<orvex::IProgressLog>& log) {
    const QByteArray w = where("IResultData_Load");
    ResultStorage(*this).load(element, log, w.constData());
    orvex::step(w.constData(), [&] { showJudgedErrorLines(); });
}

// ------------------------------------------------------------------ report

void ResultFrame::CreateTableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format,
                                    QString& header) const {
    ResultReport::tableFormat(report, format, header);
}

void ResultFrame::PrintReport(const std::shared_ptr<orvex::IReport>& report,
                              const std::shared_ptr<orvex::ITestSetup>& setup) {
    const QByteArray w = where("IResultData_PrintReport");
    orvex::step(w.constData(), [&] { showJudgedErrorLines(); });
    ResultReport(*this).print(report, setup, w.constData());
}

void ResultFrame::PrintWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                                const std::shared_ptr<orvex::ITestSetup>& setup) {
    showJudgedErrorLines();
    ResultReport(*this).printWaveform(report, index, setup);
}

} // namespace OrvexQuelo4
