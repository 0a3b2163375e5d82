#pragma once

#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/IGraphPipeline.h"
#include "host/DetailsPane.h"
#include "host/ICalculatedLimit.h"
#include "host/ILimit.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/RuntimeError.h"
#include "platform/plot/PlotControl.h"

#include <QList>
#include <QPair>
#include <cmath>
#include <memory>
#include <vector>

// While it lives, creating the host's details pane fails, as on a host whose control library
// offers none; afterwards the host's pane is back.
class WithoutDetailsPane {
public:
    WithoutDetailsPane() {
        orvex::ClassFactory::instance().registerControl(
            progId(), [](QWidget*) -> QWidget* { orvex::raise(orvex::err::ClassNotRegistered); });
    }
    // Registers the standard pane again rather than whatever was there before. With two of these
    // objects alive, the first to go already brings the pane back.
    ~WithoutDetailsPane() {
        orvex::ClassFactory::instance().registerControl(
            progId(), [](QWidget* parent) -> QWidget* { return new orvex::DetailsPane(parent); });
    }
    // A copy would restore the registration when it is destroyed, while the first object still
    // counts on it being replaced.
    WithoutDetailsPane(const WithoutDetailsPane&) = delete;
    WithoutDetailsPane& operator=(const WithoutDetailsPane&) = delete;

private:
    static QString progId() { return QString::fromLatin1(orvex::DetailsPane::kProgId); }
};

// A limit with fixed high and low values, whatever the set rate.
class FakeLimit : public orvex::ILimit, public orvex::ICalculatedLimit {
public:
    FakeLimit(bool hasHigh, float high, bool hasLow, float low)
        : m_hasHigh(hasHigh), m_high(high), m_hasLow(hasLow), m_low(low) {}
    void Initialize(const QString&, const QString&, const QString&, const QString&) override {}
    QString Key() const override { return QStringLiteral("MAVGFR"); }
    QString Unit() const override { return QString(); }
    void SetUnit(const QString&) override {}
    // Answers with the stored number even when HasValue is false for that side, so callers must
    // ask HasValue first.
    float Value(int side) const override { return side == 0 ? m_high : m_low; }
    void SetValue(int, float) override {}
    bool HasValue(int side) const override { return side == 0 ? m_hasHigh : m_hasLow; }
    void ClearValue(int) override {}
    QString Expression(int = 0) const override { return QString(); }
    void SetExpression(int, const QString&) override {}
    std::shared_ptr<orvex::ILimit> Clone() const override { return std::make_shared<FakeLimit>(*this); }
    // The rate is ignored, so the result equals Value for the same side.
    float Calculate(float, int side) const override { return side == 0 ? m_high : m_low; }

private:
    bool m_hasHigh;
    float m_high;
    bool m_hasLow;
    float m_low;
};

// Records what the panel asks of its pipeline.
class RecordingPipeline : public IGraphPipeline {
public:
    struct Scale {
        double min, span;
        bool autoScale;
    };
    // Calls are appended in order and never removed, so the last entry is the latest scale and the
    // count shows how often it was set.
    QList<Scale> xScales, yScales;
    QList<QPair<int, bool>> legendChanges;

    void Initialize(XGraph*) override {}
    void Clear() override {}
    void DrawValue(const std::vector<float>&, int32_t, const CTrumpetCurve*) override {}
    void DrawBuffer(const std::vector<float>&, int32_t) override {}
    void SetLimit(const std::shared_ptr<orvex::ILimit>&, float) override {}
    void SetOverallPctError(float) override {}
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>&, float, int32_t, int32_t) override {}
    void SetXScale(int32_t iMin, int32_t iSpan, bool fAutoScale) override {
        // The whole numbers are widened to double so that both axes can share one record type.
        xScales << Scale{double(iMin), double(iSpan), fAutoScale};
    }
    void SetYScale(double rMin, double rSpan, bool fAutoScale) override {
        yScales << Scale{rMin, rSpan, fAutoScale};
    }
    QString GetXLabel(double) override { return QString(); }
    void LegendChange(int i, bool v) override { legendChanges << qMakePair(i, v); }
    void setWaveformType(int32_t) override {}
    void HideControls() override {}
    // Reports the flow graph whatever the panel was initialised with.
    EQuelo4GraphType GraphType() const override { return egtFlowTime; }
};

inline QList<QPair<double, double>> pointsOf(orvex::PlotChannel& ch) {
    QList<QPair<double, double>> out;
    for (int i = 0; i < ch.Count(); ++i)
        out << qMakePair(ch.X(i), ch.Y(i));
    return out;
}

inline std::shared_ptr<CTrumpetCurveSetting> spans(ETCTimeUnit unit, const QString& text) {
    auto s = std::make_shared<CTrumpetCurveSetting>();
    s->setUnit(unit);
    s->Parse(text);
    return s;
}

// A buffer ready for a run: set rate, one sample a second, the trumpet curve fed.
inline std::shared_ptr<CDynamicArray>
makeBuffer(float rate, const std::shared_ptr<CTrumpetCurveSetting>& setting = {}, int32_t waveformType = 0) {
    auto b = std::make_shared<CDynamicArray>();
    b->Initialize(rate, 1, 0, setting);
    b->setCalculateTC(true);
    b->setWaveformType(waveformType);
    return b;
}

// A one-hour flow waveform at 100 ml/h with the slow swing and noise of a real pump.
inline std::vector<float> simulatedHour(int seconds = 3600) {
    // The length must not be negative, since the cast would turn it into a huge size.
    std::vector<float> v(static_cast<size_t>(seconds));
    // A fixed seed makes the noise identical on each run, so results computed from it can be
    // compared with constants.
    uint32_t seed = 12345;
    for (int i = 0; i < seconds; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, and the generator relies on that.
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits, as the low bits of such a generator repeat quickly. The result runs
        // from -0.5 to 0.499: the first draw gives 236, so 0.236 - 0.5 = -0.264.
        const float noise = float((seed >> 16) % 1000) / 1000.0f - 0.5f;
        // The swing adds up to 3 either way and the noise up to 2, so values stay within about 95
        // to 105. The first is 100 + 0 - 1.056 = 98.944. One swing lasts about 1885 samples, so
        // the default length holds nearly two.
        v[size_t(i)] = 100.0f + 3.0f * std::sin(float(i) / 300.0f) + 4.0f * noise;
    }
    return v;
}
