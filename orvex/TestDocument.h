#pragma once

#include "orvex/ElementRunRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvex {
class IPlugIn;
class XmlDocument;
class ITestElement;
class ProgressLog;
class MtiList;
class TestSetup;
class IXmlElement;
} // namespace orvex

namespace orvex::app {

// The host's test document: an ordered list of test elements of one plug-in, stored as the
// host's XML. Each element writes and reads its own part (ITestElement::Save and Load), results
// included; the document adds only its frame:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <TestDocument Version="1">
//     <TestElement PlugInID="Quelo4" TestID="100" ID="1"> ... </TestElement>
//     <Analyzers> ... </Analyzers>
//   </TestDocument>
//
// A stored element is re-created by its test type id (IPlugIn::CreateTest) and then loads its
// part, so a document that is opened and saved again comes out byte for byte the same. An
// element that has run is followed by the analyzer records of its last run (AnalyzerRecords).
class TestDocument {
public:
    static constexpr const char* kRootTag = "TestDocument";
    // The limit standard a new element starts with: the plug-in's default limits of its type.
    static constexpr const char* kDefaultStandard = "Default";
    static constexpr const char* kDefaultStandardName = "Default limits";

    explicit TestDocument(std::shared_ptr<IPlugIn> plugIn);
    ~TestDocument();

    // A new element of the test type at its defaults, at the end, with one limit standard of the
    // plug-in's default limits (kDefaultStandard) when it has none; ids count from 1. With
    // `channelRows` above 0 its configuration gets that many channel rows, each `row` or, for an
    // empty `row`, the configuration's first row. None, with `error`, when the plug-in has no such
    // test type or the configuration cannot take the rows; `rowRefused` tells a `row` that the
    // configuration's editor could not have written (it cannot be run) from the other failures.
    std::shared_ptr<ITestElement> addTest(long testId, int channelRows, const QString& row, QString& error,
                                          bool* rowRefused = nullptr);
    // The same with a row for each channel row: none (the configuration's first row), one for
    // every channel row, or one each, in order (then `channelRows` is their number). A refused row
    // of several is named by its place ("row 2").
    std::shared_ptr<ITestElement> addTest(long testId, int channelRows, const QStringList& rows,
                                          QString& error, bool* rowRefused = nullptr);
    // The element's part as stored, alone in a document of its own; restoreElement() puts the
    // element back as it was (a run that could not start has cleared its result by then), with
    // the analyzer records it had. False, with `error`, when the part cannot be read back.
    QString elementPart(int index) const;
    bool restoreElement(int index, const QString& part, QString& error);
    void append(const std::shared_ptr<ITestElement>& element);
    void remove(int index);
    void clear();
    const std::vector<std::shared_ptr<ITestElement>>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }

    // Replaces the elements by those of the file; on a failure the document stays as it was and
    // `error` says why. What the elements' loaders noticed is in log(). A document that its
    // loaders could not read whole (an error entry in their log) is refused, so that no save
    // drops what was not read.
    bool load(const QString& path, QString& error);
    bool loadText(const QString& xml, QString& error);
    // Writes the document; the file is replaced only by the whole new document, and on a failure
    // it stays as it was and `error` gives the system's reason.
    bool save(const QString& path, QString& error) const;
    QString xml() const;
    // What a save over the file `path` would lose: "holds the results of 2 tests (elements 1
    // and 3)" for a test document with stored results, "is not a test document (...)" for a file
    // of anything else; empty where nothing would be lost (no file, an empty one, a folder, which
    // a save refuses by itself, or a test document without results).
    static QString whatSavingOverLoses(const QString& path);
    // The SHA-256 hash of the bytes save() writes (and of xml() as UTF-8), taken without
    // holding the text: whether the document changed since it was last opened or saved.
    QByteArray digest() const;
    const std::shared_ptr<ProgressLog>& log() const { return m_log; }

    // The run context for a run of the element: judged against all of the element's standards;
    // the analyzers the run registers become the element's records in place of those of its
    // previous run (a run that registers none, as one that cannot start, leaves them).
    std::shared_ptr<TestSetup> newRunSetup(const std::shared_ptr<ITestElement>& element);
    // The analyzer records of the element's last run; none before it has run.
    std::shared_ptr<MtiList> analyzersOf(const std::shared_ptr<ITestElement>& element) const;
    // After a run of the element that registered analyzers: the run's start and end and the COM
    // port of each analyzer (`comOfSerial`, by the analyzer's serial), kept in the run's analyzer
    // records (kRunStart, kRunEnd, kCom) for the report's head. The plug-in registers every
    // analyzer its link server lists, those of other runs on the same link server too: with the
    // COM ports the run's channels were on (`runPorts`), only the records of those analyzers get
    // the notes, and only they are named in the head. An analyzer whose port is not known, or a
    // run whose ports are not, keeps its notes as before.
    void noteRun(const std::shared_ptr<ITestElement>& element, const QDateTime& start, const QDateTime& end,
                 const std::map<QString, int>& comOfSerial, const std::set<int>& runPorts = {});
    static constexpr const char* kRunStart = ElementRunRecords::kRunStart;
    static constexpr const char* kRunEnd = ElementRunRecords::kRunEnd;
    static constexpr const char* kCom = ElementRunRecords::kCom;
    // The clock's scale of a run that did not run at real time (ORVEX_TIME_SCALE): the head of its
    // report says so beside its wall-clock start and end.
    static constexpr const char* kTimeScale = ElementRunRecords::kTimeScale;

    // The report content bits that ask the results for the limits of their measurements and for
    // their graphs.
    static constexpr long kReportLimits = 2;
    static constexpr long kReportGraphs = 8;
    // Prints the report of the document to a PDF, its pages numbered "<document>, run <start> –
    // page n of N": first the head (the document's name, the runs' start and end, each analyzer
    // of the runs with its COM port, serial and firmware, then each element in the report with
    // its judgement and, when it did not pass, its failed measurements as failedMeasurements()
    // gives them), then each element in the report (its filter) under a line with its title and
    // judgement, with its configuration, limits and result (each measurement with the limits of
    // every standard), graphs included; the analyzer rows come from the element's analyzer
    // records. A table that goes on on the next page carries its heading there.
    bool printReport(const QString& pdfPath, QString& error) const;
    // The pages the report takes: its first writing, which lays the pages out as the PDF's
    // but draws nothing (no curve is computed, no page compressed) and writes no file.
    int reportPages() const;

    // What a run that did not pass failed on: one line for each measurement of the element's
    // result judged as failed, in the result's order, "<channel caption>, <measurement> <value>
    // <unit> (limits <low> to <high> <unit>, <standard>)" with the limits of each standard it
    // fails. None when the result has no failed measurement. A lost channel's measurements are
    // stored as failed (the channel did not run its test), but only those outside their limits
    // are listed: the loss has a line of its own (lostChannels()).
    QStringList failedMeasurements(const std::shared_ptr<ITestElement>& element) const;
    // One line for each channel of the element's result marked lost, in the result's order:
    // "lost: <channel caption> (<why>)", the why as noteLostChannel() was told it, when it was;
    // "lost with no reading: ..." for a channel lost before its first reading.
    QStringList lostChannels(const std::shared_ptr<ITestElement>& element) const;
    // What the run of the element said of its lost test channel: the reason and when
    // ("COM4: no answer, 00:01:12 into the run"), for lostChannels(). Kept with the document
    // beside the element's analyzer records, and until the element runs again (noteRun with a
    // new start clears nothing: a run notes its own losses).
    void noteLostChannel(const std::shared_ptr<ITestElement>& element, int testChannel, const QString& why);
    void forgetLostChannels(const std::shared_ptr<ITestElement>& element);
    // What noteLostChannel() was told of the element, by test channel.
    std::map<int, QString> lostNotesOf(const std::shared_ptr<ITestElement>& element) const;
    // The lines under the judgement of an element that ran and did not pass, as the output of
    // a headless run and the report's head give them: each lost channel ("lost: ..."), then
    // each failed measurement ("failed: ..."), or "no measurement failed its limits" (VerdictNotes
    // says what a failed verdict on channels or phases without reading adds). None for
    // an element that passed or has no result.
    QStringList verdictNotes(const std::shared_ptr<ITestElement>& element) const;

    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    // The test type's name as the host lists it: 100 "Flow", 200 "Occlusion", 300 "Dual Flow",
    // 400 "PCA"; the number for any other.
    static QString testTypeName(long testId);
    // The judgement of a result status: 0 "Not judged", 1 "Passed", 2 "Failed", 3 "Aborted", 4 "Not
    // judged" (a run with a figure never measured, none failed).
    static QString statusText(long status);
    // The title of an element in lists and lines: its name, else its test type's name.
    static QString titleOf(const std::shared_ptr<ITestElement>& element);
    // "Element 2 (Flow test): Failed" for the element at `index` (from 0): its judgement, or "Not
    // run" without a result.
    static QString judgementLine(int index, const std::shared_ptr<ITestElement>& element);

private:
    bool loadFrom(XmlDocument& doc, QString& error);
    // Re-creates the stored test element `child` (at `index` of the document's elements) and
    // appends it to `loaded`; false, with `error`, when it cannot be read (an element that broke
    // off while loading is appended all the same, to be ended with the others).
    bool readElement(const std::shared_ptr<IXmlElement>& child, int index,
                     const std::shared_ptr<ProgressLog>& log,
                     std::vector<std::shared_ptr<ITestElement>>& loaded, QString& error) const;
    std::shared_ptr<XmlDocument> build() const;
    // The plug-in whose texts the elements' results are translated by.
    QString module() const;

    std::shared_ptr<IPlugIn> m_plugIn;
    std::vector<std::shared_ptr<ITestElement>> m_elements;
    // The analyzer records and lost channels of each element's runs.
    ElementRunRecords m_runs;
    std::shared_ptr<ProgressLog> m_log;
    QString m_path;
};

} // namespace orvex::app
