#include "orvex/RunOutputs.h"

#include "common/TerminationSignals.h"
#include "host/CallBack.h"
#include "host/IDialog.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "host/SafeFile.h"
#include "orvex/CommandLine.h"
#include "orvex/ErrorText.h"
#include "orvex/MadeFolders.h"
#include "orvex/OutputClash.h"
#include "orvex/Program.h"
#include "orvex/TestDocument.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace orvex::app {

namespace {

constexpr int kRunnerTwipsPerPixel = 15;

// What an output that was not written leaves where it goes: a file that is there stays as it was;
// where there was none, none is made.
QString untouched(const QString& path) {
    return QFileInfo::exists(path) ? QStringLiteral("the file there is as it was")
                                   : QStringLiteral("none was there before");
}

} // namespace

RunOutputs::RunOutputs(TestDocument& document, const CommandLine& options, QTextStream& out, QTextStream& err)
    : m_document(document), m_options(options), m_out(out), m_err(err) {}

QString RunOutputs::folder() const {
    // As the user spelt them: the writes resolve every link and ".." as the system does, where
    // removing ".." as text could lead another way.
    if (!m_options.outDir.isEmpty()) return SafeFile::absolute(m_options.outDir);
    const QString document = SafeFile::absolute(m_options.document);
    return document.left(document.lastIndexOf(QLatin1Char('/')));
}

QString RunOutputs::documentOutput() const {
    if (m_options.outDir.isEmpty()) return SafeFile::absolute(m_options.document);
    return folder() + QLatin1Char('/') + QFileInfo(m_options.document).fileName();
}

QString RunOutputs::reportFileOf(const QString& document) {
    return QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
}

QString RunOutputs::reportOutput() const {
    return folder() + QLatin1Char('/') + reportFileOf(m_options.document);
}

QStringList RunOutputs::fallbackFolders() const {
    QStringList folders;
    const QString own = QFileInfo(m_options.document).absolutePath();
    for (const QString& candidate : {own, QDir::homePath(), QDir::tempPath()}) {
        const QString path = QDir(candidate).absolutePath();
        if (path != folder() && !folders.contains(path)) folders << path;
    }
    return folders;
}

bool RunOutputs::check() {
    QString reason;
    if (!MadeFolders::make(folder(), &reason)) {
        m_err << "orvex: the folder " << folder() << " cannot be made: " << reason << "; no test was run"
              << Qt::endl;
        return false;
    }
    // The document and the report must be writable where they go before any channel starts: found
    // only after the run, the measured data would have nowhere to go.
    for (const QString& output : {documentOutput(), reportOutput()}) {
        QString reason;
        if (SafeFile::canWrite(output, reason)) continue;
        // A link is written where it leads: that folder is the one that cannot be written.
        const QString target = SafeFile::targetOf(output);
        const QString where = target.left(target.lastIndexOf(QLatin1Char('/')));
        if (SafeFile::entryOf(output) == target)
            m_err << "orvex: " << QFileInfo(output).fileName() << " cannot be written in the folder "
                  << folder() << ": " << reason << "; no test was run" << Qt::endl;
        else
            m_err << "orvex: " << QFileInfo(output).fileName() << " leads to " << target
                  << ", which cannot be written in the folder "
                  << (where.isEmpty() ? QStringLiteral("/") : where) << ": " << reason << "; no test was run"
                  << Qt::endl;
        return false;
    }
    return true;
}

int RunOutputs::refuseOutputsOverInputs() {
    const QString document = SafeFile::absolute(m_options.document);
    const QFileInfo info(document);
    // The report takes the document's name with ".pdf": a document named so would be replaced by
    // it, the measurements with it (with --out, the result document as soon as it was written).
    if (reportFileOf(document) == info.fileName() &&
        (replaces(reportOutput(), document) || replaces(reportOutput(), documentOutput()))) {
        m_err << "orvex: the report of " << document << " would be written over the test document itself ("
              << reportOutput() << "): a report takes the document's name with \".pdf\". Give the document "
              << "a name that does not end in \".pdf\" (mv " << info.fileName() << " "
              << info.completeBaseName() << ".xml) and run that; no test was run" << Qt::endl;
        return Program::kUsage;
    }
    // A link (or another name of the file) where the report goes leads it onto the document the
    // run reads, or onto the result document it writes: the test and every result would go.
    for (const QString& target : {document, documentOutput()}) {
        if (!replaces(reportOutput(), target)) continue;
        m_err << "orvex: the report " << reportOutput() << " would be written over the "
              << (target == document ? "test document " : "result document ") << target
              << howItLeadsThere(reportOutput()) << ": remove " << reportOutput()
              << ", or give --out another folder; no test was run" << Qt::endl;
        return Program::kUsage;
    }
    // The run's other inputs: the settings file with the COM port map, and the plug-in.
    const std::vector<ProgramInput> inputs = programInputs();
    const struct {
        QString path;
        const char* what;
    } outputs[] = {{documentOutput(), "result document"}, {reportOutput(), "report"}};
    for (const auto& output : outputs)
        for (const auto& input : inputs) {
            if (!replaces(output.path, input.path)) continue;
            const bool named = SafeFile::entryOf(output.path) == SafeFile::entryOf(input.path);
            m_err << "orvex: the " << output.what << " " << output.path << " would be written over "
                  << input.what << " " << input.path << (named ? QString() : howItLeadsThere(output.path))
                  << ": give --out another folder, or the document another name; no test was run" << Qt::endl;
            return Program::kUsage;
        }
    return 0;
}

int RunOutputs::refuseReplacingResults() {
    // In place the document is the run's own: it was read whole and gets its results back.
    if (m_options.force || writtenEntry(documentOutput()) == writtenEntry(m_options.document)) return 0;
    const QString loses = TestDocument::whatSavingOverLoses(documentOutput());
    if (loses.isEmpty()) return 0;
    m_err << "orvex: " << documentOutput() << " " << loses << "; the run would replace it with "
          << QFileInfo(m_options.document).fileName() << " and its results: give --out another folder, "
          << "or add --force to replace it; no test was run" << Qt::endl;
    return Program::kUsage;
}

void RunOutputs::noteUndone(const QString& undone) {
    TerminationSignals::setSecondSignalNote(
        undone.isEmpty() ? QByteArray()
                         : (QStringLiteral("orvex: a second signal ended the program at once: ") + undone +
                            QLatin1Char('\n'))
                               .toLocal8Bit());
}

QString RunOutputs::leftAsItWas(const QString& path) {
    return QFileInfo::exists(path) ? QStringLiteral("%1 is as it was").arg(path)
                                   : QStringLiteral("no %1 was made").arg(path);
}

void RunOutputs::noteBeforeTheSave(bool measuring) {
    m_measuring = measuring;
    // What the channels measured is only in this process until the save: a second signal loses it.
    noteUndone(QStringLiteral("nothing was written") +
               (measuring ? QStringLiteral(": what the run measured is lost; ") : QStringLiteral("; ")) +
               leftAsItWas(documentOutput()));
}

void RunOutputs::noteMeasuring() {
    if (!m_measuring) noteBeforeTheSave(true);
}

bool RunOutputs::write() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    noteUndone(QStringLiteral("the result document %1 was not written (%2), nor the report %3; what the "
                              "run measured is lost")
                   .arg(documentOutput(), untouched(documentOutput()), reportOutput()));
    const bool document =
        writeOutput("Result document", "the measured data", documentOutput(), stamp,
                    [&](const QString& path, QString& e) { return m_document.save(path, e); });
    noteUndone(QStringLiteral("the report %1 was not written (%2); the result document was")
                   .arg(reportOutput(), untouched(reportOutput())));
    const bool report =
        writeOutput("Report", "the report", reportOutput(), stamp,
                    [&](const QString& path, QString& e) { return m_document.printReport(path, e); });
    return document && report;
}

bool RunOutputs::writeOutput(const char* label, const char* content, const QString& output,
                             const QString& stamp, const Write& write) {
    QString error;
    if (write(output, error)) {
        m_out << label << ": " << output << Qt::endl;
        return true;
    }
    m_err << "orvex: " << error << Qt::endl;
    const QString kept = writeElsewhere(output, stamp, write);
    if (!kept.isEmpty()) {
        m_err << "orvex: " << content << " is kept in " << kept << " instead" << Qt::endl;
        m_out << label << ": " << kept << Qt::endl;
    }
    return false;
}

QString RunOutputs::writeElsewhere(const QString& output, const QString& stamp, const Write& write) {
    const QFileInfo info(output);
    QStringList tried;
    for (const QString& fallback : fallbackFolders()) {
        // The output's name with the time of the run's end: never over a file already there (the
        // document the run started from, in its own folder).
        QString path;
        for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n)
            path = QDir(fallback).filePath(info.completeBaseName() + QLatin1Char('-') + stamp +
                                           (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) +
                                           QLatin1Char('.') + info.suffix());
        QString error;
        if (write(path, error)) return path;
        tried << error;
    }
    m_err << "orvex: it could not be kept anywhere else either: " << tried.join(QStringLiteral("; "))
          << Qt::endl;
    return QString();
}

void RunOutputs::saveScreenshots(int index, const QImage& guide) {
    const QDir shots(QDir(folder()).filePath(QStringLiteral("screenshots")));
    MadeFolders::make(shots.path());
    const QString stem =
        QFileInfo(m_options.document).completeBaseName() + QStringLiteral("-%1-").arg(index + 1);
    if (!guide.isNull()) guide.save(shots.filePath(stem + QStringLiteral("guide.png")));
    saveResultPage(index, shots.filePath(stem + QStringLiteral("result.png")));
}

void RunOutputs::saveResultPage(int index, const QString& path) {
    const auto element = m_document.elements().at(static_cast<size_t>(index));
    const auto result = element->Result();
    if (!result || !result->HasDialog()) return;
    try {
        auto dialog = result->CreateDialog();
        if (!dialog) return;
        dialog->SetCallBack(std::make_shared<CallBack>());
        QWidget frame;
        frame.resize(1000, 700);
        dialog->Dock(&frame);
        dialog->Move(0, 0, static_cast<float>(frame.width() * kRunnerTwipsPerPixel),
                     static_cast<float>(frame.height() * kRunnerTwipsPerPixel));
        dialog->Show(1);
        frame.show();
        QApplication::processEvents();
        frame.grab().save(path);
        dialog->Unload();
    } catch (...) {
        m_err << "orvex: the result page of element " << (index + 1)
              << " could not be shown: " << describe(std::current_exception()) << Qt::endl;
    }
}

} // namespace orvex::app
