// Dual Flow runs whose program stands still past what the link server keeps, so that the end of
// the channel (its volume rule met) falls in the seconds the link dropped, with limits on the
// phase figures. Where its change of rate fell in them too, no figure of either phase was
// measured, and the run has no verdict, saying both reasons (the lost seconds, the stop met in
// them), where it failed on the zero its secondary volume started with; the record that met the
// stop is no figure of the primary phase either: the document keeps none of its values, and the
// report and `orvex print` show why each row is not judged in its value's place. Where the change
// was measured, a secondary rate that fails wherever in the lost seconds the end came fails.
#include "graph/data/CDynamicArray.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/ReportText.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace {

using Finished = orvex::test::ProgramRun;
using Orvex = orvex::test::ScaledHostProgram;

constexpr int kEndMs = 240000;
// Real seconds the program stands still: at the scale of 60, ten analyzer minutes, well past the
// link server's claim lapse and the records it then keeps.
constexpr int kStallSeconds = 10;

class LinkLossFigures : public orvex::test::HostRunFixture<> {
protected:
    void TearDown() override { stopAnalyzers(); }

    // Sets the limits of the document's first standard: key, high and low.
    struct Limit {
        const char* key;
        float high;
        float low;
    };
    void setLimits(const QString& doc, const std::vector<Limit>& limits) {
        const auto before = open(doc);
        ASSERT_FALSE(before->elements().empty());
        const auto data = before->elements().front()->Limits();
        const auto standards = data ? data->Standards() : nullptr;
        ASSERT_TRUE(standards && !standards->Items().empty());
        for (const Limit& l : limits) {
            bool set = false;
            for (const auto& limit : standards->Items().front()->Limits())
                if (limit && limit->Key() == QLatin1String(l.key)) {
                    limit->SetValue(0, l.high);
                    limit->SetValue(1, l.low);
                    set = true;
                }
            ASSERT_TRUE(set) << l.key;
        }
        QString error;
        ASSERT_TRUE(before->save(doc, error)) << error.toStdString();
    }

    // Runs the document on the first analyzer's channel 1, standing the program still for
    // kStallSeconds once it measures in its second analyzer minute.
    Finished runWithAStall(const QString& doc) {
        Orvex run(runArguments(doc, QStringLiteral("%1:1=1").arg(ports[0])));
        const QRegularExpression measuring(
            QStringLiteral("channel  1  00:0[1-9]:\\d\\d  volume [^\\n]*running\\n"));
        if (!run.waitForOutput(measuring, 120000)) {
            const Finished early = run.finish(kEndMs);
            ADD_FAILURE() << early.out.toStdString() << early.err.toStdString();
            return early;
        }
        const auto pid = static_cast<pid_t>(run.pid());
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        QThread::msleep(kStallSeconds * 1000);
        EXPECT_EQ(::kill(pid, SIGCONT), 0);
        return run.finish(kEndMs);
    }
};

TEST_F(LinkLossFigures, ADualFlowRunWhoseChangeAndEndWereLostHasNoVerdictAndKeepsNoFigureOfThem) {
    // 20 ml/h for 1 ml (180 s), then 50 ml/h for 1 ml (72 s): change and end inside the ten
    // minutes the program stands still from its second minute on.
    startOwnAnalyzers({"--dual-primary-volume", "1", "--dual-secondary-rate", "50"});
    if (HasFailure()) return;
    const QString doc =
        newDocument(QStringLiteral("dual.xml"), 300, 1, QStringLiteral("20#50#1#1#0#00:00:00"));
    setLimits(doc, {{"DPVOL", 1.05f, 0.95f}, {"DSVOL", 1.05f, 0.95f}, {"DPFR", 5, -5}, {"DSFR", 5, -5}});
    if (HasFailure()) return;
    const Finished f = runWithAStall(doc);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_EQ(f.status, 7) << shown;
    EXPECT_TRUE(f.out.contains(QRegularExpression(QStringLiteral("Element 1 \\([^)]*\\): Not judged\n"))))
        << shown;
    EXPECT_FALSE(f.out.contains(QStringLiteral("failed: "))) << shown;
    // Both reasons, each with its figures: the phase figures over the lost change, the
    // secondary ones at the stop met in the lost seconds.
    const QRegularExpression overLost(QStringLiteral(
        "\n  Channel #1[^\n]*: Primary Flow, [^\n]*Primary Volume[^\n]* not judged: records from "
        "\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d were lost at the link: run the test again\n"));
    const QRegularExpression atTheStop(QStringLiteral(
        "\n  Channel #1[^\n]*: [^\n]*Secondary Volume[^\n]* not judged: the channel reached its "
        "volume between second \\d+ and second (\\d+) \\(\\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d\\), "
        "in seconds lost at the link: run the test again\n"));
    EXPECT_TRUE(overLost.match(f.out).hasMatch()) << shown;
    const auto stop = atTheStop.match(f.out);
    ASSERT_TRUE(stop.hasMatch()) << shown;
    // The end came at 252 s, inside the lost seconds; the record after them met it.
    EXPECT_GT(stop.captured(1).toInt(), 252) << shown;

    const auto reopened = open(doc);
    ASSERT_FALSE(reopened->elements().empty());
    const auto result =
        std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 4);
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    // The change of rate was never seen.
    EXPECT_LT(store->WaveData()->RateChangedAt(), 0);
    const QString suffix = store->ChannelKey().mid(6);
    for (const char* code : {"DPFR", "DPVOL", "DSFR", "DSVOL", "OERR"}) {
        const auto m = store->MeasurementData(QLatin1String(code) + suffix, false);
        ASSERT_TRUE(m) << code;
        EXPECT_EQ(m->Status(), 0) << code;
        EXPECT_TRUE(result->TextInsteadOfValue(*store, *m).startsWith(QStringLiteral("not judged: ")))
            << code;
        // No value of the record that met the stop (its running volume, its average rate) is
        // kept as a figure of a phase.
        EXPECT_EQ(m->StoredValue().toString().replace(',', '.').toDouble(), 0)
            << code << ": " << m->StoredValue().toString().toStdString();
    }

    // The report of the run and `orvex print` of the document say why in each row's place.
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const Finished print = orvex({"print", doc, "-o", printed});
    ASSERT_EQ(print.status, 0) << print.err.toStdString();
    for (const QString& pdf : {doc.chopped(4) + ".pdf", printed}) {
        const QString pages = orvex::test::pdfPageTexts(pdf).join(' ').simplified();
        EXPECT_TRUE(
            pages.contains(QStringLiteral("not judged: the channel reached its volume between second")))
            << pdf.toStdString();
        EXPECT_TRUE(pages.contains(QStringLiteral("): Not judged"))) << pdf.toStdString();
    }
}

TEST_F(LinkLossFigures, ASecondaryRateTooFastWhereverItsLostEndCameFails) {
    // 60 ml/h for 0.5 ml (30 s), then 100 ml/h where 50 is set (limits 47.5 to 52.5) for 10 ml:
    // the change measured before the program stands still, the end (second 390) in the lost
    // seconds. The phase's 10 ml came in at most the seconds from the change to the record that
    // met the stop: some 80 ml/h or more, wherever the end came (it was left not judged, the run
    // without a verdict).
    startOwnAnalyzers({"--dual-primary-volume", "0.5", "--dual-secondary-rate", "100"});
    if (HasFailure()) return;
    const QString doc =
        newDocument(QStringLiteral("fast.xml"), 300, 1, QStringLiteral("60#50#0.5#10#0#00:00:00"));
    setLimits(doc, {{"DSFR", 5, -5}});
    if (HasFailure()) return;
    const Finished f = runWithAStall(doc);
    if (HasFailure()) return;
    const std::string shown = f.out.toStdString() + f.err.toStdString();
    ASSERT_EQ(f.status, 1) << shown;
    EXPECT_TRUE(f.out.contains(QRegularExpression(QStringLiteral("Element 1 \\([^)]*\\): Failed\n"))))
        << shown;
    EXPECT_TRUE(f.out.contains(QRegularExpression(
        QStringLiteral("\n  failed: Channel #1[^\n]*, Secondary Flow \\d+\\.\\d+ ml/h \\(limits 47\\.5"))))
        << shown;
    EXPECT_TRUE(f.out.contains(QRegularExpression(QStringLiteral(
        "\n  channel 1 reached its volume between second \\d+ and second \\d+ \\(\\d\\d:\\d\\d:\\d\\d to "
        "\\d\\d:\\d\\d:\\d\\d\\), in seconds lost at "
        "the link"))))
        << shown;

    const auto reopened = open(doc);
    ASSERT_FALSE(reopened->elements().empty());
    const auto result =
        std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(reopened->elements().front()->Result());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Status(), 2);
    const auto store = result->ReturnChannelDataFMKey(QStringLiteral("CHNAME1"));
    ASSERT_TRUE(store && store->WaveData());
    // The change was measured, before the lost seconds.
    ASSERT_GT(store->WaveData()->RateChangedAt(), 0);
    ASSERT_FALSE(store->WaveData()->Unmeasured().empty());
    EXPECT_LT(store->WaveData()->RateChangedAt(), store->WaveData()->Unmeasured().front().first) << shown;
    const QString suffix = store->ChannelKey().mid(6);
    const auto rate = store->MeasurementData(QStringLiteral("DSFR") + suffix, false);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->Status(), 2);
    EXPECT_EQ(result->TextInsteadOfValue(*store, *rate), QString());
    // Its volume, from 10 ml to the one measured after the lost seconds, is not judged.
    const auto volume = store->MeasurementData(QStringLiteral("DSVOL") + suffix, false);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Status(), 0);
}

} // namespace
