#include "host/Report.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/IReportCanvas.h"
#include "host/IReportFont.h"
#include "host/ReportRichText.h"
#include "host/ReportTableFormat.h"
#include "tests/support/PdfFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace orvex;

namespace {
using Align = ReportTableFormat::Align;

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pageText(const QString& pdf, int page) {
    return run(tool("pdftotext"), {"-raw", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// Word boxes of one page, in points: word -> (xMin, xMax).
QMultiMap<QString, QPair<double, double>> wordBoxes(const QString& pdf, int page) {
    const QString html =
        run(tool("pdftotext"), {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    QMultiMap<QString, QPair<double, double>> out;
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.insert(m.captured(3), {m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return out;
}

QString reviewDir() {
    const QString dir = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/review/host";
    QDir().mkpath(dir);
    return dir;
}

// The result table of a flow result as the result report writes it: ten columns, a header of
// italic-bold captions, rows of description, preset, value, unit, limits and standard.
struct ResultTable {
    QString format, header;
    long W = 0;
};

ResultTable resultTable(Report& report) {
    ResultTable t;
    t.W = (report.PageWidth(7) - 2240) / 6;
    const long R = report.PageWidth(7) - (6 * t.W + 2240);
    t.format = QString("<+560|<_2240|>_%1|>_%2|>_%3|>_%1|>_%1|>_%1|<+!%4|<+560;")
                   .arg(t.W)
                   .arg(t.W + 200)
                   .arg(t.W - 200)
                   .arg(R);
    t.header = "|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b Measurement}|{\\i\\b Unit}|{\\i\\b High "
               "Limit}|{\\i\\b Low Limit}|{\\i\\b Standard};";
    return t;
}
} // namespace

TEST(ReportTableFormat, ColumnSpecifications) {
    struct Case {
        const char* format;
        std::vector<ReportTableFormat::Column> columns;
    } cases[] = {
        {"<+560|<_2240|>_1200|<+!3|<+560;",
         {{Align::Left, true, false, false, 560},
          {Align::Left, false, true, false, 2240},
          {Align::Right, false, true, false, 1200},
          {Align::Left, true, false, true, 3},
          {Align::Left, true, false, false, 560}}},
        {"<9638<!", {{Align::Left, false, false, false, 9638}, {Align::Left, false, false, true, 0}}},
        {"<!9638", {{Align::Left, false, false, true, 9638}}},
        {"|>+!5|^100;", {{Align::Right, true, false, true, 5}, {Align::Centre, false, false, false, 100}}},
        {">_-40;", {{Align::Right, false, true, false, -40}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto cols = ReportTableFormat::parse(c.format).columns();
        ASSERT_EQ(cols.size(), c.columns.size()) << c.format;
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].align, c.columns[i].align) << c.format << " column " << i;
            EXPECT_EQ(cols[i].plain, c.columns[i].plain) << c.format << " column " << i;
            EXPECT_EQ(cols[i].rule, c.columns[i].rule) << c.format << " column " << i;
            EXPECT_EQ(cols[i].rest, c.columns[i].rest) << c.format << " column " << i;
            EXPECT_EQ(cols[i].width, c.columns[i].width) << c.format << " column " << i;
        }
    }
}

TEST(ReportTableFormat, RestColumnTakesWhatTheOthersLeave) {
    EXPECT_EQ(ReportTableFormat::parse("<100|<!0|>200;").widths(1000), (std::vector<long>{100, 700, 200}));
    EXPECT_EQ(ReportTableFormat::parse("<800|<!0|>800;").widths(1000), (std::vector<long>{800, 0, 800}));
    EXPECT_EQ(ReportTableFormat::parse("<9638<!").widths(9638), (std::vector<long>{9638, 0}));
    EXPECT_EQ(ReportTableFormat::parse(">-50|<!;").widths(100), (std::vector<long>{0, 100}));
}

TEST(ReportTableFormat, Rows) {
    EXPECT_TRUE(ReportTableFormat::parseRows("").empty());
    EXPECT_EQ(ReportTableFormat::parseRows(";"), (std::vector<QStringList>{{""}}));
    EXPECT_EQ(ReportTableFormat::parseRows("|a|b;|c;"), (std::vector<QStringList>{{"", "a", "b"}, {"", "c"}}));
    EXPECT_EQ(ReportTableFormat::parseRows("|Quelo4 Plus #1;|x"),
              (std::vector<QStringList>{{"", "Quelo4 Plus #1"}, {"", "x"}}));
}

TEST(ReportRichText, Markup) {
    struct Case {
        const char* text;
        const char* plain;
        int runs;
        bool firstBold, firstItalic;
    } cases[] = {
        {"{\\i\\b Result:}", "Result:", 1, true, true},
        {"{\\b bold} plain", "bold plain", 2, true, false},
        {"a{\\i b{\\b c}}d", "abcd", 4, false, false},
        {"\\{literal\\} \\\\", "{literal} \\", 1, false, false},
        {"{\\xyz unknown}", "unknown", 1, false, false},
        {"{\\b unclosed", "unclosed", 1, true, false},
        {"stray}", "stray", 1, false, false},
        {"   Average flow", "   Average flow", 1, false, false},
        {"{\\b  two blanks}", " two blanks", 1, true, false},
    };
    for (const auto& c : cases) {
        const auto runs = ReportRichText::parse(c.text);
        EXPECT_EQ(ReportRichText::plain(c.text), QString::fromUtf8(c.plain)) << c.text;
        ASSERT_EQ(static_cast<int>(runs.size()), c.runs) << c.text;
        EXPECT_EQ(runs[0].bold, c.firstBold) << c.text;
        EXPECT_EQ(runs[0].italic, c.firstItalic) << c.text;
    }
}

TEST(Report, AreasAndSettings) {
    QTemporaryDir dir;
    Report report(dir.filePath("a.pdf"), 10, 2);
    EXPECT_EQ(report.PageWidth(7), report.PageWidth(-1) - 1120);
    EXPECT_EQ(report.PageLeft(7), report.PageLeft(-1) + 560);
    EXPECT_EQ(report.PageRight(-1), report.PageLeft(-1) + report.PageWidth(-1));
    EXPECT_LT(report.PageRight(7), report.PageRight(-1));
    EXPECT_EQ(report.CurrentY(), report.PageTop(-1));
    EXPECT_EQ(report.Options(), 10);
    EXPECT_EQ(report.ReportMode(), 2);
    report.SetTableStyle(7);
    report.SetTableMode(0);
    report.SetTableLevel(1);
    EXPECT_EQ(report.TableStyle(), 7);
    EXPECT_EQ(report.TableLevel(), 1);
    EXPECT_EQ(report.Translate("Quelo4", "20218::Measurement"), "Measurement");

    auto font = report.Font();
    font->SetSize(7);
    const long small = report.TextHeight("0");
    const long smallWidth = report.TextWidth("00:00:00");
    font->SetSize(14);
    EXPECT_GT(report.TextHeight("0"), small);
    EXPECT_GT(report.TextWidth("00:00:00"), smallWidth);
    EXPECT_EQ(report.TextHeight("a\nb"), 2 * report.TextHeight("a"));
    EXPECT_TRUE(report.finish());
    EXPECT_THROW(report.NewPage(), HostError);
}

TEST(Report, UnwritableFileRaisesTheHostError) {
    try {
        Report report("/nonexistent/dir/report.pdf");
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), hosterr::ReportFileError);
    }
}

TEST(Report, ResultTableRendersInOrderWithItsColumnsAndBreaksPages) {
    if (tool("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("result.pdf");
    long widthW = 0;
    long yAfterFirst = 0;
    {
        Report report(pdf, 2, 0);
        const ResultTable t = resultTable(report);
        widthW = t.W;
        report.AddTable(QString("<%1<!").arg(report.PageWidth(-1)), "", ";");
        report.SetTableStyle(7);
        report.SetTableMode(0);
        report.SetTableLevel(1);
        report.AddTable(t.format, t.header,
                        "|Quelo4 Plus #1;|Channel 1;|   Average flow|500.00|499.87|ml/h|625.00|375.00|ISO;"
                        "|   Volume|20.00|19.95|ml|||;");
        yAfterFirst = report.CurrentY();
        EXPECT_EQ(report.pageCount(), 1);

        // Fill the page to nearly its end, then a table that cannot fit starts page 2.
        QString filler;
        for (int i = 0; i < 200 && report.CurrentY() < report.PageBottom(-1) - 700; ++i)
            report.AddTable(t.format, "", QString("|filler row %1||||||;").arg(i));
        EXPECT_EQ(report.pageCount(), 1);
        report.AddTable(t.format, "", "|Second table first|1|2|ml|||;|Second table second|3|4|ml|||;"
                                      "|Second table third|5|6|ml|||;|Second table fourth|7|8|ml|||;");
        EXPECT_EQ(report.pageCount(), 2);
        EXPECT_LT(report.CurrentY(), yAfterFirst + 2000);
        ASSERT_TRUE(report.finish());
    }

    const QString page1 = pageText(pdf, 1);
    const QStringList inOrder{"Result:", "Preset Value", "Measurement", "Unit", "High Limit", "Low Limit",
                              "Standard", "Quelo4 Plus #1", "Channel 1", "Average flow", "500.00", "499.87",
                              "ml/h", "625.00", "375.00", "ISO", "Volume", "20.00", "19.95"};
    qsizetype at = 0;
    for (const QString& cell : inOrder) {
        const qsizetype found = page1.indexOf(cell, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << cell.toStdString() << "\n" << page1.toStdString();
        at = found + cell.size();
    }
    EXPECT_FALSE(page1.contains("Second table"));
    const QString page2 = pageText(pdf, 2);
    EXPECT_TRUE(page2.contains("Second table first"));
    EXPECT_TRUE(page2.contains("Second table fourth"));

    // Column edges (points = twips / 20): the label column starts after the 560 margin column,
    // value columns are right-aligned at their right edge less the cell padding.
    const auto boxes = wordBoxes(pdf, 1);
    const double left = Report::kMargin / 20.0;
    const double pad = 30 / 20.0;
    ASSERT_TRUE(boxes.contains("Result:"));
    EXPECT_NEAR(boxes.value("Result:").first, left + 560 / 20.0 + pad, 1.5);
    const double presetRight = left + (560 + 2240 + widthW) / 20.0 - pad;
    ASSERT_TRUE(boxes.contains("500.00"));
    EXPECT_NEAR(boxes.value("500.00").second, presetRight, 1.5);
    const double valueRight = presetRight + (widthW + 200) / 20.0;
    ASSERT_TRUE(boxes.contains("499.87"));
    EXPECT_NEAR(boxes.value("499.87").second, valueRight, 1.5);
    const double standardRight = left + (560 + 2240 + 6 * widthW) / 20.0 - pad;
    ASSERT_TRUE(boxes.contains("ISO"));
    EXPECT_NEAR(boxes.value("ISO").second, standardRight, 1.5);

    // A page for review.
    if (!tool("pdftoppm").isEmpty()) {
        const QString png = reviewDir() + "/result-table";
        run(tool("pdftoppm"), {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, png});
        EXPECT_TRUE(QFile::exists(png + ".png"));
    }
}

TEST(Report, DrawingSurfaceDrawsOnThePageAndMovesThePosition) {
    if (tool("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("graph.pdf");
    {
        auto report = std::make_shared<Report>(pdf, 8, 0);
        std::shared_ptr<IReport> asReport = report;
        auto canvas = std::dynamic_pointer_cast<IReportCanvas>(asReport);
        ASSERT_TRUE(canvas);
        const long left = report->PageLeft(-1) + 560;
        const long right = report->PageRight(-1) - 1120;
        const long top = report->CurrentY() + 280;
        const long bottom = top + 3360;
        canvas->SetFillStyle(0);
        canvas->SetFillColor(0xC0C0C0);
        canvas->Rectangle(left + 70, top + 70, right + 70, bottom + 70);
        canvas->SetFillColor(0xFFFFFF);
        canvas->Rectangle(left, top, right, bottom);
        report->Font()->SetName("Arial");
        report->Font()->SetSize(8);
        report->Font()->SetBold(true);
        report->SetTextAlign(1);
        canvas->TextBox("Channel 1 Flow vs Time", left + 140, top + 140, right - left - 140, 300, true, false, false);
        canvas->SetLineStyle(2);
        canvas->Line(left + 980, top + 1500, right - 560, top + 1500);
        canvas->SetLineStyle(0);
        const long angle = canvas->TextAngle();
        canvas->SetTextAngle(900);
        canvas->TextBox("ml/h", left + 100, bottom - 700, 1000, 200, true, false, false);
        canvas->SetTextAngle(angle);
        canvas->SetCurrentY(bottom + 140);
        EXPECT_EQ(report->CurrentY(), bottom + 140);
        report->AddTable("<+560|<_4000;", "", "|After the graph;");
        EXPECT_GT(report->CurrentY(), bottom + 140);
        ASSERT_TRUE(report->finish());
    }
    const QString text = pageText(pdf, 1);
    EXPECT_TRUE(text.contains("Channel 1 Flow vs Time"));
    EXPECT_TRUE(text.contains("After the graph"));
    EXPECT_LT(text.indexOf("Channel 1 Flow vs Time"), text.indexOf("After the graph"));
    if (!tool("pdftoppm").isEmpty()) {
        const QString png = reviewDir() + "/graph-surface";
        run(tool("pdftoppm"), {"-png", "-r", "72", "-singlefile", pdf, png});
        EXPECT_TRUE(QFile::exists(png + ".png"));
    }
}

// An empty row is the spacing a printout leaves between its parts. At the end of a page it must
// not start a page of its own: the report would carry a blank page.
namespace {
// Fills the first page with one-line rows until the next would not fit; answers a row's height.
long fillPage(Report& report, const QString& row) {
    report.AddTable(row, "", "|filler row 0;");
    const long h = report.CurrentY() - report.PageTop(-1);
    for (int i = 1; report.CurrentY() + h <= report.PageBottom(-1); ++i)
        report.AddTable(row, "", QString("|filler row %1;").arg(i));
    return h;
}
} // namespace

TEST(Report, EmptyRowAtThePageEndStartsNoBlankPage) {
    if (tool("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("spacing.pdf");
    const QString row = "<+560|<_4000;";
    const QString spacer = QString("<%1").arg(Report::kPageWidth - 2 * Report::kMargin);
    {
        Report report(pdf, 8, 0);
        const long h = fillPage(report, row);
        ASSERT_EQ(report.pageCount(), 1);

        // The spacing after the last part of the report: no room left for it on the page.
        report.AddTable(spacer, "", ";");
        report.AddTable(spacer, "", ";;");
        EXPECT_EQ(report.pageCount(), 1);
        EXPECT_EQ(report.CurrentY(), report.PageTop(-1)) << "what follows goes to the next page's top";

        // What follows the spacing starts the next page at its top.
        report.AddTable(row, "", "|Next part;");
        EXPECT_EQ(report.pageCount(), 2);
        EXPECT_EQ(report.CurrentY(), report.PageTop(-1) + h);
        ASSERT_TRUE(report.finish());
    }
    EXPECT_TRUE(pageText(pdf, 2).contains("Next part"));

    // Spacing alone at the end of the report leaves no blank last page.
    const QString alone = dir.filePath("spacing-last.pdf");
    {
        Report report(alone, 8, 0);
        fillPage(report, row);
        report.AddTable(spacer, "", ";");
        EXPECT_EQ(report.pageCount(), 1);
        ASSERT_TRUE(report.finish());
    }
    const QString info = run(tool("pdfinfo"), {alone});
    if (!info.isEmpty()) {
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    }
}

// Numbered pages: each page "page n of N" at the foot of its text area, below what the content
// may fill (PageBottom), and nothing of the content moved: the same rows fill the same pages.
// Numbered pages: each page "<document>, run <start> – page n of N" at the foot of its text area,
// below what the content may fill (PageBottom), and nothing of the content moved: the same rows
// fill the same pages. The count comes from a report that only lays the pages out: it writes no
// file and draws nothing, and it counts the pages of tables, text boxes, drawings and explicit
// breaks as the PDF has them.
TEST(Report, NumberedPagesNameTheirRunAndCarryTheirNumberBelowTheContent) {
    QTemporaryDir dir;
    const auto fill = [](Report& report) {
        const ResultTable t = resultTable(report);
        for (int i = 1; i <= 120; ++i) {
            report.AddTable(QString("<%1;").arg(report.PageWidth(-1)), "", QString("row %1;").arg(i));
            if (i % 40 == 0) {
                // A graph box as the printouts draw one, and a result table that wraps its cells.
                if (report.CurrentY() + 3920 > report.PageBottom(-1)) report.NewPage();
                const long top = report.CurrentY() + 280;
                report.Rectangle(report.PageLeft(-1) + 560, top, report.PageRight(-1) - 1120, top + 3360);
                report.Line(report.PageLeft(-1) + 600, top + 100, report.PageRight(-1) - 1200, top + 3000);
                report.TextBox("a graph", report.PageLeft(-1) + 700, top + 140, 3000, 280, true, false,
                               false);
                report.SetCurrentY(top + 3360 + 700);
                report.AddTable(t.format, t.header,
                                "|Channel with a name long enough to wrap over two lines in its cell;"
                                "|   Average flow|500.00|499.87|ml/h|625.00|375.00|ISO;");
            }
        }
        report.NewPage();
        report.AddTable(QString("<%1;").arg(report.PageWidth(-1)), "", "last page;");
    };
    int pages = 0;
    {
        Report count(Report::CountPagesOnly{});
        EXPECT_TRUE(count.countsPagesOnly());
        EXPECT_EQ(count.PageBottom(-1), Report::kPageHeight - Report::kMargin - Report::kPageNumberBand);
        fill(count);
        ASSERT_TRUE(count.finish());
        pages = count.pageCount();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "counting the pages wrote a file";
    ASSERT_GE(pages, 3);
    const QString pdf = dir.filePath("numbered.pdf");
    const QString label = "d.xml, run 2026-12-14 10:37";
    {
        Report report(pdf);
        report.numberPages(pages, label);
        fill(report);
        EXPECT_EQ(report.pageCount(), pages);
        ASSERT_TRUE(report.finish());
    }
    const QString info = run(tool("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages))))
        << info.toStdString();
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(pdf, page);
        const QString line = QString("%1 \u2013 page %2 of %3").arg(label).arg(page).arg(pages);
        EXPECT_TRUE(text.trimmed().endsWith(line)) << line.toStdString() << "\n" << text.toStdString();
    }
    // A document name too long for the line gives way in its middle; the run and the page stay.
    const QString longName = dir.filePath("long.pdf");
    {
        Report report(longName);
        report.numberPages(1, QString(300, 'x') + ".xml, run 2026-12-14 10:37");
        report.AddTable(QString("<%1;").arg(report.PageWidth(-1)), "", "text;");
        ASSERT_TRUE(report.finish());
    }
    const QString foot = pageText(longName, 1).trimmed();
    EXPECT_TRUE(foot.endsWith(".xml, run 2026-12-14 10:37 \u2013 page 1 of 1")) << foot.toStdString();
    EXPECT_TRUE(foot.contains(QChar(0x2026))) << foot.toStdString();
    // Without numbers the content reaches the margin, as before.
    Report plain(dir.filePath("plain.pdf"));
    EXPECT_EQ(plain.PageBottom(-1), Report::kPageHeight - Report::kMargin);
}

namespace {

// The lines of a page's text that hold text.
QStringList pageLines(const QString& pdf, int page) {
    QStringList lines;
    for (const QString& line : pageText(pdf, page).split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

} // namespace

// A table that goes on at the top of the next page carries its heading there: the header rows of
// the call that opened it, the rows of one text above its first caption (the analyzer) and the
// caption row of its block (the row with one text: the result's channel name, marked "(continued)"), whether
// the break falls between the calls that continue it (the result report adds each measurement row alone) or
// inside one call. A blank row ends a block, so the next block's caption is its own; a table without a header
// repeats nothing.
TEST(Report, ATableThatGoesOnToTheNextPageCarriesItsHeadingThere) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("heading.pdf");
    const QString plainFormat = "<2000|<2000;";
    int firstPages = 0;
    {
        Report report(pdf, 2, 0);
        const ResultTable t = resultTable(report);
        // Channel 1 as the report with curves writes it: a call with the header, the analyzer and
        // the channel's caption, then one call a measurement row, until the page is full.
        report.AddTable(t.format, t.header, "|Quelo4 Plus #1;|      Channel #1 SN #00011;");
        int row = 0;
        while (report.pageCount() == 1)
            report.AddTable(t.format, "",
                            QString("|   Measurement %1|1.00|1.01|ml|||Default limits;").arg(++row));
        firstPages = report.pageCount();
        // Channel 2 without curves: a blank row ends the block, its caption row starts the next.
        report.AddTable(t.format, "", ";");
        report.AddTable(t.format, "", "|      Channel #2 SN #00012;");
        while (report.pageCount() == 2)
            report.AddTable(t.format, "", QString("|   Second %1|2.00|2.01|ml|||Default limits;").arg(++row));
        // One call whose rows run over the next page: its own header goes with them.
        report.NewPage();
        QString many;
        for (int i = 1; i <= 90; ++i)
            many += QString("|   Setting %1|1|2|ml|||;").arg(i);
        report.AddTable(t.format, "|{\\b Configuration:}|{\\b Rate};", many);
        // A table without a header: nothing repeats.
        report.NewPage();
        for (int i = 1; i <= 90; ++i)
            report.AddTable(plainFormat, "", QString("plain %1|x;").arg(i));
        ASSERT_TRUE(report.finish());
    }
    ASSERT_EQ(firstPages, 2);
    const QStringList page2 = pageLines(pdf, 2);
    ASSERT_GE(page2.size(), 5);
    EXPECT_TRUE(page2.at(0).startsWith("Result: Preset Value Measurement Unit High Limit Low Limit Standard"))
        << page2.join('\n').toStdString();
    // The analyzer row above the channel's caption heads the rows as well.
    EXPECT_EQ(page2.at(1), "Quelo4 Plus #1");
    // The caption says that its channel's rows go on here (on a line of its own in the narrow
    // caption column).
    EXPECT_EQ(page2.at(2), "Channel #1 SN #00011");
    EXPECT_EQ(page2.at(3), "(continued)");
    EXPECT_TRUE(page2.at(4).startsWith("Measurement ")) << page2.at(4).toStdString();
    // Channel 2's rows on page 3 are headed by its own caption, not channel 1's, under the
    // analyzer both are on.
    const QStringList page3 = pageLines(pdf, 3);
    ASSERT_GE(page3.size(), 5);
    EXPECT_TRUE(page3.at(0).startsWith("Result: ")) << page3.join('\n').toStdString();
    EXPECT_EQ(page3.at(1), "Quelo4 Plus #1");
    EXPECT_EQ(page3.at(2), "Channel #2 SN #00012");
    EXPECT_EQ(page3.at(3), "(continued)");
    EXPECT_TRUE(page3.at(4).startsWith("Second ")) << page3.at(4).toStdString();
    EXPECT_FALSE(page3.join('\n').contains("Channel #1")) << page3.join('\n').toStdString();
    // The one call: its header again above its rows on the next page, and no caption.
    const QStringList page5 = pageLines(pdf, 5);
    ASSERT_GE(page5.size(), 2);
    EXPECT_EQ(page5.at(0), "Configuration: Rate");
    EXPECT_TRUE(page5.at(1).startsWith("Setting ")) << page5.at(1).toStdString();
    // The table without a header goes on with its rows alone.
    const QStringList page7 = pageLines(pdf, 7);
    ASSERT_FALSE(page7.isEmpty());
    EXPECT_TRUE(page7.at(0).startsWith("plain ")) << page7.join('\n').toStdString();
}

// A heading never ends a page: the result's column captions with the analyzer and the channel's
// caption (one call, the rows they head in the calls after it), a title ending in a colon with
// the table it heads in the next call, and a channel's caption that starts a block. Each is put
// at every height near the foot of page 1; the page then ends with a row above the heading, and
// the heading starts page 2 with the first row it heads.
TEST(Report, AHeadingAtThePageFootGoesOverWithTheFirstRowItHeads) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    struct Case {
        const char* name;
        std::function<void(Report&, const ResultTable&)> heading;
        std::function<void(Report&, const ResultTable&)> rows;
        QStringList headingLines; // how a heading's line starts
        QString firstRow;         // how the first row it heads starts
    };
    const QString config = "<+560|<_2240|>_1500|>+!0|<+560;";
    const Case cases[] = {
        {"result heading",
         [](Report& r, const ResultTable& t) {
             r.AddTable(t.format, t.header, "|Quelo4 Plus #2;|      Channel #2 SN #00021;");
         },
         [](Report& r, const ResultTable& t) {
             for (int i = 1; i <= 3; ++i)
                 r.AddTable(t.format, "",
                            QString("|      Measurement %1|1.00|1.01|ml|||Default limits;").arg(i));
         },
         {"Result:", "Quelo4 Plus #2", "Channel #2"},
         "Measurement 1 "},
        {"title",
         [&](Report& r, const ResultTable&) { r.AddTable(config, "", "|{\\i\\b Configuration:};;"); },
         [&](Report& r, const ResultTable&) {
             r.AddTable(config, "|{\\i\\b Channel}|{\\i\\b Rate};", "|1|120;|2|120;|3|120;");
         },
         {"Configuration:", "Channel Rate"},
         "1 120"},
        {"block caption",
         [](Report& r, const ResultTable& t) {
             r.AddTable(t.format, t.header, "|Quelo4 Plus #1;|      Channel #1 SN #00011;");
             r.AddTable(t.format, "", "|      Measurement 0|1.00|1.01|ml|||Default limits;");
             r.AddTable(t.format, "", ";");
             r.AddTable(t.format, "", "|      Channel #3 SN #00013;");
         },
         [](Report& r, const ResultTable& t) {
             for (int i = 1; i <= 3; ++i)
                 r.AddTable(t.format, "",
                            QString("|      Measurement %1|1.00|1.01|ml|||Default limits;").arg(i));
         },
         {"Channel #3"},
         "Measurement 1 "},
    };
    // The writer's layout record, for the check of the page ends that every report test makes.
    qputenv(orvex::test::kReportLayoutSetting, "1");
    const auto headingAtFoot = [](const QString& pdf) {
        QStringList found;
        for (const QString& problem : orvex::test::pdfFitProblems(pdf))
            if (problem.startsWith("ends with a heading")) found << problem;
        return found;
    };
    QTemporaryDir dir;
    {
        // The check sees a heading left at a page's foot: one whose rows were put on the next page.
        const QString orphan = dir.filePath("orphan.pdf");
        {
            Report report(orphan, 2, 0);
            const ResultTable t = resultTable(report);
            report.AddTable(t.format, t.header, "|Quelo4 Plus #2;|      Channel #2 SN #00021;");
            report.NewPage();
            report.AddTable(t.format, "", "|      Measurement 1|1.00|1.01|ml|||Default limits;");
            ASSERT_TRUE(report.finish());
        }
        EXPECT_EQ(headingAtFoot(orphan).size(), 1)
            << orvex::test::pdfFitProblems(orphan).join('\n').toStdString();
    }
    for (const Case& c : cases) {
        // The room left above the foot of page 1 when the heading comes, in twips: from less
        // than the heading needs to room for it and more than one row.
        for (long room = 200; room <= 1600; room += 100) {
            const QString pdf = dir.filePath(QString("%1-%2.pdf").arg(c.name).arg(room));
            {
                Report report(pdf, 2, 0);
                const ResultTable t = resultTable(report);
                int filler = 0;
                while (report.pageCount() == 1 && report.PageBottom(-1) - report.CurrentY() > room)
                    report.AddTable("<4000;", "", QString("filler %1;").arg(++filler));
                c.heading(report, t);
                c.rows(report, t);
                ASSERT_TRUE(report.finish());
            }
            EXPECT_TRUE(headingAtFoot(pdf).isEmpty())
                << c.name << ", " << room << ": " << headingAtFoot(pdf).join('\n').toStdString();
            const QStringList page1 = pageLines(pdf, 1);
            ASSERT_FALSE(page1.isEmpty());
            for (const QString& heading : c.headingLines)
                EXPECT_FALSE(page1.last().startsWith(heading))
                    << c.name << ", " << room << " twips left: page 1 ends with \""
                    << page1.last().toStdString() << "\"";
            // The first row it heads, where it went over to page 2, stands under it there.
            const QStringList page2 = pageLines(pdf, 2);
            const auto firstRow = std::find_if(
                page2.begin(), page2.end(), [&](const QString& line) { return line.startsWith(c.firstRow); });
            if (firstRow != page2.end()) {
                EXPECT_TRUE(
                    std::any_of(page2.begin(), firstRow,
                                [&](const QString& line) { return line.startsWith(c.headingLines.last()); }))
                    << c.name << ", " << room << ": page 2 reads\n"
                    << page2.join('\n').toStdString();
            }
        }
    }
}

// A cell that wraps keeps its indent (the leading blanks of the result's rows) on every line:
// each line of "      Bolus # 2 (under way at the stop)" in a narrow column starts where its
// first word does.
TEST(Report, AWrappedCellKeepsItsIndentOnEveryLine) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("indent.pdf");
    {
        Report report(pdf, 2, 0);
        // The value column takes the rest of the line: no room is left to widen the first.
        report.AddTable("<+560|<1300|>!0;", "", "|      Bolus # 2 (under way at the stop)|5.00;");
        ASSERT_TRUE(report.finish());
    }
    QFile::remove(reviewDir() + "/wrapped-indent.pdf");
    QFile::copy(pdf, reviewDir() + "/wrapped-indent.pdf");
    const QString html = run(tool("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
    // The leftmost word of each line of the cell (the value "5.00" stands in its own column).
    QMap<int, double> lineStarts;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3) == "5.00") continue;
        const int line = qRound(m.captured(2).toDouble());
        const double x = m.captured(1).toDouble();
        lineStarts[line] = lineStarts.contains(line) ? std::min(lineStarts[line], x) : x;
    }
    ASSERT_GE(lineStarts.size(), 2) << html.toStdString();
    const double first = lineStarts.first();
    // Six blanks of an 8-point font: some 13 points from the cell's edge.
    EXPECT_GT(first, (Report::kMargin + 560 + 30) / 20.0 + 8);
    for (auto it = lineStarts.begin(); it != lineStarts.end(); ++it)
        EXPECT_NEAR(it.value(), first, 0.6) << "the line at y " << it.key() << " starts at " << it.value();
}

// A row's caption a little too wide for its column (the PCA result's "Bolus detected in Lockout
// time" among the other rows) wraps at the size of its neighbours and starts where they do: set
// smaller on one line, it stood out of the column, its indent narrower than theirs.
TEST(Report, ACaptionTooWideForItsColumnWrapsAtItsNeighboursSizeAndIndent) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("caption.pdf");
    {
        Report report(pdf, 2, 0);
        const ResultTable t = resultTable(report);
        report.AddTable(t.format, t.header,
                        "|      Average flow|120.00|119.97|ml/h;"
                        "|      Bolus detected in Lockout time||1.00||||Default limits;"
                        "|      Overall percentage error|0.00|0.03|%;");
        ASSERT_TRUE(report.finish());
    }
    QFile::remove(reviewDir() + "/caption-wraps.pdf");
    QFile::copy(pdf, reviewDir() + "/caption-wraps.pdf");
    const QString html = run(tool("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
    struct Box {
        double x = -1, height = 0;
    };
    QMap<QString, Box> first;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!first.contains(m.captured(4)))
            first[m.captured(4)] = {m.captured(1).toDouble(), m.captured(3).toDouble() - m.captured(2).toDouble()};
    }
    for (const char* w : {"Average", "Bolus", "Lockout", "Overall"})
        ASSERT_TRUE(first.contains(w)) << w << "\n" << html.toStdString();
    for (const char* w : {"Bolus", "Overall"}) {
        EXPECT_NEAR(first[w].x, first["Average"].x, 0.3) << w << " starts off its column";
        EXPECT_NEAR(first[w].height, first["Average"].height, 0.1) << w << " is set at another size";
    }
    EXPECT_NEAR(first["Lockout"].height, first["Average"].height, 0.1);
}
