/*
 * Supplies the test doubles for the graph data tests. One helper builds a parsed curve setting;
 * the recording pipeline turns the calls it logs into short texts in order of arrival, so a test
 * can compare whole sequences, and keeps the last limit and error for direct checks. The limit
 * holds two numbers and the standard a plain list of limits. Their queries for units, expressions
 * and full names answer with empty texts.
 */
#pragma once

#include "graph/data/CTrumpetCurve.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/IGraphPipeline.h"
#include "host/ILimit.h"
#include "host/IStandard.h"
#include "tests/host/HostStubs.h"

#include <QString>
#include <QStringList>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A setting of the spans in the unit; the text must parse.
inline std::shared_ptr<CTrumpetCurveSetting> settingOf(ETCTimeUnit unit, const char* spans) {
    auto setting = std::make_shared<CTrumpetCurveSetting>();
    // The unit goes in first because Parse takes no unit of its own and reads the text by the one
    // already set.
    setting->setUnit(unit);
    // A failed check marks the test as failed but doesn't stop it, so the setting is returned even
    // when the text was rejected.
    EXPECT_EQ(setting->Parse(QString::fromUtf8(spans)), epsSuccess);
    return setting;
}

// A pipeline that writes down what the buffer asks of it.
class RecordingPipeline : public IGraphPipeline {
public:
    explicit RecordingPipeline(EQuelo4GraphType type = egtFlowTime) : m_type(type) {}

    QStringList calls;
    // Runs parallel to the DrawValue entries in calls: one index for each, in the same order.
    std::vector<int32_t> drawnIndexes;
    std::shared_ptr<orvex::ILimit> limit;
    float error = 0;
    // Max of window 1 when the trumpet curve was handed over last.
    float lastWindowMax = 0;

    void Initialize(XGraph*) override { calls << "Initialize"; }
    void Clear() override { calls << "Clear"; }
    void DrawValue(const std::vector<float>& arBuffer, int32_t iIndex, const CTrumpetCurve* ctc) override {
        // Index 3 holding 100.5 logs as "DrawValue 3=100.5". The checked access throws for an
        // index outside the buffer, before anything is logged.
        calls << QString("DrawValue %1=%2").arg(iIndex).arg(double(arBuffer.at(static_cast<size_t>(iIndex))));
        drawnIndexes.push_back(iIndex);
        // Windows are numbered from 1, so a curve without any must be skipped here; lastWindowMax
        // then keeps its earlier value.
        if (ctc && ctc->WindowCount() > 0) lastWindowMax = ctc->Window(1)->Max();
    }
    void DrawBuffer(const std::vector<float>&, int32_t iCount) override {
        calls << QString("DrawBuffer %1").arg(iCount);
    }
    void SetLimit(const std::shared_ptr<orvex::ILimit>& ilm, float rSetRate) override {
        limit = ilm;
        // A null limit logs as "none" instead of being dereferenced.
        calls << QString("SetLimit %1 %2").arg(ilm ? ilm->Key() : "none").arg(double(rSetRate));
    }
    void SetOverallPctError(float rError) override {
        error = rError;
        calls << QString("SetOverallPctError %1").arg(double(rError));
    }
    void SetGraphSettings(const std::shared_ptr<CGraphSettings>& settings, float rSetRate, int32_t iInterval,
                          int32_t iLength) override {
        calls << QString("SetGraphSettings %1 %2 %3 %4")
                     .arg(settings ? "settings" : "none")
                     .arg(double(rSetRate))
                     .arg(iInterval)
                     .arg(iLength);
    }
    void SetXScale(int32_t, int32_t, bool) override {}
    void SetYScale(double, double, bool) override {}
    QString GetXLabel(double) override { return QString(); }
    void LegendChange(int, bool) override {}
    void setWaveformType(int32_t type) override { calls << QString("WaveformType %1").arg(type); }
    void HideControls() override { calls << "HideControls"; }
    EQuelo4GraphType GraphType() const override { return m_type; }

    // Counts by substring; the DrawBuffer entries don't contain "DrawValue" and stay out.
    int drawValueCount() const { return static_cast<int>(calls.filter("DrawValue").size()); }

private:
    EQuelo4GraphType m_type;
};

class FakeLimit : public orvex::ILimit {
public:
    // Side 0 is the high value and side 1 the low one; another side makes Value, SetValue and
    // ClearValue throw.
    FakeLimit(QString key, float high, float low) : m_key(std::move(key)), m_values{high, low} {}

    void Initialize(const QString& key, const QString&, const QString&, const QString&) override {
        m_key = key;
    }
    QString Key() const override { return m_key; }
    QString Unit() const override { return QString(); }
    void SetUnit(const QString&) override {}
    float Value(int side) const override { return m_values.at(static_cast<size_t>(side)); }
    void SetValue(int side, float value) override { m_values.at(static_cast<size_t>(side)) = value; }
    bool HasValue(int) const override { return true; }
    // Clearing stores 0, and HasValue still answers true afterwards.
    void ClearValue(int side) override { m_values.at(static_cast<size_t>(side)) = 0; }
    QString Expression(int) const override { return QString(); }
    void SetExpression(int, const QString&) override {}
    std::shared_ptr<orvex::ILimit> Clone() const override {
        return std::make_shared<FakeLimit>(m_key, m_values[0], m_values[1]);
    }

private:
    QString m_key;
    std::array<float, 2> m_values;
};

class FakeStandard : public orvex::IStandard {
public:
    std::vector<std::shared_ptr<orvex::ILimit>> limits;

    void Initialize(const QString&, const QString&, int) override {}
    QString AlphaName() const override { return QString(); }
    QString CompleteName() const override { return QString(); }
    // Hands out a copy of the list, but the limits in it are shared with the standard.
    std::vector<std::shared_ptr<orvex::ILimit>> Limits() const override { return limits; }
    void AddLimit(const std::shared_ptr<orvex::ILimit>& limit) override { limits.push_back(limit); }
    void RemoveLimit(const std::shared_ptr<orvex::ILimit>&) override {}
    std::shared_ptr<orvex::IStandard> Clone() const override { return nullptr; }
};

// A report writer that draws nothing; the printouts under test only need an object.
class FakeReport : public orvex::test::ReportStub {};
