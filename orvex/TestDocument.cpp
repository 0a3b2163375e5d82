/*
 * Keeps the test elements of one document, makes new ones through the plug-in, and reads and
 * writes them as XML. Loading from a path or from text ends in loadFrom(), which reads into a
 * local StoredElements and replaces the held elements only when the whole document could be read.
 * Saving, the text form and the digest all go through build(), which puts an element's analyzer
 * records right behind the element, where loadFrom() looks for them. What is known of each
 * element's runs is kept apart in m_runs under the element's pointer, so code that removes or
 * swaps elements must update both. Elements held here are ended with Terminate() when they are
 * removed, replaced or cleared.
 */
#include "orvex/TestDocument.h"

#include "common/TestTypes.h"
#include "host/HostError.h"
#include "host/IChannelRows.h"
#include "host/IConfigData.h"
#include "host/ILimitData.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ITestInfo.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/MtiList.h"
#include "host/ProgressLog.h"
#include "host/ResultStatus.h"
#include "host/TestSetup.h"
#include "host/XmlDocument.h"
#include "orvex/DocumentFile.h"
#include "orvex/DocumentReport.h"
#include "orvex/ErrorText.h"
#include "orvex/VerdictNotes.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace orvex::app {

namespace {

// A configuration's channel rows are its stored "TotalChannels" count and its "Data" text (rows
// joined by "XX"), which every test type's configuration writes and reads back: the host sets the
// rows through the configuration's own storage, as a stored document would hand them in.
bool setChannelRows(IConfigData& config, int count, const QStringList& given, QString& error) {
    // The document is only scratch space: the configuration saves itself into it, the two texts
    // are changed there, and the same configuration loads the element back.
    auto doc = XmlDocument::create();
    auto element = config.Save(doc);
    auto total = element ? element->FindChild(QStringLiteral("TotalChannels")) : nullptr;
    auto data = element ? element->FindChild(QStringLiteral("Data")) : nullptr;
    if (!total || !data) {
        error = QStringLiteral("The configuration does not store channel rows.");
        return false;
    }
    QStringList rows = given;
    // One row or none is spread over `count` channels; two or more rows are taken as they are and
    // `count` is ignored. With count 3 and the row "A", "TotalChannels" becomes 3 and "Data"
    // becomes "AXXAXXA"; with rows "A" and "B" they become 2 and "AXXB", whatever the count.
    if (rows.size() <= 1) {
        // Without a given row, the first row the configuration already stores, the text before the
        // first "XX", is the one repeated.
        const QString first =
            rows.isEmpty() ? data->Text().section(QStringLiteral("XX"), 0, 0) : rows.first();
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows << first;
    }
    // Taken from the rows and not from `count`, so that the stored number and the joined text
    // agree.
    total->SetText(QString::number(rows.size()));
    data->SetText(rows.join(QStringLiteral("XX")));
    auto log = std::make_shared<ProgressLog>();
    config.Load(element, log);
    return true;
}

// A new element of the test type; none, with `error`, when the plug-in cannot make one.
std::shared_ptr<ITestElement> createTest(IPlugIn* plugIn, long testId, QString& error) {
    // Declared before the try so that no plug-in, a null result and a test type the plug-in does
    // not know share the message below, while a throw gets its own with the reason.
    std::shared_ptr<ITestElement> element;
    try {
        element = plugIn ? plugIn->CreateTest(testId) : nullptr;
    } catch (...) {
        error = QStringLiteral("The plug-in cannot create a test of type %1: %2")
                    .arg(testId)
                    .arg(describe(std::current_exception()));
        return nullptr;
    }
    if (!element) error = QStringLiteral("The plug-in has no test of type %1.").arg(testId);
    return element;
}

// A new step is judged against the plug-in's default limits of its test type until the user
// edits them or adds standards of their own.
bool giveDefaultStandard(ITestElement& element, long testId, QString& error) {
    try {
        // An element without limits is left as it is and counts as success. The standard is made
        // only when there is none yet, so standards the element already brings are kept.
        if (const auto limits = element.Limits()) {
            const auto standards = limits->Standards();
            if (!standards || standards->Count() == 0)
                limits->CreateStandard(QString::fromLatin1(TestDocument::kDefaultStandard),
                                       QString::fromLatin1(TestDocument::kDefaultStandardName));
        }
    } catch (...) {
        error = QStringLiteral("The default limits of test type %1 cannot be made: %2")
                    .arg(testId)
                    .arg(describe(std::current_exception()));
        return false;
    }
    return true;
}

// A row is taken only as the configuration's editor could have written it: anything else never
// reaches the analyzers, and the run would wait for channels that never start.
bool rowsRefused(const std::shared_ptr<IConfigData>& config, const QStringList& rows, QString& error) {
    const auto editor = std::dynamic_pointer_cast<IChannelRows>(config);
    // A configuration that offers no IChannelRows cannot check its rows, so they are accepted
    // unchecked.
    if (!editor) return false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString problem = editor->RowProblem(rows.at(i));
        if (problem.isEmpty()) continue;
        // A single row is named without a number, since it may stand for several channels. For
        // more, the row is counted from 1. The row and the problem go in with one two-argument
        // arg() call, so a "%3" inside the row's text is not taken for a placeholder.
        error = rows.size() == 1 ? QStringLiteral("The row cannot be run: %1").arg(problem)
                                 : QStringLiteral("channel row %1 (\"%2\") cannot be run: %3")
                                       .arg(i + 1)
                                       .arg(rows.at(i), problem);
        return true;
    }
    return false;
}

// The element's configuration with `channelRows` rows of `rows` (TestDocument::addTest).
bool giveChannelRows(ITestElement& element, long testId, int channelRows, const QStringList& rows,
                     QString& error, bool* rowRefused) {
    // Fills `rowRefused` only when the editor refuses a row; a missing configuration or a failed
    // load returns false without setting it, which lets a caller tell a bad row from other
    // failures.
    auto config = element.Configuration();
    if (!config) {
        error = QStringLiteral("The test of type %1 has no configuration.").arg(testId);
        return false;
    }
    // Only rows the caller gave are checked, and before anything is changed. An empty list passes,
    // and setChannelRows() then repeats the configuration's own first row.
    if (rowsRefused(config, rows, error)) {
        if (rowRefused) *rowRefused = true;
        return false;
    }
    try {
        // At least one channel row is made, so a row given with channelRows 0 still yields one
        // channel.
        return setChannelRows(*config, std::max(channelRows, 1), rows, error);
    } catch (...) {
        error = describe(std::current_exception());
        return false;
    }
}

// The elements of a stored document as they are read, with what it keeps of their last runs.
struct StoredElements {
    // Both maps use the plain element pointer as key; the shared pointers in `elements` keep those
    // keys valid while the document is being read.
    std::vector<std::shared_ptr<ITestElement>> elements;
    std::map<const ITestElement*, std::shared_ptr<MtiList>> records;
    std::map<const ITestElement*, AnalyzerRecords::LostChannels> lost;

    // Ends the elements read so far, of a document that is not taken.
    void drop() const {
        for (const auto& e : elements)
            e->Terminate();
    }
};

// The analyzer records stored after the last element read: false, with `error`, when they cannot
// be read.
bool readRecords(const IXmlElement& child, int index, StoredElements& stored, QString& error) {
    // The records belong to the element read just before them, so `elements` must not be empty
    // here; loadFrom() checks that before it calls.
    const ITestElement* owner = stored.elements.back().get();
    auto records = std::make_shared<MtiList>();
    QString why;
    if (!AnalyzerRecords::load(child, *records, stored.lost[owner], why)) {
        error = QStringLiteral("element %1: %2").arg(index + 1).arg(why);
        return false;
    }
    // Lost channels alone: the element has no records, as before they were kept.
    if (records->Count() > 0) stored.records[owner] = records;
    return true;
}

// What the loaders could not read (the errors in their log).
QStringList unreadParts(const ProgressLog& log) {
    QStringList unread;
    for (const auto& entry : log.entries())
        if (entry.severity >= 2) unread << entry.text;
    // Entries below severity 2 do not count as unread and do not stop a document from being
    // opened.
    return unread;
}

} // namespace

TestDocument::TestDocument(std::shared_ptr<IPlugIn> plugIn)
    : m_plugIn(std::move(plugIn)), m_log(std::make_shared<ProgressLog>()) {}

// Elements still held are terminated here. Whoever wants to keep one beyond the document must take
// it out of m_elements first, as restoreElement() does.
TestDocument::~TestDocument() {
    clear();
}

std::shared_ptr<ITestElement> TestDocument::addTest(long testId, int channelRows, const QString& row,
                                                    QString& error, bool* rowRefused) {
    // An empty row means that no row was given, not one blank row; the list stays empty and the
    // configuration's own first row is used.
    return addTest(testId, channelRows, row.isEmpty() ? QStringList() : QStringList{row}, error, rowRefused);
}

std::shared_ptr<ITestElement> TestDocument::addTest(long testId, int channelRows, const QStringList& rows,
                                                    QString& error, bool* rowRefused) {
    if (rowRefused) *rowRefused = false;
    const auto element = createTest(m_plugIn.get(), testId, error);
    if (!element) return nullptr;
    // The new ID is one above the highest in use, and 1 in an empty document. With the IDs 1, 2
    // and 5 the next is 6; gaps are not filled, and the order of the elements does not matter.
    long next = 1;
    for (const auto& e : m_elements)
        next = std::max(next, e->ID() + 1);
    element->SetID(next);
    if (!giveDefaultStandard(*element, testId, error)) return nullptr;
    // With no channel count and no rows the configuration stays as the plug-in made it.
    if ((channelRows > 0 || !rows.isEmpty()) &&
        !giveChannelRows(*element, testId, channelRows, rows, error, rowRefused))
        return nullptr;
    // The element joins the document as the last step, so a failure before this leaves the
    // document's elements unchanged.
    m_elements.push_back(element);
    return element;
}

// Writes one element as a small document of its own, with the same root tag as a full one, so that
// restoreElement() can read it through loadText(). Analyzer records are not written into it; they
// stay in m_runs. An index out of range gives an empty text.
QString TestDocument::elementPart(int index) const {
    if (index < 0 || index >= static_cast<int>(m_elements.size())) return QString();
    auto doc = XmlDocument::create();
    auto root = doc->CreateElement(QLatin1String(kRootTag));
    root->SetAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    doc->setDocumentElement(root);
    if (auto e = m_elements.at(static_cast<size_t>(index))->Save(doc, 0)) root->AppendChild(e);
    return doc->xml();
}

bool TestDocument::restoreElement(int index, const QString& part, QString& error) {
    if (index < 0 || index >= static_cast<int>(m_elements.size())) return false;
    // The part is read into a temporary document with the same plug-in, so it passes the same
    // checks as a stored file and this document is not touched until the part is known to be good.
    TestDocument stored(m_plugIn);
    if (!stored.loadText(part, error)) return false;
    // A part whose element saved nothing holds 0 elements and is refused here, as is one with
    // several.
    if (stored.m_elements.size() != 1) {
        error = QStringLiteral("the stored part holds %1 elements").arg(stored.m_elements.size());
        return false;
    }
    const auto element = stored.m_elements.front();
    // The temporary document must let go of the element before it ends, or its destructor would
    // terminate the element that is about to be used here.
    stored.m_elements.clear();
    const auto old = m_elements.at(static_cast<size_t>(index));
    m_elements[static_cast<size_t>(index)] = element;
    // The run data follows from the old element to the new one, as it is kept by element and not
    // by index. This comes before the old element is terminated.
    m_runs.moveTo(old, element);
    old->Terminate();
    return true;
}

// Takes the element as it is: its ID is neither set nor checked against the others, and a null
// pointer is ignored. From here on the document terminates it with its other elements.
void TestDocument::append(const std::shared_ptr<ITestElement>& element) {
    if (element) m_elements.push_back(element);
}

void TestDocument::remove(int index) {
    if (index < 0 || index >= static_cast<int>(m_elements.size())) return;
    // This copy keeps the element alive after the erase, until its run data is forgotten and it
    // has been terminated.
    auto element = m_elements.at(static_cast<size_t>(index));
    m_elements.erase(m_elements.begin() + index);
    m_runs.forget(element);
    element->Terminate();
}

void TestDocument::clear() {
    // The elements are moved out first, so the document and its run data are already empty while
    // the elements are being terminated.
    auto elements = std::move(m_elements);
    m_elements.clear();
    m_runs.clear();
    for (const auto& e : elements)
        e->Terminate();
}

bool TestDocument::load(const QString& path, QString& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("%1 is a folder, not a test document").arg(path);
        return false;
    }
    std::shared_ptr<XmlDocument> doc;
    try {
        doc = XmlDocument::load(path);
    } catch (const HostError& e) {
        error = DocumentFile::whyUnreadable(path, e);
        return false;
    } catch (...) {
        error = QStringLiteral("%1 cannot be opened: %2").arg(path, describe(std::current_exception()));
        return false;
    }
    // A failure in here leaves the held elements, their run data and m_path as they were.
    if (!loadFrom(*doc, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    // The path is set only after a successful load; loadText() does not set it, as text has no
    // file behind it.
    m_path = path;
    return true;
}

QString TestDocument::whatSavingOverLoses(const QString& path) {
    return DocumentFile::whatSavingOverLoses(path);
}

bool TestDocument::loadText(const QString& xml, QString& error) {
    std::shared_ptr<XmlDocument> doc;
    try {
        doc = XmlDocument::parse(xml);
    } catch (...) {
        error = describe(std::current_exception());
        return false;
    }
    return loadFrom(*doc, error);
}

bool TestDocument::loadFrom(XmlDocument& doc, QString& error) {
    auto root = doc.documentElement();
    if (!root || root->TagName() != QLatin1String(kRootTag)) {
        error = QStringLiteral("not a test document (its top element is not \"%1\")")
                    .arg(QLatin1String(kRootTag));
        return false;
    }
    auto log = std::make_shared<ProgressLog>();
    StoredElements stored;
    const auto children = root->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const auto child = children->Item(i);
        // A records tag is read as records only when an element came before it. As the first child
        // it goes to readElement(), which refuses it as no test element, so records without an
        // owner make the document unreadable.
        const bool read = child->TagName() == QLatin1String(AnalyzerRecords::kTag) && !stored.elements.empty()
                              ? readRecords(*child, i, stored, error)
                              : readElement(child, i, log, stored.elements, error);
        if (!read) {
            // The elements read so far exist only in `stored`, so they have to be terminated here
            // before the document is given up.
            stored.drop();
            return false;
        }
    }
    // A document is opened only whole: a stored part that a loader could not read (an error in
    // the log) would be missing from every save after, over the very file it came from.
    if (const QStringList unread = unreadParts(*log); !unread.isEmpty()) {
        error = QStringLiteral("it cannot be read whole: %1").arg(unread.join(QStringLiteral("; ")));
        stored.drop();
        return false;
    }
    // The old elements go only now that nothing can be refused any more. It has to come before the
    // new ones are taken in, since clear() also empties m_runs, which adopt() then fills.
    clear();
    m_elements = std::move(stored.elements);
    for (const auto& element : m_elements)
        m_runs.adopt(element, stored.records[element.get()], stored.lost[element.get()]);
    m_log = log;
    return true;
}

bool TestDocument::readElement(const std::shared_ptr<IXmlElement>& child, int index,
                               const std::shared_ptr<ProgressLog>& log,
                               std::vector<std::shared_ptr<ITestElement>>& loaded, QString& error) const {
    // The tag and the test type are checked first, then the plug-in, and only then is an element
    // made, so a refusal up to that point leaves nothing to terminate. Messages count elements
    // from 1, by their place among the root's children, records included.
    const QString plugInId = child->GetAttribute(QStringLiteral("PlugInID"));
    bool ok = false;
    const long testId = child->GetAttribute(QStringLiteral("TestID")).toLong(&ok);
    if (child->TagName() != QLatin1String("TestElement") || !ok) {
        error = QStringLiteral("element %1 is no test element").arg(index + 1);
        return false;
    }
    // Without a plug-in this check is passed over, and the load fails further down because no
    // element can be made.
    if (m_plugIn && plugInId != m_plugIn->ID()) {
        error = QStringLiteral("element %1 belongs to the plug-in \"%2\", not \"%3\"")
                    .arg(index + 1)
                    .arg(plugInId, m_plugIn->ID());
        return false;
    }
    std::shared_ptr<ITestElement> element;
    try {
        element = m_plugIn ? m_plugIn->CreateTest(testId) : nullptr;
        if (element) {
            element->Load(child, log);
            // The stored result is handed over with a Load of its own, as the element makes
            // its result object for it.
            if (const auto result = child->FindChild(QStringLiteral("ResultItem"));
                result && !element->Result())
                element->Load(result, log);
        }
    } catch (...) {
        error = QStringLiteral("element %1 cannot be read: %2")
                    .arg(index + 1)
                    .arg(describe(std::current_exception()));
        // Ended with the others.
        if (element) loaded.push_back(element);
        return false;
    }
    if (!element) {
        error = QStringLiteral("element %1: the plug-in has no test of type %2").arg(index + 1).arg(testId);
        return false;
    }
    // From here the caller has to terminate the element if the rest of the document fails.
    loaded.push_back(element);
    return true;
}

QString TestDocument::xml() const {
    return build()->xml();
}

QByteArray TestDocument::digest() const {
    return build()->digest();
}

std::shared_ptr<XmlDocument> TestDocument::build() const {
    // Printed at once, by xml(), digest() and save() alike: a result's waveforms are built one at a time
    // as they are printed, never all held as texts together.
    auto doc = XmlDocument::createToPrint();
    auto root = doc->CreateElement(QLatin1String(kRootTag));
    root->SetAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    doc->setDocumentElement(root);
    // The order matters for reading back: the records follow their own element directly. Where
    // either save gives nothing, nothing is appended.
    for (const auto& element : m_elements) {
        if (auto e = element->Save(doc, 0)) root->AppendChild(e);
        if (auto e = AnalyzerRecords::save(analyzersOf(element).get(), lostNotesOf(element), *doc))
            root->AppendChild(e);
    }
    return doc;
}

std::shared_ptr<TestSetup> TestDocument::newRunSetup(const std::shared_ptr<ITestElement>& element) {
    // startRun() is called for each new setup, so this is meant for the beginning of a run and not
    // for looking at the data of the last one; analyzersOf() serves for that.
    auto setup = std::make_shared<TestSetup>(m_runs.startRun(element.get()));
    // Judged against every standard of the element, while it runs as at its end: with none
    // selected the ticks would judge nothing, and the test guide window would show a run that
    // fails its limits as passed until the final judgement after the window has gone.
    if (const auto limits = element ? element->Limits() : nullptr)
        setup->setSelectedStandards(limits->Standards());
    return setup;
}
std::shared_ptr<MtiList> TestDocument::analyzersOf(const std::shared_ptr<ITestElement>& element) const {
    return m_runs.analyzersOf(element.get());
}

bool TestDocument::save(const QString& path, QString& error) const {
    // Building the document is inside the try as well, so an element that throws while it is saved
    // is reported like a failed write. m_path is not changed by saving.
    try {
        build()->save(path);
    } catch (...) {
        error = QStringLiteral("%1 cannot be written: %2").arg(path, fileFailure(std::current_exception()));
        return false;
    }
    return true;
}

void TestDocument::noteRun(const std::shared_ptr<ITestElement>& element, const QDateTime& start,
                           const QDateTime& end, const std::map<QString, int>& comOfSerial,
                           const std::set<int>& runPorts) {
    m_runs.noteRun(element.get(), start, end, comOfSerial, runPorts);
}

QStringList TestDocument::failedMeasurements(const std::shared_ptr<ITestElement>& element) const {
    return VerdictNotes::failedMeasurements(element, module());
}

QStringList TestDocument::lostChannels(const std::shared_ptr<ITestElement>& element) const {
    // The notes kept in m_runs are handed along, as the element itself is not the place where they
    // are stored.
    return VerdictNotes::lostChannels(element, module(), lostNotesOf(element));
}

QStringList TestDocument::verdictNotes(const std::shared_ptr<ITestElement>& element) const {
    return VerdictNotes::of(element, module(), lostNotesOf(element));
}

void TestDocument::noteLostChannel(const std::shared_ptr<ITestElement>& element, int testChannel,
                                   const QString& why) {
    m_runs.noteLostChannel(element, testChannel, why);
}

std::map<int, QString> TestDocument::lostNotesOf(const std::shared_ptr<ITestElement>& element) const {
    return m_runs.lostNotesOf(element);
}

void TestDocument::forgetLostChannels(const std::shared_ptr<ITestElement>& element) {
    m_runs.forgetLostChannels(element);
}

// The plug-in's ID, the same text that readElement() compares with "PlugInID"; empty without a
// plug-in.
QString TestDocument::module() const {
    return m_plugIn ? m_plugIn->ID() : QString();
}

int TestDocument::reportPages() const {
    return DocumentReport(*this).pages();
}

bool TestDocument::printReport(const QString& pdfPath, QString& error) const {
    return DocumentReport(*this).print(pdfPath, error);
}

QString TestDocument::testTypeName(long testId) {
    return orvex::testtype::pick<QString>(testId,
                                          {QStringLiteral("Flow"), QStringLiteral("Occlusion"),
                                           QStringLiteral("Dual Flow"), QStringLiteral("PCA")},
                                          QString::number(testId));
}

QString TestDocument::statusText(long status) {
    switch (status) {
    case resultstatus::kPassed:
        return QStringLiteral("Passed");
    case resultstatus::kFailed:
        return QStringLiteral("Failed");
    case resultstatus::kAborted:
        return QStringLiteral("Aborted");
    // A status that is none of the known values reads the same as an inconclusive one.
    case resultstatus::kInconclusive:
    default:
        return QStringLiteral("Not judged");
    }
}

// The index counts from 0 and is shown from 1: index 0 with a passed result gives "Element 1
// (...): Passed". "Not run" means there is no result at all, while "Not judged" comes from a
// result without a verdict.
QString TestDocument::judgementLine(int index, const std::shared_ptr<ITestElement>& element) {
    const auto result = element ? element->Result() : nullptr;
    return QStringLiteral("Element %1 (%2): %3")
        .arg(index + 1)
        .arg(titleOf(element), result ? statusText(result->Status()) : QStringLiteral("Not run"));
}

QString TestDocument::titleOf(const std::shared_ptr<ITestElement>& element) {
    if (!element) return QString();
    const auto info = element->Info();
    const QString name = info ? info->Name() : QString();
    // The name the user sees first is the element's own; the test type's name stands in when there
    // is no info or the name is empty.
    return name.isEmpty() ? testTypeName(element->TestID()) : name;
}

} // namespace orvex::app
