#include "Fakes.h"
#include "QtPrinters.h"
#include "XmlText.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphSettings.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/HostError.h"
#include "host/HostErrorService.h"
#include "host/XmlDocument.h"

#include "platform/automation/Runtime.h"

#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

using ::testing::ElementsAre;

namespace {

// Every host error the service reports, in order.
class HostErrors : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::HostErrorService::clear();
        orvex::HostErrorService::setReporter([this](const orvex::HostError& e) {
            codes.push_back(e.code());
            sources.push_back(e.source());
        });
    }
    void TearDown() override { orvex::HostErrorService::setReporter(nullptr); }

    // Runs the call and answers the code of the host error it raised (0 for none).
    template <class F> static uint32_t raised(F&& call) {
        try {
            call();
        } catch (const orvex::HostError& e) {
            return e.code();
        }
        return 0;
    }

    std::vector<uint32_t> codes;
    QStringList sources;
};

std::shared_ptr<CDynamicArray> initializedBuffer() {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->setUnit(etu_dT);
    setting->Parse("1");
    auto buffer = std::make_shared<CDynamicArray>();
    buffer->Initialize(100, 1, 0, setting);
    return buffer;
}

using WaveformXml = HostErrors;

TEST_F(WaveformXml, SavesExactly) {
    auto buffer = initializedBuffer();
    buffer->Add(0, 0);
    buffer->Add(1.5f, 1);
    buffer->Add(2, 2);
    auto document = orvex::XmlDocument::create();
    EXPECT_EQ(xmlText(buffer->Save(document)), "<WaveformData>\n"
                                               "  <IncludeInReport Flow=\"True\" Trumpet=\"True\" />\n"
                                               "  <Range Unit=\"2\" />\n"
                                               "  <Values>0|1.5|2</Values>\n"
                                               "</WaveformData>\n");
    EXPECT_EQ(xmlText(buffer->SaveAnother(document)), "<WaveformData1>\n"
                                                      "  <IncludeInReport Flow=\"True\" Trumpet=\"True\" />\n"
                                                      "  <Range Unit=\"2\" />\n"
                                                      "  <Values>0|1.5|2</Values>\n"
                                                      "</WaveformData1>\n");
    EXPECT_TRUE(codes.empty());
}

TEST_F(WaveformXml, SavesEverythingItHolds) {
    auto buffer = initializedBuffer();
    buffer->Add(0.1f, 0);
    buffer->Add(100000000, 1);
    buffer->setFlowCurveOnReport(false);
    ASSERT_EQ(buffer->TrumpetCurve()->Range()->Parse(etu_Minutes, "5-10"), epsSuccess);
    buffer->CreateGraphSettings();
    buffer->GraphSettings()->Kept = true;
    auto document = orvex::XmlDocument::create();
    const QString text = xmlText(buffer->Save(document));
    EXPECT_TRUE(text.contains("<IncludeInReport Flow=\"False\" Trumpet=\"True\" />")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Range Min=\"5\" Max=\"10\" Unit=\"1\" />")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Values>0.1|1E+08</Values>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<GraphSettings>")) << text.toStdString();
    // The second form writes the locale-independent double text of each sample.
    const QString another = xmlText(buffer->SaveAnother(document));
    EXPECT_TRUE(another.contains("<Values>0.100000001490116|100000000</Values>")) << another.toStdString();
}

// Graph settings made for a graph only looked at or for a printout are the defaults and are not
// saved, so a result looked at saves as it was; those the user changed or a document held are.
TEST_F(WaveformXml, GraphSettingsAreSavedOnlyWhenChosen) {
    auto buffer = initializedBuffer();
    buffer->Add(1, 0);
    buffer->CreateGraphSettings();
    auto document = orvex::XmlDocument::create();
    const QString looked = xmlText(buffer->Save(document));
    EXPECT_FALSE(looked.contains("GraphSettings")) << looked.toStdString();
    buffer->GraphSettings()->Kept = true;
    const QString chosen = xmlText(buffer->Save(document));
    ASSERT_TRUE(chosen.contains("<GraphSettings>")) << chosen.toStdString();
    auto reloaded = initializedBuffer();
    reloaded->Load(parseElement(chosen), nullptr);
    ASSERT_NE(reloaded->GraphSettings(), nullptr);
    EXPECT_TRUE(reloaded->GraphSettings()->Kept);
    EXPECT_EQ(xmlText(reloaded->Save(document)), chosen);
    EXPECT_TRUE(codes.empty());
}

TEST_F(WaveformXml, LoadsBack) {
    auto source = initializedBuffer();
    source->Add(0, 0);
    source->Add(1.5f, 1);
    source->Add(2, 2);
    source->setTrumpetCurveOnReport(false);
    ASSERT_EQ(source->TrumpetCurve()->Range()->Parse(etu_HHMM, "00:01-00:02"), epsSuccess);
    source->CreateGraphSettings();
    source->GraphSettings()->ShowError = false;
    source->GraphSettings()->Kept = true;
    auto document = orvex::XmlDocument::create();

    const std::shared_ptr<orvex::IXmlElement> saved[] = {source->Save(document),
                                                         source->SaveAnother(document)};
    for (int another = 0; another < 2; ++another) {
        auto buffer = initializedBuffer();
        buffer->Add(9, 5);
        const auto element = parseElement(xmlText(saved[another]));
        if (another)
            buffer->LoadAnother(element, nullptr);
        else
            buffer->Load(element, nullptr);
        EXPECT_EQ(buffer->Count(), 3);
        EXPECT_THAT(buffer->Elements(), ElementsAre(0.0f, 1.5f, 2.0f));
        EXPECT_TRUE(buffer->FlowCurveOnReport());
        EXPECT_FALSE(buffer->TrumpetCurveOnReport());
        EXPECT_EQ(buffer->TrumpetCurve()->Range()->RangeString(), "00:01 - 00:02");
        ASSERT_NE(buffer->GraphSettings(), nullptr);
        EXPECT_FALSE(buffer->GraphSettings()->ShowError);
    }
    EXPECT_TRUE(codes.empty());
}

TEST_F(WaveformXml, LoadCases) {
    struct Case {
        const char* xml;
        std::vector<float> samples;
        bool flow, trumpet;
    };
    const Case cases[] = {
        {"<WaveformData><Values>5</Values></WaveformData>", {5}, true, true},
        {"<WaveformData><Values></Values></WaveformData>", {}, true, true},
        {"<WaveformData/>", {}, true, true},
        {"<WaveformData><Values>1|x|2.5e1|</Values></WaveformData>", {1, 0, 25, 0}, true, true},
        {"<WaveformData><IncludeInReport Flow='True'/></WaveformData>", {}, true, false},
        {"<WaveformData><IncludeInReport Flow='true' Trumpet='True'/></WaveformData>", {}, false, true},
        {"<WaveformData><Other/><Values>3|4</Values><IncludeInReport/></WaveformData>", {3, 4}, false, false},
    };
    for (const Case& c : cases) {
        auto buffer = initializedBuffer();
        buffer->Add(9, 5);
        buffer->Load(parseElement(c.xml), nullptr);
        EXPECT_EQ(buffer->Elements(), c.samples) << c.xml;
        EXPECT_EQ(buffer->Count(), static_cast<int32_t>(c.samples.size())) << c.xml;
        EXPECT_EQ(buffer->FlowCurveOnReport(), c.flow) << c.xml;
        EXPECT_EQ(buffer->TrumpetCurveOnReport(), c.trumpet) << c.xml;
    }
}

TEST_F(WaveformXml, LoadFeedsTheTrumpetCurveAsARunDoes) {
    auto buffer = initializedBuffer();
    buffer->setCalculateTC(true);
    auto pipeline = std::make_shared<RecordingPipeline>();
    buffer->AttachPipeline(pipeline);
    pipeline->calls.clear();
    buffer->Load(parseElement("<WaveformData><Values>103|100|104|104</Values></WaveformData>"), nullptr);
    EXPECT_FLOAT_EQ(buffer->TrumpetCurve()->Window(1)->Max(), 4);
    EXPECT_FLOAT_EQ(buffer->TrumpetCurve()->Window(1)->Min(), 0);
    // Every second is pushed once, the unchanged last one too: the graph reaches the last sample.
    EXPECT_EQ(pipeline->drawValueCount(), 4);
}

// Without a pipeline a load leaves the trumpet curve to be fed when it is first asked for: every
// way of reaching the curve afterwards finds it as a run (or a load with a pipeline) left it.
TEST_F(WaveformXml, ALoadFeedsTheTrumpetCurveWhenItIsFirstAskedFor) {
    // Windows of 2, 3 and 5 samples over a wavering run, the range from the 2nd sample on.
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->setUnit(etu_dT);
    ASSERT_EQ(setting->Parse("2,3,5"), epsSuccess);
    const std::vector<float> run = {0, 98, 103.5f, 100, 97, 104, 104, 99.25f, 101, 100, 96, 105};
    auto buffer = [&] {
        auto b = std::make_shared<CDynamicArray>();
        b->Initialize(100, 1, 0, setting);
        b->setCalculateTC(true);
        return b;
    };
    auto windows = [](const CDynamicArray& b) {
        std::vector<float> out;
        const auto curve = b.TrumpetCurve();
        for (int32_t i = 1; i <= curve->WindowCount(); ++i)
            out.insert(out.end(), {curve->Window(i)->Min(), curve->Window(i)->Max()});
        return out;
    };
    auto live = buffer();
    ASSERT_EQ(live->TrumpetCurve()->Range()->Parse(etu_dT, "2-20"), epsSuccess);
    for (size_t i = 0; i < run.size(); ++i)
        live->Add(run[i], static_cast<int32_t>(i));
    const std::vector<float> expected = windows(*live);
    ASSERT_EQ(expected.size(), 6u);
    ASSERT_NE(expected[4], expected[5]);
    auto document = orvex::XmlDocument::create();
    const QString stored = xmlText(live->Save(document));

    // Asked for directly, bound to a pipeline, printed through, or recalculated.
    const std::vector<std::function<std::vector<float>(CDynamicArray&)>> askings = {
        [&](CDynamicArray& b) { return windows(b); },
        [&](CDynamicArray& b) {
            auto pipeline = std::make_shared<RecordingPipeline>(egtTrumpetCurve);
            b.AttachPipeline(pipeline);
            return std::vector<float>{pipeline->lastWindowMax};
        },
        [&](CDynamicArray& b) {
            b.RecalculateTrumpetCurve(nullptr);
            return windows(b);
        },
    };
    for (size_t k = 0; k < askings.size(); ++k) {
        auto loaded = buffer();
        loaded->Load(parseElement(stored), nullptr);
        EXPECT_EQ(loaded->Elements(), run) << k;
        const std::vector<float> seen = askings[k](*loaded);
        if (seen.size() == 1) {
            EXPECT_EQ(seen[0], expected[1]) << k;
        } else {
            EXPECT_EQ(seen, expected) << k;
        }
    }
    // A sample added after the load, and a buffer emptied after it, keep what the load fed.
    auto more = buffer();
    more->Load(parseElement(stored), nullptr);
    more->Add(110, static_cast<int32_t>(run.size()));
    live->Add(110, static_cast<int32_t>(run.size()));
    EXPECT_EQ(windows(*more), windows(*live));
    auto emptied = buffer();
    emptied->Load(parseElement(stored), nullptr);
    emptied->Clear();
    EXPECT_EQ(windows(*emptied), expected);
    // A buffer that does not calculate the curve leaves it unfed.
    auto plain = buffer();
    plain->setCalculateTC(false);
    plain->Load(parseElement(stored), nullptr);
    EXPECT_EQ(windows(*plain), std::vector<float>(6, -100.0f));
    EXPECT_TRUE(codes.empty());
}

// A rate that changes part way (a Dual Flow run's secondary phase): from the change on the
// buffer is judged against the new rate, its trumpet curve takes only the samples from the change
// on, a bound graph is told the new rate, and the change is stored with the samples. A load
// without it goes back to the rate Initialize gave.
TEST_F(WaveformXml, ARateChangedPartWayIsJudgedFromTheChangeAndStored) {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    setting->setUnit(etu_dT);
    ASSERT_EQ(setting->Parse("2,3"), epsSuccess);
    auto buffer = [&] {
        auto b = std::make_shared<CDynamicArray>();
        b->Initialize(10, 1, 0, setting);
        b->setCalculateTC(true);
        return b;
    };
    auto windows = [](const CDynamicArray& b) {
        const auto curve = b.TrumpetCurve();
        return std::vector<float>{curve->Window(1)->Min(), curve->Window(1)->Max(), curve->Window(2)->Min(),
                                  curve->Window(2)->Max()};
    };
    // Ten seconds at 10, then 49 and 51 in turn from second 10 on.
    auto live = buffer();
    auto pipeline = std::make_shared<RecordingPipeline>(egtFlowTime);
    live->AttachPipeline(pipeline);
    for (int32_t i = 0; i < 10; ++i)
        live->Add(10, i);
    EXPECT_EQ(live->RateChangedAt(), -1);
    pipeline->calls.clear();
    live->ChangeSetRate(50, 10);
    EXPECT_TRUE(pipeline->calls.contains("SetGraphSettings settings 50 1 10")) << pipeline->calls.join(", ").toStdString();
    for (int32_t i = 10; i < 20; ++i)
        live->Add(i % 2 ? 51.0f : 49.0f, i);
    EXPECT_FLOAT_EQ(live->SetRate(), 50);
    EXPECT_EQ(live->RateChangedAt(), 10);
    // Pairs average 50; three seconds hold one 49 or one 51 more: 149 / 3 and 151 / 3 against 50.
    const std::vector<float> expected{0, 0, -0.67f, 0.67f};
    EXPECT_EQ(windows(*live), expected);
    live->UpdateOverallError(49);
    EXPECT_FLOAT_EQ(live->OverallPctError(), -2);
    live->RecalculateTrumpetCurve(nullptr);
    EXPECT_EQ(windows(*live), expected);

    auto document = orvex::XmlDocument::create();
    const QString stored = xmlText(live->Save(document));
    // The last child, after the graph settings.
    const QString change = "<RateChange SetRate=\"50\" From=\"10\" />";
    EXPECT_GT(stored.indexOf(change), stored.indexOf("</GraphSettings>")) << stored.toStdString();
    auto loaded = buffer();
    loaded->Load(parseElement(stored), nullptr);
    EXPECT_FLOAT_EQ(loaded->SetRate(), 50);
    EXPECT_EQ(loaded->RateChangedAt(), 10);
    EXPECT_EQ(windows(*loaded), expected);
    EXPECT_EQ(xmlText(loaded->Save(document)), stored);

    // A waveform stored without a change: the rate Initialize gave, over the whole run.
    QString plain = stored;
    plain.remove(QRegularExpression("\\s*<RateChange[^>]*>"));
    loaded->Load(parseElement(plain), nullptr);
    EXPECT_FLOAT_EQ(loaded->SetRate(), 10);
    EXPECT_EQ(loaded->RateChangedAt(), -1);
    EXPECT_FLOAT_EQ(loaded->TrumpetCurve()->Window(1)->Max(), 400);
    EXPECT_EQ(xmlText(loaded->Save(document)), plain);
    // Initialize starts afresh as well: the whole run after the zero at its second 0.
    live->Initialize(10, 1, 0, setting);
    EXPECT_EQ(live->RateChangedAt(), -1);
    EXPECT_EQ(live->TrumpetCurve()->Range()->FirstIndex(), 1);
    EXPECT_TRUE(codes.empty());
}

// Samples repeat over a run, and their texts are written from the texts of the samples before:
// each must still be the number text of its own sample, in both forms.
TEST_F(WaveformXml, RepeatedSamplesAreWrittenAsTheirOwnTexts) {
    std::mt19937 random(5);
    const float usual[] = {9.72f, 10.08f, 10.44f, 0.0f, -0.0f, 1e-7f, 12345678.0f};
    auto buffer = initializedBuffer();
    QStringList single, twice;
    for (int32_t i = 0; i < 20000; ++i) {
        float sample;
        if (random() % 3) {
            sample = usual[random() % std::size(usual)];
        } else {
            const uint32_t bits = static_cast<uint32_t>(random());
            std::memcpy(&sample, &bits, sizeof sample);
            if (!std::isfinite(sample)) sample = static_cast<float>(i);
        }
        buffer->Add(sample, i);
        single << orvex::rt::singleText(sample);
        twice << orvex::rt::invariantNumber(sample);
    }
    auto document = orvex::XmlDocument::create();
    EXPECT_EQ(buffer->Save(document)->FindChild("Values")->Text(), single.join('|'));
    EXPECT_EQ(buffer->SaveAnother(document)->FindChild("Values")->Text(), twice.join('|'));
}

// Sample texts repeat too, and the values of texts read before are kept: each sample must still
// be the value of its own text, among many texts that share places in what is kept.
TEST_F(WaveformXml, RepeatedSampleTextsAreReadAsTheirOwnValues) {
    std::mt19937 random(3);
    QStringList pool = {
        "9.72", "10.08", " 10.08", "10.08 ", "010.08", "10.080", "1 0.08",
        "",     "x",     "-0",     "1e3",    "1E+03",  "&H10",   "12345678901234567890123456789",
        "2.5|"};
    pool.removeLast();
    for (int k = 0; k < 600; ++k)
        pool << QString::number(k * 0.37, 'f', static_cast<int>(random() % 4));
    QStringList fields;
    std::vector<float> expected;
    for (int i = 0; i < 30000; ++i) {
        const QString& text = pool[static_cast<int>(random() % pool.size())];
        fields << text;
        expected.push_back(orvex::rt::toSingle(orvex::rt::leadingNumber(text)));
    }
    CDynamicArray buffer;
    buffer.Load(parseElement("<WaveformData><Values>" + fields.join(QLatin1Char('|')).toHtmlEscaped() +
                             "</Values></WaveformData>"),
                nullptr);
    EXPECT_EQ(buffer.Elements(), expected);
    EXPECT_TRUE(codes.empty());
}

TEST_F(WaveformXml, AnUninitializedBufferKeepsTheStoredRange) {
    CDynamicArray buffer;
    buffer.Load(
        parseElement("<WaveformData><Range Min='2' Max='4' Unit='1'/><Values>1|2</Values></WaveformData>"),
        nullptr);
    EXPECT_EQ(buffer.Count(), 2);
    auto document = orvex::XmlDocument::create();
    EXPECT_TRUE(xmlText(buffer.Save(document)).contains("<Range Min=\"2\" Max=\"4\" Unit=\"1\" />"));
}

TEST_F(WaveformXml, EmptyBufferSavesNothing) {
    CDynamicArray buffer;
    auto document = orvex::XmlDocument::create();
    EXPECT_EQ(buffer.Save(document), nullptr);
    EXPECT_EQ(buffer.SaveAnother(document), nullptr);
    EXPECT_EQ(buffer.Save(nullptr), nullptr);
    EXPECT_TRUE(codes.empty());
}

TEST_F(WaveformXml, Errors) {
    struct Case {
        const char* name;
        std::function<void(CDynamicArray&)> call;
        std::vector<uint32_t> reported;
    };
    const uint32_t wrongTag = GraphErrors::WaveformWrongTag;
    const uint32_t other = GraphErrors::WaveformOther;
    const uint32_t notCreated = GraphErrors::WaveformNotCreated;
    const Case cases[] = {
        {"Load of WaveformData1",
         [](CDynamicArray& b) { b.Load(parseElement("<WaveformData1/>"), nullptr); },
         {wrongTag, other}},
        {"LoadAnother of WaveformData",
         [](CDynamicArray& b) { b.LoadAnother(parseElement("<WaveformData/>"), nullptr); },
         {wrongTag, other}},
        {"inner Range of another tag is not looked up",
         [](CDynamicArray& b) { b.Load(parseElement("<WaveformData><range/></WaveformData>"), nullptr); },
         {}},
        {"inner GraphSettings that fails",
         [](CDynamicArray& b) {
             b.Load(parseElement("<WaveformData><GraphSettings><FlowGraph><Scale Min='1e60'/></FlowGraph>"
                                 "</GraphSettings></WaveformData>"),
                    nullptr);
         },
         {other}},
        {"Range too large for a Long",
         [](CDynamicArray& b) {
             b.Load(parseElement("<WaveformData><Range Max='1e12'/></WaveformData>"), nullptr);
         },
         {other}},
        {"Load of no element", [](CDynamicArray& b) { b.Load(nullptr, nullptr); }, {other}},
        {"Save without a document", [](CDynamicArray& b) { b.Save(nullptr); }, {notCreated}},
        {"SaveAnother without a document", [](CDynamicArray& b) { b.SaveAnother(nullptr); }, {notCreated}},
    };
    for (const Case& c : cases) {
        codes.clear();
        auto buffer = initializedBuffer();
        buffer->Add(1, 0);
        const uint32_t code = raised([&] { c.call(*buffer); });
        EXPECT_EQ(codes, c.reported) << c.name;
        EXPECT_EQ(code, c.reported.empty() ? 0u : c.reported.back()) << c.name;
        for (const QString& source : sources)
            EXPECT_EQ(source, "CDynamicArray") << c.name;
        sources.clear();
    }
}

// Bytes the heap holds at most, above what it held when the counting began, while a call runs.
// Counted through the address sanitizer's allocation hooks; without the sanitizer nothing is
// counted and the caller skips the check.
#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> countingHeap{false};
std::atomic<int64_t> heapNow{0};
std::atomic<int64_t> heapPeak{0};

extern "C" void heapGrew(const volatile void*, size_t size) {
    if (!countingHeap) return;
    const int64_t now = heapNow += static_cast<int64_t>(size);
    int64_t peak = heapPeak;
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}
extern "C" void heapShrank(const volatile void* p) {
    if (countingHeap) heapNow -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
}

template <class F> std::optional<int64_t> peakHeapGrowth(F&& call) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(heapGrew, heapShrank) != 0;
    if (!installed) return std::nullopt;
    heapNow = 0;
    heapPeak = 0;
    countingHeap = true;
    call();
    countingHeap = false;
    return heapPeak.load();
}
#else
template <class F> std::optional<int64_t> peakHeapGrowth(F&& call) {
    call();
    return std::nullopt;
}
#endif

// A long run's stored samples are read in one pass: 10 MB of "Values" (two million samples)
// take a few times the text in memory, not the thirty-odd times a list of sample texts took.
TEST_F(WaveformXml, LongValuesTextIsReadWithinAMemoryBound) {
    constexpr int samples = 2'000'000;
    QString values;
    values.reserve(samples * 5);
    for (int i = 0; i < samples; ++i)
        values += i ? QStringLiteral("|12.5") : QStringLiteral("12.5");
    const auto element = parseElement("<WaveformData><Values>" + values + "</Values></WaveformData>");
    const int64_t textBytes = values.size();
    values = QString();

    CDynamicArray buffer;
    const auto growth = peakHeapGrowth([&] { buffer.Load(element, nullptr); });
    ASSERT_EQ(buffer.Count(), samples);
    EXPECT_EQ(buffer.Elements().back(), 12.5f);
    EXPECT_TRUE(codes.empty());
    if (!growth) GTEST_SKIP() << "heap growth is counted in sanitized builds only";
    // The text as UTF-8 and as UTF-16 while it is collected, and the samples themselves.
    EXPECT_LT(*growth, 5 * textBytes) << "peak heap growth " << *growth << " for " << textBytes << " bytes";
}

// A long run's values text, now made at its length and handed to the document as UTF-8, is
// still the samples' own texts joined by "|", byte for byte.
TEST_F(WaveformXml, LongRunIsSavedAsItsSampleTexts) {
    constexpr int samples = 2'000'000;
    const float usual[] = {12.5f, 9.75f, 10.0625f, 0.1f};
    CDynamicArray buffer;
    QByteArray expected;
    for (int i = 0; i < samples; ++i) {
        const float sample = usual[(i * 7 + i / 3) % 4];
        buffer.Add(sample, i);
        if (i) expected += '|';
        expected += orvex::rt::singleText(sample).toLatin1();
    }
    auto document = orvex::XmlDocument::create();
    const auto saved = buffer.Save(document);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->FindChild("Values")->Text().toLatin1() == expected);
    EXPECT_TRUE(codes.empty());
}

// A text of more samples than a waveform may hold is refused with the waveform error, before any
// of it is read into the buffer; a text at the cap would be read.
TEST_F(WaveformXml, ValuesBeyondTheCapAreRefused) {
    const QString tooMany(CDynamicArray::kMaxStoredSamples, QLatin1Char('|')); // one more empty sample
    CDynamicArray buffer;
    buffer.Add(3, 0);
    EXPECT_EQ(raised([&] {
                  buffer.Load(parseElement("<WaveformData><Values>" + tooMany + "</Values></WaveformData>"),
                              nullptr);
              }),
              GraphErrors::WaveformOther);
    EXPECT_EQ(buffer.Count(), 0);
}

TEST_F(WaveformXml, RangeElement) {
    CTrumpetCurveRange range;
    auto document = orvex::XmlDocument::create();
    EXPECT_EQ(xmlText(range.SaveXML(document)), "<Range Unit=\"2\" />\n");
    range.Parse(etu_dT, "3-40");
    EXPECT_EQ(xmlText(range.SaveXML(document)), "<Range Min=\"3\" Max=\"40\" Unit=\"0\" />\n");

    CTrumpetCurveRange loaded;
    loaded.LoadXML(parseElement("<Range Min='2.5' Max='7.5'/>"));
    EXPECT_EQ(loaded.Min(), 2);
    EXPECT_EQ(loaded.Max(), 8);
    EXPECT_EQ(loaded.Unit(), etu_dT);
    loaded.LoadXML(parseElement("<Range Unit='2'/>"));
    EXPECT_FALSE(loaded.HasRange());
    EXPECT_EQ(loaded.Unit(), etu_HHMM);

    EXPECT_EQ(raised([&] { loaded.LoadXML(parseElement("<range/>")); }), GraphErrors::WaveformWrongTag);
    EXPECT_EQ(raised([&] { range.SaveXML(nullptr); }), GraphErrors::WaveformNotCreated);
    EXPECT_THAT(sources, ElementsAre("CTrumpetCurveRange", "CTrumpetCurveRange"));
}

using TCSettingsXml = HostErrors;

TEST_F(TCSettingsXml, RoundTrip) {
    CTrumpetCurveSetting setting;
    setting.setName("A");
    setting.setUnit(etu_HHMM);
    ASSERT_EQ(setting.Parse("00:30"), epsSuccess);
    auto document = orvex::XmlDocument::create();
    const QString text = xmlText(setting.Save(document));
    EXPECT_EQ(text, "<TCSettings>\n"
                    "  <Name>A</Name>\n"
                    "  <Description />\n"
                    "  <Unit>2</Unit>\n"
                    "  <TimeSpans>00:30</TimeSpans>\n"
                    "</TCSettings>\n");

    CTrumpetCurveSetting loaded;
    loaded.setLocked(true);
    loaded.Load(parseElement(text), nullptr);
    EXPECT_EQ(loaded.Name(), "A");
    EXPECT_EQ(loaded.Description(), "");
    EXPECT_EQ(loaded.Unit(), etu_HHMM);
    EXPECT_EQ(loaded.TimeSpansString(), "00:30");
    EXPECT_EQ(loaded.Status(), epsSuccess);
    EXPECT_TRUE(codes.empty());
}

TEST_F(TCSettingsXml, StoredSpansAreChecked) {
    struct Case {
        const char* xml;
        EParseStatus status;
        size_t windows;
    };
    const Case cases[] = {
        {"<TCSettings><Unit>0</Unit><TimeSpans>1-2000000000</TimeSpans></TCSettings>", epsIllegalRange, 1000},
        {"<TCSettings><Unit>1</Unit><TimeSpans>-5</TimeSpans></TCSettings>", epsSyntaxError, 5},
        {"<TCSettings><Unit>2</Unit><TimeSpans>00:00</TimeSpans></TCSettings>", epsInvalidTime, 0},
        {"<TCSettings><Unit>1</Unit><TimeSpans>2, 5</TimeSpans></TCSettings>", epsSuccess, 2},
        {"<TCSettings><Unit>1</Unit></TCSettings>", epsNoString, 0},
    };
    for (const Case& c : cases) {
        CTrumpetCurveSetting setting;
        setting.Load(parseElement(c.xml), nullptr);
        EXPECT_EQ(setting.Status(), c.status) << c.xml;
        EXPECT_EQ(setting.TimeSpansArray().size(), c.windows) << c.xml;
    }
}

TEST_F(TCSettingsXml, WrongTagIsReportedAndReadingGoesOn) {
    CTrumpetCurveSetting setting;
    setting.setName("old");
    EXPECT_NO_THROW(setting.Load(parseElement("<Settings><Name>B</Name></Settings>"), nullptr));
    EXPECT_EQ(setting.Name(), "B");
    EXPECT_THAT(codes, ElementsAre(GraphErrors::TCSettingsWrongTag));
    EXPECT_NO_THROW(setting.Load(nullptr, nullptr));
}

TEST_F(TCSettingsXml, SaveWithoutADocumentReportsAndReturnsNothing) {
    CTrumpetCurveSetting setting;
    EXPECT_EQ(setting.Save(nullptr), nullptr);
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_THAT(sources, ElementsAre("CTrumpetCurveSetting"));
}

} // namespace
