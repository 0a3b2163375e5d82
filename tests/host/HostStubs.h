#pragma once

// Host objects that answer every call with nothing: no dialog, no object, zero, false, an empty
// text (a report writer hands back the text it is asked to translate). The tests' fakes build on
// them and override only what their test looks at.
#include "host/IConfigData.h"
#include "host/ILimitData.h"
#include "host/IReport.h"
#include "host/IReportFont.h"
#include "host/IResultData.h"
#include "host/Standard.h"
#include "host/Standards.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace orvex::test {

// What the stored parts of a test element have in common: no dialog, nothing loaded or saved.
template <class Interface> class StoredPartStub : public Interface {
public:
    bool HasDialog() const override { return false; }
    std::shared_ptr<orvex::IDialog> CreateDialog() override { return nullptr; }
    void Load(const std::shared_ptr<orvex::IXmlElement>&,
              const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>&) override {
        return nullptr;
    }
};

class ConfigDataStub : public StoredPartStub<orvex::IConfigData> {
public:
    std::shared_ptr<orvex::IConfigData> Clone() override { return nullptr; }
    void PrintReport(const std::shared_ptr<orvex::IReport>&) override {}
};

class LimitDataStub : public StoredPartStub<orvex::ILimitData> {
public:
    QString Description() const override { return {}; }
    void SetDescription(const QString&) override {}
    std::shared_ptr<orvex::IStandards> Standards() const override { return nullptr; }
    std::shared_ptr<orvex::ITestElement> Owner() const override { return nullptr; }
    std::shared_ptr<orvex::ILimitData> Clone() override { return nullptr; }
    std::shared_ptr<orvex::IStandard> CreateStandard(const QString&, const QString&) override {
        return nullptr;
    }
    void PrintReport(const std::shared_ptr<orvex::IReport>&,
                     const std::shared_ptr<orvex::ITestSetup>&) override {}
    void UpdateLimits(const std::shared_ptr<orvex::IProgressLog>&) override {}
    std::shared_ptr<orvex::IStandards>
    FindFailedStandards(const std::shared_ptr<orvex::IMeasurement>&,
                        const std::shared_ptr<orvex::IStandards>&) override {
        return nullptr;
    }
};

// The limits of a test with the two standards ISO ("IEC 60601-2-24") and AAMI ("AAMI ID26").
class TwoStandardsLimits : public LimitDataStub {
public:
    TwoStandardsLimits() {
        for (const auto& [alpha, complete] :
             {std::pair{"ISO", "IEC 60601-2-24"}, std::pair{"AAMI", "AAMI ID26"}}) {
            auto s = std::make_shared<orvex::Standard>();
            s->Initialize(alpha, complete, 1);
            standards->Add(s);
        }
    }
    std::shared_ptr<orvex::IStandards> Standards() const override { return standards; }
    std::shared_ptr<orvex::Standards> standards = std::make_shared<orvex::Standards>();
};

class ResultDataStub : public StoredPartStub<orvex::IResultData> {
public:
    QString Comment() const override { return {}; }
    void SetComment(const QString&) override {}
    long Status() const override { return 0; }
    std::shared_ptr<orvex::IMeasurement> Measurement(const orvex::Variant&) override { return nullptr; }
    long MeasurementCount() const override { return 0; }
    orvex::HostObjectPtr ServiceRecord() const override { return nullptr; }
    long MTIID() const override { return 0; }
    void PrintReport(const std::shared_ptr<orvex::IReport>&,
                     const std::shared_ptr<orvex::ITestSetup>&) override {}
};

// A plain ten-point font that keeps no setting.
class ReportFontStub : public orvex::IReportFont {
public:
    QString Name() const override { return {}; }
    void SetName(const QString&) override {}
    float Size() const override { return 10; }
    void SetSize(float) override {}
    bool Bold() const override { return false; }
    void SetBold(bool) override {}
    bool Italic() const override { return false; }
    void SetItalic(bool) override {}
};

// A report writer on a page of no size that draws nothing and has no font.
class ReportStub : public orvex::IReport {
public:
    QString Translate(const QString&, const QString& text, const QStringList& = {}) override { return text; }
    void AddTable(const QString&, const QString&, const QString&, long, long, long) override {}
    long PageWidth(int) const override { return 0; }
    long PageLeft(int) const override { return 0; }
    long PageRight(int) const override { return 0; }
    long PageTop(int) const override { return 0; }
    long PageBottom(int) const override { return 0; }
    long CurrentX() const override { return 0; }
    long CurrentY() const override { return 0; }
    void SetCurrentY(long) override {}
    void NewPage() override {}
    long ContentFlags() const override { return 0; }
    long ReportMode() const override { return 0; }
    void DrawFrame(long, long, long, long) override {}
    long TableStyle() const override { return 0; }
    void SetTableStyle(long) override {}
    int16_t TableMode() const override { return 0; }
    void SetTableMode(int16_t) override {}
    long TableLevel() const override { return 0; }
    void SetTableLevel(long) override {}
    int16_t TableFlags() const override { return 0; }
    void SetTableFlags(int16_t) override {}
    std::shared_ptr<orvex::IReportFont> Font() const override { return nullptr; }
    int TextAlign() const override { return 0; }
    void SetTextAlign(int) override {}
    long TextHeight(const QString&) const override { return 0; }
    long TextWidth(const QString&) const override { return 0; }
};

} // namespace orvex::test
