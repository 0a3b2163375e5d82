#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace orvex::app {

struct CommandLine;
class TestDocument;

// What a headless run writes: the result document and the report, where they go and where they
// are kept when they cannot go there; the refusals of outputs that would replace a file the run
// reads or another run's results; what a second signal says it left unwritten; the screenshots.
class RunOutputs {
public:
    RunOutputs(TestDocument& document, const CommandLine& options, QTextStream& out, QTextStream& err);

    // Where the outputs go: --out, else the document's own folder (the document is then
    // rewritten in place with its results).
    QString folder() const;
    QString documentOutput() const;
    QString reportOutput() const;
    // The report's file name for a document: the document's name with ".pdf" in place of its
    // last suffix ("flow.xml" gives "flow.pdf").
    static QString reportFileOf(const QString& document);
    // Where an output that cannot be written where it goes is kept instead, in this order: the
    // document's own folder (when the outputs go elsewhere), the user's home folder, the
    // temporary folder; the output folder itself is left out.
    QStringList fallbackFolders() const;

    // An output that would replace an input of the run (the report over the document named like
    // it, either output over the settings file or the plug-in): exit status and message, else 0.
    int refuseOutputsOverInputs();
    // A result document in --out that holds results (of another run) or is no test document is
    // replaced only with --force, as new and save replace one: exit status and message, else 0.
    int refuseReplacingResults();
    // Makes the output folder and checks that the document and report can be written there; false
    // with the message written.
    bool check();
    // Writes the document and the report where they go, or where they can be kept; false when
    // either did not go where it should.
    bool write();

    // What a second signal says before the save: that nothing was written and, once a channel
    // has measured (`measuring`), that what the run measured is lost.
    void noteBeforeTheSave(bool measuring);
    // A channel of the run has measured: said once.
    void noteMeasuring();
    // What a second signal, which ends the program at once, says it left undone; an empty text:
    // nothing.
    static void noteUndone(const QString& undone);
    // What a run that wrote nothing left of an output: the file as it was, or none, when there
    // was none to begin with.
    static QString leftAsItWas(const QString& path);

    // The screenshots of an element's run (`index` from 0): its test guide window, when taken,
    // and its result page.
    void saveScreenshots(int index, const QImage& guide);

private:
    using Write = std::function<bool(const QString&, QString&)>;
    // One output where it was asked for; when it cannot be written there, what it holds
    // (`content`) is kept where it can be, and the file that was there stays as it was.
    bool writeOutput(const char* label, const char* content, const QString& output, const QString& stamp,
                     const Write& write);
    // Writes an output that could not go to `output` into the first fallback folder that takes
    // it, under its name with `stamp` added; the path, or empty (with the message) when none did.
    QString writeElsewhere(const QString& output, const QString& stamp, const Write& write);
    void saveResultPage(int index, const QString& path);

    TestDocument& m_document;
    const CommandLine& m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    // Whether a channel of the run has measured: a second signal before the save loses it.
    bool m_measuring = false;
};

} // namespace orvex::app
