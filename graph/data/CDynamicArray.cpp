#include "graph/data/CDynamicArray.h"

#include "graph/data/CGraphSettings.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/IGraphPipeline.h"
#include "host/ELimitValue.h"
#include "host/HostErrorService.h"
#include "host/ILimit.h"
#include "host/IStandard.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace rt = orvex::rt;
using orvex::HostError;
using orvex::HostErrorService;

namespace {

const QString ModuleKey = QStringLiteral("Quelo4");
const QString Source = QStringLiteral("CDynamicArray");

// Sample 0 is the zero a run puts at second 0 when it starts, no measurement: in a trumpet
// window it made a perfect pump's minimum error -100/N % for an N-second window (-100 % at one
// second, -0.83 % at two minutes) and ran the printed axis to -100 %. The windows start after it.
constexpr int32_t kFirstMeasured = 1;

QString flagText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Errors of the waveform XML reach the caller as 0x80047730, except those that already say
// what went wrong for the caller (the element was not created) or that come from an inner
// buffer of the same kind. The first parameter says what went wrong (a stored waveform too long
// to be read), so that the owner can tell the user.
[[noreturn]] void raiseWaveformError() {
    QString cause;
    try {
        throw;
    } catch (const HostError& e) {
        const uint32_t code = e.code();
        if (code == GraphErrors::WaveformOther || code == GraphErrors::WaveformPassOn ||
            code == GraphErrors::WaveformNotCreated)
            throw;
        cause = e.description();
    } catch (const orvex::RuntimeError& e) {
        cause = e.description();
    } catch (...) {
    }
    HostErrorService::RaiseError(ModuleKey, GraphErrors::WaveformOther, Source, 2,
                                 cause.isEmpty() ? QStringList() : QStringList{cause});
}

} // namespace

// The printouts registered by the drawing side of the library.
static CDynamicArray::FlowPrinter& flowPrinter() {
    static CDynamicArray::FlowPrinter printer;
    return printer;
}

static CDynamicArray::TrumpetPrinter& trumpetPrinter() {
    static CDynamicArray::TrumpetPrinter printer;
    return printer;
}

CDynamicArray::CDynamicArray() {
    resetSamples();
}

CDynamicArray::~CDynamicArray() = default;

void CDynamicArray::resetSamples() {
    m_samples.assign(1, 0.0f);
    m_lastIndex = -1;
    m_unmeasured.clear();
    updateGaps();
}

bool CDynamicArray::updateGaps() {
    // A flow reading is the volume since the record before over the time between them: after a
    // span, the analyzer's flow over the whole gap, no flow of that second. A pressure reading is
    // of its own second.
    const int32_t after = m_waveformType == 0 ? 1 : 0;
    std::vector<Span> gaps;
    gaps.reserve(m_unmeasured.size());
    for (const Span& span : m_unmeasured) {
        const int32_t to = span.second < INT32_MAX ? span.second + after : span.second;
        if (!gaps.empty() && static_cast<int64_t>(gaps.back().second) + 1 >= span.first)
            gaps.back().second = std::max(gaps.back().second, to);
        else
            gaps.emplace_back(span.first, to);
    }
    if (gaps == m_gaps) return false;
    m_gaps = std::move(gaps);
    if (m_trumpetCurve) m_trumpetCurve->setUnmeasured(m_gaps);
    eachPipeline([&](IGraphPipeline& p) { p.SetGaps(m_gaps); });
    return true;
}

bool CDynamicArray::FollowsUnmeasured(int32_t sTime) const {
    return std::any_of(m_unmeasured.begin(), m_unmeasured.end(),
                       [&](const Span& span) { return static_cast<int64_t>(span.second) + 1 == sTime; });
}

void CDynamicArray::MarkUnmeasured(int32_t sFrom, int32_t sTo) {
    if (sFrom < kFirstMeasured || sTo < sFrom) return;
    // In order and apart: a span that touches or overlaps others becomes one with them.
    std::vector<Span> spans;
    spans.reserve(m_unmeasured.size() + 1);
    Span added{sFrom, sTo};
    bool placed = false;
    for (const Span& span : m_unmeasured) {
        if (static_cast<int64_t>(span.second) + 1 < added.first) {
            spans.push_back(span);
        } else if (static_cast<int64_t>(added.second) + 1 < span.first) {
            if (!placed) spans.push_back(added);
            placed = true;
            spans.push_back(span);
        } else {
            added = {std::min(added.first, span.first), std::max(added.second, span.second)};
        }
    }
    if (!placed) spans.push_back(added);
    if (spans == m_unmeasured) return;
    m_unmeasured = std::move(spans);
    // Only seconds from sFrom on become gaps: samples before it stay as they were fed and drawn.
    if (!updateGaps() || sFrom > m_lastIndex) return;
    // Samples already fed are fed again without the span, and drawn again with the gap.
    if (m_trumpetCurve && m_calculateTC && !m_trumpetBehind) RecalculateTrumpetCurve(nullptr);
    eachPipeline([&](IGraphPipeline& p) { p.DrawBuffer(m_samples, m_lastIndex); });
}

std::vector<float> CDynamicArray::Elements() const {
    if (m_lastIndex < 0) return {};
    return m_samples;
}

QStringList CDynamicArray::StringElements() const {
    QStringList texts;
    if (m_lastIndex < 0) return texts;
    texts.reserve(m_lastIndex + 1);
    for (int32_t i = 0; i <= m_lastIndex; ++i)
        texts.append(rt::singleText(m_samples[static_cast<size_t>(i)]));
    return texts;
}

std::shared_ptr<CTrumpetCurve> CDynamicArray::TrumpetCurve() const {
    catchUpTrumpetCurve();
    return m_trumpetCurve;
}

void CDynamicArray::catchUpTrumpetCurve() const {
    if (!m_trumpetBehind) return;
    m_trumpetBehind = false;
    if (!m_trumpetCurve) return;
    // Add feeds each new index once, in order, and a failing feed ends only that Add. Every index
    // up to the last lies inside the array, so none of them fails here.
    try {
        m_trumpetCurve->AddSamples(m_samples, 0, m_lastIndex);
    } catch (...) {
    }
}

void CDynamicArray::grow(size_t size, float fill) {
    if (size > m_samples.capacity()) {
        // Room for a sixteenth more (at least kGrowthStep seconds), all of it written now: later
        // seconds then go to memory that is already in place. The array moves once it has grown
        // by a sixteenth, so each second added costs sixteen samples copied at any length of run.
        // Doubling left a long run up to as much memory again as its samples, still held when
        // the run is saved and printed.
        const size_t step = std::max(m_samples.capacity() / 16, kGrowthStep);
        const size_t capacity = std::max(size, m_samples.capacity() + step);
        m_samples.reserve(capacity);
        m_samples.resize(capacity, fill);
    }
    m_samples.resize(size, fill);
}

template <class F> void CDynamicArray::eachPipeline(F&& f) {
    // By position, read again after each call: a call never lets the message loop run, but a
    // pipeline may still bind or drop one.
    for (size_t i = 0; i < m_pipelines.size(); ++i) {
        const std::shared_ptr<IGraphPipeline> pipeline = m_pipelines[i];
        if (pipeline) f(*pipeline);
    }
}

void CDynamicArray::setWaveformType(int32_t type) {
    m_waveformType = type;
    eachPipeline([&](IGraphPipeline& p) { p.setWaveformType(type); });
    // The second after each span is a gap in a flow waveform only.
    if (!updateGaps() || m_lastIndex < 0) return;
    if (m_trumpetCurve && m_calculateTC && !m_trumpetBehind) RecalculateTrumpetCurve(nullptr);
    eachPipeline([&](IGraphPipeline& p) { p.DrawBuffer(m_samples, m_lastIndex); });
}

void CDynamicArray::Initialize(float rSetRate, int16_t idT, int32_t iDuration,
                               const std::shared_ptr<CTrumpetCurveSetting>& ctsCurveSetting) {
    Q_UNUSED(iDuration);
    // The samples a load left unfed belong to the curve replaced here.
    m_trumpetBehind = false;
    resetSamples();
    m_flowCurveOnReport = true;
    m_trumpetCurveOnReport = true;
    m_interval = 1;
    m_setRate = rSetRate;
    m_initialSetRate = rSetRate;
    m_rateChangedAt = -1;
    m_trumpetCurve = std::make_shared<CTrumpetCurve>();
    m_trumpetCurve->Range()->setFirstIndex(kFirstMeasured);
    m_trumpetCurve->setUnmeasured(m_gaps);
    m_trumpetCurve->SetupWindows(rSetRate, idT, ctsCurveSetting);
    eachPipeline([](IGraphPipeline& p) { p.Clear(); });
}

void CDynamicArray::Add(float rVal, int32_t sTime) {
    if (sTime < 0) return;
    catchUpTrumpetCurve();
    try {
        const int64_t upper = static_cast<int64_t>(m_samples.size()) - 1;
        const bool wasEmpty = m_lastIndex < 0;
        const bool differs = wasEmpty || rVal != m_samples[static_cast<size_t>(m_lastIndex)];
        // A flow graph draws the points where the value changes, but it must also learn that the
        // run went on at the same value: its curve and time axis reach the last sample.
        const bool later = sTime > m_lastIndex;
        m_lastIndex = sTime;
        // Seconds skipped since the end of the array take the value at that end.
        if (sTime > upper) grow(static_cast<size_t>(sTime) + 1, m_samples[static_cast<size_t>(upper)]);
        m_samples[static_cast<size_t>(sTime)] = rVal;

        if (!m_recalculating && m_calculateTC && m_trumpetCurve) {
            // Every index that is new to the array is fed once, in order; the first sample of an
            // empty buffer too, as a recalculation feeds it.
            for (int64_t k = wasEmpty ? 0 : upper + 1; k <= sTime; ++k)
                m_trumpetCurve->AddSample(m_samples, k);
        }

        if (differs || later || m_waveformType != 0)
            eachPipeline([&](IGraphPipeline& p) { p.DrawValue(m_samples, sTime, m_trumpetCurve.get()); });
    } catch (...) {
        // A failing step ends the call; the sample stays as far as it got.
    }
}

void CDynamicArray::judgeFrom(float setRate, int32_t sFrom) {
    m_setRate = setRate;
    m_rateChangedAt = sFrom;
    if (!m_trumpetCurve) return;
    m_trumpetCurve->Range()->setFirstIndex(std::max(sFrom, kFirstMeasured));
    try {
        m_trumpetCurve->SetupWindows(setRate, m_trumpetCurve->dT(), m_trumpetCurve->Setting());
    } catch (...) {
        // The windows stay as far as they were built.
    }
}

void CDynamicArray::ChangeSetRate(float rSetRate, int32_t sFrom) {
    if (sFrom < 0) return;
    // Samples a load has not fed yet are fed against the new windows when first asked for.
    const bool behind = m_trumpetBehind;
    m_trumpetBehind = false;
    judgeFrom(rSetRate, sFrom);
    if (behind) {
        m_trumpetBehind = true;
    } else if (m_trumpetCurve) {
        // The samples stored since the change go into the new windows.
        RecalculateTrumpetCurve(nullptr);
    }
    // The graphs show the new set rate: everything is pushed to them again.
    const auto pipelines = m_pipelines;
    for (const auto& pipeline : pipelines)
        AttachPipeline(pipeline);
}

void CDynamicArray::UpdateOverallError(float rMeanFlow) {
    try {
        if (m_setRate == 0) return;
        const double ratio = (double(rMeanFlow) - double(m_setRate)) / double(m_setRate);
        m_overallError = rt::toSingle(100 * rt::roundHalfEven(ratio, 4));
        eachPipeline([&](IGraphPipeline& p) { p.SetOverallPctError(m_overallError); });
    } catch (...) {
    }
}

void CDynamicArray::setOverallPctErrorJudged(bool judged) {
    if (judged == m_overallErrorJudged) return;
    m_overallErrorJudged = judged;
    try {
        eachPipeline([&](IGraphPipeline& p) { p.SetOverallPctErrorJudged(judged); });
    } catch (...) {
    }
}

void CDynamicArray::UpdatePeakLimits(const std::shared_ptr<orvex::IStandard>& istSelected) {
    try {
        m_limit.reset();
        if (istSelected) {
            static const QStringList peakCodes = {QStringLiteral("MEBFR"), QStringLiteral("DPFR"),
                                                  QStringLiteral("DSFR"), QStringLiteral("PKPR"),
                                                  QStringLiteral("MAVGFR")};
            for (const std::shared_ptr<orvex::ILimit>& limit : istSelected->Limits()) {
                if (!limit) continue;
                const QString key = limit->Key();
                if (!m_instantFlowLimits) {
                    if (peakCodes.contains(key)) {
                        m_limit = limit;
                        break;
                    }
                    continue;
                }
                // The instant-flow band: a copy of the first of the two, with the other one's
                // own side written into it.
                if (key != QLatin1String("MIFR") && key != QLatin1String("MAFR")) continue;
                if (!m_limit)
                    m_limit = limit->Clone();
                else if (key == QLatin1String("MIFR"))
                    m_limit->SetValue(orvex::elvLow, limit->Value(orvex::elvLow));
                else
                    m_limit->SetValue(orvex::elvHigh, limit->Value(orvex::elvHigh));
            }
        }
        eachPipeline([&](IGraphPipeline& p) { p.SetLimit(m_limit, m_setRate); });
    } catch (...) {
    }
}

void CDynamicArray::CreateGraphSettings() {
    m_graphSettings = std::make_shared<CGraphSettings>();
}

void CDynamicArray::Clear() {
    // The windows keep what they were fed.
    catchUpTrumpetCurve();
    resetSamples();
    m_flowCurveOnReport = true;
    m_trumpetCurveOnReport = true;
}

void CDynamicArray::ResetData() {
    catchUpTrumpetCurve();
    resetSamples();
}

void CDynamicArray::Trunc() {
    try {
        if (m_lastIndex < 0) return;
        m_samples.resize(static_cast<size_t>(m_lastIndex) + 1);
        m_samples.shrink_to_fit();
    } catch (...) {
    }
}

std::shared_ptr<IGraphPipeline> CDynamicArray::Pipeline() const {
    return m_pipelines.empty() ? nullptr : m_pipelines.back();
}

bool CDynamicArray::IsAttached(const std::shared_ptr<IGraphPipeline>& pipeline) const {
    return pipeline && std::find(m_pipelines.begin(), m_pipelines.end(), pipeline) != m_pipelines.end();
}

void CDynamicArray::AttachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline) {
    try {
        catchUpTrumpetCurve();
        if (!pipeline) return;
        if (!IsAttached(pipeline)) m_pipelines.push_back(pipeline);
        if (!m_graphSettings) m_graphSettings = std::make_shared<CGraphSettings>();
        pipeline->SetGraphSettings(m_graphSettings, m_setRate, m_interval, m_lastIndex + 1);
        pipeline->SetRatePhases(m_initialSetRate, m_rateChangedAt);
        pipeline->SetLimit(m_limit, m_setRate);
        pipeline->setWaveformType(m_waveformType);
        pipeline->SetGaps(m_gaps);
        pipeline->HideControls();
        if (m_lastIndex >= 0) {
            pipeline->DrawBuffer(m_samples, m_lastIndex);
            pipeline->DrawValue(m_samples, m_lastIndex, m_trumpetCurve.get());
            pipeline->SetOverallPctError(m_overallError);
        }
        pipeline->SetOverallPctErrorJudged(m_overallErrorJudged);
    } catch (...) {
    }
}

void CDynamicArray::DetachPipeline() {
    m_pipelines.clear();
}

void CDynamicArray::DetachPipeline(const std::shared_ptr<IGraphPipeline>& pipeline) {
    std::erase(m_pipelines, pipeline);
}

void CDynamicArray::RecalculateTrumpetCurve(const std::shared_ptr<CTrumpetCurveSetting>& cts) {
    if (!m_trumpetCurve) return;
    catchUpTrumpetCurve();
    // Each step that fails is skipped and the next one runs.
    m_recalculating = true;
    try {
        if (cts)
            m_trumpetCurve->SetupWindows(m_setRate, m_interval, cts);
        else
            m_trumpetCurve->ResetWindows();
    } catch (...) {
    }

    // The same samples as live feeding takes: without a range the whole run (from the start of
    // the phase the waveform is judged in, whatever a Min without a Max says), else the
    // evaluation range with both ends included.
    int64_t start = 0;
    int64_t end = m_lastIndex;
    try {
        const std::shared_ptr<CTrumpetCurveRange> range = m_trumpetCurve->Range();
        if (range->HasRange()) {
            start = range->StartDT(m_interval);
            end = std::min<int64_t>(range->EndDT(m_interval), m_lastIndex);
        } else {
            start = range->FirstIndex();
        }
    } catch (...) {
    }

    try {
        if (m_calculateTC) m_trumpetCurve->AddSamples(m_samples, start, end);
    } catch (...) {
    }
    m_recalculating = false;

    try {
        eachPipeline([&](IGraphPipeline& p) {
            if (p.GraphType() != egtTrumpetCurve) return;
            p.Clear();
            if (end >= 0) p.DrawValue(m_samples, static_cast<int32_t>(end), m_trumpetCurve.get());
        });
    } catch (...) {
    }
}

std::shared_ptr<orvex::IXmlElement>
CDynamicArray::Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) {
    return saveElement(ixdOwner, QStringLiteral("WaveformData"), false);
}

std::shared_ptr<orvex::IXmlElement>
CDynamicArray::SaveAnother(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) {
    return saveElement(ixdOwner, QStringLiteral("WaveformData1"), true);
}

namespace {

// The texts of the samples last written, by bit pattern: a pump's readings take few distinct
// values over a run, so most samples of a long run find their text here rather than having it
// formatted again. The texts are those of the number rules, whatever the cache holds.
class SampleTexts {
public:
    explicit SampleTexts(bool doubleForm) : m_doubleForm(doubleForm) {}

    // The length of the sample's text.
    int length(float sample) { return entryOf(sample).length; }
    // Writes the text of the sample at `out` (room for rt::kNumberChars); answers its length.
    int write(float sample, char* out) {
        const Entry& entry = entryOf(sample);
        std::memcpy(out, entry.text, entry.length);
        return entry.length;
    }

private:
    static constexpr int kBits = 8;
    struct Entry {
        uint32_t bits = 0;
        uint8_t length = 0;
        char text[rt::kNumberChars];
    };

    const Entry& entryOf(float sample) {
        uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        Entry& entry = m_entries[(bits * 2654435761u) >> (32 - kBits)];
        if (!entry.length || entry.bits != bits) {
            entry.bits = bits;
            entry.length = static_cast<uint8_t>(m_doubleForm ? rt::doubleText(sample, entry.text)
                                                             : rt::singleText(sample, entry.text));
        }
        return entry;
    }
    bool m_doubleForm;
    std::vector<Entry> m_entries = std::vector<Entry>(size_t(1) << kBits);
};

// The values of the sample texts last read, by their text: a stored run repeats few distinct
// texts, so most samples of a long run find their value here rather than being read again. Each
// value is the one the number rules give for its text.
class SampleReadings {
public:
    float read(QStringView text) {
        const qsizetype length = text.size();
        if (length > kLongest) return rt::toSingle(rt::leadingNumber(text));
        uint32_t hash = 2166136261u;
        for (const QChar c : text)
            hash = (hash ^ c.unicode()) * 16777619u;
        Entry& entry = m_entries[hash & (kSize - 1)];
        if (entry.length == length && std::equal(text.begin(), text.end(), entry.text)) return entry.value;
        const float value = rt::toSingle(rt::leadingNumber(text));
        entry.length = length;
        std::copy(text.begin(), text.end(), entry.text);
        entry.value = value;
        return value;
    }

private:
    static constexpr qsizetype kLongest = 24;
    static constexpr uint32_t kSize = 256;
    struct Entry {
        qsizetype length = -1;
        float value = 0;
        QChar text[kLongest];
    };
    std::vector<Entry> m_entries = std::vector<Entry>(kSize);
};

} // namespace

QByteArray CDynamicArray::valuesText(bool doubleForm) const {
    // One text for all samples, written into one buffer of plain characters (number texts are
    // ASCII) of exactly its length, measured first: long runs hold hundreds of thousands of
    // samples, and room for the longest text of each took ten times the text.
    if (m_lastIndex < 0) return {};
    const size_t count = static_cast<size_t>(m_lastIndex) + 1;
    SampleTexts texts(doubleForm);
    size_t length = count - 1; // the separators
    for (size_t i = 0; i < count; ++i)
        length += static_cast<size_t>(texts.length(m_samples[i]));
    // Made at its size (a resize would round the room up to a power of two).
    QByteArray values(static_cast<qsizetype>(length), Qt::Uninitialized);
    char* out = values.data();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) *out++ = '|';
        out += texts.write(m_samples[i], out);
    }
    return values;
}

std::shared_ptr<orvex::IXmlElement>
CDynamicArray::saveElement(const std::shared_ptr<orvex::IXmlDocument>& owner, const QString& tag,
                           bool another) {
    if (Count() == 0) return nullptr;
    try {
        std::shared_ptr<orvex::IXmlElement> element = owner ? owner->CreateElement(tag) : nullptr;
        if (!element) HostErrorService::RaiseError(ModuleKey, GraphErrors::WaveformNotCreated, Source, 4);

        if (std::shared_ptr<orvex::IXmlElement> include =
                owner->CreateElement(QStringLiteral("IncludeInReport"))) {
            include->SetAttribute(QStringLiteral("Flow"), flagText(m_flowCurveOnReport));
            include->SetAttribute(QStringLiteral("Trumpet"), flagText(m_trumpetCurveOnReport));
            element->AppendChild(include);
        }

        if (another || m_trumpetCurve) {
            if (!m_trumpetCurve) orvex::raise(orvex::err::ObjectRequired);
            if (std::shared_ptr<orvex::IXmlElement> range = m_trumpetCurve->Range()->SaveXML(owner))
                element->AppendChild(range);
        }

        element->AddTextChildUtf8(QStringLiteral("Values"), valuesText(another));

        if (m_graphSettings && m_graphSettings->Kept) {
            if (std::shared_ptr<orvex::IXmlElement> settings = m_graphSettings->Save(owner))
                element->AppendChild(settings);
        }

        // Seconds whose records the link lost: their samples in "Values" are the fill of a
        // skipped second, as a reader of the element from before the mark takes them; this one
        // leaves them out of every figure. The element of a waveform without any is as it was.
        if (!m_unmeasured.empty()) {
            if (std::shared_ptr<orvex::IXmlElement> lost = owner->CreateElement(QStringLiteral("Unmeasured"))) {
                QStringList spans;
                for (const Span& span : m_unmeasured)
                    spans << QStringLiteral("%1-%2").arg(span.first).arg(span.second);
                lost->SetAttribute(QStringLiteral("Seconds"), spans.join(u','));
                element->AppendChild(lost);
            }
        }

        // A rate that changed part way: what the waveform is judged against from where on. The
        // element of a waveform without one is as it always was.
        if (m_rateChangedAt >= 0) {
            if (std::shared_ptr<orvex::IXmlElement> change = owner->CreateElement(QStringLiteral("RateChange"))) {
                change->SetAttribute(QStringLiteral("SetRate"), rt::invariantNumber(m_setRate));
                change->SetAttribute(QStringLiteral("From"), rt::invariantNumber(m_rateChangedAt));
                element->AppendChild(change);
            }
        }
        return element;
    } catch (...) {
        raiseWaveformError();
    }
}

void CDynamicArray::Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
                         const std::shared_ptr<orvex::IProgressLog>& iprLog) {
    Q_UNUSED(iprLog);
    loadElement(ixeIn, QStringLiteral("WaveformData"));
}

void CDynamicArray::LoadAnother(const std::shared_ptr<orvex::IXmlElement>& ixeIn,
                                const std::shared_ptr<orvex::IProgressLog>& iprLog) {
    Q_UNUSED(iprLog);
    loadElement(ixeIn, QStringLiteral("WaveformData1"));
}

void CDynamicArray::loadElement(const std::shared_ptr<orvex::IXmlElement>& element, const QString& tag) {
    try {
        if (!element) orvex::raise(orvex::err::ObjectRequired);
        if (element->TagName() != tag)
            HostErrorService::RaiseError(ModuleKey, GraphErrors::WaveformWrongTag, Source, 4);

        // The windows start again below.
        m_trumpetBehind = false;
        resetSamples();
        m_flowCurveOnReport = true;
        m_trumpetCurveOnReport = true;
        // A buffer that was never initialized still keeps the stored range, so that saving it
        // again loses nothing; it has no windows to feed.
        if (!m_trumpetCurve) {
            m_trumpetCurve = std::make_shared<CTrumpetCurve>();
            m_trumpetCurve->Range()->setFirstIndex(kFirstMeasured);
        }
        m_trumpetCurve->ResetWindows();

        if (std::shared_ptr<orvex::IXmlElement> include =
                element->FindChild(QStringLiteral("IncludeInReport"))) {
            m_flowCurveOnReport = include->GetAttribute(QStringLiteral("Flow")) == QLatin1String("True");
            m_trumpetCurveOnReport =
                include->GetAttribute(QStringLiteral("Trumpet")) == QLatin1String("True");
        }

        if (std::shared_ptr<orvex::IXmlElement> range = element->FindChild(QStringLiteral("Range")))
            m_trumpetCurve->Range()->LoadXML(range);

        // The stored rate change, or the rate Initialize gave over the whole run; the windows
        // are fed below.
        if (std::shared_ptr<orvex::IXmlElement> change = element->FindChild(QStringLiteral("RateChange"))) {
            const int32_t from = rt::toLong(rt::leadingNumber(change->GetAttribute(QStringLiteral("From"))));
            if (from >= 0)
                judgeFrom(rt::toSingle(rt::leadingNumber(change->GetAttribute(QStringLiteral("SetRate")))), from);
        } else if (m_rateChangedAt >= 0) {
            judgeFrom(m_initialSetRate, -1);
        }

        // The unmeasured seconds before the samples, so that the trumpet curve leaves them out
        // however it is fed. A span that is no pair of seconds is not read.
        if (std::shared_ptr<orvex::IXmlElement> lost = element->FindChild(QStringLiteral("Unmeasured"))) {
            for (const QString& span : lost->GetAttribute(QStringLiteral("Seconds")).split(u',', Qt::SkipEmptyParts)) {
                const QStringList ends = span.split(u'-');
                bool fromOk = false, toOk = false;
                const int32_t from = ends.size() == 2 ? ends[0].toInt(&fromOk) : 0;
                const int32_t to = ends.size() == 2 ? ends[1].toInt(&toOk) : 0;
                if (fromOk && toOk) MarkUnmeasured(from, to);
            }
        }

        if (std::shared_ptr<orvex::IXmlElement> values = element->FindChild(QStringLiteral("Values"))) {
            const QString text = values->Text();
            if (!text.isEmpty()) {
                // One pass over the text into the buffer, one sample at a time, each read where it
                // stands in the text: a list of the sample texts took many times the size of the
                // text itself.
                const qsizetype count = text.count(QLatin1Char('|')) + 1;
                if (count > kMaxStoredSamples)
                    orvex::raise(orvex::err::Overflow,
                                 QStringLiteral("%1 samples, more than the %2 a waveform may hold")
                                     .arg(count)
                                     .arg(kMaxStoredSamples));
                m_samples.reserve(static_cast<size_t>(count));
                const QStringView all(text);
                // With a pipeline bound the samples go through Add, which draws each one. Without,
                // they are stored as Add stores them in order, and the trumpet curve (a hundred
                // windows over every second of a long run) is fed when it is first asked for:
                // nothing stored depends on it, and opening a document need not wait for it.
                const bool quiet = m_pipelines.empty();
                SampleReadings readings;
                const QChar* const end = all.data() + all.size();
                const QChar* from = all.data();
                for (int32_t i = 0; i < count; ++i) {
                    const QChar* to = from;
                    while (to != end && *to != QLatin1Char('|'))
                        ++to;
                    const float sample = readings.read(QStringView(from, to));
                    if (!quiet) {
                        Add(sample, i);
                    } else {
                        if (i == 0)
                            m_samples[0] = sample;
                        else
                            m_samples.push_back(sample);
                        m_lastIndex = i;
                        m_trumpetBehind = m_calculateTC && !m_recalculating;
                    }
                    from = to == end ? end : to + 1;
                }
            }
        }
        Trunc();

        if (std::shared_ptr<orvex::IXmlElement> settings =
                element->FindChild(QStringLiteral("GraphSettings"))) {
            auto loaded = std::make_shared<CGraphSettings>();
            m_graphSettings = loaded;
            loaded->Load(settings);
        }
    } catch (...) {
        raiseWaveformError();
    }
}

void CDynamicArray::setFlowPrinter(FlowPrinter printer) {
    flowPrinter() = std::move(printer);
}

void CDynamicArray::setTrumpetPrinter(TrumpetPrinter printer) {
    trumpetPrinter() = std::move(printer);
}

void CDynamicArray::PrintReport(const std::shared_ptr<orvex::IReport>& iarReport,
                                const std::shared_ptr<orvex::ITestSetup>& itsSetup,
                                const PrintReportOptions& options) {
    Q_UNUSED(itsSetup);
    if (!iarReport) return;
    try {
        if (m_flowCurveOnReport && flowPrinter()) flowPrinter()(*this, iarReport, options);
    } catch (...) {
    }
    try {
        if (options.blnTrump && (!options.blnAvgFlow || m_trumpetCurveOnReport) && trumpetPrinter())
            trumpetPrinter()(*this, iarReport, options.sChannelName);
    } catch (...) {
    }
}
