// `orvex run` of each test type, run in this process as the program's main runs it, against the
// simulated analyzers (the simulator's own serial-number layout) and against an analyzer peer of
// the test's own that answers "[SN ,12345 ,FW,1.23]". For every run the judgement the test
// guide window showed when the run ended, the judgement the program printed, the Status stored
// in the document and the judgement in the report are one and the same; the report shows the
// limits of each measurement with their standard and the analyzer row of the channel; the
// document keeps the analyzer the run was identified on.
#include "host/IMeasurement.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/MtiList.h"
#include "host/ProgressLog.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgToolbar.h"
#include "orvex/PlugInLoader.h"
#include "orvex/Program.h"
#include "orvex/TestDocument.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/PdfFit.h"
#include "tests/support/PlainPeer.h"
#include "tests/support/PrintedReport.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Simulated seconds per real second, for the analyzers and for the program's clock.
constexpr double kScale = 60;
constexpr int kPeerCom = 211;

// One blank between words: a cell may wrap its text over lines.
QString pdfText(const QString& pdf) {
    return orvex::test::pdfText(pdf).simplified();
}

// What the test guide window shows when it goes: its run state and its judgement. As the run's
// driver presses Next (or Back) on the ended run, the window is kept as a screenshot and every
// text of it must show whole.
class GuideWatch : public QObject {
public:
    explicit GuideWatch(QString shotName) : m_shotName(std::move(shotName)) { qApp->installEventFilter(this); }
    ~GuideWatch() override { qApp->removeEventFilter(this); }
    QList<long> judgements;
    QList<long> runStates;
    int shots = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Hide && event->type() != QEvent::Show) return false;
        auto* window = qobject_cast<QWidget*>(object);
        if (!window || !window->isWindow()) return false;
        auto* toolbar = window->findChild<orvex::XTgToolbar*>();
        if (!toolbar) return false;
        if (event->type() == QEvent::Show) {
            for (int id : {int(orvex::XTgToolbar::Next), int(orvex::XTgToolbar::Back)}) {
                if (!toolbar->hasButton(id) || m_watched.contains(toolbar->Item(id))) continue;
                m_watched << toolbar->Item(id);
                connect(toolbar->Item(id), &QAbstractButton::pressed, this, [this, window, toolbar] {
                    if (shots > 0 || toolbar->RunState() != 2) return;
                    ++shots;
                    orvex::test::screenshot(*window, "verdict", m_shotName);
                });
            }
            return false;
        }
        judgements << toolbar->StatusPanel()->Result();
        runStates << toolbar->RunState();
        return false;
    }

private:
    QString m_shotName;
    QList<QObject*> m_watched;
};

struct TypeCase {
    const char* name;
    long testId;
    const char* row;
    QStringList runArguments;
    // Limit texts the report shows beside the measurements (preset ± 25 %); the Occlusion
    // standard's limits have no values.
    QStringList limitTexts;
    // The row on the other analyzer, when it is not `row`.
    const char* peerRow = nullptr;
};

const TypeCase kCases[] = {
    {"Flow", 100, "120#1#0#00:00:00", {}, {"150.00", "90.00"}},
    {"Occlusion", 200, "100", {}, {}},
    {"DualFlow", 300, "20#80#0.5#0.5#0#00:00:00", {}, {"25.00", "15.00"}},
    // Set to a basal rate of 30 mL/h: the simulator's pump gives 10, the peer's 15.
    // The other analyzer's pump marks no pause after a bolus, and the window's demand button
    // stays off after its first one: the second demand is not given, and the run goes on at the
    // basal rate. Its total is 2 mL, reached in six clock minutes, where 10 mL took forty.
    {"Pca",
     400,
     "1#30#01:00#10#5#0#0#00:00:00",
     {"--trigger", "30,200"},
     {"37.50", "22.50"},
     "1#30#01:00#2#5#0#0#00:00:00"},
};

class OrvexRunOutcome : public ::testing::TestWithParam<TypeCase> {
protected:
    static void SetUpTestSuite() {
        // The plug-in reads the clock's scale when it first runs, in this process.
        qputenv("ORVEX_TIME_SCALE", QByteArray::number(kScale));
        // The report writer keeps its layout beside each PDF, for the fit check.
        qputenv(orvex::test::kReportLayoutSetting, "1");
    }

    // The plug-in, loaded into this process to open the documents the runs wrote.
    static std::shared_ptr<orvex::IPlugIn> plugIn() { return orvex::test::loadedPlugIn(); }

    // `orvex new` and `orvex run` of the case's type on one channel of the COM port; then every
    // check of what the run left. Returns the judgement printed.
    QString runAndCheck(int com, const QString& serial, const QString& firmware, bool peer = false) {
        const TypeCase& c = GetParam();
        // For review: the report in build/review/verdict; the window as the run ended in
        // build/screenshots/verdict.
        const QDir review(orvex::test::reviewDir("verdict"));
        const QString stem =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_suite()->name())
                .section(u'/', -1) +
            "-" + c.name;
        auto keep = [&](const QString& from, const QString& name) {
            QFile::remove(review.filePath(name));
            QFile::copy(from, review.filePath(name));
        };
        const QString doc = dir.filePath(QStringLiteral("%1.xml").arg(c.name));
        QStringList make = {"new", "--type", QString::number(c.testId), "--channels", "1", "-o", doc};
        make << "--row" << (peer && c.peerRow ? c.peerRow : c.row);
        EXPECT_EQ(program(make), 0) << err.toStdString();

        GuideWatch watch(stem + "-guide");
        const int status = program(QStringList{"run", doc, "--ports", QString::number(com), "--channels",
                                               QStringLiteral("%1:1=1").arg(com), "--screenshots"} +
                                   c.runArguments);
        keep(dir.filePath(QStringLiteral("%1.pdf").arg(c.name)), stem + ".pdf");
        EXPECT_EQ(watch.shots, 1) << "the window was not seen as the run ended";
        // Every cell of the report shows whole, inside the page's text area.
        orvex::test::expectPdfFits(dir.filePath(QStringLiteral("%1.pdf").arg(c.name)), stem);

        // The judgement printed.
        const auto printed = QRegularExpression("Element 1 \\((.+)\\): (Passed|Failed)\\n").match(out);
        if (!printed.hasMatch()) {
            ADD_FAILURE() << "no judgement printed:\n" << out.toStdString() << err.toStdString();
            return {};
        }
        const QString title = printed.captured(1);
        const QString verdict = printed.captured(2);
        // Ran to its end: 0 when it passed, 1 when it failed.
        EXPECT_EQ(status, verdict == QLatin1String("Failed") ? 1 : 0)
            << out.toStdString() << err.toStdString();

        // The window's judgement when it went, at the end of the run.
        EXPECT_EQ(watch.runStates, QList<long>{2});
        EXPECT_EQ(watch.judgements.size(), 1);
        if (!watch.judgements.isEmpty()) {
            EXPECT_EQ(orvex::app::TestDocument::statusText(watch.judgements.last()).toStdString(),
                      verdict.toStdString())
                << "the test guide window showed another judgement than the one printed";
        }

        // The Status stored.
        orvex::app::TestDocument reopened(plugIn());
        QString error;
        EXPECT_TRUE(reopened.load(doc, error)) << error.toStdString();
        if (reopened.elements().size() == 1) {
            const auto element = reopened.elements().front();
            const auto result = element->Result();
            EXPECT_TRUE(result);
            if (result) {
                EXPECT_EQ(orvex::app::TestDocument::statusText(result->Status()).toStdString(),
                          verdict.toStdString());
                expectFailedMeasurementsNamed(*result, dir.filePath(QStringLiteral("%1.pdf").arg(c.name)));
            }
            // The analyzer the run was identified on, kept with the document.
            const auto analyzers = reopened.analyzersOf(element);
            EXPECT_TRUE(analyzers && analyzers->Count() == 1);
            if (analyzers && analyzers->Count() == 1) {
                const auto record = analyzers->Items().front();
                EXPECT_EQ(record->Name().toStdString(), "Quelo-4 Plus #1");
                EXPECT_EQ(record->SerialNumber().toStdString(), serial.toStdString());
                EXPECT_EQ(record->Firmware().toStdString(), firmware.toStdString());
            }
        } else {
            ADD_FAILURE() << "the document holds " << reopened.elements().size() << " elements";
        }

        // The report: the judgement, the analyzer row, the limits with their standard.
        expectPagesNameTheirRun(dir.filePath(QStringLiteral("%1.pdf").arg(c.name)),
                                QStringLiteral("%1.xml").arg(c.name));
        const QString text = pdfText(dir.filePath(QStringLiteral("%1.pdf").arg(c.name)));
        EXPECT_FALSE(text.isEmpty()) << "no report text (pdftotext)";
        const QString heading = QStringLiteral("Element 1 (%1): %2").arg(title, verdict);
        EXPECT_TRUE(text.contains(heading)) << heading.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains("Quelo4 Plus #1")) << text.toStdString();
        // The captions stand in the column header with limits or without; the standard's name
        // and the limit values only beside measurements that were printed with their limits.
        for (const char* caption : {"High Limit", "Low Limit", "Standard", "Default limits"})
            EXPECT_TRUE(text.contains(caption)) << caption << "\n" << text.toStdString();
        for (const QString& limit : c.limitTexts)
            EXPECT_TRUE(text.contains(limit)) << limit.toStdString() << "\n" << text.toStdString();
        // The report again from the document as it was opened: the same analyzer row.
        const QString again = dir.filePath(QStringLiteral("%1-reopened.pdf").arg(c.name));
        EXPECT_TRUE(reopened.printReport(again, error)) << error.toStdString();
        EXPECT_TRUE(pdfText(again).contains("Quelo4 Plus #1")) << pdfText(again).toStdString();
        return verdict;
    }

    // A run that did not pass says what failed, in its output under the judgement and on the
    // report's first page under the head's judgement, in the same words: one line for each
    // measurement the document stores as failed, with the channel, the value, its unit and the
    // limits it failed.
    void expectFailedMeasurementsNamed(orvex::IResultData& result, const QString& pdf) {
        const QString firstPage = orvex::test::pdfPageTexts(pdf).value(0).simplified();
        QString channel;
        int failed = 0;
        for (long i = 1; i <= result.MeasurementCount(); ++i) {
            const auto m = result.Measurement(orvex::Variant(static_cast<int32_t>(i)));
            if (!m) continue;
            if (m->Key().startsWith("CHNAME")) channel = m->Description().trimmed();
            if (m->Status() != 2) continue;
            ++failed;
            QString caption = m->Description().trimmed();
            if (caption.endsWith(':')) caption.chop(1);
            const QString start =
                QStringLiteral("  failed: %1, %2 %3 %4 (")
                    .arg(channel, caption, m->Value().toString().trimmed(), m->Unit().trimmed());
            const qsizetype at = out.indexOf(start);
            ASSERT_GE(at, 0) << start.toStdString() << "\n" << out.toStdString();
            const QString line = out.mid(at, out.indexOf('\n', at) - at);
            EXPECT_TRUE(line.contains("limit")) << line.toStdString();
            EXPECT_TRUE(firstPage.contains(line.simplified())) << line.toStdString() << "\n"
                                                               << firstPage.toStdString();
        }
        EXPECT_EQ(out.count("  failed: "), failed) << out.toStdString();
        if (result.Status() == 2) {
            EXPECT_GT(failed, 0) << "failed, and no measurement stored as failed";
        }
        if (result.Status() == 1) {
            EXPECT_FALSE(firstPage.contains("failed: ")) << firstPage.toStdString();
        }
    }

    // Every page names the document and its run beside its number, so that a loose page can be
    // traced: "<document>, run <date> <time> – page n of N" at its foot.
    static void expectPagesNameTheirRun(const QString& pdf, const QString& document) {
        const QStringList pages = orvex::test::pdfPageTexts(pdf);
        ASSERT_FALSE(pages.isEmpty());
        for (int p = 0; p < pages.size(); ++p) {
            const QRegularExpression foot(
                QStringLiteral("%1, run \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \u2013 page %2 of %3$")
                    .arg(QRegularExpression::escape(document))
                    .arg(p + 1)
                    .arg(pages.size()));
            EXPECT_TRUE(pages.at(p).trimmed().contains(foot)) << p + 1 << "\n" << pages.at(p).toStdString();
        }
    }

    int program(const QStringList& arguments) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        const int status = orvex::app::Program::run(arguments, o, e);
        o.flush();
        e.flush();
        return status;
    }

    QTemporaryDir dir;
    QString out, err;
};

// The simulated analyzer in its own layout ("[SN ,10001 FW:V2.10]"). Its pumps deliver what they
// are set to, but the PCA row asks for three times its basal rate: that run fails its limits.
class OnTheSimulator : public orvex::test::SimulatorSuite<OrvexRunOutcome> {
protected:
    static void SetUpTestSuite() {
        OrvexRunOutcome::SetUpTestSuite();
        startAnalyzers(1, kScale, {"--dual-primary-volume", "0.5", "--dual-secondary-rate", "80"});
    }
};

TEST_P(OnTheSimulator, WindowPrintedStoredAndReportedJudgementsAgree) {
    ASSERT_TRUE(analyzers);
    const QString verdict = runAndCheck(analyzers->comPorts().front(), "10001", "2.10");
    // A PCA run with demands at 30 s and 200 s that fails its limits.
    if (GetParam().testId == 400) {
        EXPECT_EQ(verdict.toStdString(), "Failed");
    }
}

INSTANTIATE_TEST_SUITE_P(EachType, OnTheSimulator, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another analyzer: its serial answers carry no "FW:V", and its pumps deliver half as much
// again as they are set to, so that every rate fails its ±25 % limits.
class OnAnotherAnalyzer : public OrvexRunOutcome {
protected:
    static void SetUpTestSuite() {
        OrvexRunOutcome::SetUpTestSuite();
        orvex::test::PlainPeer::Options options;
        options.scale = kScale;
        options.layout = orvex::test::PlainPeer::Layout::Fields;
        options.serial = "12345";
        options.firmware = "1.23";
        options.rateFactor = 1.5;
        lab = new orvex::test::PlainPeerLab(kPeerCom, options);
        ASSERT_TRUE(lab->started());
        ASSERT_EQ(lab->peer().analyzerSerialReply(), "[SN ,12345 ,FW,1.23]");
    }
    static void TearDownTestSuite() {
        delete lab;
        lab = nullptr;
    }
    static inline orvex::test::PlainPeerLab* lab = nullptr;
};

TEST_P(OnAnotherAnalyzer, IdentifiedRunAndJudgedAlike) {
    ASSERT_TRUE(lab && lab->started());
    const QString verdict = runAndCheck(kPeerCom, "12345", "1.23", true);
    if (GetParam().testId != 200) {
        EXPECT_EQ(verdict.toStdString(), "Failed");
    }
}

INSTANTIATE_TEST_SUITE_P(EachType, OnAnotherAnalyzer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
