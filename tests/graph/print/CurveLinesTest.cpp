#include "RecordingReport.h"

#include "graph/data/CDynamicArray.h"
#include "graph/data/CGraphScale.h"
#include "graph/data/CGraphSettings.h"
#include "graph/print/CCurveLines.h"
#include "graph/print/CPrinterCoordinates.h"
#include "host/Report.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// A drawn line as the failure messages show it.
static void PrintTo(const RecordingReport::Drawn& d, std::ostream* os) {
    *os << "(" << d.x1 << "," << d.y1 << ")-(" << d.x2 << "," << d.y2 << ") style " << d.style;
}

namespace {

using Drawn = RecordingReport::Drawn;

// ---- The joining itself -------------------------------------------------------------------

struct JoinCase {
    const char* what;
    std::vector<Drawn> in;
    std::vector<Drawn> out;
};

TEST(CurveLines, JoinsOnlyVerticalsOfOneColumnThatOverlapOrTouch) {
    const std::vector<JoinCase> cases = {
        {"a lone vertical goes out as it came, direction and all", {{5, 90, 5, 10, 0}}, {{5, 90, 5, 10, 0}}},
        {"overlapping verticals in one column become their joint span",
         {{5, 10, 5, 50, 0}, {5, 50, 5, 20, 0}, {5, 20, 5, 70, 0}},
         {{5, 10, 5, 70, 0}}},
        {"verticals that only touch are joined", {{5, 10, 5, 20, 0}, {5, 20, 5, 30, 0}}, {{5, 10, 5, 30, 0}}},
        {"a gap between two verticals keeps them apart",
         {{5, 10, 5, 20, 0}, {5, 21, 5, 30, 0}},
         {{5, 10, 5, 20, 0}, {5, 21, 5, 30, 0}}},
        {"verticals of neighbouring columns stay apart",
         {{5, 10, 5, 20, 0}, {6, 20, 6, 30, 0}},
         {{5, 10, 5, 20, 0}, {6, 20, 6, 30, 0}}},
        {"a point inside a vertical is covered by it",
         {{5, 10, 5, 40, 0}, {5, 25, 5, 25, 0}},
         {{5, 10, 5, 40, 0}}},
        {"a slanted segment goes out as it came and ends the run before it",
         {{5, 10, 5, 40, 0}, {5, 40, 5, 30, 0}, {5, 30, 6, 35, 0}, {6, 35, 6, 60, 0}},
         {{5, 10, 5, 40, 0}, {5, 30, 6, 35, 0}, {6, 35, 6, 60, 0}}},
        {"a vertical after a slanted one in the same column starts a new run",
         {{5, 10, 5, 20, 0}, {5, 20, 9, 20, 0}, {5, 15, 5, 18, 0}},
         {{5, 10, 5, 20, 0}, {5, 20, 9, 20, 0}, {5, 15, 5, 18, 0}}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingReport canvas;
        CCurveLines lines(canvas);
        for (const Drawn& d : c.in)
            lines.add(d.x1, d.y1, d.x2, d.y2);
        lines.finish();
        EXPECT_EQ(std::vector<Drawn>(canvas.lines.begin(), canvas.lines.end()), c.out);
        EXPECT_EQ(lines.drawn(), long(c.out.size()));
    }
}

// ---- A long run prints the same curve -----------------------------------------------------

// A run of 150,000 seconds: noise about a set rate, a stretch where the rate steps, flat
// stretches (drawn level to their last sample, then the step) and a spike far above the rest.
std::vector<float> longRun() {
    std::vector<float> samples(150'000);
    uint32_t state = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(state >> 24) / 255.0f - 0.5f;
        float v = 10.0f + noise;
        if (i >= 40'000 && i < 60'000) v = (i / 500) % 2 ? 14.0f : 6.0f;
        if (i >= 80'000 && i < 81'200) v = 10.0f;
        if (i >= 100'000 && i < 100'050) v = 25.0f;
        samples[i] = v;
    }
    return samples;
}

std::shared_ptr<CDynamicArray> samplesBuffer(const std::vector<float>& samples) {
    auto b = std::make_shared<CDynamicArray>();
    b->Initialize(10, 1, 0, nullptr);
    for (size_t i = 0; i < samples.size(); ++i)
        b->Add(samples[i], int32_t(i));
    b->setTrumpetCurveOnReport(false);
    return b;
}

// The plot area of a graph box starting at the recorder's position.
TPrintRect plotArea() {
    const long top = 2000 + 280;
    return TPrintRect{1694 + 980, int32_t(top + 560), 9652 - 560, int32_t(top + 3360 - 700)};
}

// Every segment of the curve as the printout drew it before lines were joined: one line a
// segment, clipped to the data rectangle and mapped to report coordinates.
std::vector<Drawn> everySegment(const std::vector<float>& s, const CGraphScale& scale, int curveType) {
    CPrinterCoordinates c;
    c.SetPageRect(plotArea());
    c.SetDataRect(scale.Xmin, scale.Ymin, scale.Xmax, scale.Ymax);
    c.Calculate(1);
    std::vector<Drawn> out;
    auto segment = [&](float x1, float y1, float x2, float y2) {
        if (c.ClipLine(x1, y1, x2, y2)) out.push_back({c.MapX(x1), c.MapY(y1), c.MapX(x2), c.MapY(y2), 0});
    };
    const size_t n = s.size();
    if (curveType != 0) {
        for (size_t i = 0; i < n; ++i)
            segment(float(i), s[i], float(i + 1), i + 1 < n ? s[i + 1] : s[i]);
        return out;
    }
    float px = 0, py = s[0];
    for (size_t i = 0; i + 1 < n; ++i) {
        if (s[i] == s[i + 1]) continue;
        if (float(i) > px) {
            segment(px, py, float(i), py);
            px = float(i);
        }
        segment(px, py, float(i + 1), s[i + 1]);
        px = float(i + 1);
        py = s[i + 1];
    }
    return out;
}

// The lines drawn with the report's pen on an image of the page at its own resolution (one
// pixel a device unit), antialiased as the report draws; the image covers the plot area and a
// margin wider than the pen.
QImage rendered(const std::vector<Drawn>& lines) {
    const TPrintRect a = plotArea();
    constexpr int kMargin = 40;
    QImage image(a.Right - a.Left + 2 * kMargin, a.Bottom - a.Top + 2 * kMargin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(kMargin - a.Left, kMargin - a.Top);
    p.setPen(orvex::Report::linePen(0, 0));
    for (const Drawn& d : lines)
        p.drawLine(QPoint(int(d.x1), int(d.y1)), QPoint(int(d.x2), int(d.y2)));
    p.end();
    return image;
}

// The curve's lines among everything the printout drew: the solid lines inside the plot area,
// less the two axis lines along its bottom and left edges (ticks and legend reach outside it).
std::vector<Drawn> curveLines(const RecordingReport& report) {
    const TPrintRect a = plotArea();
    std::vector<Drawn> out;
    for (const Drawn& d : report.lines) {
        const bool inside = std::min(d.x1, d.x2) >= a.Left && std::max(d.x1, d.x2) <= a.Right &&
                            std::min(d.y1, d.y2) >= a.Top && std::max(d.y1, d.y2) <= a.Bottom;
        const bool axis = d == Drawn{a.Left, a.Bottom, a.Right, a.Bottom, 0} ||
                          d == Drawn{a.Left, a.Top, a.Left, a.Bottom, 0};
        if (inside && !axis && d.style == 0) out.push_back(d);
    }
    return out;
}

// The rows of pixels in which two images of one size differ.
int differingRows(const QImage& a, const QImage& b) {
    int rows = 0;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0) ++rows;
    return rows;
}

struct PrintCase {
    const char* what;
    int curveType;
    bool clipped; // a scale of the user's that cuts the curve on every side
};

TEST(PrintFlowLongRun, DrawsTheSameCurveWithFewLines) {
    const std::vector<float> samples = longRun();
    const std::vector<PrintCase> cases = {
        {"flow curve, scaled to the run", 0, false},
        {"pressure curve, scaled to the run", 1, false},
        {"flow curve cut by the user's scale", 0, true},
        {"pressure curve cut by the user's scale", 1, true},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto buffer = samplesBuffer(samples);
        buffer->CreateGraphSettings();
        CGraphScale& scale = buffer->GraphSettings()->FlowScale();
        if (c.clipped) {
            scale.AutoScaleX = scale.AutoScaleY = false;
            scale.Xmin = 30'000;
            scale.Xmax = 120'000;
            scale.Ymin = 9.8f;
            scale.Ymax = 12;
        }
        buffer->GraphSettings()->ShowRate = false;
        auto report = std::make_shared<RecordingReport>();
        PrintReportOptions o;
        o.blnOcclTest = c.curveType != 0;
        o.lCurveType = c.curveType;
        buffer->PrintReport(report, nullptr, o);

        const std::vector<Drawn> every = everySegment(samples, scale, c.curveType);
        const std::vector<Drawn> drawn = curveLines(*report);
        ASSERT_GT(every.size(), 60'000u);
        const TPrintRect a = plotArea();
        EXPECT_LT(drawn.size(), size_t(3 * (a.Right - a.Left))) << "a few lines a device column at most";
        EXPECT_EQ(differingRows(rendered(drawn), rendered(every)), 0) << "the page shows the same curve";
    }
}

// The comparison tells curves apart: one sample of the noise raised above the others of its
// column by a little more than the pen is wide shows.
TEST(PrintFlowLongRun, ComparisonSeesOneSampleRaised) {
    CGraphScale scale;
    scale.Xmax = 150'000;
    scale.Ymax = 30; // 70 device units a unit of the graph
    std::vector<float> samples = longRun();
    const QImage before = rendered(everySegment(samples, scale, 1));
    samples[70'000] = 10.7f; // the noise reaches 10.5
    EXPECT_GT(differingRows(rendered(everySegment(samples, scale, 1)), before), 0);
}

} // namespace
