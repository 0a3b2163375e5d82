// What a run that did not pass says of each channel is what happened to it, through `orvex run`
// against the simulated analyzers: a volume the user's stop cut short is no failure of the pump,
// and a channel an alarm stopped before its first reading has the alarm as its one reason. Each
// in the output, the stored document, the run's report and the document printed again.
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/result/ResultFrame.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostRunFixture.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Finished = orvex::test::ProgramRun;
using Orvex = orvex::test::ScaledHostProgram;
using orvex::test::HeadlessRun;

class VerdictReasons : public orvex::test::HostRunFixture<> {
protected:
    // The document with the volume limit of each of `keys` set to 5 % either side of its preset.
    void limitVolumes(const QString& doc, const QStringList& keys) {
        QString xml = QString::fromUtf8(orvex::test::fileBytes(doc));
        for (const QString& key : keys) {
            const QRegularExpression limit(QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\"[^>]*/>").arg(key));
            ASSERT_TRUE(xml.contains(limit)) << key.toStdString() << "\n" << xml.toStdString();
            xml.replace(limit, QStringLiteral("<Limit Key=\"%1\" Unit=\"ml\" Expression=\"X+(X*Y%)\" High=\"5\" "
                                              "Low=\"-5\" />")
                                   .arg(key));
        }
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, xml.toUtf8()));
    }

    // The stored status of the row `code` of test channel 1.
    static long statusOf(orvex::app::TestDocument& doc, const QString& code) {
        auto result = std::dynamic_pointer_cast<OrvexQuelo4::ResultFrame>(doc.elements().front()->Result());
        if (!result) return -1;
        const auto store = result->ReturnChannelDataFMKey("CHNAME1");
        const auto m = store ? store->MeasurementData(code + QStringLiteral("1") + store->Name(), false) : nullptr;
        return m ? m->Status() : -1;
    }

    // The volume the simulated channel 1 of the first analyzer has delivered in the test it runs,
    // in mL; -1 while it runs none (the volume of an ended test stays on view).
    static double delivered() {
        static const QRegularExpression volume(QStringLiteral("^state=running .*\\bvolume=(\\d+\\.\\d+)"));
        const auto m = volume.match(simulator().channelInfo(comPorts().at(0), 1));
        return m.hasMatch() ? m.captured(1).toDouble() : -1;
    }
};

// A run the user's stop (Ctrl-C, SIGTERM) broke off is Aborted, and a volume that the stop cut
// short is not judged against a limit set on the volume the row sets, which only a run to its end
// delivers: Flow's Volume, PCA's Total volume, Dual Flow's Primary Volume in its primary phase and
// its Secondary Volume in the second. Before, "failed: Channel #1 SN #00011, Primary Volume 0.040
// ml (limits 0.095 to 0.105 ml ...)" stood under "Aborted", and the document kept it failed. A
// volume the channel reached by its own rule is judged: the primary one of a channel in its
// secondary phase, and every volume of a run that went to its end.
TEST_F(VerdictReasons, AVolumeTheUsersStopCutShortIsNotJudged) {
    struct Case {
        const char* name;
        int type;
        const char* row;
        QStringList limited;  // the volume rows given a limit of 5 %
        double stopAtMl;      // the stop once the pump has delivered this much; < 0: none
        int signal;
        QStringList notJudged; // rows left not judged
        QStringList judged;    // rows judged (passed or failed)
    } cases[] = {
        {"Flow, stopped", 100, "120#20#0#00:00:00", {"VOL"}, 0.3, SIGTERM, {"VOL"}, {"MAVGFR"}},
        {"Flow, to its end", 100, "600#0.5#0#00:00:00", {"VOL"}, -1, 0, {}, {"VOL", "MAVGFR"}},
        {"Dual Flow, stopped in its primary phase", 300, "20#50#2#20#0#00:00:00", {"DPVOL", "DSVOL"}, 0.1, SIGTERM,
         {"DPVOL", "DSVOL"}, {"DPFR"}},
        {"Dual Flow, stopped in its secondary phase", 300, "20#50#2#20#0#00:00:00", {"DPVOL", "DSVOL"}, 2.3, SIGINT,
         {"DSVOL"}, {"DPVOL", "DPFR"}},
        {"Dual Flow, to its end", 300, "20#50#2#0.5#0#00:00:00", {"DPVOL", "DSVOL"}, -1, 0, {}, {"DPVOL", "DSVOL"}},
        {"PCA, stopped", 400, "0#10#00:30#20#1#0#0#00:00:00", {"MEBTV"}, 0.1, SIGTERM, {"MEBTV"}, {"MEBFR"}},
    };
    // The Dual Flow pumps go over to 50 mL/h after 2 mL, as the Dual Flow rows here say.
    startOwnAnalyzers({"--dual-primary-volume", "2", "--dual-secondary-rate", "50"});
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = QStringLiteral("cut-%1").arg(&c - cases);
        const QString doc = newDocument(base + ".xml", c.type, 1, c.row);
        limitVolumes(doc, c.limited);
        if (HasFatalFailure()) return;
        Orvex run(runArguments(doc, HeadlessRun::channelArgument(ports, 1)));
        Finished f;
        if (c.stopAtMl >= 0) {
            QElapsedTimer waited;
            waited.start();
            double ml = -1;
            while ((ml = delivered()) < c.stopAtMl && waited.elapsed() < 120000)
                QThread::msleep(20);
            ASSERT_GE(ml, c.stopAtMl) << run.output().toStdString();
            run.signal(c.signal);
            f = run.finish();
        } else {
            f = run.finish();
        }
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        if (c.stopAtMl >= 0) {
            EXPECT_EQ(f.status, 128 + c.signal) << shown;
            EXPECT_TRUE(f.out.contains(QRegularExpression(": Aborted \\(interrupted by SIG(TERM|INT) at [^\\n]*\\)\\n  "
                                                          "no measurement failed its limits\\n")))
                << shown;
            EXPECT_FALSE(f.out.contains("failed: ")) << shown;
        }
        const auto reopened = open(doc);
        ASSERT_EQ(reopened->elements().size(), 1u);
        for (const QString& code : c.notJudged)
            EXPECT_EQ(statusOf(*reopened, code), 0) << code.toStdString() << "\n" << shown;
        for (const QString& code : c.judged) {
            const long status = statusOf(*reopened, code);
            EXPECT_TRUE(status == 1 || status == 2) << code.toStdString() << ": " << status << "\n" << shown;
        }
        if (c.stopAtMl < 0) continue;
        const QString printed = dir.filePath(base + "-printed.pdf");
        const Finished print = orvex({"print", doc, "-o", printed});
        ASSERT_EQ(print.status, 0) << print.err.toStdString();
        for (const QString& pdf : {doc.chopped(4) + ".pdf", printed}) {
            const QString head = orvex::test::pdfPageTexts(pdf).value(0).simplified();
            EXPECT_TRUE(head.contains("Aborted")) << pdf.toStdString() << "\n" << head.toStdString();
            EXPECT_FALSE(head.contains("failed: ")) << pdf.toStdString() << "\n" << head.toStdString();
        }
        orvex::test::pdfPagesAsPng(doc.chopped(4) + ".pdf",
                                   orvex::test::screenshotDir("e2e") + "/" + QString::fromLatin1(c.name).replace(' ', '-'));
    }
}

// An analyzer's alarm in a channel's first record (an air lock as the channel starts): the
// channel has one reason, the alarm, in the output and the report's head. Before, it was also
// said to have "waited for its pump: no reading", and a Dual Flow channel also "phase not
// reached: no reading: Channel #1 SN #00011 (a), Secondary Flow, Secondary Volume", and a PCA
// channel "failed: ... Basal flow rate 0.00 ml/h". The event sent to the simulated channel
// before the run is in its first record.
TEST_F(VerdictReasons, AChannelAnAlarmStoppedBeforeItsFirstReadingHasTheAlarmAsItsOneReason) {
    startOwnAnalyzers({"--dual-primary-volume", "2"});
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        int type;
        const char* row;
    } cases[] = {
        {"Flow", 100, "120#2#0#00:00:00"},
        {"Dual Flow", 300, "20#50#2#1#0#00:00:00"},
        {"PCA", 400, "0#10#00:30#2#1#0#0#00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = newDocument(QStringLiteral("airlock-%1.xml").arg(&c - cases), c.type, 1, c.row);
        ASSERT_TRUE(simulator().injectEvent(ports[0], 1, 'a'));
        const Finished f = orvex({"run", doc, "--ports", QString::number(ports[0]), "--channels",
                                  QStringLiteral("%1:1=1").arg(ports[0])});
        const std::string shown = f.out.toStdString() + f.err.toStdString();
        EXPECT_EQ(f.status, 1) << shown;
        const QString reason =
            QStringLiteral("stopped by an air lock: Channel #1 SN #00011 before its first reading, not tested again");
        EXPECT_TRUE(f.out.contains(QStringLiteral(": Failed\n  ") + reason +
                                   "\n  no measurement failed its limits, the test failed for a channel an alarm "
                                   "stopped\n"))
            << shown;
        const QString printed = doc.chopped(4) + "-printed.pdf";
        const Finished print = orvex({"print", doc, "-o", printed});
        ASSERT_EQ(print.status, 0) << print.err.toStdString();
        for (const QString& pdf : {doc.chopped(4) + ".pdf", printed}) {
            const QString head = orvex::test::pdfPageTexts(pdf).value(0).simplified();
            EXPECT_TRUE(head.contains(reason)) << pdf.toStdString() << "\n" << head.toStdString();
            for (const char* other : {"waited for its pump", "phase not reached", "failed: "})
                EXPECT_FALSE(head.contains(other)) << pdf.toStdString() << "\n" << head.toStdString();
        }
        for (const char* other : {"waited for its pump", "phase not reached", "failed: "})
            EXPECT_FALSE(f.out.contains(other)) << shown;
    }
}

} // namespace
