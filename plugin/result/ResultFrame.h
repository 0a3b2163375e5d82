#pragma once

#include "common/LiveRecordFields.h"
#include "common/SettingsRow.h"
#include "host/IResultData.h"
#include "host/IResultNotes.h"
#include "host/ResultStatus.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/interfaces/GuideServices.h"
#include "plugin/interfaces/IResultChanges.h"
#include "plugin/result/ResultJudge.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CChannelRun;
class CDynamicArray;
class CMeasurement;
class CQuelo4Result;

namespace orvex {
class ILimitData;
class IStandard;
class IStandards;
class ITestElement;
class ITestSetup;
} // namespace orvex

namespace OrvexQuelo4 {

class ConfigFrame;

// What the result classes of the four test types share: status, comment, analyzer record id,
// archive and comment flags, the configuration they were built from and one channel store per
// channel (element 0 of the array stays empty). Each test type's class gives its measurement
// set, its per-record intake and its waveform rules; the frame does the rest: the host's result
// interface, the store look-ups, the walk over the live records of a tick, the judgement
// (ResultJudge), the stored "ResultItem" element (ResultStorage) and the printed tables
// (ResultReport).
class ResultFrame : public virtual orvex::IResultData,
                    public orvex::IResultNotes,
                    public IGuideResult,
                    public IResultChanges,
                    public std::enable_shared_from_this<ResultFrame> {
public:
    using StorePtr = std::shared_ptr<CChannelStore>;
    using MeasurementPtr = std::shared_ptr<CMeasurement>;

    ~ResultFrame() override;

    // ------------------------------------------------------------ the frame's own members
    long StatusValue() const { return m_status; }
    void setStatus(long status) { m_status = status; }
    void setMTIID(long id) { m_mtiId = id; }
    bool ArchiveResults() const { return m_archiveResults; }
    void setArchiveResults(bool v) { m_archiveResults = v; }
    bool DisplayComment = true;
    // The graph kinds of the test type, one resource caption each; a new collection every call.
    std::shared_ptr<orvex::Collection<QString>> GraphTypes() const;
    // The result keeps no graph-channel list: always none.
    std::shared_ptr<orvex::Collection<QString>> GraphChSNs() const { return nullptr; }
    std::shared_ptr<ConfigFrame> Config() const { return m_config; }

    // ------------------------------------------------------------ measurement set and look-ups
    // The build of the set before a run (rows keyed by row number): what every type's Initialize
    // does with its configuration.
    void initMeasurements(const std::shared_ptr<ConfigFrame>& config);
    // The set of the run: one store per channel run of the running access object whose test
    // channel number has a settings row, appended after the archived stores that stay.
    virtual void ClearNAddInitailMeasurements(const std::shared_ptr<ConfigFrame>& config);
    int32_t ChnMeasurementCount() const { return static_cast<int32_t>(m_stores.size()) - 1; }
    StorePtr ChannelStoreData(int32_t index) const;
    // The store the key names: its ChannelKey is the key, or the key followed by the store's own
    // Name (see ChannelKey.h); a store not archived wins over an archived one. 0 / none when no
    // store matches or the key is empty.
    int32_t ReturnChnIndexNumber(const QString& sKey) const;
    StorePtr ReturnChannelDataFMKey(const QString& sKey) const;
    // The one store look-up of the results. With `name`, the store's Name must be that name too.
    int32_t findStore(const QString& codeAndNumber, const QString* name = nullptr) const;

    // ------------------------------------------------------------ waveforms and marks
    virtual void InitializeWaveData();
    void ArchiveMeasurementData();
    std::shared_ptr<CDynamicArray> ReturnKeyIndexWaveData(const QString& sKey, int32_t lIndex,
                                                          bool fAvgData) override;
    // Clears one channel before its re-test; the buffers restart at the set rate of the
    // channel's own settings row. Failures reach the caller.
    virtual void ResetChannelResult(const StorePtr& store);
    // Flow, Dual Flow and PCA: " (a)" for an air lock, else " (b)" for a bubble; the caption is
    // pushed in every case. Failures reach the caller.
    void MarkChannelAlarm(const StorePtr& store, const QString& suffix, bool bubble, bool airLock);
    // The mark behind the header caption of a channel whose analyzer was lost during the run
    // (silent, gone, or its link server gone).
    static constexpr const char* kLostMark = " (lost)";
    // Marks a lost channel: kLostMark on its header caption (pushed to the window), and from now
    // on every measurement of it is judged failed, so that a result with a lost channel is no
    // pass; a channel lost before its first reading measured nothing, and its values (the zeros
    // it started with) are left not judged, its caption failed. Failures reach the caller.
    void MarkChannelLost(const StorePtr& store);
    // Whether the store's channel was lost: its header caption carries the mark, also in a
    // stored result.
    static bool ChannelLost(const CChannelStore& store);
    // Whether the store's channel gave a reading: every record puts a sample into its waveform
    // after the one it starts with. Also in a stored result, which keeps the waveform.
    static bool ChannelHadReading(const CChannelStore& store);
    // Whether the store's channel ended (or stands) with no reading whose values are therefore
    // no measurement: lost before its first reading, stopped by an analyzer's alarm before it,
    // or a Flow or Dual Flow channel whose pump never ran for the test (an auto-start channel
    // still waiting). Its values are left not
    // judged, and the views say it has no reading rather than show the zeros it started with.
    bool ChannelWithoutReading(const CChannelStore& store) const;
    // Whether the store's Dual Flow channel measured its primary phase but never reached its
    // secondary one (stopped or lost before the change of rate): the secondary phase's rows hold
    // the zeros they started with, which are no measurement either. Read from what every stored
    // result keeps as well: a waveform that keeps where its rate changed reached the phase there;
    // one without that change (stored by an earlier version, or run without a secondary preset)
    // reached it when a secondary row holds a value other than its starting zero.
    bool PhaseWithoutReading(const CChannelStore& store) const;
    // Whether the row stands for no reading: a value of a channel without reading, or of a phase
    // without one. Such a value is left not judged, and the views and the report say "no reading"
    // in its place. Never a caption row.
    bool ValueWithoutReading(const CChannelStore& store, const CMeasurement& m) const;
    // The text a value without reading shows in the grid and the report.
    static constexpr const char* kNoReading = "no reading";
    // The text the grid and the report show in a value's place, empty where the value stands:
    // kNoReading for a value without reading, why a figure over seconds the link lost is not
    // judged (NotJudgedOverLostSeconds; one the judgement failed whatever they held shows its
    // value, as its verdict is on it), and what a test type adds (a PCA channel's bolus averages
    // without a bolus). Read from what a stored result keeps too. Never a caption row. The one
    // place the text is made: the grids, the report and `orvex print` all show it.
    virtual QString TextInsteadOfValue(const CChannelStore& store, const CMeasurement& m) const;
    // Whether any row of the store may show a text in its value's place: a quick look, so that a
    // view's tick goes through the rows of only such a store.
    virtual bool AnyTextInsteadOfValue(const CChannelStore& store) const;
    // Why the row's figure may not be what the analyzer measured, empty where it is: the figure
    // would be taken over seconds the link lost (LinkLosses), and what the analyzer did in them
    // nobody saw. Each test type says which of its figures run over such seconds (a PCA bolus
    // across them, a Dual Flow phase whose change of rate fell in them, an occlusion's peak); a
    // Flow run's figures stand (its extremes leave out the reading over the gap, its trumpet
    // curve takes no window over it, and its volume and average are the analyzer's running
    // totals). Such a figure is judged only where it fails whatever the seconds held
    // (ReachOverLostSeconds): elsewhere it is left not judged, and this text ("not judged:
    // records from 00:00:35 to 00:10:03 were lost at the link") stands in the value's place in
    // the grid and the report (TextInsteadOfValue). Read from what a stored result keeps too;
    // never a caption row, and none for a result stored without the seconds.
    virtual QString NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
        (void)store;
        (void)m;
        return QString();
    }
    // What a figure NotJudgedOverLostSeconds names could truly be, whatever the lost seconds
    // held: from `lowest` to `highest`, a side left open where they could take it anywhere (an
    // occlusion's peak is at least the highest pressure measured, and could be any higher). The
    // judgement fails the figure where every value of its reach fails (a measured peak above its
    // high limit), and leaves it not judged elsewhere: also where every value passes, as the
    // value shown is not the one the pump gave. Read from what a stored result keeps, so that a
    // reopened result judges the same. By default open on both sides: never judged.
    struct Reach {
        std::optional<double> lowest;
        std::optional<double> highest;
    };
    virtual Reach ReachOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const {
        (void)store;
        (void)m;
        return {};
    }
    // Why the row's figure is left not judged for seconds the link lost, empty where it stands,
    // for every test type: a figure of the channel's stop, where its volume or stop-time rule was
    // met in lost seconds (StopSecond::metInLostSeconds: the volume at the stop, a Dual Flow
    // channel's secondary phase), or what the type says (NotJudgedOverLostSeconds). The judgement,
    // the grids, the report and the notes all ask here.
    QString NotJudgedForLostSeconds(const CChannelStore& store, const CMeasurement& m) const;
    // What such a figure could truly be (as ReachOverLostSeconds): the volume at a stop met in
    // lost seconds lies between the volume the rule stops at and the one measured after them.
    Reach ReachForLostSeconds(const CChannelStore& store, const CMeasurement& m) const;
    // Whether the row is a figure taken at the channel's stop, which a stop met in lost seconds
    // leaves unknown: Flow's volume, PCA's total volume, a Dual Flow channel's secondary volume
    // and flow and its overall error.
    bool FigureOfTheStop(const CChannelStore& store, const CMeasurement& m) const;
    // Tells each store's waveforms whether its overall error was judged: a graph draws no line of
    // an error the table calls not judged. After each judgement, a load and before a print.
    void showJudgedErrorLines();

    // ------------------------------------------------------------ live data
    // The tick's intake: every channel run with fresh records, record by record, into its own
    // store. The flag is not read.
    void StoreValues(const std::shared_ptr<CQuelo4Result>& snapshot, bool flag = true);
    // The records the access object took in while it stopped the run's channels (those that had
    // reached the link server before each stop took effect), stored as a pass's are, without a
    // pass: every channel run holding records not stored yet.
    void StoreRecordsOfTheStop();
    // The alarm the channel run reported, placed once as the channel's end or as what came after
    // it (ChannelEnd::placeAlarm), the seconds the link lost before its record marked first, as a
    // batch's are. Where the alarm's record met the volume or stop-time rule itself, the volume it
    // shows is the channel's volume at its end: the reading before seconds the link lost is no
    // evidence of it. Whether the alarm ends the channel; a run without an alarm letter keeps the
    // flags' word (it does).
    bool placeAlarm(CChannelRun& run, CChannelStore& store);

    // ------------------------------------------------------------ judgement
    void CheckLimits(const std::shared_ptr<orvex::ILimitData>& limits,
                     const std::shared_ptr<orvex::IStandards>& standards);
    void UpdateResult(const std::shared_ptr<orvex::ITestElement>& element,
                      const std::shared_ptr<orvex::IStandards>& standards, bool aborted, bool notJudged);
    void UpdateFlowCurveLimit(const std::shared_ptr<orvex::IStandard>& standard) override;

    long ResultTestType() const override { return m_family.testType; }

    // ------------------------------------------------------------ report
    void CreateTableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format,
                           QString& header) const;
    // Whether the measurement's row belongs to the block the rows before it begin, and goes on
    // the report's page with them (a PCA bolus's duration, rate and volume below its "Bolus # n"
    // row); none in a plain table.
    virtual bool reportRowJoinsTheOneBefore(const QString& key) const {
        (void)key;
        return false;
    }
    // One channel's waveforms on the report, as the test type prints them (see ResultReport).
    void PrintWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                       const std::shared_ptr<orvex::ITestSetup>& setup);

    // ------------------------------------------------------------ IResultData
    QString Comment() const override;
    void SetComment(const QString& comment) override { m_comment = comment; }
    bool HasDialog() const override;
    long Status() const override { return m_status; }
    std::shared_ptr<orvex::IMeasurement> Measurement(const orvex::Variant& index) override;
    long MeasurementCount() const override;
    orvex::HostObjectPtr ServiceRecord() const override { return nullptr; }
    long MTIID() const override { return m_mtiId; }
    std::shared_ptr<orvex::IDialog> CreateDialog() override;
    void Load(const std::shared_ptr<orvex::IXmlElement>& element,
              const std::shared_ptr<orvex::IProgressLog>& log) override;
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& owner) override;
    void PrintReport(const std::shared_ptr<orvex::IReport>& report,
                     const std::shared_ptr<orvex::ITestSetup>& setup) override;

    // ------------------------------------------------------------ IResultNotes
    // A line for each channel an analyzer's alarm stopped and that was not tested again
    // (AlarmStops).
    QStringList ChannelNotes() const override;
    QStringList LinkLossNotes() const override;
    // A line for each channel whose stop the run read late (StopSecond).
    QStringList LateStopNotes() const override;
    // A line for each channel, and each reason, whose figures were left not judged over seconds
    // the link lost (LinkLosses::notJudgedNotes).
    QStringList NotJudgedNotes() const override;
    QStringList StandstillNotes() const override { return m_standstillNotes; }
    // The run's frame adds a line each time its program stood still; a new run starts afresh.
    void addStandstillNote(const QString& line) { m_standstillNotes << line; }
    void clearStandstillNotes() { m_standstillNotes.clear(); }
    // The bolus demands given with the PCA Trigger button, each with what followed it (PCA), by
    // test channel in order; a channel's lines replace those it had (a re-test judges afresh).
    QStringList DemandNotes() const override;
    void setDemandNotes(int testChannel, const QStringList& lines) { m_demandNotes[testChannel] = lines; }
    // A new run starts afresh: what a run before said is not its own.
    void clearRunNotes() {
        m_standstillNotes.clear();
        m_demandNotes.clear();
    }
    // The caption keys of the channels without reading that were neither lost nor stopped by an
    // alarm, read from the waveforms as ChannelWithoutReading reads them.
    QStringList WaitedChannels() const override;

    // ------------------------------------------------------------ IResultChanges
    Shape CurrentShape() const override;
    bool ChangesSince(uint64_t since, const Shape& shape, Changed& changed) const override;

    // ------------------------------------------------------------ tests
    const std::vector<StorePtr>& stores() const { return m_stores; }
    QString presUnit() const { return m_presUnit; }

    // How the report prints a channel's waveform: a flow curve with its trumpet curve (the
    // Flow test adds its averaged flow), a pressure curve, or a basal-rate curve.
    enum class WaveformCurve { Flow, Pressure, Basal };

protected:
    friend class AlarmStops;
    friend class ResultJudge;
    friend class ResultReport;
    friend class ResultStorage;

    // One measurement of a test type's set, in the order of the set.
    struct Row {
        const char* code;
        const char* resource;
        const char* unit;
        int32_t valueType;
        const char* format;    // none when empty
        std::optional<orvex::RowField> presetField; // the settings row's preset field; none: no preset
        bool zeroAtRun = true; // the set of a run starts the row at 0
    };
    // What differs between the four test types in the frame's members.
    struct Family {
        long testType;
        const char* className;
        const char* pageProgId;
        QStringList graphCaptions;
        bool averageBuffer;   // Flow: a second, averaged buffer
        bool calcTrumpet;     // the instant buffer computes the trumpet curve
        bool pressureBuffer;  // Occlusion: WaveformType 1, set rate 0
        std::optional<orvex::RowField>
            setRateField;     // the settings row's field that is the buffers' set rate; none: 0
        bool instantLimits;   // UpdateFlowCurveLimit switches the instant-flow band on
        bool bolusLockFails;  // PCA: "BolusLock" rows keep the result failed
        bool handlesMeanFlow; // Load passes a bare "MEFR" to the overall error
        WaveformCurve curve;  // how the report prints the channel's waveform
    };

    ResultFrame(Family family, std::vector<Row> rows);

    // Run-start store fields of the test type, after key, buffers, number and name.
    virtual void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) {
        (void)store;
        (void)row;
    }
    // The stop rules of the store's run from its settings row: the time to run (the h:mm:ss text
    // of its stop time), the volume to deliver (`volume`, single precision) and whether the time
    // is watched (its stop-at-time tick is 1); nothing is reached yet. A step that fails is
    // skipped (`where` names it in the trace).
    void setStopRules(CChannelStore& store, const orvex::SettingsRow& row,
                      const std::function<double()>& volume, const char* where) const;
    // The unit text of a row of the set at run start (Occlusion: the current pressure unit).
    virtual QString runUnit(const Row& row) const { return QString::fromLatin1(row.unit); }
    // Every channel run of the access object with records not stored yet, each batch into its
    // channel's store (storeBatch).
    void storeUpdatedRuns();
    // The test type's own work on a batch of the channel run's records ("record;record;...": the
    // text after the last ";" is no record yet, a batch without ";" is one record), after the
    // frame's shared step (storeBatch): record by record (storeRecord) unless the type reads a
    // batch its own way.
    virtual void storeRecords(CChannelRun& run, CChannelStore& store, const QString& suffix,
                              const QString& data);
    // Work on one record of the channel run in its store.
    virtual void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             orvex::LiveRecordFields& fields) = 0;
    // The seconds the link lost before the batch's records (elapsed seconds, both ends included),
    // told once they are marked in the store's waveforms and before those records are stored: a
    // test type whose figures run over a span of time (a PCA bolus, the basal flow) takes note.
    using LostSpans = std::vector<std::pair<int32_t, int32_t>>;
    virtual void lostSeconds(CChannelRun& run, CChannelStore& store, const QString& suffix,
                             const LostSpans& spans) {
        (void)run;
        (void)store;
        (void)suffix;
        (void)spans;
    }
    // After the store's buffers were restarted by a reset (PCA removes its bolus rows first).
    virtual void afterReset(CChannelStore& store) { (void)store; }
    // Which marks the class puts on a header row; the reset removes them.
    virtual QStringList marks() const { return {QStringLiteral(" (a)"), QStringLiteral(" (b)")}; }

    // Every measurement of a lost channel judged failed (those of one lost before its first
    // reading left not judged, its caption failed), and the result with it; whether there was
    // any.
    bool failLostChannels();
    // A row of the set under the channel's suffix (its number, in a run followed by its name),
    // before its preset and value.
    MeasurementPtr rowMeasurement(const Row& row, const QString& suffix) const;
    // The settings row `row` of `rows` (1-based); an empty one when there is none or it cannot
    // be read (`where` names the step in the trace).
    orvex::SettingsRow settingsRow(const std::shared_ptr<const orvex::Collection<QString>>& rows, int32_t row,
                                   const char* where) const;
    // Where the run's stores go: after the archived stores, which stay; when none is archived
    // every store goes. The index after which the run's stores are put.
    int32_t runStoresStart();
    // The run's store of the channel run at `at`: its rows under the suffix, its preset values
    // and stop rules from its settings row `row`, its buffers restarted.
    void addRunStore(int32_t at, const CChannelRun& run, const QString& suffix,
                     const std::shared_ptr<const orvex::Collection<QString>>& rows, int32_t row, const char* where);
    // A new store under the key with the test type's buffers; a measured one (of a run or of a
    // stored result) holds pressures in the Occlusion test, a new element's stores keep the
    // buffer's default type.
    StorePtr newStore(const QString& key, bool measured) const;
    // Helpers for the test types.
    QByteArray where(const char* procedure) const;
    // A field of a settings row; raises when the row has none.
    static QString field(const orvex::SettingsRow& row, orvex::RowField f);
    void pushCaption(const CMeasurement& header) const;
    // " (a)" / " (b)" on the header row while the run's flags say so; removed when both clear.
    void followAlarmFlags(const CChannelStore& store, const QString& suffix, bool bubble, bool airLock);
    // The set rate of the store's channel: field setRateField of its own settings row.
    float setRateOfStore(const CChannelStore& store) const;
    float setRateOfRow(int32_t row) const;
    void initBuffers(CChannelStore& store, float setRate) const;
    // The row of the test type a measurement of the store is (its key is the row's code and the
    // channel's suffix); none for the rows a run adds (a PCA bolus, a demand).
    const Row* rowOf(const CChannelStore& store, const QString& key) const;
    static bool containsNoCase(const QString& text, const QString& what) {
        return text.contains(what, Qt::CaseInsensitive);
    }

    Family m_family;
    std::vector<Row> m_rows;
    long m_status = orvex::resultstatus::kNotJudged;
    QString m_comment;
    // The run's standstills (StandstillNotes) and demands (DemandNotes), not stored: the host
    // puts them in the result's note.
    QStringList m_standstillNotes;
    std::map<int, QStringList> m_demandNotes;
    long m_mtiId = 0;
    bool m_archiveResults = false;
    std::shared_ptr<ConfigFrame> m_config;
    std::vector<StorePtr> m_stores{nullptr};
    QString m_presUnit;
    QStringList m_selectedChSNs;

private:
    // A batch of the channel run's records into its store. Not virtual: the step every test type
    // needs comes first whatever the type does with the records (the seconds the link lost are
    // marked in the waveforms and told to the type, so that no figure is taken over them), and
    // then the type's own work (storeRecords).
    void storeBatch(CChannelRun& run, CChannelStore& store, const QString& suffix, const QString& data);

    // What the last check judged, to go on from.
    ResultJudge m_judge;
    // The trace name of IResultData_Measurement, made once: a view asks for every measurement.
    QByteArray m_whereMeasurement;
};

} // namespace OrvexQuelo4
