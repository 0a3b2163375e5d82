#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace orvex {
class Report;
} // namespace orvex

namespace orvex::app {

class TestDocument;

// The printed report of a test document (TestDocument::printReport says what it holds): the
// head with the runs and their analyzers and each element's judgement, then each element in the
// report with its result's comment and its own pages.
class DocumentReport {
public:
    explicit DocumentReport(const TestDocument& document);

    bool print(const QString& pdfPath, QString& error) const;
    // The pages the report takes, from a layout that draws nothing and writes no file.
    int pages() const;

private:
    // The report's head: the document's name, the runs' start and end, each analyzer, the
    // elements' judgements.
    void printHead(Report& report) const;
    // The head's lines under the document's name: the run, then each analyzer.
    QStringList headLines() const;
    // The report's content, head and elements, into the writer.
    void printContent(const std::shared_ptr<Report>& report) const;
    // The earliest start and the latest end of the elements' last runs, as their analyzer
    // records note them; invalid when none is noted.
    std::pair<QDateTime, QDateTime> runSpan() const;
    // The document's file name, or "(not saved)".
    QString documentName() const;

    const TestDocument& m_document;
};

} // namespace orvex::app
