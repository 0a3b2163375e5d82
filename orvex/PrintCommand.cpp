/*
 * Prints the report of a document that the caller has already loaded. run() asks refusal() first
 * and writes nothing when that gives a reason; otherwise the document prints itself to the path
 * from output(). Both take the path from output(), so the file checked is the file written. The
 * exit status tells a refused target from a write that failed.
 */
#include "orvex/PrintCommand.h"

#include "orvex/CommandLine.h"
#include "orvex/DocumentFile.h"
#include "orvex/ExitStatus.h"
#include "orvex/HeadlessRunner.h"
#include "orvex/OutputClash.h"
#include "orvex/TestDocument.h"

#include <QDir>
#include <QFileInfo>

namespace orvex::app {

PrintCommand::PrintCommand(const TestDocument& document, const CommandLine& options, QTextStream& out,
                           QTextStream& err)
    : m_document(document), m_options(options), m_out(out), m_err(err) {}

// A relative -o is taken from the current directory, not from the document's folder.
QString PrintCommand::output() const {
    if (!m_options.output.isEmpty()) return QFileInfo(m_options.output).absoluteFilePath();
    return QFileInfo(m_options.document)
        .absoluteDir()
        .filePath(HeadlessRunner::reportFileOf(m_options.document));
}

// The checks against the command's own inputs come before m_options.force is looked at, so --force
// does not lift them.
QString PrintCommand::refusal() const {
    const QString pdf = output();
    const QString document = QFileInfo(m_options.document).absoluteFilePath();
    // A document named like its report (flow.pdf) is printed beside itself only with -o.
    if (replaces(pdf, document))
        return QStringLiteral("the report %1 would be written over the test document %2%3: give -o another "
                              "name")
            .arg(pdf, document,
                 QDir::cleanPath(pdf) == QDir::cleanPath(document) ? QString() : howItLeadsThere(pdf));
    for (const ProgramInput& input : programInputs())
        if (replaces(pdf, input.path))
            return QStringLiteral("the report %1 would be written over %2 %3: give -o another name")
                .arg(pdf, QString::fromLatin1(input.what), input.path);
    // Only a report is replaced without a word: a test document (with its results or not) or any
    // other file at -o goes only with --force, as a typing slip in -o would lose it.
    const QFileInfo target(pdf);
    // An empty file has nothing to lose. A folder at that path is not refused here but left to
    // printReport().
    if (m_options.force || !target.exists() || target.isDir() || target.size() == 0 ||
        DocumentFile::isReport(pdf))
        return QString();
    const QString loses = TestDocument::whatSavingOverLoses(pdf);
    // The wording depends on the text from whatSavingOverLoses(): one that starts with "holds " is
    // used as it is, an empty one means a test document without results, and any other is taken as
    // a foreign file. Changing that opening word there would change the message here.
    const QString what = loses.startsWith(QLatin1String("holds ")) ? loses
                         : loses.isEmpty() ? QStringLiteral("is a test document, not a report")
                                           : QStringLiteral("is not a report (not a PDF file)");
    return QStringLiteral(
               "%1 %2; print would replace it with the report: give -o another name, or add --force "
               "to replace it")
        .arg(pdf, what);
    return QString();
}

int PrintCommand::run() {
    if (const QString why = refusal(); !why.isEmpty()) {
        m_err << "orvex: " << why << "; nothing was printed" << Qt::endl;
        return exitstatus::kUsage;
    }
    QString error;
    if (!m_document.printReport(output(), error)) {
        m_err << "orvex: " << error << Qt::endl;
        return exitstatus::kOutputFailed;
    }
    m_out << "Report: " << output() << Qt::endl;
    return exitstatus::kDone;
}

} // namespace orvex::app
