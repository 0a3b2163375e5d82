// Damaged stored documents through the host program and the real plug-in: what cannot be read
// whole is refused with a message that names what and why, and is never saved over; a damaged
// count does not make the open build what it counts.
#include "graph/data/CDynamicArray.h"
#include "host/ITestElement.h"
#include "orvex/Program.h"
#include "orvex/TestDocument.h"
#include "platform/listview/ListView.h"
#include "plugin/result/CResultDualFlow.h"
#include "plugin/result/CResultFlow.h"
#include "plugin/views/XResultDualFlow.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using orvex::app::TestDocument;
using orvex::test::fileBytes;
using orvex::test::loadedPlugIn;
using orvex::test::runHostProgram;

namespace {

// A Flow document with two channel rows, as `orvex new` writes it.
QString flowDocument() {
    TestDocument doc(loadedPlugIn());
    QString error;
    EXPECT_TRUE(doc.addTest(100, 2, QStringLiteral("100#20#0#00:00:00"), error)) << error.toStdString();
    return doc.xml();
}

// The Flow document with a stored result of channels 1 ("Pump A") and 2 ("Pump B"): both
// waveforms of each, channel 2's instant one `samples` long.
QByteArray flowResultDocument(int samples) {
    const QString values = QStringLiteral("100|101|99");
    QString result = QStringLiteral("<ResultItem MTI=\"0\"><Status Value=\"1\"/>");
    for (const QString& name : {QStringLiteral("Pump A"), QStringLiteral("Pump B")})
        result += QStringLiteral("<Measurement Key=\"CHNAME%1%2\"><Description>%2</Description>"
                                 "<Value Type=\"5\"> </Value><Status Value=\"0\"/></Measurement>")
                      .arg(name == QLatin1String("Pump A") ? 1 : 2)
                      .arg(name);
    QString many(samples > 0 ? samples - 1 : 0, QLatin1Char('|'));
    many.prepend(QLatin1Char('5'));
    result += "<WaveformData><Values>" + values + "</Values></WaveformData>";
    result += "<WaveformData><Values>" + many + "</Values></WaveformData>";
    result += "<WaveformData1><Values>" + values + "</Values></WaveformData1>";
    result += "<WaveformData1><Values>" + values + "</Values></WaveformData1>";
    result += QStringLiteral("</ResultItem>");
    QString text = flowDocument();
    text.replace(QStringLiteral("</TestElement>"), result + QStringLiteral("</TestElement>"));
    return text.toUtf8();
}

class StoredDocument : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(loadedPlugIn()) << "the plug-in cannot be loaded"; }
    QTemporaryDir dir;
};

} // namespace

// A stored waveform longer than a waveform may hold is refused, and the document with it: the open
// names the channel and the cap, and nothing is saved (before, the save went through without the
// waveform).
TEST_F(StoredDocument, AWaveformBeyondTheSampleCapRefusesTheDocumentNamingTheChannel) {
    const QString doc = dir.filePath("long.xml");
    ASSERT_TRUE(orvex::test::writeFileBytes(doc, flowResultDocument(3)));
    const orvex::test::ProgramRun fine = runHostProgram({"save", doc, "-o", dir.filePath("fine.xml")});
    ASSERT_EQ(fine.status, 0) << fine.err.toStdString();
    EXPECT_EQ(fileBytes(dir.filePath("fine.xml")).count("<WaveformData"), 4);

    ASSERT_TRUE(orvex::test::writeFileBytes(doc, flowResultDocument(CDynamicArray::kMaxStoredSamples + 1)));
    const QByteArray before = fileBytes(doc);
    const orvex::test::ProgramRun saved = runHostProgram({"save", doc, "-o", dir.filePath("again.xml")});
    EXPECT_EQ(saved.status, orvex::app::Program::kDocument) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains("cannot be read whole: channel 2 (Pump B)")) << saved.err.toStdString();
    EXPECT_TRUE(saved.err.contains("4000001 samples, more than the 4000000 a waveform may hold"))
        << saved.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("again.xml")));

    // A run, which would save over the document, does not start.
    const orvex::test::ProgramRun run = runHostProgram({"run", doc, "--ports", "40", "--channels", "40:1=1"});
    EXPECT_EQ(run.status, orvex::app::Program::kDocument) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("): starting"));
    EXPECT_EQ(fileBytes(doc), before);
}

// A damaged channel count: the open does not build a channel for every number of it, and the
// document saves again with the rows it has. (Before, two thousand million counted channels took
// the machine's memory.) How fast it opens is measured in docs/MEASUREMENTS.md; the deadline
// here only ends a run that has gone wrong.
TEST_F(StoredDocument, ADamagedChannelCountOpensWithTheRowsThereAre) {
    for (const bool withResult : {false, true}) {
        QString text = withResult ? QString::fromUtf8(flowResultDocument(3)) : flowDocument();
        ASSERT_TRUE(text.contains("<TotalChannels>2</TotalChannels>"));
        text.replace("<TotalChannels>2</TotalChannels>", "<TotalChannels>2000000000</TotalChannels>");
        const QString doc = dir.filePath("damaged.xml");
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, text.toUtf8()));

        QElapsedTimer opening;
        opening.start();
        TestDocument opened(loadedPlugIn());
        QString error;
        ASSERT_TRUE(opened.load(doc, error)) << error.toStdString();
        EXPECT_LT(opening.elapsed(), 60000);
        ASSERT_EQ(opened.elements().size(), 1u);
        if (withResult) {
            const auto result = std::dynamic_pointer_cast<CResultFlow>(opened.elements().front()->Result());
            ASSERT_TRUE(result);
            EXPECT_EQ(result->ChnMeasurementCount(), 2);
        }
        EXPECT_TRUE(opened.xml().contains("<TotalChannels>2</TotalChannels>"));
    }
}

// Documents an earlier version stored from window runs, printed with `orvex print`: they mark
// nothing of what a channel measured beyond its waveform, and the report tells from that alone. A
// Flow channel whose pump never started (its waveform holds only the sample it starts with) and
// one lost before its first reading print "no reading" in their value cells, as the window's grid
// says; before, their rows read "Average flow 120.00 0.00 ml/h 150.00 90.00 Default limits" and
// "Overall percentage error 0.0 %", and the head said "no measurement failed its limits" beside the
// Failed verdict without what failed. A re-tested PCA channel's "Bolus average" heading prints
// as empty as the other channel's (a bare "0" stood there). Their pages are kept as pictures.
TEST_F(StoredDocument, AnEarlierDocumentPrintsNoReadingWhereAChannelMeasuredNothing) {
    const QString documents =
        qEnvironmentVariable("ORVEX_SOURCE_DIR") + QStringLiteral("/tests/e2e/documents/");
    struct Case {
        const char* name;
        const char* file;
        bool lost;         // channel 2's caption marked lost, as the earlier version stored it
        QStringList says;  // on the first page, spaces as in the simplified text
        QStringList never; // anywhere
    } cases[] = {
        {"pump never started",
         "earlier-pump-never-started.xml",
         false,
         {"waited for its pump: no reading: Channel #2 SN #00012",
          "no measurement failed its limits, the test failed for no reading",
          "Average flow 120.00 no reading 150.00 90.00 Default limits", "Min instant flow 120.00 no reading",
          "Overall percentage error no reading"},
         {"0.00 ml/h", " 0.0 %"}},
        {"lost before its first reading",
         "earlier-pump-never-started.xml",
         true,
         {"lost with no reading: Channel #2 SN #00012",
          "no measurement failed its limits, the test failed for no reading",
          "Average flow 120.00 no reading 150.00 90.00 Default limits",
          "Overall percentage error no reading"},
         {"0.00 ml/h", " 0.0 %", "waited for its pump"}},
        {"PCA re-test", "earlier-pca-retest.xml", false, {}, {"Bolus average 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile source(documents + QString::fromLatin1(c.file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
        QByteArray bytes = source.readAll();
        if (c.lost)
            bytes.replace("<Description>Channel #2 SN #00012</Description>",
                          "<Description>Channel #2 SN #00012 (lost)</Description>");
        const QString base = QStringLiteral("earlier-%1").arg(&c - cases);
        const QString doc = dir.filePath(base + ".xml");
        QFile copy(doc);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        copy.close();
        const QString pdf = dir.filePath(base + ".pdf");
        const auto printed = runHostProgram({"print", doc, "-o", pdf});
        ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        const QStringList pages = orvex::test::pdfPageTexts(pdf);
        ASSERT_FALSE(pages.isEmpty());
        const QString all = pages.join(QLatin1Char('\n')).simplified();
        for (const QString& text : c.says)
            EXPECT_TRUE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
        for (const QString& text : c.never)
            EXPECT_FALSE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
        if (QByteArray(c.file).contains("pca")) {
            // Each channel's "Bolus average" line holds its caption alone.
            int headings = 0;
            for (const QString& page : pages)
                for (const QString& line : page.split(QLatin1Char('\n')))
                    if (line.simplified().startsWith("Bolus average")) {
                        EXPECT_EQ(line.simplified(), "Bolus average");
                        ++headings;
                    }
            EXPECT_EQ(headings, 2);
        }
        orvex::test::pdfPagesAsPng(pdf, orvex::test::screenshotDir("no-reading") + "/" +
                                            QString::fromLatin1(c.name).replace(' ', '-'));
    }
}

// A document the previous version stored of a headless Flow run whose channel 1 an air bubble
// stopped 63 s in, at 2.10 of its 20 ml, not tested again: it was stored passed, the channel's
// caption marked " (b)". Printed now it is no pass, and its head names the channel, the alarm,
// when and how far it got, as a run now says it; the values stay as they were measured.
TEST_F(StoredDocument, AnEarlierDocumentWithAChannelAnAlarmStoppedPrintsItAsNoPass) {
    const QString fixture =
        qEnvironmentVariable("ORVEX_SOURCE_DIR") + QStringLiteral("/tests/e2e/documents/earlier-air-bubble.xml");
    const QString doc = dir.filePath("earlier-air-bubble.xml");
    ASSERT_TRUE(QFile::copy(fixture, doc)) << fixture.toStdString();
    ASSERT_TRUE(QString::fromUtf8(fileBytes(doc)).contains("<Description>Channel #1 SN #00011 (b)</Description>"));
    const QString pdf = dir.filePath("earlier-air-bubble.pdf");
    const auto printed = runHostProgram({"print", doc, "-o", pdf});
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    const QString head = orvex::test::pdfPageTexts(pdf).value(0).simplified();
    EXPECT_TRUE(head.contains("Element 1 (Flow test): Failed")) << head.toStdString();
    EXPECT_TRUE(head.contains(
        "stopped by an air bubble: Channel #1 SN #00011 at 00:01:03 (2.10 of 20.00 ml), not tested again"))
        << head.toStdString();
    EXPECT_TRUE(head.contains("no measurement failed its limits, the test failed for a channel an alarm stopped"))
        << head.toStdString();
    EXPECT_TRUE(head.contains("Channel #1 SN #00011 (b)")) << head.toStdString();
    EXPECT_FALSE(head.contains("Channel #2 SN #00012, stopped")) << head.toStdString();
    // Opened in the program: the same judgement.
    TestDocument opened(loadedPlugIn());
    QString error;
    ASSERT_TRUE(opened.load(doc, error)) << error.toStdString();
    EXPECT_EQ(opened.elements().front()->Result()->Status(), 2);
    orvex::test::pdfPagesAsPng(pdf, orvex::test::screenshotDir("e2e") + "/earlier-air-bubble");
}

// Which channels measured is read from what they measured (their waveforms), not from whether
// their values were judged. A Dual Flow document an earlier `orvex run` stored with the passing
// values kept as not judged (status 0), channel 1 failed on its Secondary Flow, channel 2 measured
// (20.04 / 50.67 ml/h, 5.02 / 0.38 ml): its head said "waited for its pump: no reading: Channel
// #2 SN #00012" above channel 2's values. And a channel whose pump never started is named so
// also in a document without a standard, whose values no limit judged.
TEST_F(StoredDocument, AChannelIsSaidToHaveWaitedForItsPumpOnlyWhenItMeasuredNothing) {
    const QString documents = qEnvironmentVariable("ORVEX_SOURCE_DIR") + QStringLiteral("/tests/e2e/documents/");
    struct Case {
        const char* name;
        const char* file;
        bool withoutStandard; // the document's standard taken out
        QStringList says;     // on the first page, spaces as in the simplified text
        QStringList never;    // anywhere
    } cases[] = {
        {"measured values kept not judged",
         "earlier-dualflow-measured-status-0.xml",
         false,
         {"Element 1 (Dual Flow rate test): Failed",
          "failed: Channel #1 SN #00011, Secondary Flow 72.00 ml/h (limits 37.50 to 62.50 ml/h, Default limits)",
          "Primary Flow 20.00 20.04 ml/h", "Secondary Flow 50.00 50.67 ml/h", "Primary Volume 1.00 5.02 ml",
          "Secondary Volume 1.00 0.38 ml"},
         {"waited for its pump", "no reading", "phase not reached"}},
        {"a pump that never started, no standard",
         "earlier-pump-never-started.xml",
         true,
         {"waited for its pump: no reading: Channel #2 SN #00012",
          "no measurement failed its limits, the test failed for no reading"},
         {"Channel #1 SN #00011, waited", "waited for its pump: no reading: Channel #1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QString::fromUtf8(fileBytes(documents + QString::fromLatin1(c.file)));
        ASSERT_FALSE(text.isEmpty()) << c.file;
        if (c.withoutStandard) {
            const QRegularExpression standard(QStringLiteral("<Standard .*</Standard>"),
                                              QRegularExpression::DotMatchesEverythingOption);
            ASSERT_TRUE(text.contains(standard));
            text.remove(standard);
        }
        const QString base = QStringLiteral("waited-%1").arg(&c - cases);
        const QString doc = dir.filePath(base + ".xml");
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, text.toUtf8()));
        const QString pdf = dir.filePath(base + ".pdf");
        const auto printed = runHostProgram({"print", doc, "-o", pdf});
        ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        const QStringList pages = orvex::test::pdfPageTexts(pdf);
        ASSERT_FALSE(pages.isEmpty());
        const QString head = pages.first().simplified();
        const QString all = pages.join(QLatin1Char('\n')).simplified();
        for (const QString& says : c.says)
            EXPECT_TRUE(head.contains(says)) << says.toStdString() << "\n" << head.toStdString();
        for (const QString& never : c.never)
            EXPECT_FALSE(all.contains(never)) << never.toStdString() << "\n" << all.toStdString();
        orvex::test::pdfPagesAsPng(pdf, orvex::test::screenshotDir("no-reading") + "/" +
                                            QString::fromLatin1(c.name).replace(' ', '-'));
    }
}

// A Dual Flow document of the form an earlier version stored, without the change of rate its
// waveform keeps now: from a run of 20 mL/h for 0.2 mL, then 50 mL/h for 0.2 mL (the simulator
// following the row) that passed, its "RateChange" taken out. Its measured secondary phase prints
// its values in the report (`orvex print`) and shows them in the result grid; both said "no
// reading", from the missing change alone, under a "Passed" head. The same document with its
// secondary rows at the zeros a run starts them with, as an earlier version stored a phase never
// reached, says "no reading" there.
TEST_F(StoredDocument, AnEarlierDualFlowDocumentShowsTheSecondaryPhaseItMeasured) {
    const QString fixture = qEnvironmentVariable("ORVEX_SOURCE_DIR") +
                            QStringLiteral("/tests/e2e/documents/earlier-dualflow-secondary-measured.xml");
    struct Case {
        const char* name;
        bool zeroed;
        QStringList says; // in the report, spaces as in the simplified text
        const char* flow; // the grid's value cells
        const char* volume;
    } cases[] = {
        {"measured", false, {"Secondary Flow 50.00 49.92 ml/h", "Secondary Volume 0.20 0.21 ml"}, "49.92 ml/h", "0.21 ml"},
        {"never reached",
         true,
         {"Secondary Flow 50.00 no reading", "Secondary Volume 0.20 no reading"},
         "no reading",
         "no reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile source(fixture);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << fixture.toStdString();
        QString text = QString::fromUtf8(source.readAll());
        ASSERT_FALSE(text.contains("RateChange"));
        if (c.zeroed) {
            const QRegularExpression secondaryValue(
                QStringLiteral("(<Measurement Key=\"DS(?:FR|VOL)1[^\"]*\">(?:(?!</Measurement>).)*<Value Type=\"\\d+\">)[^<]*"),
                QRegularExpression::DotMatchesEverythingOption);
            QList<QRegularExpressionMatch> values;
            for (auto it = secondaryValue.globalMatch(text); it.hasNext();)
                values.prepend(it.next());
            ASSERT_EQ(values.size(), 2);
            for (const QRegularExpressionMatch& value : values)
                text.replace(value.capturedEnd(1), value.capturedEnd(0) - value.capturedEnd(1), QStringLiteral("0.00"));
        }
        const QString doc = dir.filePath(QStringLiteral("earlier-dual-%1.xml").arg(&c - cases));
        ASSERT_TRUE(orvex::test::writeFileBytes(doc, text.toUtf8()));
        const QString pdf = dir.filePath(QStringLiteral("earlier-dual-%1.pdf").arg(&c - cases));
        const auto printed = runHostProgram({"print", doc, "-o", pdf});
        ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        const QString all = orvex::test::pdfPageTexts(pdf).join(QLatin1Char('\n')).simplified();
        for (const QString& says : c.says)
            EXPECT_TRUE(all.contains(says)) << says.toStdString() << "\n" << all.toStdString();
        if (!c.zeroed) {
            EXPECT_FALSE(all.contains("no reading")) << all.toStdString();
        }

        TestDocument opened(loadedPlugIn());
        QString error;
        ASSERT_TRUE(opened.load(doc, error)) << error.toStdString();
        ASSERT_EQ(opened.elements().size(), 1u);
        const auto element = opened.elements().front();
        const auto result = std::dynamic_pointer_cast<CResultDualFlow>(element->Result());
        ASSERT_TRUE(result);
        const auto store = result->ChannelStoreData(1);
        ASSERT_TRUE(store);
        OrvexQuelo4::XResultDualFlow grid;
        grid.Initialize(element);
        grid.ShowTestResult(result);
        const auto cell = [&](const char* code) {
            const QString key = QString::fromLatin1(code) + store->ChannelKey().mid(6);
            auto* row = grid.lvwResult()->row(key);
            return row ? row->cell(QStringLiteral("val")).text() : QStringLiteral("(no row %1)").arg(key);
        };
        EXPECT_EQ(cell("DSFR"), QString::fromLatin1(c.flow));
        EXPECT_EQ(cell("DSVOL"), QString::fromLatin1(c.volume));
        EXPECT_NE(cell("DPFR"), "no reading");
        if (!c.zeroed) {
            orvex::test::screenshot(grid, "no-reading", "earlier-dualflow-grid");
        }
    }
}

// PCA documents an earlier version stored, printed with `orvex print`: a channel that completed no
// bolus prints "no bolus" for its bolus averages, beside the one bolus its stop cut short "no bolus
// ended", where they printed "0 sec", "0.00 ml/h" and "0.00 ml" as readings beside the standard;
// a channel with a completed bolus prints its averages. Told from the rows the documents keep.
TEST_F(StoredDocument, AnEarlierPcaDocumentSaysWhereNoBolusWasAveraged) {
    const QString documents =
        qEnvironmentVariable("ORVEX_SOURCE_DIR") + QStringLiteral("/tests/e2e/documents/");
    struct Case {
        const char* file;
        QStringList lines; // whole lines of the pages, spaces as in the simplified text
    } cases[] = {
        // Both channels without a bolus (their pumps answered no demand).
        {"earlier-pca-retest.xml",
         {"----->Duration no bolus Default limits", "----->Flow rate no bolus Default limits",
          "----->Volume no bolus Default limits"}},
        // Channel 1 with a bolus of 30 s, channel 2 stopped in its first bolus.
        {"earlier-pca-boluses.xml",
         {"----->Duration 30 sec Default limits", "----->Flow rate 150.00 ml/h Default limits",
          "----->Volume 1.25 ml Default limits", "----->Duration no bolus ended Default limits",
          "----->Volume no bolus ended Default limits", "----->Duration 24 sec", "----->Volume 2.00 ml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString pdf = dir.filePath(QString::fromLatin1(c.file).replace(".xml", ".pdf"));
        const auto printed = runHostProgram({"print", documents + QString::fromLatin1(c.file), "-o", pdf});
        ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
        QStringList lines;
        for (const QString& page : orvex::test::pdfPageTexts(pdf))
            for (const QString& line : page.split(QLatin1Char('\n')))
                lines << line.simplified();
        for (const QString& line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join('\n').toStdString();
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QRegularExpression("^----->(Duration 0 sec|Flow rate 0\\.00|Volume 0\\.00)")))
                << line.toStdString();
        orvex::test::pdfPagesAsPng(pdf, orvex::test::screenshotDir("no-reading") + "/" +
                                            QString::fromLatin1(c.file).replace(".xml", ""));
    }
}
