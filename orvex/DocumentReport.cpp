#include "orvex/DocumentReport.h"

#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/MtiList.h"
#include "host/Report.h"
#include "host/TestSetup.h"
#include "orvex/ErrorText.h"
#include "orvex/TestDocument.h"

#include <QFileInfo>
#include <vector>

namespace orvex::app {

namespace {

// A text as one cell of the report's table language, which has no escape for its separators.
QString asCell(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('{'), QStringLiteral("\\{"));
    text.replace(QLatin1Char('}'), QStringLiteral("\\}"));
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    return text;
}

QString propertyOf(const std::shared_ptr<IMti>& record, const char* name) {
    const auto properties = record->Properties();
    const auto p = properties ? properties->Item(QLatin1String(name)) : nullptr;
    return p ? p->Value() : QString();
}

// The records the head names: those with the notes of their run, or every record of a document
// whose records carry no notes at all (written before runs were noted).
std::vector<std::shared_ptr<IMti>> notedRecords(const std::shared_ptr<MtiList>& records) {
    std::vector<std::shared_ptr<IMti>> all, noted;
    if (!records) return noted;
    for (const auto& record : records->Items()) {
        if (!record) continue;
        all.push_back(record);
        if (!propertyOf(record, TestDocument::kRunStart).isEmpty()) noted.push_back(record);
    }
    return noted.empty() ? all : noted;
}

// Every noted record of the document's elements, in their order.
std::vector<std::shared_ptr<IMti>> allNotedRecords(const TestDocument& document) {
    std::vector<std::shared_ptr<IMti>> records;
    for (const auto& element : document.elements())
        for (const auto& record : notedRecords(document.analyzersOf(element)))
            records.push_back(record);
    return records;
}

// "Analyzer COM3: serial 10001, firmware 2.10" for each analyzer of the runs, once each.
QStringList analyzerLines(const TestDocument& document) {
    QStringList analyzers, serials;
    for (const auto& record : allNotedRecords(document)) {
        if (serials.contains(record->SerialNumber())) continue;
        serials << record->SerialNumber();
        const QString com = propertyOf(record, TestDocument::kCom);
        analyzers << QStringLiteral("Analyzer %1: serial %2, firmware %3")
                         .arg(com.isEmpty() ? record->Name() : QStringLiteral("COM") + com,
                              record->SerialNumber(), record->Firmware());
    }
    return analyzers;
}

// The clock's scale of the runs, as the first record that notes one gives it; empty at real time.
QString timeScale(const TestDocument& document) {
    QString scale;
    for (const auto& record : allNotedRecords(document))
        if (scale.isEmpty()) scale = propertyOf(record, TestDocument::kTimeScale);
    return scale;
}

} // namespace

DocumentReport::DocumentReport(const TestDocument& document) : m_document(document) {}

std::pair<QDateTime, QDateTime> DocumentReport::runSpan() const {
    QDateTime start, end;
    for (const auto& record : allNotedRecords(m_document)) {
        const QDateTime from =
            QDateTime::fromString(propertyOf(record, TestDocument::kRunStart), Qt::ISODate);
        const QDateTime to = QDateTime::fromString(propertyOf(record, TestDocument::kRunEnd), Qt::ISODate);
        if (from.isValid() && (!start.isValid() || from < start)) start = from;
        if (to.isValid() && (!end.isValid() || to > end)) end = to;
    }
    return {start, end};
}

QString DocumentReport::documentName() const {
    return m_document.path().isEmpty() ? QStringLiteral("(not saved)")
                                       : QFileInfo(m_document.path()).fileName();
}

QStringList DocumentReport::headLines() const {
    const auto [start, end] = runSpan();
    const auto when = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    // A run at another pace than real time: its wall-clock start and end span less (or more) than
    // the analyzers' times its graphs show.
    const QString scale = timeScale(m_document);
    QStringList lines{QStringLiteral("Run: ") + (start.isValid() && end.isValid()
                                                     ? QStringLiteral("%1 to %2").arg(when(start), when(end))
                                                     : QStringLiteral("none recorded"))};
    if (!scale.isEmpty() && start.isValid())
        lines.front() +=
            QStringLiteral(" (time scale %1: the analyzers' clock ran %1 times as fast as the wall "
                           "clock; the graphs show the analyzers' times)")
                .arg(scale);
    lines << analyzerLines(m_document);
    return lines;
}

void DocumentReport::printHead(Report& report) const {
    const QString width = QStringLiteral("<%1;").arg(report.PageWidth(-1));
    report.AddTable(width, QString(), QStringLiteral("{\\b Test document: %1};").arg(asCell(documentName())));
    for (const QString& line : headLines())
        report.AddTable(width, QString(), asCell(line) + QLatin1Char(';'));
    // Each element's judgement, and what it failed on, where every reader of the report starts.
    const auto& elements = m_document.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        if (const auto filter = element->Filter(); filter && !filter->IncludeInReport()) continue;
        report.AddTable(width, QString(),
                        asCell(TestDocument::judgementLine(static_cast<int>(i), element)) + QLatin1Char(';'));
        for (const QString& note : m_document.verdictNotes(element))
            report.AddTable(QStringLiteral("<+560|<!0;"), QString(),
                            QStringLiteral("|") + asCell(note) + QLatin1Char(';'));
    }
    // A blank row between the head and the first element.
    report.AddTable(width, QString(), QStringLiteral(" ;"));
}

void DocumentReport::printContent(const std::shared_ptr<Report>& report) const {
    printHead(*report);
    const auto& elements = m_document.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        const auto filter = element->Filter();
        if (filter && !filter->IncludeInReport()) continue;
        const auto result = element->Result();
        report->AddTable(QStringLiteral("<%1;").arg(report->PageWidth(-1)), QString(),
                         QStringLiteral("{\\b ") +
                             asCell(TestDocument::judgementLine(static_cast<int>(i), element)) +
                             QStringLiteral("};"));
        // The result's comment next (how a headless run ended, when it did not end by itself),
        // in line with the element's tables: whoever reads the report sees it before the values.
        if (result && !result->Comment().isEmpty())
            for (const QString& line : result->Comment().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                report->AddTable(QStringLiteral("<+560|<!0;"), QString(),
                                 QStringLiteral("|{\\b ") + asCell(line) + QStringLiteral("};"), 0, 0, 0);
        element->PrintReport(report, std::make_shared<TestSetup>(m_document.analyzersOf(element)));
    }
}

int DocumentReport::pages() const {
    const auto count = std::make_shared<Report>(Report::CountPagesOnly{},
                                                TestDocument::kReportLimits | TestDocument::kReportGraphs);
    printContent(count);
    return count->finish() ? count->pageCount() : 0;
}

bool DocumentReport::print(const QString& pdfPath, QString& error) const {
    // Every page names the document and its run, so that a loose page can be put back.
    const auto [start, end] = runSpan();
    const QString name = documentName();
    const QString label =
        start.isValid()
            ? QStringLiteral("%1, run %2").arg(name, start.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            : name;
    try {
        // The pages are counted by a first layout of the same report that draws nothing and writes no
        // file (pages()); the writing numbers them.
        const int pages = this->pages();
        // The PDF's Title names the document and its run, as each page's foot does.
        auto report = std::make_shared<Report>(
            pdfPath, TestDocument::kReportLimits | TestDocument::kReportGraphs, 0, label);
        report->numberPages(pages, label);
        printContent(report);
        if (report->finish()) return true;
        error =
            report->failure().isEmpty()
                ? QStringLiteral("The report %1 could not be written.").arg(pdfPath)
                : QStringLiteral("The report %1 could not be written: %2").arg(pdfPath, report->failure());
    } catch (...) {
        error = QStringLiteral("The report %1 could not be written: %2")
                    .arg(pdfPath, fileFailure(std::current_exception()));
    }
    return false;
}

} // namespace orvex::app
