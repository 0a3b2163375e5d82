#pragma once

#include "graph/data/GraphTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvex {
class ILimit;
class IProgressLog;
class IReport;
class ITestSetup;
class IStandard;
class IXmlDocument;
class IXmlElement;
} // namespace orvex
class CGraphSettings;
class CTrumpetCurve;
class CTrumpetCurveSetting;
class IGraphPipeline;

// The optional arguments of CDynamicArray::PrintReport; omitted flags are False, an omitted text
// is empty and an omitted curve type 0.
struct PrintReportOptions {
    bool blnOcclTest = false;
    QString msPressUnit;
    bool blnAvgFlow = false;
    bool blnTrump = false;
    bool blnBasal = false;
    bool blnDual = false;
    QString sChannelName;
    int32_t lCurveType = 0;
};

// The waveform of one analyzer channel: single-precision samples indexed by elapsed seconds
// since the start of the run, the set rate it is judged against, its limit band and overall
// percentage error, its report flags, its trumpet curve and its graph settings. A bound drawing
// pipeline receives every change.
//
// Nothing here lets the message loop run: gap fills, feeding and recalculation are plain loops
// that are fast enough for runs of a hundred hours, so no timer tick can arrive in the middle
// of them.
class CDynamicArray : public QObject {
    Q_OBJECT

public:
    CDynamicArray();
    ~CDynamicArray() override;

    // Last index + 1; 0 for an empty buffer.
    int32_t Count() const { return m_lastIndex + 1; }
    // A copy of the whole sample array (which may reach beyond the last index); empty for an
    // empty buffer.
    std::vector<float> Elements() const;
    // The samples of indexes 0 to the last index as single-precision number texts with ".".
    QStringList StringElements() const;
    int32_t dT() const { return m_interval; }

    bool FlowCurveOnReport() const { return m_flowCurveOnReport; }
    void setFlowCurveOnReport(bool value) { m_flowCurveOnReport = value; }
    bool AvgFlowCurveOnReport() const { return m_avgFlowCurveOnReport; }
    void setAvgFlowCurveOnReport(bool value) { m_avgFlowCurveOnReport = value; }
    bool TrumpetCurveOnReport() const { return m_trumpetCurveOnReport; }
    void setTrumpetCurveOnReport(bool value) { m_trumpetCurveOnReport = value; }
    bool InstantFlowLimits() const { return m_instantFlowLimits; }
    void setInstantFlowLimits(bool value) { m_instantFlowLimits = value; }
    // 0 flow (a value equal to the one before is not pushed to the pipeline), 1 pressure.
    void setWaveformType(int32_t type);
    // New samples are fed to the trumpet curve.
    void setCalculateTC(bool value) { m_calculateTC = value; }

    // Empties the buffer and builds a new trumpet curve from the setting; the buffer itself
    // always holds one sample a second, idT is the windows' interval. iDuration is not used.
    void Initialize(float rSetRate, int16_t idT, int32_t iDuration,
                    const std::shared_ptr<CTrumpetCurveSetting>& ctsCurveSetting);
    // Stores a sample at elapsed second sTime; seconds skipped since the end of the array take
    // the value at that end. A negative sTime is ignored.
    void Add(float rVal, int32_t sTime);
    // Seconds sFrom to sTo (both included) hold no measurement: the link lost their records. Add
    // still fills them as it fills any skipped second (so the stored "Values" read as they always
    // did), but no trumpet window takes them in, and the waveform stores them ("Unmeasured").
    // Marked before the samples after them are added; a span over samples already fed builds
    // the trumpet curve anew and draws the bound graphs again. The graphs draw the span as a
    // gap (Gaps). A span with sFrom < 1 or sTo < sFrom is ignored.
    void MarkUnmeasured(int32_t sFrom, int32_t sTo);
    // The unmeasured spans, in order and apart.
    using Span = std::pair<int32_t, int32_t>;
    const std::vector<Span>& Unmeasured() const { return m_unmeasured; }
    // Whether second sTime comes right after an unmeasured span: a reading there is worked out
    // over the whole gap (the analyzer's volume since its last record that came), no reading of
    // that second alone.
    bool FollowsUnmeasured(int32_t sTime) const;
    // The seconds no graph draws as a value, in order and apart: the unmeasured spans, and in a
    // flow waveform each span's next second too, whose flow is worked out over the whole gap. The
    // trumpet curve takes none of them in; the graphs draw them as a gap in the curve.
    const std::vector<Span>& Gaps() const { return m_gaps; }
    // From sample sFrom on the waveform is judged against rSetRate: a run whose rate changes part
    // way (the secondary phase of a Dual Flow run). The set rate (the flow graph's set-rate line,
    // the overall error) becomes rSetRate, and the trumpet curve is built anew against it from
    // sFrom on; a bound graph is redrawn. Stored with the waveform ("RateChange"); Initialize
    // and a load without it go back to the rate Initialize gave. A negative sFrom is ignored.
    void ChangeSetRate(float rSetRate, int32_t sFrom);
    // The first sample judged against the changed rate; -1 while the rate has not changed.
    int32_t RateChangedAt() const { return m_rateChangedAt; }
    // Overall error = 100 x (mean - set rate) / set rate, the ratio rounded to four places.
    void UpdateOverallError(float rMeanFlow);
    // Chooses the limit band from the standard selected for the test (none: no band).
    void UpdatePeakLimits(const std::shared_ptr<orvex::IStandard>& istSelected);
    void CreateGraphSettings();
    // Sample array, last index and the two report flags back to their initial values.
    void Clear();
    // Sample array and last index back to their initial values.
    void ResetData();
    // Shrinks the array to indexes 0 to the last index.
    void Trunc();

    // The most samples a stored "Values" text may hold: 4,000,000 seconds are over 1,100 hours
    // at one sample a second (16 MB of samples). A longer text is refused with the waveform
    // error rather than read into memory without bound.
    static constexpr int32_t kMaxStoredSamples = 4'000'000;
    // The array grows by a sixteenth of its room, and by at least this many samples (an hour
    // and eight minutes at one sample a second).
    static constexpr size_t kGrowthStep = 4096;

    // "WaveformData" and "WaveformData1"; no element for an empty buffer.
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner);
    std::shared_ptr<orvex::IXmlElement> SaveAnother(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner);
    void Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
              const std::shared_ptr<orvex::IProgressLog>& iprLog);
    void LoadAnother(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
                     const std::shared_ptr<orvex::IProgressLog>& iprLog);

    // Prints the flow (or pressure) graph when FlowCurveOnReport, and the trumpet curve when
    // blnTrump and either not blnAvgFlow or TrumpetCurveOnReport. A printout that fails is
    // skipped; nothing is reported. itsSetup is not used.
    void PrintReport(const std::shared_ptr<orvex::IReport>& iarReport,
                     const std::shared_ptr<orvex::ITestSetup>& itsSetup,
                     const PrintReportOptions& options = {});

    // The two printouts register themselves here when the library loads, so that the buffer
    // needs no knowledge of how a graph is drawn on the report.
    using FlowPrinter =
        std::function<void(CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report,
                           const PrintReportOptions& options)>;
    using TrumpetPrinter = std::function<void(
        CDynamicArray& buffer, const std::shared_ptr<orvex::IReport>& report, const QString& sChannelName)>;
    static void setFlowPrinter(FlowPrinter printer);
    static void setTrumpetPrinter(TrumpetPrinter printer);

    // For the library's graph panels, pipelines and printouts. A loaded waveform feeds its
    // trumpet curve only when the curve is first asked for (see loadElement).
    std::shared_ptr<CTrumpetCurve> TrumpetCurve() const;
    float OverallPctError() const { return m_overallError; }
    // Whether the result judged the overall error: its line is drawn only then (graphs and print).
    bool OverallPctErrorJudged() const { return m_overallErrorJudged; }
    void setOverallPctErrorJudged(bool judged);
    float SetRate() const { return m_setRate; }
    std::shared_ptr<CGraphSettings> GraphSettings() const { return m_graphSettings; }
    std::shared_ptr<orvex::ILimit> Limit() const { return m_limit; }
    int32_t WaveformType() const { return m_waveformType; }
    bool CalculateTC() const { return m_calculateTC; }
    // The buffer's own storage, as the pipeline receives it.
    const std::vector<float>& SampleArray() const { return m_samples; }
    // Binds a pipeline and pushes everything stored to it. Pipelines bound earlier stay bound:
    // two panels may show one waveform (the four-pane view shows a channel twice when the run
    // has fewer channels than panes, the guide window's graph shows it as well), and each of
    // them must go on drawing.
    void AttachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline);
    // Forgets every pipeline; with one given, only that one.
    void DetachPipeline();
    void DetachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline);
    // The pipeline bound last (none when none is).
    std::shared_ptr<IGraphPipeline> Pipeline() const;
    bool IsAttached(const std::shared_ptr<IGraphPipeline>& pipeline) const;
    // The rate Initialize gave: the one the waveform is judged against before a change of rate.
    float InitialSetRate() const { return m_initialSetRate; }
    // Rebuilds the windows from a new setting (none: keeps the windows and resets them) and
    // refeeds the stored samples of the evaluation range.
    void RecalculateTrumpetCurve(const std::shared_ptr<CTrumpetCurveSetting>& cts);

private:
    std::shared_ptr<orvex::IXmlElement> saveElement(const std::shared_ptr<orvex::IXmlDocument>& owner,
                                                    const QString& tag, bool another);
    void loadElement(const std::shared_ptr<orvex::IXmlElement>& element, const QString& tag);
    // The "Values" text: the samples' single-precision texts, or their double texts, joined by "|".
    QByteArray valuesText(bool doubleForm) const;
    void resetSamples();
    void grow(size_t size, float fill);
    // Feeds the samples a load stored without feeding them, as Add would have fed them.
    void catchUpTrumpetCurve() const;
    // Works the gaps out again from the unmeasured spans and the waveform type and hands them to
    // the trumpet curve and the pipelines; true when they changed.
    bool updateGaps();
    // Set rate, first evaluated sample and windows of the trumpet curve for a rate that holds
    // from sFrom on (-1: the rate Initialize gave, over the whole run). Feeds nothing.
    void judgeFrom(float setRate, int32_t sFrom);

    std::vector<float> m_samples;
    int32_t m_lastIndex = -1;
    // Every bound pipeline, in the order they were bound.
    std::vector<std::shared_ptr<IGraphPipeline>> m_pipelines;
    // Calls f on each bound pipeline; one that f (or a pipeline's call) detaches is skipped.
    template <class F> void eachPipeline(F&& f);
    std::shared_ptr<CGraphSettings> m_graphSettings;
    std::shared_ptr<CTrumpetCurve> m_trumpetCurve;
    std::shared_ptr<orvex::ILimit> m_limit;
    int32_t m_interval = 0;
    float m_setRate = 0;
    // The rate Initialize gave, and where a changed rate begins (-1: none).
    float m_initialSetRate = 0;
    int32_t m_rateChangedAt = -1;
    float m_overallError = 0;
    bool m_overallErrorJudged = true;
    bool m_flowCurveOnReport = true;
    bool m_avgFlowCurveOnReport = false;
    bool m_trumpetCurveOnReport = true;
    bool m_recalculating = false;
    // Samples 0 to the last index were loaded but not yet fed to the trumpet curve.
    mutable bool m_trumpetBehind = false;
    bool m_calculateTC = false;
    bool m_instantFlowLimits = false;
    int32_t m_waveformType = 0;
    std::vector<Span> m_unmeasured;
    std::vector<Span> m_gaps;
};
