/*
 * Supplies what the test configurations share: default values, copying, the editor dialog, XML
 * storage and the report table. A concrete class passes its name, page and family at construction,
 * and the family tells which children are stored and how to clone. Save walks the family's tags
 * through the virtual savedText; loading is split into small helpers that a derived Load calls in
 * its own order after beginLoad. Most of the work runs in separate steps, so that a failure in one
 * item leaves the others to go ahead. The rows sit in a shared collection that loading replaces
 * and does not edit.
 */
#include "plugin/config/ConfigFrame.h"

#include "common/Guard.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/HostTranslator.h"
#include "host/IReport.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/TestGuideSettings.h"
#include "platform/automation/Runtime.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/interfaces/GuideServices.h"
#include "vti/decode/SettingsRowRule.h"

#include <algorithm>

namespace rt = orvex::rt;

namespace OrvexQuelo4 {

namespace {} // namespace

ConfigFrame::ConfigFrame(const char* className, const char* pageProgId, Family family)
    : m_className(className), m_pageProgId(pageProgId), m_family(std::move(family)) {}

ConfigFrame::~ConfigFrame() {
    // The test-guide settings go first, as the host expects of its own objects.
    m_testGuideConfig.reset();
}

// Gives names such as "OrvexQuelo4.CConfigPCA.CopyCloneData" for tracing. Callers keep the result
// in a local variable, because constData() points into it and must stay valid while the step runs.
QByteArray ConfigFrame::where(const char* procedure) const {
    return QByteArray("OrvexQuelo4.") + m_className + '.' + procedure;
}

void ConfigFrame::clamped(const char* procedure, int32_t& member, int32_t v, const orvex::Variant& low,
                          const orvex::Variant& high) {
    const QByteArray w = where(procedure);
    // The member is assigned after both the range call and the conversion have succeeded, so a
    // value that fails in either leaves the old one in place.
    orvex::guarded(w.constData(), [&] { member = MUtils::ApplyRange(v, low, high).toLong(); });
}

void ConfigFrame::setTestTime(int32_t v) {
    clamped("TestTime", m_testTime, v, 30, 359999);
}

void ConfigFrame::setInterrogationTime(int32_t v) {
    clamped("InterrogationTime", m_interrogationTime, v, 1, 999);
}

// Finds the row a channel label refers to. "A7#12" gives 12, from up to six characters after the
// first '#'; a label without '#' is read from its own first six characters.
int32_t ConfigFrame::rowNumberOfLabel(const QString& label) {
    const int hash = rt::inStr(label, QStringLiteral("#"));
    const QString part = rt::trim(hash > 0 ? rt::mid(label, hash + 1, 6) : rt::left(label, 6));
    return rt::toLong(rt::leadingNumber(part));
}

GridRowsPtr ConfigFrame::rowsOf(const QStringList& rows) {
    auto collection = std::make_shared<GridRows>();
    for (const QString& row : rows)
        collection->Add(row);
    return collection;
}

// A null collection gives an empty list, so rowsOf(textsOf(x)) produces a collection even when x
// is null.
QStringList ConfigFrame::textsOf(const GridRowsPtr& rows) {
    QStringList texts;
    if (rows)
        for (const QString& row : *rows)
            texts << row;
    return texts;
}

int32_t ConfigFrame::rowTestType() const {
    // The test type is the one the guide window reads; every configuration class offers it.
    const auto* guide = dynamic_cast<const IGuideConfig*>(this);
    return guide ? static_cast<int32_t>(guide->ConfigTestType()) : 0;
}

QString ConfigFrame::RowProblem(const QString& row) const {
    return vti::SettingsRowRule::problem(rowTestType(), row);
}

QString ConfigFrame::RowEndless(const QString& row, const std::vector<int>& bolusDemands) const {
    return vti::SettingsRowRule::endless(rowTestType(), row, bolusDemands);
}

// ------------------------------------------------------------------ construction and cloning

void ConfigFrame::newTestGuideConfig() {
    m_testGuideConfig = std::make_shared<orvex::TestGuideSettings>();
}

void ConfigFrame::startNew(const QString& defaultRow, bool reportFailures) {
    const QByteArray w = where("Class_Initialize");
    // Wraps one piece of the construction. With reportFailures set, a failure is shown through the
    // host's error service and traced as well; otherwise it goes through the plain step. Either
    // way the next piece still runs, so failing guide settings do not cost the default row.
    auto initStep = [&](const std::function<void()>& body) {
        if (!reportFailures) {
            orvex::step(w.constData(), body);
            return;
        }
        try {
            body();
        } catch (...) {
            orvex::HostErrorService::ReportError(std::current_exception(), className());
            orvex::traceCurrentError(w.constData(), std::source_location::current());
        }
    };
    initStep([&] { newTestGuideConfig(); });
    initStep([&] { m_gridDetails = rowsOf({defaultRow}); });
}

// A missing key or value gives no result, but a value that cannot be converted may throw. That is
// why the callers run this inside a step.
std::optional<int32_t> ConfigFrame::registryWholeNumber(const char* name) {
    orvex::RegistryKey key;
    const QString value = QString::fromLatin1(name);
    if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, QString::fromLatin1(SettingsKey)) ||
        !key.HasValue(value))
        return std::nullopt;
    return key.GetValue(value).toLong();
}

void ConfigFrame::takeRegistryPressureUnitChecked() {
    const QByteArray w = where("Class_Initialize");
    orvex::step(w.constData(), [&] {
        const std::optional<int32_t> unit = registryWholeNumber("PressureUnit");
        // A number outside 1 to 3 is ignored, so the unit the object started with stays.
        if (unit && *unit >= 1 && *unit <= 3) m_pressureUnit = *unit;
    });
}

void ConfigFrame::takeRegistryPressureUnitForClone() {
    const QByteArray w = where("CopyCloneData");
    // A missing value counts as one that cannot be read: the copied unit stays.
    orvex::step(w.constData(), [&] {
        if (const std::optional<int32_t> unit = registryWholeNumber("PressureUnit")) m_pressureUnit = *unit;
    });
    // Set outside the step, so an unsuccessful read also counts as done and copies made from this
    // one do not try again.
    m_registryRead = true;
}

void ConfigFrame::takeFirstTrumpetCurvePreset(bool reportOthers) {
    const QByteArray w = where("Class_Initialize");
    // Created before the try block, so the curve object exists even when reading the presets
    // fails.
    m_trumpetCurve = std::make_shared<CTrumpetCurveSetting>();
    try {
        orvex::RegistryKey presets;
        // A list the preferences never wrote has no preset either.
        const bool open = presets.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                                          QString::fromLatin1(CTrumpetCurveSetting::PresetsKey));
        if (open && presets.SubKeyCount() > 0) {
            // Loads the first preset in the list, and the return skips the raise below.
            const orvex::RegistryKey first = presets.SubKey(1);
            m_trumpetCurve->RegLoad(&first);
            return;
        }
        // Raised so that an absent or empty preset list and the same error coming out of the calls
        // above end in one handler, which builds a custom "1-100" curve.
        orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                            orvex::hosterr::NoTrumpetCurvePreset, QString(), 1);
    } catch (const orvex::HostError& e) {
        if (e.code() == orvex::hosterr::NoTrumpetCurvePreset) {
            orvex::step(w.constData(), [&] {
                ETCTimeUnit unit = etu_dT;
                m_trumpetCurve->setUnit(unit);
                m_trumpetCurve->Parse(QStringLiteral("1-100"));
                m_trumpetCurve->setName(OrvexQuelo4::MUtils::translated(QStringLiteral("20328::Custom")));
                m_trumpetCurve->setDescription(QString());
                m_trumpetCurve->setLocked(false);
            });
            return;
        }
        // Failures other than the missing preset do not get the custom curve. They are traced, and
        // reported to the user as well if the caller asked for it.
        if (reportOthers) orvex::HostErrorService::ReportError(std::current_exception(), className());
        orvex::traceCurrentError(w.constData(), std::source_location::current());
    } catch (...) {
        if (reportOthers) orvex::HostErrorService::ReportError(std::current_exception(), className());
        orvex::traceCurrentError(w.constData(), std::source_location::current());
    }
}

void ConfigFrame::copyTestGuideConfigFrom(const ConfigFrame& source) {
    const QByteArray w = where("CopyCloneData");
    orvex::step(w.constData(), [&] {
        if (!source.m_testGuideConfig) orvex::raise(orvex::err::ObjectRequired);
        // The copy takes a clone and not the pointer, unlike the rows in shareRowsFrom. If the
        // source has no settings, the raise comes before the assignment and this object keeps what
        // it had.
        m_testGuideConfig = source.m_testGuideConfig->Clone();
    });
}

void ConfigFrame::copyTrumpetCurveFrom(const ConfigFrame& source) {
    const QByteArray w = where("CopyCloneData");
    orvex::step(w.constData(), [&] {
        if (!source.m_trumpetCurve) orvex::raise(orvex::err::ObjectRequired);
        m_trumpetCurve = source.m_trumpetCurve->Clone();
    });
}

// Copies the plain values and clones the guide settings. Rows and the lists of selected serial
// numbers are left out: the caller decides whether to share the rows or build new ones, and must
// do so afterwards, since the registry flag copied here steers that work.
void ConfigFrame::copyFrameFrom(const ConfigFrame& source, bool trumpetCurve) {
    m_interrogationTime = source.m_interrogationTime;
    m_testTime = source.m_testTime;
    m_pressureUnit = source.m_pressureUnit;
    m_channelSelect = source.m_channelSelect;
    m_timeReachedHour = source.m_timeReachedHour;
    m_timeReachedMins = source.m_timeReachedMins;
    m_timeReachedChecked = source.m_timeReachedChecked;
    m_autoStart = source.m_autoStart;
    m_autoAdvance = source.m_autoAdvance;
    m_allowFewerch = source.m_allowFewerch;
    m_registryRead = source.m_registryRead;
    copyTestGuideConfigFrom(source);
    if (trumpetCurve) copyTrumpetCurveFrom(source);
}

void ConfigFrame::shareRowsFrom(const ConfigFrame& source) {
    // Source and copy now point to the same collection, so a row changed in place would show in
    // both. loadRows avoids this by building a new collection and swapping the pointer.
    m_gridDetails = source.m_gridDetails;
    if (!m_registryRead) takeRegistryPressureUnitForClone();
}

std::shared_ptr<orvex::IConfigData>
ConfigFrame::guardedClone(const std::function<std::shared_ptr<orvex::IConfigData>()>& make) const {
    const QByteArray w = where("IConfigData_Clone");
    return orvex::guarded(w.constData(), make, std::shared_ptr<orvex::IConfigData>());
}

std::shared_ptr<orvex::IConfigData> ConfigFrame::Clone() {
    // The function comes from the concrete class through its family, so the base can produce the
    // right type without knowing it.
    return m_family.clone(*this);
}

// ------------------------------------------------------------------ editor

std::shared_ptr<orvex::IDialog> ConfigFrame::CreateDialog() {
    const QByteArray w = where("IConfigData_CreateDialog");
    std::shared_ptr<FDialogWrapper> wrapper;
    orvex::guarded(w.constData(), [&] {
        wrapper = FDialogWrapper::create();
        // The wrapper is attached before the page is created and initialized, so an event raised
        // during either call already reaches a class that listens.
        attachDialog(wrapper);
        wrapper->CreateSetupCtrl(QString::fromLatin1(m_pageProgId));
        // shared_from_this() requires that a shared_ptr already owns the configuration; an object
        // on the stack cannot open its editor.
        wrapper->Initialize(orvex::HostObjectPtr(shared_from_this()));
    });
    return wrapper;
}

// ------------------------------------------------------------------ storage

QString ConfigFrame::flagText(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Rows "100" and "200" become "100XX200". loadRows splits at the same marker, so a row text must
// not contain "XX" itself.
QString ConfigFrame::rowsText(const GridRowsPtr& rows) {
    return textsOf(rows).join(QStringLiteral("XX"));
}

// Writes the children in the order of the family's tags, then the guide settings, then the trumpet
// curve if the family stores one. If no element could be made, the later steps fail one by one and
// the result is null.
std::shared_ptr<orvex::IXmlElement> ConfigFrame::Save(const std::shared_ptr<orvex::IXmlDocument>& owner) {
    auto element = createPlugInData(owner);
    addChildren(element, m_family.storedTags);
    appendTestGuideSettings(element, owner);
    if (m_family.storesTrumpetCurve) appendTrumpetCurve(element, owner);
    return element;
}

std::shared_ptr<orvex::IXmlElement>
ConfigFrame::createPlugInData(const std::shared_ptr<orvex::IXmlDocument>& owner) const {
    const QByteArray w = where("IConfigData_Save");
    return orvex::guarded(
        w.constData(),
        [&] {
            if (!owner) orvex::raise(orvex::err::ObjectRequired);
            std::shared_ptr<orvex::IXmlElement> element = owner->CreateElement(QStringLiteral("PlugInData"));
            if (!element) orvex::raise(orvex::err::ObjectRequired);
            element->SetAttribute(QStringLiteral("PlugIn"), OrvexQuelo4::MUtils::moduleKey());
            return element;
        },
        std::shared_ptr<orvex::IXmlElement>());
}

void ConfigFrame::addChild(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag,
                           const std::function<QString()>& value) const {
    const QByteArray w = where("IConfigData_Save");
    orvex::step(w.constData(), [&] {
        if (!element) orvex::raise(orvex::err::ObjectRequired);
        // The value is computed inside the step, so a tag that savedText refuses loses its own
        // child and the remaining children are still written.
        element->AddTextChild(QString::fromLatin1(tag), value());
    });
}

namespace {
// A part of the configuration that stores itself as a child element, appended as its own step.
template <class Part>
void appendPart(const QByteArray& where, const std::shared_ptr<orvex::IXmlElement>& element,
                const std::shared_ptr<Part>& part, const std::shared_ptr<orvex::IXmlDocument>& owner) {
    orvex::step(where.constData(), [&] {
        if (!element || !part) orvex::raise(orvex::err::ObjectRequired);
        // A part that returns no element is skipped without an error.
        if (auto child = part->Save(owner)) element->AppendChild(child);
    });
}
} // namespace

void ConfigFrame::appendTestGuideSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                                          const std::shared_ptr<orvex::IXmlDocument>& owner) const {
    appendPart(where("IConfigData_Save"), element, m_testGuideConfig, owner);
}

void ConfigFrame::appendTrumpetCurve(const std::shared_ptr<orvex::IXmlElement>& element,
                                     const std::shared_ptr<orvex::IXmlDocument>& owner) const {
    appendPart(where("IConfigData_Save"), element, m_trumpetCurve, owner);
}

void ConfigFrame::addChildren(const std::shared_ptr<orvex::IXmlElement>& element,
                              const std::vector<const char*>& tags) const {
    for (const char* tag : tags)
        addChild(element, tag, [&] { return savedText(QByteArray(tag)); });
}

// Turns a tag into its stored text. A derived class answers its own tags first and passes the rest
// on here. The channel count is taken from the rows held now and not from m_channelSelect, so it
// agrees with the "Data" text written beside it.
QString ConfigFrame::savedText(const QByteArray& tag) const {
    if (tag == "PressureUnit") return rt::invariantNumber(m_pressureUnit);
    if (tag == "TotalChannels") return rt::invariantNumber(m_gridDetails ? m_gridDetails->Count() : 0);
    if (tag == "AllowFewer") return rt::invariantNumber(m_allowFewerch);
    if (tag == "SelectedChSNs") return m_returnChannelSNs;
    if (tag == "Data") return rowsText(m_gridDetails);
    if (tag == "AutoAdvance") return flagText(m_autoAdvance);
    if (tag == "AutoStart") return flagText(m_autoStart);
    // The back-pressure text lives in a separate base that not all configurations have, so it is
    // looked up with a cross-cast.
    const auto* lists = dynamic_cast<const BackPressureLists*>(this);
    if (lists && tag == "BackPressure") return lists->ReturnBackPressure();
    // A child no one writes is left out.
    orvex::raise(orvex::err::InvalidProcedureCall, QString::fromLatin1(tag));
}

void ConfigFrame::loadStep(const std::function<void()>& body) const {
    const QByteArray w = where("IConfigData_Load");
    orvex::step(w.constData(), body);
}

// Must come first in a Load. It replaces the guide settings even when there is no element, so
// settings from an earlier load do not survive. False means there is nothing to read; later
// helpers such as loadTestGuideSettings use the element without testing it.
bool ConfigFrame::beginLoad(const std::shared_ptr<orvex::IXmlElement>& element) {
    loadStep([&] { newTestGuideConfig(); });
    if (!element) return false;
    // The result is not used: a wrong tag raises its error within the step, and the load goes on
    // with whatever children it finds.
    checkTag(element);
    return true;
}

bool ConfigFrame::checkTag(const std::shared_ptr<orvex::IXmlElement>& element) const {
    bool right = true;
    loadStep([&] {
        if (element->TagName() == QLatin1String("PlugInData")) return;
        // Set before the raise, because the raise abandons the rest of the step.
        right = false;
        orvex::HostErrorService::RaiseError(OrvexQuelo4::MUtils::moduleKey(),
                                            orvex::hosterr::BadConfigurationTag, className(), 8);
    });
    return right;
}

// Keeps a missing child apart from an empty one: nullopt lets the caller keep its default, while
// an empty text counts as a stored value.
std::optional<QString> ConfigFrame::childText(const std::shared_ptr<orvex::IXmlElement>& element,
                                              const char* tag) {
    if (!element) return std::nullopt;
    if (auto child = element->FindChild(QString::fromLatin1(tag), 0)) return child->Text();
    return std::nullopt;
}

int32_t ConfigFrame::storedNumber(const QString& text) {
    return rt::toLong(rt::leadingNumber(text));
}

bool ConfigFrame::storedFlag(const QString& text) {
    return orvex::Variant(text).toBool();
}

void ConfigFrame::loadNumber(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag,
                             int32_t& member) const {
    loadStep([&] {
        // The member changes only if the child exists and its text converts, so the value held
        // before the call acts as the default.
        if (const auto text = childText(element, tag)) member = storedNumber(*text);
    });
}

void ConfigFrame::loadFlag(const std::shared_ptr<orvex::IXmlElement>& element, const char* tag,
                           bool& member) const {
    loadStep([&] {
        if (const auto text = childText(element, tag)) member = storedFlag(*text);
    });
}

void ConfigFrame::loadTestGuideSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                                        const std::shared_ptr<orvex::IProgressLog>& log) const {
    loadStep([&] {
        auto child = element->FindChild(QStringLiteral("TestGuideSettings"), 0);
        // Loads into the object beginLoad has just made. The method can be const because it
        // changes the settings pointed to and not the pointer.
        if (child && m_testGuideConfig) m_testGuideConfig->Load(child, log);
    });
}

// Replaces the rows with those in "Data" and returns the channel count to use. For "100XX200" and
// a count of 3, two rows are added, one error says that 2 of 3 are held, and 3 is returned. A
// count above kMaxChannelRows returns the number of rows found instead.
int32_t ConfigFrame::loadRows(const std::shared_ptr<orvex::IXmlElement>& element, int32_t count,
                              bool dashAsHash) {
    QString text;
    loadStep([&] { text = childText(element, "Data").value_or(QString()); });
    if (dashAsHash) text.replace(QLatin1Char('-'), QLatin1Char('#'));
    const QStringList pieces = rt::split(text, QStringLiteral("XX"));
    auto rows = std::make_shared<GridRows>();
    // Limits the loop before it starts, so the stored count alone cannot set how many rows are
    // added.
    const int32_t wanted = std::min(count, kMaxChannelRows);
    const int32_t present = std::min<int32_t>(wanted, static_cast<int32_t>(pieces.size()));
    // Each row is added in its own step, so one that fails does not stop those after it.
    for (int32_t k = 1; k <= present; ++k)
        loadStep([&] { rows->Add(pieces.at(k - 1)); });
    // Pieces the text does not have add no row. They are traced once, not once each: a count
    // of two thousand million in a damaged document must not keep the load going for hours.
    if (count > present)
        loadStep([&] {
            orvex::raise(orvex::err::SubscriptOutOfRange,
                         QStringLiteral("\"Data\" holds %1 of %2 rows").arg(present).arg(count));
        });
    // The rows held so far stay as they are for a clone that shares them.
    m_gridDetails = std::move(rows);
    // A count no editor writes is damaged: taken as it stands, every result of the configuration
    // would make that many channel stores on each open. The rows that are there count instead.
    return count <= kMaxChannelRows ? count : present;
}

int32_t ConfigFrame::loadChannelRows(const std::shared_ptr<orvex::IXmlElement>& element, int32_t count,
                                     bool dashAsHash) {
    // The parameter is both default and target: a stored TotalChannels overwrites it, otherwise
    // the caller's count goes on to loadRows.
    loadNumber(element, "TotalChannels", count);
    m_channelSelect = loadRows(element, count, dashAsHash);
    return m_channelSelect;
}

int32_t ConfigFrame::loadSettings(const std::shared_ptr<orvex::IXmlElement>& element,
                                  const std::shared_ptr<orvex::IProgressLog>& log, int32_t count) {
    loadNumber(element, "PressureUnit", m_pressureUnit);
    loadTestGuideSettings(element, log);
    // Dashes stay as they are here, unlike in a load that passes true to loadChannelRows.
    const int32_t taken = loadChannelRows(element, count, false);
    loadNumber(element, "AllowFewer", m_allowFewerch);
    loadFlag(element, "AutoAdvance", m_autoAdvance);
    loadFlag(element, "AutoStart", m_autoStart);
    return taken;
}

void ConfigFrame::loadTrumpetCurve(const std::shared_ptr<orvex::IXmlElement>& element,
                                   const std::shared_ptr<orvex::IProgressLog>& log) const {
    loadStep([&] {
        auto child = element->FindChild(QStringLiteral("TCSettings"), 0);
        if (child && m_trumpetCurve) m_trumpetCurve->Load(child, log);
    });
}

// Splits a list in which an entry is closed by a comma. "12,15," splits into "12", "15" and an
// empty rest, and the loop stops before that last piece. Text after the final comma is therefore
// not taken.
MUtils::TextCollectionPtr ConfigFrame::listPieces(const QString& text, bool skipEmpty) {
    auto pieces = std::make_shared<MUtils::TextCollection>();
    const QStringList parts = rt::split(text, QStringLiteral(","));
    for (int i = 0; i + 1 < parts.size(); ++i)
        if (!skipEmpty || !parts.at(i).isEmpty()) pieces->Add(parts.at(i));
    return pieces;
}

// Keeps the raw text for saving and the pieces for the report, and returns the text so that
// loadGraphLists can use it. With takeLast, "A#1,B#2" gives both labels; without it, only "A#1",
// as the last label has no closing comma. Both ways skip empty pieces.
QString ConfigFrame::loadSelectedChSNs(const std::shared_ptr<orvex::IXmlElement>& element, bool takeLast) {
    QString text;
    loadStep([&] { text = childText(element, "SelectedChSNs").value_or(QString()); });
    m_channelSNResult = std::make_shared<MUtils::TextCollection>();
    m_returnChannelSNs = text;
    loadStep([&] {
        if (text.isEmpty()) return;
        if (!takeLast) {
            m_channelSNResult = listPieces(text, true);
            return;
        }
        for (const QString& piece : rt::split(text, QStringLiteral(",")))
            if (!piece.isEmpty()) m_channelSNResult->Add(piece);
    });
    return text;
}

void ConfigFrame::loadBackPressure(const std::shared_ptr<orvex::IXmlElement>& element, bool skipEmpty,
                                   QString& text, MUtils::TextCollectionPtr& pieces) const {
    QString stored;
    loadStep([&] { stored = childText(element, "BackPressure").value_or(QString()); });
    // Both outputs are reset before parsing, so an element without back-pressure data clears what
    // an earlier load left.
    pieces = std::make_shared<MUtils::TextCollection>();
    text = stored;
    loadStep([&] {
        if (!stored.isEmpty()) pieces = listPieces(stored, skipEmpty);
    });
}

void ConfigFrame::loadGraphLists(const QString& serials, const QStringList& captions) const {
    // Without serial numbers the lists of the previous load remain in place.
    if (serials.isEmpty()) return;
    loadStep([&] {
        auto selected = std::make_shared<MUtils::TextCollection>();
        for (const QString& piece : rt::split(serials, QStringLiteral(",")))
            if (!piece.isEmpty()) selected->Add(piece);
        auto types = std::make_shared<MUtils::TextCollection>();
        for (const QString& caption : captions)
            types->Add(caption);
        // These lists are static and shared by the configurations, so the latest load with serial
        // numbers decides their content. Both are built in full before either is assigned, which
        // keeps serials and graph types from the same load together.
        MUtils::mcolSelectedSNs = std::move(selected);
        MUtils::mcolGraphTypes = std::move(types);
    });
}

// ------------------------------------------------------------------ report

void ConfigFrame::CreateTableFormat(const std::shared_ptr<orvex::IReport>& report, QString& format,
                                    QString& header) const {
    const QByteArray w = where("CreateTableFormat");
    const TableLayout layout = tableLayout();
    const long columns = layout.valuePrefixes.size();
    long width = 0;
    long valueWidth = 0;
    orvex::step(w.constData(), [&] {
        width = report->PageWidth(7);
        // The 2240 is the label column's width, taken off before the rest is divided among the
        // value columns. tableLayout must therefore name at least one value prefix.
        valueWidth = (width - 2240) / columns;
    });
    QStringList translated;
    for (const QString& caption : layout.captions) {
        QString text;
        orvex::step(w.constData(),
                    [&] { text = report->Translate(OrvexQuelo4::MUtils::moduleKey(), caption, {}); });
        // Appended even when the translation failed and the text is empty, since columnCaptions
        // addresses the captions by position.
        translated << text;
    }
    QString title;
    orvex::step(w.constData(), [&] {
        title =
            QStringLiteral("|{\\i\\b ") +
            report->Translate(OrvexQuelo4::MUtils::moduleKey(), QStringLiteral("28500::Configuration:"), {}) +
            QStringLiteral("};");
        if (layout.titleEmptyRow) title += QLatin1Char(';');
    });
    long rest = 0;
    // Whole-number division can leave a remainder, which goes to a filler column. With a page
    // width of 10000 and three value columns, each gets 2586 and 2 are left over; with two
    // columns, each gets 3880 and nothing is left.
    orvex::step(w.constData(), [&] { rest = report->PageWidth(7) - (columns * valueWidth + 2240); });
    format = QStringLiteral("<+560|<_2240");
    for (const QString& prefix : layout.valuePrefixes)
        format += QLatin1Char('|') + prefix + QString::number(valueWidth);
    format += QStringLiteral("|>+!") + QString::number(rest) + QStringLiteral("|<+560;");
    orvex::step(w.constData(), [&] { report->SetTableStyle(7); });
    // The title table goes out here, while format and header are handed back for the table
    // PrintReport adds later. The title is thus in the report even if no row follows it.
    orvex::step(w.constData(), [&] { report->AddTable(format, QString(), title, 0, 0, 0); });
    QStringList columnCaptions;
    for (int index : layout.columnCaptions)
        columnCaptions << translated.value(index);
    header = QStringLiteral("|{\\i\\b ") + columnCaptions.join(QStringLiteral("}|{\\i\\b ")) +
             QStringLiteral("};");
}

QString ConfigFrame::CreateTableBody(const std::shared_ptr<orvex::IReport>&) const {
    const QByteArray w = where("CreateTableBody");
    QString body;
    const GridRowsPtr rows = m_gridDetails;
    // Adds one line such as "|1|100;" for label 1 and an occlusion row "100". The checks and
    // rowCells come before the text is extended, so a row that fails leaves no partial line in the
    // body.
    auto addRow = [&](const QString& label, int32_t n) {
        orvex::step(w.constData(), [&] {
            if (!rows) orvex::raise(orvex::err::ObjectRequired);
            const QString& row = rows->Item(n);
            if (row.isEmpty()) orvex::raise(orvex::err::InvalidProcedureCall);
            const std::optional<QStringList> cells = rowCells(row);
            if (!cells) orvex::raise(orvex::err::SubscriptOutOfRange);
            body += QLatin1Char('|') + label + QLatin1Char('|') + cells->join(QLatin1Char('|')) +
                    QLatin1Char(';');
        });
    };
    // With selected serial numbers the labels choose the rows and their order, and the label
    // itself is printed. Without them the rows are listed in sequence under their numbers,
    // starting at 1.
    if (m_channelSNResult && m_channelSNResult->Count() > 0) {
        for (const QString& label : *m_channelSNResult) {
            if (label.isEmpty()) continue;
            int32_t n = 0;
            orvex::step(w.constData(), [&] { n = rowNumberOfLabel(label); });
            addRow(label, n);
        }
    } else if (rows) {
        for (int32_t i = 1; i <= rows->Count(); ++i)
            addRow(QString::number(i), i);
    }
    return body;
}

void ConfigFrame::PrintReport(const std::shared_ptr<orvex::IReport>& report) {
    if (!report) return;
    const QByteArray w = where("IConfigData_PrintReport");
    QString format;
    QString header;
    // Runs before the body is built, because this call also puts the title into the report.
    orvex::step(w.constData(), [&] { CreateTableFormat(report, format, header); });
    QString body;
    orvex::step(w.constData(), [&] { body = CreateTableBody(report); });
    // With no usable row the report keeps the title and gets no empty table below it.
    if (body.isEmpty()) return;
    orvex::step(w.constData(), [&] { report->SetTableStyle(7); });
    orvex::step(w.constData(), [&] { report->SetTableMode(0); });
    orvex::step(w.constData(), [&] { report->SetTableLevel(1); });
    orvex::step(w.constData(), [&] { report->AddTable(format, header, body, 0, 0, 0); });
}

} // namespace OrvexQuelo4
