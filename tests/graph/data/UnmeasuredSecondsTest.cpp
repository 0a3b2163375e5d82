// Seconds of a waveform that hold no measurement (the link lost their records): no trumpet
// window takes them in, nor the flow of the record after them (worked out over the whole gap),
// live or fed in one go, and the waveform stores and reads them back in an element a reader from
// before them passes over.
#include "Fakes.h"
#include "QtPrinters.h"
#include "XmlText.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/XmlDocument.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32_t, int32_t>;

struct GapCase {
    const char* name;
    int samples;
    std::vector<Span> unmeasured;
};

const GapCase kCases[] = {
    {"no gap", 40, {}},
    {"one gap inside", 40, {{12, 20}}},
    {"a gap from the first sample", 40, {{1, 6}}},
    {"a gap to the end", 40, {{30, 39}}},
    {"two gaps", 60, {{10, 14}, {30, 41}}},
    {"a stretch shorter than a window between gaps", 60, {{10, 14}, {17, 25}}},
};

const char* const kSpans = "1,3,7";
constexpr float kRate = 100;
// What a filled second holds: far from any measured one, so that a window that took it in shows.
constexpr float kFill = 900;
// The flow of the record after a gap, over the whole gap: as far off.
constexpr float kOverGap = 500;

std::vector<float> samplesOf(const GapCase& c) {
    std::vector<float> samples(static_cast<size_t>(c.samples));
    for (int k = 0; k < c.samples; ++k)
        samples[static_cast<size_t>(k)] = 100 + static_cast<float>((k * 7) % 11) - 5;
    for (const auto& [from, to] : c.unmeasured) {
        for (int k = from; k <= to; ++k)
            samples[static_cast<size_t>(k)] = kFill;
        if (to + 1 < c.samples) samples[static_cast<size_t>(to + 1)] = kOverGap;
    }
    return samples;
}

bool unmeasured(const GapCase& c, int k) {
    return std::any_of(c.unmeasured.begin(), c.unmeasured.end(),
                       [&](const Span& s) { return k >= s.first && k <= s.second; });
}

// No window takes a lost second, nor the second after a span (a flow waveform's reading there
// is the flow over the whole gap).
bool notTaken(const GapCase& c, int k) {
    return unmeasured(c, k) || unmeasured(c, k - 1);
}

// The smallest and largest mean of `count` samples that follow each other, all measured, from
// sample 1 on (sample 0 is the run's zero); the curve's own single-precision sums may differ in
// the last bits, so the percentages are compared to a hundredth.
std::pair<float, float> expectedExtremes(const GapCase& c, const std::vector<float>& samples, int count) {
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    for (int end = count; end < c.samples; ++end) {
        double sum = 0;
        bool whole = true;
        for (int k = end - count + 1; k <= end; ++k) {
            if (k < 1 || notTaken(c, k)) whole = false;
            sum += samples[static_cast<size_t>(k)];
        }
        if (!whole) continue;
        low = std::min(low, sum / count);
        high = std::max(high, sum / count);
    }
    return {static_cast<float>(100 * (low - kRate) / kRate), static_cast<float>(100 * (high - kRate) / kRate)};
}

class UnmeasuredSeconds : public ::testing::TestWithParam<GapCase> {
protected:
    std::shared_ptr<CDynamicArray> buffer() const {
        auto b = std::make_shared<CDynamicArray>();
        b->Initialize(kRate, 1, 0, settingOf(etu_dT, kSpans));
        b->setCalculateTC(true);
        return b;
    }
    void expectWindows(const CDynamicArray& b, const char* how) const {
        const GapCase& c = GetParam();
        const std::vector<float> samples = samplesOf(c);
        const auto curve = b.TrumpetCurve();
        ASSERT_EQ(curve->WindowCount(), 3);
        for (int i = 1; i <= 3; ++i) {
            const auto [low, high] = expectedExtremes(c, samples, curve->Window(i)->Count());
            EXPECT_NEAR(curve->Window(i)->Min(), low, 0.01) << c.name << ", " << how << ", window " << i;
            EXPECT_NEAR(curve->Window(i)->Max(), high, 0.01) << c.name << ", " << how << ", window " << i;
        }
    }
};

TEST_P(UnmeasuredSeconds, NoTrumpetWindowTakesThemIn) {
    const GapCase& c = GetParam();
    const std::vector<float> samples = samplesOf(c);
    // Live: each gap is marked before the sample after it comes, and the gap's seconds are
    // skipped seconds the buffer fills.
    auto live = buffer();
    live->Add(0, 0);
    for (int k = 1; k < c.samples; ++k) {
        if (unmeasured(c, k)) continue;
        for (const auto& [from, to] : c.unmeasured)
            if (to == k - 1) live->MarkUnmeasured(from, to);
        live->Add(samples[static_cast<size_t>(k)], k);
    }
    // A gap to the end is marked when the run learns of it.
    for (const auto& span : c.unmeasured)
        live->MarkUnmeasured(span.first, span.second);
    EXPECT_EQ(live->Unmeasured(), c.unmeasured) << c.name;
    expectWindows(*live, "live");
    // Fed again in one go.
    live->RecalculateTrumpetCurve(nullptr);
    expectWindows(*live, "recalculated");

    // Marked after every sample was fed (a span the run learned late): fed again without it.
    auto late = buffer();
    for (int k = 0; k < c.samples; ++k)
        late->Add(samples[static_cast<size_t>(k)], k);
    for (const auto& span : c.unmeasured)
        late->MarkUnmeasured(span.first, span.second);
    expectWindows(*late, "marked late");

    // Stored and read back: the same seconds, the same windows, the same element.
    auto document = orvex::XmlDocument::create();
    const QString stored = xmlText(live->Save(document));
    EXPECT_EQ(stored.contains("<Unmeasured"), !c.unmeasured.empty()) << stored.toStdString();
    auto loaded = buffer();
    loaded->Load(parseElement(stored), nullptr);
    EXPECT_EQ(loaded->Unmeasured(), c.unmeasured) << c.name;
    expectWindows(*loaded, "loaded");
    EXPECT_EQ(xmlText(loaded->Save(document)), stored);

    // The samples stored are those a waveform without the mark stores: a reader from before the
    // mark reads the element as it always read one.
    auto unmarked = buffer();
    unmarked->Add(0, 0);
    for (int k = 1; k < c.samples; ++k)
        if (!unmeasured(c, k)) unmarked->Add(samples[static_cast<size_t>(k)], k);
    QString without = stored;
    without.remove(QRegularExpression("\\s*<Unmeasured[^>]*>"));
    EXPECT_EQ(xmlText(unmarked->Save(document)), without);
}

INSTANTIATE_TEST_SUITE_P(Waveform, UnmeasuredSeconds, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(UnmeasuredSpans, AreKeptInOrderAndApart) {
    struct Case {
        const char* name;
        std::vector<Span> marked;
        std::vector<Span> kept;
    };
    const Case cases[] = {
        {"in order", {{3, 5}, {9, 12}}, {{3, 5}, {9, 12}}},
        {"out of order", {{9, 12}, {3, 5}}, {{3, 5}, {9, 12}}},
        {"overlapping become one", {{3, 8}, {6, 12}}, {{3, 12}}},
        {"touching become one", {{3, 5}, {6, 8}}, {{3, 8}}},
        {"one over several", {{3, 4}, {8, 9}, {12, 13}, {2, 10}}, {{2, 10}, {12, 13}}},
        {"the run's zero and reversed ends are no span", {{0, 4}, {7, 6}, {-3, 2}}, {}},
    };
    for (const Case& c : cases) {
        CDynamicArray b;
        for (const auto& [from, to] : c.marked)
            b.MarkUnmeasured(from, to);
        EXPECT_EQ(b.Unmeasured(), c.kept) << c.name;
    }
}

TEST(UnmeasuredSpans, TheSecondAfterAGapIsKnownAndANewRunHasNone) {
    CDynamicArray b;
    b.Initialize(kRate, 1, 0, settingOf(etu_dT, kSpans));
    b.MarkUnmeasured(4, 9);
    EXPECT_TRUE(b.FollowsUnmeasured(10));
    EXPECT_FALSE(b.FollowsUnmeasured(9));
    EXPECT_FALSE(b.FollowsUnmeasured(11));
    b.Initialize(kRate, 1, 0, settingOf(etu_dT, kSpans));
    EXPECT_TRUE(b.Unmeasured().empty());
    b.MarkUnmeasured(4, 9);
    b.Clear();
    EXPECT_TRUE(b.Unmeasured().empty());
}

} // namespace
