/*
 * Lays out a result as report tables and curves. print goes through the channel stores in order
 * and gathers rows into blocks, each handed to the report in one AddTable call; a channel's last
 * block is placed before its waveforms are asked for, so the curves follow their own rows.
 * tableFormat supplies the column format and header those blocks share. Almost all work runs
 * inside orvex::step, so one failing row or curve does not end the rest of the printout.
 */
#include "plugin/result/ResultReport.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "host/IReport.h"
#include "host/ResultStatus.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ResultFrame.h"

#include <QStringList>

namespace OrvexQuelo4 {

namespace {
// Found in the key of a channel's caption row, the same text by which ResultStorage opens a
// channel on load; here it marks where a channel begins.
const QString kReportChname = QStringLiteral("CHNAME");
} // namespace

void ResultReport::tableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format, QString& header) {
    static const char* const captions[] = {"312::Result:",   "20522::Preset Value", "20218::Measurement",
                                           "29516::Unit",    "20523::High Limit",   "20524::Low Limit",
                                           "20525::Standard"};
    QStringList texts;
    for (const char* caption : captions)
        texts << report->Translate(OrvexQuelo4::MUtils::moduleKey(), QString::fromLatin1(caption), {});
    // Whole-number division leaves a remainder, which goes to a last column so that the columns
    // fill the page width exactly. With a PageWidth(7) of 10000, width is 7760 / 6 = 1293 and rest
    // is 10000 - 9998 = 2.
    const long width = (report->PageWidth(7) - 2240) / 6;
    const long rest = report->PageWidth(7) - (6 * width + 2240);
    // The leading bar leaves the 560 margin column empty, so the seven captions fall on the 2240
    // column and the six after it. The join closes each caption's brace but the last, which the
    // final text closes.
    header = QStringLiteral("|{\\i\\b ") + texts.join(QStringLiteral("}|{\\i\\b ")) + QStringLiteral("};");
    format = QStringLiteral("<+560|<_2240");
    // The 200 added to one column is taken from the next, so the six still add up to 6 * width and
    // rest stays right.
    for (long v : {width, width + 200, width - 200, width, width, width})
        format += QStringLiteral("|>_") + QString::number(v);
    format += QStringLiteral("|<+!") + QString::number(rest) + QStringLiteral("|<+560;");
}

void ResultReport::print(const std::shared_ptr<orvex::IReport>& report,
                         const std::shared_ptr<orvex::ITestSetup>& setup, const char* wc) {
    if (!report) return;
    orvex::step(wc, [&] {
        report->AddTable(QStringLiteral("<") + QString::number(report->PageWidth(-1)) + QStringLiteral("<!"),
                         QString(), QStringLiteral(";"), 0, 0, 0);
    });
    if (m_result.Status() == orvex::resultstatus::kAborted) return;
    const int32_t n = m_result.ChnMeasurementCount();
    if (n < 1) return;
    QString format;
    QString header;
    orvex::step(wc, [&] { m_result.CreateTableFormat(report, format, header); });
    bool withHeader = true;
    // Starting at 0 makes the first channel with a nonzero analyzer number print the analyzer
    // line. Channels on analyzers 1, 1, 2 get it before the first and the third.
    int32_t lastAnalyzer = 0;
    const auto curves = [&] { return (report->ContentFlags() & 8) != 0; };
    // The rows of one call go on one page together: a block's rows (a bolus and its values) are
    // gathered into the call of the row that begins it, so that a page break never parts them.
    QString pending;
    const auto placePending = [&] {
        if (pending.isEmpty()) return;
        report->SetTableStyle(7);
        report->SetTableMode(0);
        report->SetTableLevel(1);
        report->AddTable(format, withHeader ? header : QString(), pending, 0, 0, 0);
        // Cleared only once AddTable has returned: if that call fails, the header is still due and
        // the rows are still pending.
        withHeader = false;
        pending.clear();
    };
    // Channels count from 1; slot 0 of the stores is a placeholder, as ResultStorage::load sets it
    // up.
    for (int32_t i = 1; i <= n; ++i) {
        const ResultFrame::StorePtr store = m_result.stores()[static_cast<size_t>(i)];
        if (!store) continue;
        for (const ResultFrame::MeasurementPtr& m : store->MeasurementColl()) {
            orvex::step(wc, [&] {
                // A value that is no measurement says so, as the window's grid does.
                QString body = m->CreateReportBody(
                    report, store->ArchivedData() ? QString() : m_result.TextInsteadOfValue(*store, *m));
                if (body.isEmpty()) return;
                if (!pending.isEmpty() && m_result.reportRowJoinsTheOneBefore(m->Key())) {
                    pending += body;
                    return;
                }
                // The earlier block must be placed before the caption row changes withHeader or
                // reads CurrentY, or it would get the wrong header and the rule would be drawn at
                // the wrong height.
                placePending();
                if (m->Key().contains(kReportChname, Qt::CaseSensitive)) {
                    orvex::step(wc, [&] {
                        const int32_t analyzer = MUtils::ReturnInstrumentNo(setup, m->Key());
                        if (analyzer != lastAnalyzer) {
                            // Put in front of the caption in the same text, so the analyzer line
                            // and its channel go out in one call.
                            body = QStringLiteral("|Quelo4 Plus #") + QString::number(analyzer) +
                                   QLatin1Char(';') + body;
                            lastAnalyzer = analyzer;
                        }
                    });
                    if (curves()) {
                        // With curves, the previous channel's table was interrupted by its
                        // waveforms, so this channel's rows need the header again.
                        withHeader = true;
                    } else {
                        orvex::step(wc, [&] {
                            const long x1 = report->CurrentX() + report->PageLeft(-1);
                            const long y = report->CurrentY() + 50;
                            const long x2 = report->CurrentX() + report->PageLeft(-1) + report->PageWidth(-1);
                            // Both ends share one y, so the frame is a horizontal line across the
                            // full width, 50 below the current position.
                            report->DrawFrame(x1, y, x2, y);
                        });
                        report->AddTable(format, QString(), QStringLiteral(";"), 0, 0, 0);
                    }
                }
                // Held back rather than printed, since following rows may still join it; the next
                // row that does not join, or the end of the channel, places it.
                pending = body;
            });
        }
        orvex::step(wc, placePending);
        orvex::step(wc, [&] {
            if (!curves()) return;
            m_result.PrintWaveform(report, i, setup);
            report->AddTable(format, QString(), QStringLiteral(";"), 0, 0, 0);
        });
    }
}

// The early returns leave only the first step, so the closing line is added even when no curve is
// printed.
void ResultReport::printWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                                 const std::shared_ptr<orvex::ITestSetup>& setup) {
    using Curve = ResultFrame::WaveformCurve;
    const QByteArray where = m_result.where("PrintWaveform");
    const char* w = where.constData();
    const Curve curve = m_result.m_family.curve;
    orvex::step(w, [&] {
        const auto wave = m_result.ReturnKeyIndexWaveData(QString(), index, false);
        if (!wave) return;
        // This test also decides over the averaged curve below: a main buffer that fails it ends
        // the step before the average is looked at.
        if (curve == Curve::Pressure ? !wave->FlowCurveOnReport() : wave->Count() == 0) return;
        const auto store = m_result.ChannelStoreData(index);
        const QString name = store ? store->Name() : QString();
        // A step of its own, so that a failure in the averaged curve does not cost the main one.
        if (m_result.m_family.averageBuffer)
            orvex::step(w, [&] {
                const auto avg = m_result.ReturnKeyIndexWaveData(QString(), index, true);
                if (!avg || !avg->FlowCurveOnReport()) return;
                PrintReportOptions o;
                o.blnAvgFlow = true;
                o.sChannelName = name;
                avg->PrintReport(report, setup, o);
            });
        // Tested only after the averaged curve, which therefore does not depend on the report
        // showing curves.
        if ((report->ContentFlags() & 8) == 0) return;
        PrintReportOptions o;
        o.sChannelName = name;
        switch (curve) {
        case Curve::Flow:
            o.blnTrump = wave->TrumpetCurveOnReport();
            break;
        case Curve::Pressure:
            o.blnOcclTest = true;
            o.msPressUnit = m_result.presUnit();
            o.lCurveType = 1;
            break;
        case Curve::Basal:
            o.blnBasal = true;
            break;
        }
        wave->PrintReport(report, setup, o);
    });
    // The flow tests close without the "!" column the other tests' closing line has.
    const QString close = QLatin1String(curve == Curve::Flow ? "<" : "<!");
    orvex::step(w, [&] {
        report->AddTable(close + QString::number(report->PageWidth(-1)), QString(), QStringLiteral(";"), 0, 0,
                         0);
    });
}

} // namespace OrvexQuelo4
