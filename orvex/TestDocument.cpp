#include "orvex/TestDocument.h"

#include "common/Clock.h"
#include "common/TestTypes.h"
#include "host/ELimitValue.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostTranslator.h"
#include "host/ICalculatedLimit.h"
#include "host/IChannelRows.h"
#include "host/IConfigData.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/IMtiProperties.h"
#include "host/IMtiProperty.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ITestFilter.h"
#include "host/ITestInfo.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/Limit.h"
#include "host/MtiList.h"
#include "host/ProgressLog.h"
#include "host/Report.h"
#include "host/ResultStatus.h"
#include "host/TestSetup.h"
#include "host/XmlDocument.h"
#include "orvex/AnalyzerRecords.h"
#include "orvex/ErrorText.h"
#include "platform/automation/Runtime.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace orvex::app {

namespace {

// Why a file could not be written: the system's reason that the file services give after the
// path, else the error's description.
QString fileFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HostError& e) {
        if ((e.code() == hosterr::XmlFileError || e.code() == hosterr::ReportFileError) &&
            e.parameters().size() >= 2 && !e.parameters().at(1).isEmpty())
            return e.parameters().at(1);
    } catch (...) {
    }
    return describe(error);
}

// A configuration's channel rows are its stored "TotalChannels" count and its "Data" text (rows
// joined by "XX"), which every test type's configuration writes and reads back: the host sets the
// rows through the configuration's own storage, as a stored document would hand them in.
// A text as one cell of the report's table language, which has no escape for its separators.
QString asCell(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('{'), QStringLiteral("\\{"));
    text.replace(QLatin1Char('}'), QStringLiteral("\\}"));
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    return text;
}

bool setChannelRows(IConfigData& config, int count, const QStringList& given, QString& error) {
    auto doc = XmlDocument::create();
    auto element = config.Save(doc);
    auto total = element ? element->FindChild(QStringLiteral("TotalChannels")) : nullptr;
    auto data = element ? element->FindChild(QStringLiteral("Data")) : nullptr;
    if (!total || !data) {
        error = QStringLiteral("The configuration does not store channel rows.");
        return false;
    }
    QStringList rows = given;
    if (rows.size() <= 1) {
        const QString first =
            rows.isEmpty() ? data->Text().section(QStringLiteral("XX"), 0, 0) : rows.first();
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows << first;
    }
    total->SetText(QString::number(rows.size()));
    data->SetText(rows.join(QStringLiteral("XX")));
    auto log = std::make_shared<ProgressLog>();
    config.Load(element, log);
    return true;
}

// Why a document file could not be parsed, in words a user can act on: a file that holds no
// element at all is empty or not XML; one that breaks off or is damaged says where.
QString unreadable(const QString& path, const HostError& e) {
    const QStringList& p = e.parameters();
    if (e.code() == hosterr::XmlFileError)
        return QStringLiteral("%1 cannot be read: %2").arg(path, p.value(1));
    if (e.code() != hosterr::XmlNotWellFormed) return QStringLiteral("%1 cannot be opened: %2").arg(path, e.description());
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray start = bytes.trimmed();
    const bool noElement = p.value(0) == QLatin1String("No document element found") ||
                           p.value(0) == QLatin1String("No root element");
    if (start.isEmpty() || noElement || !(start.startsWith('<') || start.startsWith("\xEF\xBB\xBF<")))
        return QStringLiteral("%1 is empty or is not XML").arg(path);
    bool hasOffset = false;
    const qsizetype offset = p.value(1).toLongLong(&hasOffset);
    if (!hasOffset || offset < 0 || offset > bytes.size())
        return QStringLiteral("%1 is not well-formed XML: %2").arg(path, p.value(0));
    const QByteArray before = bytes.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("%1 is not well-formed XML: %2 (line %3, column %4)")
        .arg(path, p.value(0))
        .arg(line)
        .arg(column);
}

} // namespace

TestDocument::TestDocument(std::shared_ptr<IPlugIn> plugIn)
    : m_plugIn(std::move(plugIn)), m_log(std::make_shared<ProgressLog>()) {}

TestDocument::~TestDocument() {
    clear();
}

std::shared_ptr<ITestElement> TestDocument::addTest(long testId, int channelRows, const QString& row,
                                                    QString& error, bool* rowRefused) {
    return addTest(testId, channelRows, row.isEmpty() ? QStringList() : QStringList{row}, error, rowRefused);
}

std::shared_ptr<ITestElement> TestDocument::addTest(long testId, int channelRows, const QStringList& rows,
                                                    QString& error, bool* rowRefused) {
    if (rowRefused) *rowRefused = false;
    std::shared_ptr<ITestElement> element;
    try {
        element = m_plugIn ? m_plugIn->CreateTest(testId) : nullptr;
    } catch (...) {
        error = QStringLiteral("The plug-in cannot create a test of type %1: %2")
                    .arg(testId)
                    .arg(describe(std::current_exception()));
        return nullptr;
    }
    if (!element) {
        error = QStringLiteral("The plug-in has no test of type %1.").arg(testId);
        return nullptr;
    }
    long next = 1;
    for (const auto& e : m_elements)
        next = std::max(next, e->ID() + 1);
    element->SetID(next);
    // A new step is judged against the plug-in's default limits of its test type until the user
    // edits them or adds standards of their own.
    try {
        if (const auto limits = element->Limits()) {
            const auto standards = limits->Standards();
            if (!standards || standards->Count() == 0)
                limits->CreateStandard(QString::fromLatin1(kDefaultStandard),
                                       QString::fromLatin1(kDefaultStandardName));
        }
    } catch (...) {
        error = QStringLiteral("The default limits of test type %1 cannot be made: %2")
                    .arg(testId)
                    .arg(describe(std::current_exception()));
        return nullptr;
    }
    if (channelRows > 0 || !rows.isEmpty()) {
        auto config = element->Configuration();
        if (!config) {
            error = QStringLiteral("The test of type %1 has no configuration.").arg(testId);
            return nullptr;
        }
        // A row is taken only as the configuration's editor could have written it: anything else
        // never reaches the analyzers, and the run would wait for channels that never start.
        if (const auto editor = std::dynamic_pointer_cast<IChannelRows>(config)) {
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const QString problem = editor->RowProblem(rows.at(i));
                if (problem.isEmpty()) continue;
                error = rows.size() == 1 ? QStringLiteral("The row cannot be run: %1").arg(problem)
                                         : QStringLiteral("channel row %1 (\"%2\") cannot be run: %3")
                                               .arg(i + 1)
                                               .arg(rows.at(i), problem);
                if (rowRefused) *rowRefused = true;
                return nullptr;
            }
        }
        try {
            if (!setChannelRows(*config, std::max(channelRows, 1), rows, error)) return nullptr;
        } catch (...) {
            error = describe(std::current_exception());
            return nullptr;
        }
    }
    m_elements.push_back(element);
    return element;
}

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
    TestDocument stored(m_plugIn);
    if (!stored.loadText(part, error)) return false;
    if (stored.m_elements.size() != 1) {
        error = QStringLiteral("the stored part holds %1 elements").arg(stored.m_elements.size());
        return false;
    }
    const auto element = stored.m_elements.front();
    stored.m_elements.clear();
    const auto old = m_elements.at(static_cast<size_t>(index));
    m_elements[static_cast<size_t>(index)] = element;
    if (const auto it = m_analyzers.find(old.get()); it != m_analyzers.end()) {
        RunRecords records = it->second;
        m_analyzers.erase(it);
        m_analyzers[element.get()] = records;
    }
    if (const auto it = m_lostNotes.find(old); it != m_lostNotes.end()) {
        auto notes = it->second;
        m_lostNotes.erase(it);
        m_lostNotes[element] = notes;
    }
    old->Terminate();
    return true;
}

void TestDocument::append(const std::shared_ptr<ITestElement>& element) {
    if (element) m_elements.push_back(element);
}

void TestDocument::remove(int index) {
    if (index < 0 || index >= static_cast<int>(m_elements.size())) return;
    auto element = m_elements.at(static_cast<size_t>(index));
    m_elements.erase(m_elements.begin() + index);
    m_analyzers.erase(element.get());
    m_lostNotes.erase(element);
    element->Terminate();
}

void TestDocument::clear() {
    auto elements = std::move(m_elements);
    m_elements.clear();
    m_analyzers.clear();
    m_lostNotes.clear();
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
        error = unreadable(path, e);
        return false;
    } catch (...) {
        error = QStringLiteral("%1 cannot be opened: %2").arg(path, describe(std::current_exception()));
        return false;
    }
    if (!loadFrom(*doc, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    m_path = path;
    return true;
}

QString TestDocument::whatSavingOverLoses(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir() || info.size() == 0) return QString();
    std::shared_ptr<XmlDocument> doc;
    try {
        doc = XmlDocument::load(path);
    } catch (const HostError& e) {
        // "... is empty or is not XML", "... cannot be read: ...": the reason after the name.
        const QString why = unreadable(path, e);
        return QStringLiteral("is not a test document (%1)")
            .arg(why.startsWith(path) ? why.mid(path.size()).trimmed() : why);
    } catch (...) {
        return QStringLiteral("is not a test document (%1)").arg(describe(std::current_exception()));
    }
    const auto root = doc->documentElement();
    if (!root || root->TagName() != QLatin1String(kRootTag))
        return QStringLiteral("is not a test document (its top element is not \"%1\")")
            .arg(QLatin1String(kRootTag));
    // A stored result is the "ResultItem" of its test element.
    QStringList withResults;
    int element = 0;
    const auto children = root->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const auto child = children->Item(i);
        if (child->TagName() != QLatin1String("TestElement")) continue;
        ++element;
        if (child->FindChild(QStringLiteral("ResultItem"))) withResults << QString::number(element);
    }
    if (withResults.isEmpty()) return QString();
    const QString which =
        withResults.size() == 1
            ? QStringLiteral("element ") + withResults.first()
            : QStringLiteral("elements %1 and %2")
                  .arg(withResults.mid(0, withResults.size() - 1).join(QStringLiteral(", ")),
                       withResults.last());
    return withResults.size() == 1
               ? QStringLiteral("holds the result of 1 test (%1)").arg(which)
               : QStringLiteral("holds the results of %1 tests (%2)").arg(withResults.size()).arg(which);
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
    std::vector<std::shared_ptr<ITestElement>> loaded;
    std::map<const ITestElement*, RunRecords> analyzers;
    std::map<const ITestElement*, AnalyzerRecords::LostChannels> lost;
    auto drop = [&] {
        for (const auto& e : loaded)
            e->Terminate();
    };
    const auto children = root->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const auto child = children->Item(i);
        if (child->TagName() == QLatin1String(AnalyzerRecords::kTag) && !loaded.empty()) {
            auto records = std::make_shared<MtiList>();
            QString why;
            if (!AnalyzerRecords::load(*child, *records, lost[loaded.back().get()], why)) {
                error = QStringLiteral("element %1: %2").arg(i + 1).arg(why);
                drop();
                return false;
            }
            // Lost channels alone: the element has no records, as before they were kept.
            if (records->Count() > 0) analyzers[loaded.back().get()].last = records;
            continue;
        }
        const QString plugInId = child->GetAttribute(QStringLiteral("PlugInID"));
        bool ok = false;
        const long testId = child->GetAttribute(QStringLiteral("TestID")).toLong(&ok);
        if (child->TagName() != QLatin1String("TestElement") || !ok) {
            error = QStringLiteral("element %1 is no test element").arg(i + 1);
            drop();
            return false;
        }
        if (m_plugIn && plugInId != m_plugIn->ID()) {
            error = QStringLiteral("element %1 belongs to the plug-in \"%2\", not \"%3\"")
                        .arg(i + 1)
                        .arg(plugInId, m_plugIn->ID());
            drop();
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
                        .arg(i + 1)
                        .arg(describe(std::current_exception()));
            if (element) loaded.push_back(element);
            drop();
            return false;
        }
        if (!element) {
            error = QStringLiteral("element %1: the plug-in has no test of type %2").arg(i + 1).arg(testId);
            drop();
            return false;
        }
        loaded.push_back(element);
    }
    // A document is opened only whole: a stored part that a loader could not read (an error in
    // the log) would be missing from every save after, over the very file it came from.
    QStringList unread;
    for (const auto& entry : log->entries())
        if (entry.severity >= 2) unread << entry.text;
    if (!unread.isEmpty()) {
        error = QStringLiteral("it cannot be read whole: %1").arg(unread.join(QStringLiteral("; ")));
        drop();
        return false;
    }
    clear();
    m_elements = std::move(loaded);
    m_analyzers = std::move(analyzers);
    for (const auto& element : m_elements)
        if (const auto it = lost.find(element.get()); it != lost.end() && !it->second.empty())
            m_lostNotes[element] = it->second;
    m_log = log;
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
    for (const auto& element : m_elements) {
        if (auto e = element->Save(doc, 0)) root->AppendChild(e);
        if (auto e = AnalyzerRecords::save(analyzersOf(element).get(), lostNotesOf(element), *doc))
            root->AppendChild(e);
    }
    return doc;
}

std::shared_ptr<TestSetup> TestDocument::newRunSetup(const std::shared_ptr<ITestElement>& element) {
    auto records = std::make_shared<MtiList>();
    if (element) {
        RunRecords& kept = m_analyzers[element.get()];
        if (kept.current && kept.current->Count() > 0) kept.last = kept.current;
        kept.current = records;
    }
    auto setup = std::make_shared<TestSetup>(records);
    // Judged against every standard of the element, while it runs as at its end: with none
    // selected the ticks would judge nothing, and the test guide window would show a run that
    // fails its limits as passed until the final judgement after the window has gone.
    if (const auto limits = element ? element->Limits() : nullptr)
        setup->setSelectedStandards(limits->Standards());
    return setup;
}

std::shared_ptr<MtiList> TestDocument::analyzersOf(const std::shared_ptr<ITestElement>& element) const {
    const auto it = m_analyzers.find(element.get());
    if (it == m_analyzers.end()) return nullptr;
    const RunRecords& kept = it->second;
    return kept.current && kept.current->Count() > 0 ? kept.current : kept.last;
}

bool TestDocument::save(const QString& path, QString& error) const {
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
    const auto it = m_analyzers.find(element.get());
    // A run that registered no analyzers leaves the records (and the times) of the run before.
    if (it == m_analyzers.end() || !it->second.current || it->second.current->Count() == 0) return;
    for (const auto& record : it->second.current->Items()) {
        if (!record) continue;
        const auto com = comOfSerial.find(record->SerialNumber().trimmed());
        // Another run's analyzer on the same link server: its record stays as the plug-in made it
        // (its table rows count the analyzers in it), without the notes of this run.
        if (com != comOfSerial.end() && !runPorts.empty() && !runPorts.count(com->second)) continue;
        record->SetProperty(QLatin1String(kRunStart), start.toString(Qt::ISODate));
        record->SetProperty(QLatin1String(kRunEnd), end.toString(Qt::ISODate));
        if (com != comOfSerial.end()) record->SetProperty(QLatin1String(kCom), QString::number(com->second));
        if (Clock::scale() != 1)
            record->SetProperty(QLatin1String(kTimeScale), rt::invariantNumber(Clock::scale()));
    }
}

namespace {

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

} // namespace

std::pair<QDateTime, QDateTime> TestDocument::runSpan() const {
    QDateTime start, end;
    for (const auto& element : m_elements)
        for (const auto& record : notedRecords(analyzersOf(element))) {
            const QDateTime from = QDateTime::fromString(propertyOf(record, kRunStart), Qt::ISODate);
            const QDateTime to = QDateTime::fromString(propertyOf(record, kRunEnd), Qt::ISODate);
            if (from.isValid() && (!start.isValid() || from < start)) start = from;
            if (to.isValid() && (!end.isValid() || to > end)) end = to;
        }
    return {start, end};
}

namespace {

// A measurement's value as its table row prints it: a number in the measurement's own format
// (the run's value is a number, the stored one its text), any other text as it stands.
QString valueText(const IMeasurement& m) {
    QString text = m.Value().toString().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QString pattern = m.ValueFormat();
    if (pattern.isEmpty() || pattern.contains(QLatin1Char(':')) || !rt::isNumeric(text)) return text;
    return rt::format(rt::parseNumber(text), pattern);
}

} // namespace

namespace {

// The mark the plug-in puts on the caption of a channel it lost.
const QString kLostMark = QStringLiteral(" (lost)");

QString captionWithoutLostMark(QString caption) {
    caption.remove(kLostMark, Qt::CaseInsensitive);
    return caption.trimmed();
}

// The test channel number of a caption measurement: its key is "CHNAME", the number and the
// caption without its marks; the caption comes off first, since it may begin with digits.
int testChannelOf(const QString& key, const QString& caption) {
    static const QString marks[] = {QStringLiteral(" (O)"), QStringLiteral(" (a)"), QStringLiteral(" (b)"),
                                    kLostMark};
    QString name = caption;
    while (!name.isEmpty() && !key.endsWith(name, Qt::CaseSensitive)) {
        const auto mark = std::find_if(std::begin(marks), std::end(marks),
                                       [&](const QString& m) { return name.endsWith(m, Qt::CaseSensitive); });
        if (mark == std::end(marks)) {
            name.clear();
            break;
        }
        name.chop(mark->size());
    }
    QString number = key.mid(6);
    if (!name.isEmpty() && number.endsWith(name, Qt::CaseSensitive)) number.chop(name.size());
    return static_cast<int>(rt::leadingNumber(number));
}

} // namespace

QStringList TestDocument::failedMeasurements(const std::shared_ptr<ITestElement>& element) const {
    QStringList lines;
    const auto result = element ? element->Result() : nullptr;
    if (!result) return lines;
    const auto limits = element->Limits();
    const auto standards = limits ? limits->Standards() : nullptr;
    const QString module = m_plugIn ? m_plugIn->ID() : QString();
    QString caption;
    bool lost = false;
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m) continue;
        QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        // The channel's caption row heads its measurements, in the result as in the report.
        if (m->Key().startsWith(QLatin1String("CHNAME"))) {
            lost = description.contains(kLostMark, Qt::CaseInsensitive);
            caption = lost ? captionWithoutLostMark(description) : description;
            continue;
        }
        if (m->Status() != resultstatus::kFailed) continue;
        // A caption that ends in a colon in its table row ("Basal flow rate:") is followed by its
        // value here.
        if (description.endsWith(QLatin1Char(':'))) description.chop(1);
        const QString unit = m->Unit().trimmed();
        const QString value = valueText(*m);
        QString line = caption.isEmpty() ? description : caption + QStringLiteral(", ") + description;
        line += QLatin1Char(' ') + (value.isEmpty() ? QStringLiteral("(no value)") : value);
        if (!unit.isEmpty() && !value.isEmpty()) line += QLatin1Char(' ') + unit;
        // The limits of each standard it fails, as the limit columns show them (computed from the
        // preset where the limit is a calculated one).
        QStringList judged;
        const auto m2 = std::dynamic_pointer_cast<IMeasurement2>(m);
        for (const auto& standard :
             standards&& m2 ? standards->Items() : std::vector<std::shared_ptr<IStandard>>{}) {
            if (!standard || m2->ValidateLimits(standard) != 2) continue;
            const QString high = m2->GetLimitValue(standard, elvHigh, 3).toString().trimmed();
            const QString low = m2->GetLimitValue(standard, elvLow, 3).toString().trimmed();
            const QString withUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
            QString range;
            if (!high.isEmpty() && !low.isEmpty())
                range = QStringLiteral("limits %1 to %2%3").arg(low, high, withUnit);
            else if (!high.isEmpty())
                range = QStringLiteral("high limit %1%2").arg(high, withUnit);
            else if (!low.isEmpty())
                range = QStringLiteral("low limit %1%2").arg(low, withUnit);
            const QString name =
                standard->CompleteName().isEmpty() ? standard->AlphaName() : standard->CompleteName();
            judged << (range.isEmpty() ? name : range + QStringLiteral(", ") + name);
        }
        // A lost channel's values are failed as a whole; a value within its limits did not fail.
        if (lost && judged.isEmpty()) continue;
        if (!judged.isEmpty())
            line += QStringLiteral(" (") + judged.join(QStringLiteral("; ")) + QLatin1Char(')');
        lines << line;
    }
    return lines;
}

QStringList TestDocument::lostChannels(const std::shared_ptr<ITestElement>& element) const {
    QStringList lines;
    const auto result = element ? element->Result() : nullptr;
    if (!result) return lines;
    const QString module = m_plugIn ? m_plugIn->ID() : QString();
    const auto notes = m_lostNotes.find(element);
    const long count = result->MeasurementCount();
    for (long i = 1; i <= count; ++i) {
        const auto m = result->Measurement(Variant(static_cast<int32_t>(i)));
        if (!m || !m->Key().startsWith(QLatin1String("CHNAME"))) continue;
        const QString description = HostTranslator::Translate(module, m->Description()).trimmed();
        if (!description.contains(kLostMark, Qt::CaseInsensitive)) continue;
        QString line = captionWithoutLostMark(description);
        const int channel = testChannelOf(m->Key(), m->Description());
        if (notes != m_lostNotes.end())
            if (const auto why = notes->second.find(channel); why != notes->second.end() && !why->second.isEmpty())
                line += QStringLiteral(" (") + why->second + QLatin1Char(')');
        lines << line;
    }
    return lines;
}

void TestDocument::noteLostChannel(const std::shared_ptr<ITestElement>& element, int testChannel,
                                   const QString& why) {
    if (element) m_lostNotes[element][testChannel] = why;
}

std::map<int, QString> TestDocument::lostNotesOf(const std::shared_ptr<ITestElement>& element) const {
    const auto it = m_lostNotes.find(element);
    return it == m_lostNotes.end() ? std::map<int, QString>{} : it->second;
}

void TestDocument::forgetLostChannels(const std::shared_ptr<ITestElement>& element) {
    m_lostNotes.erase(element);
}

QStringList TestDocument::verdictNotes(const std::shared_ptr<ITestElement>& element) const {
    const auto result = element ? element->Result() : nullptr;
    if (!result || result->Status() == resultstatus::kPassed) return {};
    QStringList notes;
    for (const QString& line : lostChannels(element))
        notes << QStringLiteral("lost: ") + line;
    const qsizetype lostLines = notes.size();
    for (const QString& line : failedMeasurements(element))
        notes << QStringLiteral("failed: ") + line;
    if (notes.size() == lostLines && result->MeasurementCount() > 0)
        notes << QStringLiteral("no measurement failed its limits");
    return notes;
}

void TestDocument::printHead(Report& report) const {
    QStringList analyzers, serials;
    for (const auto& element : m_elements)
        for (const auto& record : notedRecords(analyzersOf(element))) {
            if (serials.contains(record->SerialNumber())) continue;
            serials << record->SerialNumber();
            const QString com = propertyOf(record, kCom);
            analyzers << QStringLiteral("Analyzer %1: serial %2, firmware %3")
                             .arg(com.isEmpty() ? record->Name() : QStringLiteral("COM") + com,
                                  record->SerialNumber(), record->Firmware());
        }
    const auto [start, end] = runSpan();
    const QString name = m_path.isEmpty() ? QStringLiteral("(not saved)") : QFileInfo(m_path).fileName();
    const auto when = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    // A run at another pace than real time: its wall-clock start and end span less (or more) than
    // the analyzers' times its graphs show.
    QString scale;
    for (const auto& element : m_elements)
        for (const auto& record : notedRecords(analyzersOf(element)))
            if (scale.isEmpty()) scale = propertyOf(record, kTimeScale);
    QStringList lines{QStringLiteral("Run: ") + (start.isValid() && end.isValid()
                                                     ? QStringLiteral("%1 to %2").arg(when(start), when(end))
                                                     : QStringLiteral("none recorded"))};
    if (!scale.isEmpty() && start.isValid())
        lines.front() +=
            QStringLiteral(" (time scale %1: the analyzers' clock ran %1 times as fast as the wall "
                           "clock; the graphs show the analyzers' times)")
                .arg(scale);
    lines << analyzers;
    const QString width = QStringLiteral("<%1;").arg(report.PageWidth(-1));
    report.AddTable(width, QString(), QStringLiteral("{\\b Test document: %1};").arg(asCell(name)));
    for (const QString& line : lines)
        report.AddTable(width, QString(), asCell(line) + QLatin1Char(';'));
    // Each element's judgement, and what it failed on, where every reader of the report starts.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const auto& element = m_elements[i];
        if (const auto filter = element->Filter(); filter && !filter->IncludeInReport()) continue;
        report.AddTable(width, QString(),
                        asCell(judgementLine(static_cast<int>(i), element)) + QLatin1Char(';'));
        for (const QString& note : verdictNotes(element))
            report.AddTable(QStringLiteral("<+560|<!0;"), QString(),
                            QStringLiteral("|") + asCell(note) + QLatin1Char(';'));
    }
    // A blank row between the head and the first element.
    report.AddTable(width, QString(), QStringLiteral(" ;"));
}

void TestDocument::printContent(const std::shared_ptr<Report>& report) const {
    printHead(*report);
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const auto& element = m_elements[i];
        const auto filter = element->Filter();
        if (filter && !filter->IncludeInReport()) continue;
        const auto result = element->Result();
        report->AddTable(QStringLiteral("<%1;").arg(report->PageWidth(-1)), QString(),
                         QStringLiteral("{\\b ") + asCell(judgementLine(static_cast<int>(i), element)) +
                             QStringLiteral("};"));
        // The result's comment next (how a headless run ended, when it did not end by itself),
        // in line with the element's tables: whoever reads the report sees it before the values.
        if (result && !result->Comment().isEmpty())
            for (const QString& line : result->Comment().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                report->AddTable(QStringLiteral("<+560|<!0;"), QString(),
                                 QStringLiteral("|{\\b ") + asCell(line) + QStringLiteral("};"), 0, 0, 0);
        element->PrintReport(report, std::make_shared<TestSetup>(analyzersOf(element)));
    }
}

int TestDocument::reportPages() const {
    const auto count = std::make_shared<Report>(Report::CountPagesOnly{}, kReportLimits | kReportGraphs);
    printContent(count);
    return count->finish() ? count->pageCount() : 0;
}

bool TestDocument::printReport(const QString& pdfPath, QString& error) const {
    // Every page names the document and its run, so that a loose page can be put back.
    const auto [start, end] = runSpan();
    const QString name = m_path.isEmpty() ? QStringLiteral("(not saved)") : QFileInfo(m_path).fileName();
    const QString label =
        start.isValid()
            ? QStringLiteral("%1, run %2").arg(name, start.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            : name;
    try {
        // The pages are counted by a first layout of the same report that draws nothing and writes no
        // file (reportPages); the writing numbers them.
        const int pages = reportPages();
        // The PDF's Title names the document and its run, as each page's foot does.
        auto report = std::make_shared<Report>(pdfPath, kReportLimits | kReportGraphs, 0, label);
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

std::optional<QStringList> TestDocument::channelRows(const std::shared_ptr<ITestElement>& element) {
    const auto rows = element ? std::dynamic_pointer_cast<IChannelRows>(element->Configuration()) : nullptr;
    if (!rows) return std::nullopt;
    return rows->ChannelRows();
}

QStringList TestDocument::rowProblems(const std::shared_ptr<ITestElement>& element) {
    QStringList problems;
    const auto rows = element ? std::dynamic_pointer_cast<IChannelRows>(element->Configuration()) : nullptr;
    if (!rows) return problems;
    const QStringList list = rows->ChannelRows();
    for (int i = 0; i < list.size(); ++i)
        if (const QString problem = rows->RowProblem(list.at(i)); !problem.isEmpty())
            problems << QStringLiteral("channel %1: %2").arg(i + 1).arg(problem);
    return problems;
}

QStringList TestDocument::limitProblems(const std::shared_ptr<ITestElement>& element) {
    // The sides compared as the judgement computes them, at a preset standing for any: the usual
    // expressions ("Y", "X+Y", "X+(X*Y%)") keep the order of the sides for every positive preset.
    constexpr float kAnyPreset = 100;
    QStringList problems;
    const auto limits = element ? element->Limits() : nullptr;
    const auto standards = limits ? limits->Standards() : nullptr;
    if (!standards) return problems;
    for (const auto& standard : standards->Items()) {
        if (!standard) continue;
        for (const auto& limit : standard->Limits()) {
            const auto calculated = std::dynamic_pointer_cast<ICalculatedLimit>(limit);
            if (!calculated || !limit->HasValue(elvHigh) || !limit->HasValue(elvLow)) continue;
            float high = 0;
            float low = 0;
            try {
                high = calculated->Calculate(kAnyPreset, elvHigh);
                low = calculated->Calculate(kAnyPreset, elvLow);
            } catch (...) {
                continue; // an expression that cannot be read is the loader's to report
            }
            if (!(high < low)) continue;
            const auto* own = dynamic_cast<const Limit*>(limit.get());
            const QString description = own ? own->description().trimmed() : QString();
            const QString expression =
                limit->Expression(0).isEmpty() ? QStringLiteral("Y") : limit->Expression(0);
            problems << QStringLiteral(
                            "the limit %1 of the standard \"%2\" has High %3 below Low %4 (Expression "
                            "\"%5\"): every measurement would fail it; give it a High above its Low")
                            .arg(description.isEmpty()
                                     ? QStringLiteral("\"%1\"").arg(limit->Key())
                                     : QStringLiteral("\"%1\" (%2)").arg(description, limit->Key()),
                                 standard->CompleteName().isEmpty() ? standard->AlphaName()
                                                                    : standard->CompleteName(),
                                 QString::number(limit->Value(elvHigh)),
                                 QString::number(limit->Value(elvLow)), expression);
        }
    }
    return problems;
}

QString TestDocument::endlessRow(const std::shared_ptr<ITestElement>& element, int testChannel,
                                 const std::vector<int>& bolusDemands) {
    const auto rows = element ? std::dynamic_pointer_cast<IChannelRows>(element->Configuration()) : nullptr;
    if (!rows) return QString();
    const QStringList list = rows->ChannelRows();
    if (testChannel < 1 || testChannel > list.size()) return QString();
    return rows->RowEndless(list.at(testChannel - 1), bolusDemands);
}

bool TestDocument::allowsFewerChannels(const std::shared_ptr<ITestElement>& element) {
    const auto rows = element ? std::dynamic_pointer_cast<IChannelRows>(element->Configuration()) : nullptr;
    return rows && rows->AllowsFewerChannels();
}

QString TestDocument::testTypeName(long testId) {
    return orvex::testtype::pick<QString>(
        testId, {QStringLiteral("Flow"), QStringLiteral("Occlusion"), QStringLiteral("Dual Flow"), QStringLiteral("PCA")},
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
    default:
        return QStringLiteral("Not judged");
    }
}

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
    return name.isEmpty() ? testTypeName(element->TestID()) : name;
}

} // namespace orvex::app
