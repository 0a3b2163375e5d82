// The printed result: the calls the result makes on the report writer with and without curves,
// and a real report to PDF whose pages are kept as pictures.
#include "ResultFixture.h"

#include "graph/data/CDynamicArray.h"
#include "host/HostTranslator.h"
#include "host/MtiList.h"
#include "host/MtiRecord.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/result/CResultOcclusion.h"
#include "plugin/result/CResultPCA.h"
#include "tests/host/HostStubs.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

// Records the calls the result makes, in order.
class CallRecorder : public orvex::test::ReportStub {
public:
    explicit CallRecorder(long flags) : flags(flags) {}
    long flags;
    QStringList calls;
    QStringList bodies;

    QString Translate(const QString& moduleKey, const QString& text,
                      const QStringList& parameters = {}) override {
        return orvex::HostTranslator::Translate(moduleKey, text, parameters);
    }
    void AddTable(const QString& format, const QString& header, const QString& body, long, long,
                  long) override {
        calls << QStringLiteral("AddTable %1|%2").arg(format.left(2), header.isEmpty() ? "-" : "H");
        bodies << body;
    }
    long PageWidth(int area) const override { return area == 7 ? 9638 : 10758; }
    long PageLeft(int) const override { return 1134; }
    long PageRight(int) const override { return 10772; }
    long PageTop(int) const override { return 1134; }
    long PageBottom(int) const override { return 15704; }
    long CurrentY() const override { return 2000; }
    long ContentFlags() const override { return flags; }
    void DrawFrame(long x1, long y1, long x2, long y2) override {
        calls << QStringLiteral("DrawFrame %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    }
    std::shared_ptr<orvex::IReportFont> Font() const override {
        return std::make_shared<orvex::test::ReportFontStub>();
    }
    long TextHeight(const QString&) const override { return 200; }
    long TextWidth(const QString& text) const override { return 60 * text.size(); }
};

// A test setup with one analyzer record per serial list: analyzer n holds the channels listed.
std::shared_ptr<orvex::TestSetup> setupWith(const QStringList& works) {
    auto setup = std::make_shared<orvex::TestSetup>();
    long id = 1;
    for (const QString& w : works) {
        auto record = std::make_shared<orvex::MtiRecord>();
        record->SetIdentity("Quelo-4 Plus", QString::number(id), "2.10");
        record->SetOwner("Quelo4", id++);
        record->SetProperty("WORKCHA", w);
        setup->Mtis()->Add(record);
    }
    return setup;
}

class ResultReport : public ::testing::Test {
protected:
    void SetUp() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }
    void TearDown() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }

    // Three channels: 1 and 2 on the first analyzer, 5 on the second.
    // The result printed into a PDF report of its own with the content flags given; whether the
    // report was written.
    template <class Result, class Setup>
    static bool printTo(const QString& pdf, Result& result, long flags, const Setup& setup) {
        auto report = std::make_shared<orvex::Report>(pdf, flags, 0);
        result.PrintReport(report, setup);
        return report->finish();
    }

    std::shared_ptr<CResultFlow> flowRun() {
        auto config = configWith<CConfigFlow>(QStringList(5, "100#20#0#00:00:00"));
        auto result = std::make_shared<CResultFlow>();
        result->Initialize(0, config);
        auto runs = useRuns({{1, "A"}, {2, "B"}, {5, "C"}});
        result->ClearNAddInitailMeasurements(config);
        for (int r = 0; r < 3; ++r) {
            QString records;
            for (int s = 1; s <= 120; ++s)
                records += QStringLiteral("0|%1|%2|m|%3|%4;")
                               .arg(99.5 + r)
                               .arg(s * (100 + r) / 3600.0, 0, 'f', 3)
                               .arg(OrvexQuelo4::MUtils::SecondsToTimeString(s))
                               .arg(98 + (s % 5) + r);
            deliver(runs[static_cast<size_t>(r)], records);
        }
        result->StoreValues(tick("1,2,5,"), true);
        result->setStatus(1);
        return result;
    }
};

} // namespace

TEST_F(ResultReport, TableFormatAndHeader) {
    CResultFlow result;
    CallRecorder report(0);
    QString format, header;
    result.CreateTableFormat(std::shared_ptr<orvex::IReport>(&report, [](auto*) {}), format, header);
    // (9638 - 2240) / 6 = 1233, rest 9638 - (7398 + 2240) = 0.
    EXPECT_EQ(format, "<+560|<_2240|>_1233|>_1433|>_1033|>_1233|>_1233|>_1233|<+!0|<+560;");
    EXPECT_EQ(header,
              "|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Measurement}|{\\i\\b Unit}|{\\i\\b High "
              "Limit}|{\\i\\b Low Limit}|{\\i\\b Standard};");
}

TEST_F(ResultReport, CallsWithoutAndWithCurves) {
    const auto result = flowRun();
    const auto setup = setupWith({"SN1A,SN1B,SN1C,SN1D", "SN2A,SN2B,SN2C,SN2D"});
    // The analyzer a channel belongs to is found by its serial in the key; give the header
    // keys the analyzers' serials as names.
    auto plain = std::make_shared<CallRecorder>(0);
    result->PrintReport(plain, setup);
    // Leading blank row; per channel: rule, blank row, then one table per row (6 rows).
    ASSERT_EQ(plain->calls.first(), "AddTable <1|-");
    EXPECT_EQ(plain->calls.count("DrawFrame 1134 2050 11892 2050"), 3);
    EXPECT_EQ(plain->calls.filter("|H").size(), 1);
    EXPECT_EQ(plain->calls.size(), 1 + 3 * (1 + 1 + 6));

    auto curves = std::make_shared<CallRecorder>(8);
    result->PrintReport(curves, setup);
    EXPECT_TRUE(curves->calls.filter("DrawFrame").isEmpty());
    EXPECT_EQ(curves->calls.filter("|H").size(), 3);
    // After each channel the two blank rows.
    EXPECT_EQ(curves->bodies.count(";"), 1 + 3 * 2);

    auto aborted = std::make_shared<CallRecorder>(8);
    result->setStatus(3);
    result->PrintReport(aborted, setup);
    EXPECT_EQ(aborted->calls.size(), 1);
    result->PrintReport(nullptr, setup);
}

TEST_F(ResultReport, AnalyzerLinesPrecedeTheirFirstChannel) {
    // Channels named by the serials the analyzer records list.
    auto config = configWith<CConfigFlow>(QStringList(5, "100#20#0#00:00:00"));
    auto result = std::make_shared<CResultFlow>();
    result->Initialize(0, config);
    useRuns({{1, "SN #01111"}, {2, "SN #01112"}, {5, "SN #02221"}});
    result->ClearNAddInitailMeasurements(config);
    const auto setup = setupWith({"SN #01111,SN #01112,SN #01113,SN #01114", "SN #02221"});
    auto report = std::make_shared<CallRecorder>(0);
    result->PrintReport(report, setup);
    const QStringList lines = report->bodies.filter("Quelo4 Plus #");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("|Quelo4 Plus #1;")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("|Quelo4 Plus #2;")) << lines[1].toStdString();
}

TEST_F(ResultReport, PrintsToPdf) {
    const auto result = flowRun();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("result.pdf");
    ASSERT_TRUE(printTo(pdf, *result, 8, setupWith({"A,B,C,D"})));
    const QString out = orvex::test::pdfText(pdf);
    EXPECT_TRUE(out.contains("Average flow")) << out.toStdString();
    EXPECT_TRUE(out.contains("Quelo4 Plus #0") || out.contains("Result:")) << out.toStdString();
    const QString shots = orvex::test::screenshotDir("result");
    orvex::test::pdfPagesAsPng(pdf, shots + "/flow-report");
    EXPECT_TRUE(QFile::exists(shots + "/flow-report-1.png") || QFile::exists(shots + "/flow-report-01.png"));
}

TEST_F(ResultReport, SpacersOfThePcaAndOcclusionCurves) {
    auto config = configWith<CConfigPCA>({"1#10#01:00#10#5#0#0#00:00:00"});
    auto pca = std::make_shared<CResultPCA>();
    pca->Initialize(0, config);
    useRuns({{1, "A"}});
    pca->ClearNAddInitailMeasurements(config);
    auto report = std::make_shared<CallRecorder>(8);
    pca->PrintReport(report, nullptr);
    // The leading spacer, and after the channel the curve's "<!" spacer and the blank row.
    EXPECT_EQ(report->calls.first(), "AddTable <1|-");
    EXPECT_EQ(report->calls.filter("AddTable <!").size(), 1);
    EXPECT_EQ(report->bodies.count(";"), 3);

    auto occlConfig = configWith<CConfigOcclusion>({"100"});
    auto occlusion = std::make_shared<CResultOcclusion>();
    occlusion->Initialize(occlConfig);
    occlusion->ClearNAddInitailMeasurements(occlConfig);
    auto plain = std::make_shared<CallRecorder>(0);
    occlusion->PrintReport(plain, nullptr);
    EXPECT_TRUE(plain->calls.filter("AddTable <!").isEmpty());
}

// A long PCA run's bolus blocks, printed without curves over several pages: each block (its
// "Bolus # n" row and the rows below it, and the averages below "Bolus average") stands whole on
// one page, so that no page begins with a block's rows without the bolus they belong to, which
// would read as the channel's totals.
TEST_F(ResultReport, ABolusBlockStaysWholeOnAPage) {
    auto config = configWith<CConfigPCA>({"1#10#00:01#50#0.05#0#1#00:30:00"});
    auto pca = std::make_shared<CResultPCA>();
    pca->Initialize(0, config);
    auto runs = useRuns({{1, "A"}});
    pca->ClearNAddInitailMeasurements(config);
    // A bolus every six seconds for half an hour: 0.05 ml in 3 s at 60 ml/h each.
    constexpr int kBoluses = 299;
    const auto record = [](int s, double volume, const QString& bolus, const QString& instant) {
        return QStringLiteral("0|10|%1|m|%2|%3|%4|%5;")
            .arg(QString::number(volume, 'f', 3), OrvexQuelo4::MUtils::SecondsToTimeString(s), bolus, instant)
            .arg(s);
    };
    QString list;
    for (int n = 1; n <= kBoluses; ++n) {
        // Its start, and three seconds later its end in the analyzer's list of boluses.
        const QString started = record(6 * n, 0.07 * n - 0.05, QStringLiteral("%1^^%2^^%3").arg(list).arg(n).arg(n - 1), "60");
        list += QStringLiteral("%1@0.05@3@60##").arg(n);
        deliver(runs[0], started + record(6 * n + 3, 0.07 * n, QStringLiteral("%1^^%2^^%2").arg(list).arg(n), "10"));
        pca->StoreValues(tick(), true);
    }
    pca->setStatus(1);
    ASSERT_TRUE(pca->ChannelStoreData(1)->MeasurementData(QStringLiteral("MEBN1A%1").arg(kBoluses), false));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("pca.pdf");
    ASSERT_TRUE(printTo(pdf, *pca, 0, setupWith({"A"})));
    const QStringList pages = orvex::test::pdfPageTexts(pdf);
    ASSERT_GT(pages.size(), 3);
    int blocks = 0;
    for (int p = 0; p < pages.size(); ++p) {
        // The rows of a block follow its bolus row on the same page: three of them.
        int rowsOwed = 0;
        for (QString line : pages.at(p).split(QLatin1Char('\n'))) {
            line = line.simplified();
            // "Bolus average" heads the averages, "Bolus # n" each bolus.
            if (line.startsWith("Bolus ")) {
                EXPECT_EQ(rowsOwed, 0) << "page " << p + 1 << ": " << line.toStdString();
                rowsOwed = 3;
                ++blocks;
            } else if (line.startsWith("----->")) {
                EXPECT_GT(rowsOwed, 0) << "page " << p + 1 << " (a block's row without its bolus): "
                                       << line.toStdString() << "\n" << pages.at(p).toStdString();
                --rowsOwed;
            }
        }
        EXPECT_EQ(rowsOwed, 0) << "page " << p + 1 << " ends inside a block";
    }
    EXPECT_EQ(blocks, kBoluses + 1);
}

namespace {

// The cells of the table row the report gives a measurement ("|description|preset|value|unit;"
// without limits), by the measurement's key; empty when it printed none.
QStringList reportCells(CallRecorder& report, OrvexQuelo4::ResultFrame& result, const QString& key) {
    report.bodies.clear();
    result.PrintReport(std::shared_ptr<orvex::IReport>(&report, [](auto*) {}), nullptr);
    // Each measurement prints one row, in the result's order; blank rows part the channels.
    QStringList lines;
    for (const QString& body : report.bodies)
        for (const QString& line : body.split(QLatin1Char(';')))
            if (!line.trimmed().isEmpty()) lines << line;
    qsizetype at = 0;
    for (const auto& store : result.stores()) {
        if (!store) continue;
        for (const auto& m : store->MeasurementColl()) {
            if (m->Key() == key) {
                QStringList cells = lines.value(at).split(QLatin1Char('|')).mid(1);
                for (QString& cell : cells)
                    cell = cell.trimmed();
                return cells;
            }
            ++at;
        }
    }
    return {};
}

} // namespace

// What the report's result table prints where the result holds no measurement: "no reading"
// without a unit in the value cells of a Flow channel whose pump never ran and of the secondary
// phase of a Dual Flow channel stopped before it (the zeros they started with read as a pump's
// values); no preset where a row has none of its own (a caption, the overall error: a stray "0"
// stood there in a document without standards, and the caption so read as a row of values); and
// the "Bolus average" heading of a re-tested PCA channel as empty as the other channel's (a bare
// "0" stood there).
TEST_F(ResultReport, WhatHoldsNoMeasurementPrintsNone) {
    CallRecorder report(0);

    auto flowConfig = configWith<CConfigFlow>({"120#1#0#00:00:00", "120#1#0#00:00:00"});
    auto flow = std::make_shared<CResultFlow>();
    flow->Initialize(0, flowConfig);
    auto flowRuns = useRuns({{1, "A"}, {2, "B"}});
    flow->ClearNAddInitailMeasurements(flowConfig);
    QString records;
    for (int s = 1; s <= 30; ++s)
        records += QStringLiteral("0|120|%1|m|%2|120;")
                       .arg(s * 120 / 3600.0, 0, 'f', 3)
                       .arg(OrvexQuelo4::MUtils::SecondsToTimeString(s));
    deliver(flowRuns[0], records);
    flow->StoreValues(tick("1,2,"), true);
    for (const char* code : {"MAVGFR", "MIFR", "MAFR", "VOL", "OERR"}) {
        SCOPED_TRACE(code);
        const QStringList read = reportCells(report, *flow, QString::fromLatin1(code) + "1A");
        ASSERT_GE(read.size(), 4);
        EXPECT_NE(read.at(2), "no reading");
        EXPECT_FALSE(read.at(2).isEmpty());
        const QStringList unread = reportCells(report, *flow, QString::fromLatin1(code) + "2B");
        ASSERT_GE(unread.size(), 4);
        EXPECT_EQ(unread.at(2), "no reading");
        EXPECT_EQ(unread.at(3), "");
        // The preset stays: the rate the pump was set to.
        if (QByteArray(code) != "OERR") {
            EXPECT_FALSE(unread.at(1).isEmpty());
        }
    }
    // No preset of their own: the caption and the overall error.
    for (const QString& key : {QStringLiteral("CHNAME1A"), QStringLiteral("OERR1A")}) {
        const QStringList cells = reportCells(report, *flow, key);
        ASSERT_GE(cells.size(), 2) << key.toStdString();
        EXPECT_EQ(cells.at(1), "") << key.toStdString() << ": " << cells.join('|').toStdString();
    }
    EXPECT_EQ(reportCells(report, *flow, "CHNAME1A").mid(1).join(QString()), "");

    // Dual Flow: stopped in its primary phase, then read in its secondary one.
    auto dualConfig = configWith<CConfigDualFlow>({"10#50#5#15#0#00:00:00"});
    auto dual = std::make_shared<CResultDualFlow>();
    dual->Initialize(0, dualConfig);
    auto dualRuns = useRuns({{1, "D"}});
    dual->ClearNAddInitailMeasurements(dualConfig);
    deliver(dualRuns[0], "0|||m|00:00:10|10.000|3.50|49.875|3.50|True|49.875;");
    dual->StoreValues(tick(), true);
    for (const char* code : {"DSFR", "DSVOL"})
        EXPECT_EQ(reportCells(report, *dual, QString::fromLatin1(code) + "1D").value(2), "no reading")
            << code;
    for (const char* code : {"DPFR", "DPVOL", "OERR"})
        EXPECT_NE(reportCells(report, *dual, QString::fromLatin1(code) + "1D").value(2), "no reading")
            << code;
    dualRuns[0]->setPrimaryVolumeTime("3.5$252");
    deliver(dualRuns[0], "0|48|10.00|m|00:43:12|0|0|48.5|10.00|False|48.5;");
    dual->StoreValues(tick(), true);
    EXPECT_EQ(reportCells(report, *dual, "DSFR1D").value(2), "48.50");

    // PCA: an air bubble, then a re-test of that channel.
    auto pcaConfig = configWith<CConfigPCA>({"1#10#01:00#10#5#0#0#00:00:00", "1#10#01:00#10#5#0#0#00:00:00"});
    auto pca = std::make_shared<CResultPCA>();
    pca->Initialize(0, pcaConfig);
    useRuns({{1, "P"}, {2, "Q"}});
    pca->ClearNAddInitailMeasurements(pcaConfig);
    pca->ResetChannelResult(pca->ChannelStoreData(1));
    for (const QString& key : {QStringLiteral("MEBN1P"), QStringLiteral("MEBN2Q")}) {
        EXPECT_EQ(text(row(pca->ChannelStoreData(key == "MEBN1P" ? 1 : 2), key)), "") << key.toStdString();
        EXPECT_EQ(reportCells(report, *pca, key).mid(1).join(QString()), "") << key.toStdString();
    }
}
