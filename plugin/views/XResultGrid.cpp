/*
 * Shows a test's measurements as list rows, one per measurement key, with preset, value and
 * limits. Initialize empties the list and takes the test's standards, ShowTestResult adds and
 * updates rows, and SelectStandard then fills the limit cells of the rows present at that moment.
 * Repeated calls with the same result rewrite just the changed rows, as long as nothing has reset
 * the following state. Work is cut into small steps, so a failure in one row or cell is traced and
 * the rest still gets shown.
 */
#include "plugin/views/XResultGrid.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "host/ILimitData.h"
#include "host/IMeasurement.h"
#include "host/IMeasurement2.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/ResultStatus.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/DesignFont.h"
#include "platform/grid/Twips.h"
#include "platform/listview/ListView.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/MeasurementChanges.h"
#include "plugin/result/ResultFrame.h"

#include <QFont>
#include <QHeaderView>

namespace OrvexQuelo4 {

namespace {
// Stands for an empty cell and also separates a number from its unit.
const QString kBlank = QStringLiteral(" ");
constexpr uint32_t kFailedColour = orvex::ole::Red;
constexpr uint32_t kNormalColour = orvex::ole::SysWindowText;
// The list view as designed inside the control, twips.
constexpr int kListWidthTwips = 9015;
constexpr int kListHeightTwips = 2895;
} // namespace

// The trace name for row writing is built once here because it is needed for each row shown.
// where() reads m_className, so that member has to be initialised before m_whereShowRow.
XResultGrid::XResultGrid(QWidget* parent, const char* className, std::vector<Column> columns)
    : IResultView(parent), m_className(className), m_columns(std::move(columns)),
      m_list(new orvex::ListView(this)), m_whereShowRow(where("ShowMeasurementRow")) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    m_list->setObjectName(QStringLiteral("lvwResult"));
    m_list->setFont(orvex::designfont::standard());
    // A failure reason ("Bolus detected in Lockout time") is read, not hovered: a row whose
    // texts are longer than their columns wraps them and grows.
    m_list->setWrapsText(true);
    orvex::twips::place(m_list, QRect(0, 0, kListWidthTwips, kListHeightTwips));
    // The list covers the whole control, so a press on it is passed on as the control's own.
    connect(m_list, &orvex::ListView::mouseDown, this,
            [this](int button, int shift, int x, int y) { emit MouseDown(button, shift, x, y); });
    MakeColumns();
    orvex::twips::place(this, QRect(0, 0, kWidthTwips, kHeightTwips));
}

XResultGrid::~XResultGrid() = default;

// Builds the name a failure is traced under, for example "OrvexQuelo4.XResultFlow.AddRow" for a
// grid made with the class name XResultFlow.
QByteArray XResultGrid::where(const char* procedure) const {
    return QByteArray("OrvexQuelo4.") + m_className + '.' + procedure;
}

void XResultGrid::MakeColumns() {
    const QByteArray wName = where("MakeColumns");
    // The pointer looks into wName, which therefore has to stay alive as long as w is used.
    const char* w = wName.constData();
    // Hidden while the columns are built, so the list is laid out once.
    orvex::step(w, [&] { m_list->setVisible(false); });
    // One step per column, so a column that fails does not keep the later ones from being added.
    for (const Column& column : m_columns)
        orvex::step(w, [&] {
            const QString caption = OrvexQuelo4::MUtils::translated(QString::fromLatin1(column.caption));
            m_list->addColumn(QString::fromLatin1(column.key), caption, column.widthTwips, column.align);
        });
    orvex::step(w, [&] { m_list->setVisible(true); });
}

void XResultGrid::resizeEvent(QResizeEvent* event) {
    IResultView::resizeEvent(event);
    // The temporary name lives until the whole call has ended, so its pointer stays valid inside
    // the step.
    orvex::step(where("UserControl_Resize").constData(), [&] {
        const QRect inner = orvex::twips::geometryOf(this);
        orvex::twips::place(m_list, QRect(0, 0, inner.width(), inner.height()));
    });
}

// Blanks the value cells and takes back the failure colour, but keeps the rows, presets and
// limits.
void XResultGrid::ClearValues() {
    const QByteArray wName = where("ClearValues");
    const char* w = wName.constData();
    // The next result must be shown in full: blanked cells whose measurements have not changed
    // since would not be among the reported changes.
    stopFollowing();
    orvex::guarded(w, [&] {
        const QString cell = QString::fromLatin1(valueCell());
        for (int i = 1; i <= m_list->rowCount(); ++i) {
            orvex::ListRow* row = m_list->rowAt(i);
            orvex::step(w, [&] { row->cell(cell).setText(kBlank); });
            orvex::step(w, [&] { FormatRow(row, kNormalColour, false); });
        }
    });
}

// Prepares the grid for another test. The row count, the remembered values and the following state
// all describe the old rows, so they are reset together with them.
void XResultGrid::Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner) {
    const QByteArray wName = where("Initialize");
    const char* w = wName.constData();
    orvex::step(w, [&] { m_list->clearRows(); });
    m_shown.clear();
    m_headerRows = 0;
    stopFollowing();
    // Whatever the new owner gives, the earlier test's standards go: none without an owner.
    m_standards.reset();
    orvex::step(w, [&] {
        // Without an owner the step ends here and m_standards stays null, which makes
        // SelectStandard leave the limits as they are.
        if (!iteOwner) orvex::raise(orvex::err::ObjectRequired);
        const auto limits = iteOwner->Limits();
        m_standards = limits ? limits->Standards() : nullptr;
    });
}

// Looks the standard up by its two names and writes its limits into the existing rows. An unknown
// standard changes nothing, so the limits shown before remain.
void XResultGrid::SelectStandard(const QString& sAName, const QString& sCName, bool fCalcLimits) {
    const QByteArray wName = where("SelectStandard");
    const char* w = wName.constData();
    orvex::guarded(w, [&] {
        std::shared_ptr<orvex::IStandard> standard;
        if (m_standards) standard = m_standards->Find(0, sAName, sCName);
        if (!standard) return;
        const int flags = limitFlags(fCalcLimits);
        for (int i = 1; i <= m_list->rowCount(); ++i) {
            orvex::ListRow* row = m_list->rowAt(i);
            // The pointer form of any_cast gives null instead of throwing when a row carries no
            // measurement, as with a spacer.
            const auto* measurement = std::any_cast<std::shared_ptr<orvex::IMeasurement>>(&row->tag());
            const auto limitSide =
                measurement ? std::dynamic_pointer_cast<orvex::IMeasurement2>(*measurement) : nullptr;
            if (!limitSide || row->key().contains(QLatin1String("EMPTY"))) continue;
            // Limit 0 goes to the high cell and limit 1 to the low one, in separate steps so that
            // one can fail without losing the other.
            orvex::step(w, [&] {
                ShowLimVal(limitSide->GetLimitValue(standard, 0, flags), row, QStringLiteral("hi"), sCName);
            });
            orvex::step(w, [&] {
                ShowLimVal(limitSide->GetLimitValue(standard, 1, flags), row, QStringLiteral("lo"), sCName);
            });
        }
    });
}

void XResultGrid::ShowLimVal(const orvex::Variant& limit, orvex::ListRow* row, const QString& cellKey,
                             const QString& toolTip) {
    const QByteArray wName = where("ShowLimVal");
    const char* w = wName.constData();
    // An absent limit is written as a blank, which also wipes the limit of a standard chosen
    // earlier.
    const QString text = limit.isEmpty() ? kBlank : limit.toString();
    orvex::step(w, [&] { row->cell(cellKey).setText(text); });
    orvex::step(w, [&] { row->cell(cellKey).setToolTip(toolTip); });
}

// Takes one of two paths: just the changed rows when this same result was shown last and can tell
// its changes, otherwise each measurement in turn.
void XResultGrid::ShowTestResult(const std::shared_ptr<orvex::IResultData>& irdResult) {
    const QByteArray wName = where("ShowTestResult");
    const char* w = wName.constData();
    orvex::guarded(w, [&] {
        if (!irdResult) return;
        // Stays null when the grid does not follow changes or the result cannot report them; each
        // call then goes through all measurements.
        auto* changes = followsChanges() ? dynamic_cast<IResultChanges*>(irdResult.get()) : nullptr;
        // Taken before any row is read, so a change that arrives while rows are being written
        // still counts as new at the next call.
        const uint64_t now = MeasurementChanges::Now();
        // A channel's first reading changes how every value of it shows, changed or not.
        auto withoutReading = valuesWithoutReading(*irdResult);
        // The replacement texts differ from the last call, so the full pass is forced even if no
        // measurement reports a change.
        if (withoutReading != m_withoutReading) m_following = false;
        m_withoutReading = std::move(withoutReading);
        // A tick costs what it changed: the rows of the same result go on from the last call.
        if (changes && m_following && m_followed.lock() == irdResult) {
            IResultChanges::Changed changed;
            // A refusal falls through to the full pass below.
            if (changes->ChangesSince(m_followStamp, m_followShape, changed)) {
                beginShow();
                for (const auto& [index, measurement] : changed)
                    orvex::step(w, [&] { ShowChangedRow(index, measurement, *irdResult); });
                m_followStamp = now;
                m_followShape = changes->CurrentShape();
                return;
            }
        }
        // Following is switched on again only after the full pass, so a pass broken off midway is
        // repeated in full next time.
        m_following = false;
        beginShow();
        const long count = irdResult->MeasurementCount();
        // Measurements are numbered from 1.
        for (long index = 1; index <= count; ++index) {
            orvex::step(w, [&] {
                const auto measurement = irdResult->Measurement(orvex::Variant(static_cast<int>(index)));
                if (measurement) ShowMeasurementRow(measurement);
            });
        }
        if (!changes) return;
        m_following = true;
        m_followed = irdResult;
        m_followStamp = now;
        m_followShape = changes->CurrentShape();
    });
}

// Collects the measurements whose value cell shows a text instead of a number. Archived stores are
// left out, and a result that is not a ResultFrame yields an empty map.
std::map<const orvex::IMeasurement*, QString> XResultGrid::valuesWithoutReading(const orvex::IResultData& result) {
    std::map<const orvex::IMeasurement*, QString> values;
    const auto* frame = dynamic_cast<const ResultFrame*>(&result);
    if (!frame) return values;
    for (const auto& store : frame->stores()) {
        if (!store || store->ArchivedData()) continue;
        if (!frame->AnyTextInsteadOfValue(*store)) continue;
        // The key is the address as orvex::IMeasurement, since the look-ups come with a pointer of
        // that type. Empty texts are not stored, so an entry in the map means there is a text to
        // show.
        for (const auto& m : store->MeasurementColl())
            if (m)
                if (QString text = frame->TextInsteadOfValue(*store, *m); !text.isEmpty())
                    values.emplace(static_cast<const orvex::IMeasurement*>(m.get()), std::move(text));
    }
    return values;
}

// An empty string means that the measurement's own value is to be shown.
QString XResultGrid::textInsteadOfValue(const orvex::IMeasurement& measurement) const {
    const auto instead = m_withoutReading.find(&measurement);
    return instead == m_withoutReading.end() ? QString() : instead->second;
}

// The row is found by the measurement's key, so neither the index nor the result is needed here.
void XResultGrid::ShowChangedRow(long, const std::shared_ptr<orvex::IMeasurement>& measurement,
                                 orvex::IResultData&) {
    ShowMeasurementRow(measurement);
}

// Both paths of ShowTestResult end here by default, so a changed measurement that has no row yet
// gets one too.
void XResultGrid::ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement) {
    // A key without a row is how a new measurement shows itself: no error, no trace.
    orvex::ListRow* row = m_list->findRow(measurement->Key());
    if (!row) row = AddRow(measurement, 0);
    if (!row) return;
    writeValueAndColour(row, measurement);
}

void XResultGrid::writeValueAndColour(orvex::ListRow* row,
                                      const std::shared_ptr<orvex::IMeasurement>& measurement) {
    const char* w = m_whereShowRow.constData();
    orvex::step(w, [&] {
        const orvex::Variant value = measurement->Value();
        const QString format = measurement->ValueFormat();
        const QString unit = measurement->Unit();
        if (const auto instead = m_withoutReading.find(measurement.get()); instead != m_withoutReading.end()) {
            // The zeros the channel started with are no measurement of its pump. The unit the
            // cell is known by tells this text from the value's own.
            const QString text = instead->second;
            showValue(row, QString::fromLatin1(valueCell()), value, format, unit + QStringLiteral("\n-") + text,
                      [&] { return text; });
            return;
        }
        showValue(row, QString::fromLatin1(valueCell()), value, format, unit, [&] {
            const QString text = MUtils::ValToOS_DOT(value, format);
            return text.isEmpty() ? kBlank : text + kBlank + unit;
        });
    });
    // A step of its own, so the status colour is set even when writing the value failed.
    orvex::step(w, [&] {
        if (measurement->Status() == orvex::resultstatus::kFailed)
            FormatRow(row, kFailedColour, true);
        else
            FormatRow(row, kNormalColour, false);
    });
}

// Writes the cell only if something differs from what was last written, and calls make only then,
// which spares the formatting. The cell's text is compared as well because ClearValues blanks
// cells without touching m_shown: with "5 ml" remembered and a blank in the cell, the same value
// is written again. There is one remembered entry per row, so the method serves one cell of each
// row.
void XResultGrid::showValue(orvex::ListRow* row, const QString& cellKey, const orvex::Variant& value,
                            const QString& format, const QString& unit,
                            const std::function<QString()>& make) {
    orvex::ListCell cell = row->cell(cellKey);
    const auto shown = m_shown.find(row);
    // The same value of the same type: a number of another type may be written otherwise.
    if (shown != m_shown.end() && shown->second.value.type() == value.type() &&
        shown->second.value == value && shown->second.format == format && shown->second.unit == unit &&
        cell.text() == shown->second.text)
        return;
    const QString text = make();
    cell.setText(text);
    m_shown[row] = ShownValue{value, format, unit, text};
}

// Adds a blank row that sets off a channel's header. The first six characters of the key, the
// length of "CHNAME", are replaced: "CHNAME2" gives "EMPTY2". SelectStandard knows spacers by that
// "EMPTY".
void XResultGrid::addSpacerRow(const QString& headerKey) {
    // A spacer of this channel part that is there already stays as it is.
    const QString key = QStringLiteral("EMPTY") + headerKey.mid(6);
    if (m_list->findRow(key)) return;
    orvex::ListRow* spacer = m_list->addRow(key);
    for (const Column& column : m_columns)
        if (column.key[0] != '\0') spacer->addCell(QString::fromLatin1(column.key), kBlank);
}

// Counts the channel headers and puts a spacer in from the second on, so the first channel starts
// without a gap. The parameter where is the caller's trace name and hides the method of that name.
void XResultGrid::spaceChannelHeader(const QString& key, const char* where) {
    if (!key.contains(QLatin1String("CHNAME"))) return;
    ++m_headerRows;
    if (m_headerRows >= 2) orvex::step(where, [&] { addSpacerRow(key); });
}

// Adds the row for a measurement with its preset filled in and its other cells blank; the value
// and limits are written by other methods. Returns null when no row was made.
orvex::ListRow* XResultGrid::AddRow(const std::shared_ptr<orvex::IMeasurement>& measurement, int position) {
    const QByteArray wName = where("AddRow");
    const char* w = wName.constData();
    const QString key = measurement->Key();
    // Has to come before the header's own row is added, so that the spacer is put in first.
    spaceChannelHeader(key, w);
    // A key in use is refused before anything is read of the measurement.
    if (!key.isEmpty() && m_list->findRow(key)) {
        orvex::step(w, [&] { orvex::raise(orvex::err::ListKeyNotUnique); });
        return nullptr;
    }
    QString preset = kBlank;
    // If the preset cannot be read, or the measurement is not a CMeasurement, the cell stays blank
    // and the row is still added.
    orvex::step(w, [&] {
        const auto own = std::dynamic_pointer_cast<CMeasurement>(measurement);
        if (!own) orvex::raise(orvex::err::TypeMismatch);
        if (own->HasPresetValue())
            preset = MUtils::ValToOS_DOT(orvex::Variant(own->StoredPresetValue()), own->ValueFormat()) +
                     kBlank + own->Unit();
    });
    // The row goes into the list whole: a late row lands amid the others, and each cell added
    // afterwards would have the view look for it among all the rows below it.
    orvex::ListRow* row = nullptr;
    orvex::step(w, [&] {
        row = m_list->addRow(key, measurement->Description(), position,
                             {{QStringLiteral("pre"), preset},
                              {QStringLiteral("val"), kBlank},
                              {QStringLiteral("hi"), kBlank},
                              {QStringLiteral("lo"), kBlank}});
    });
    if (!row) return nullptr;
    // SelectStandard reads the tag back as a shared_ptr to orvex::IMeasurement and passes over
    // rows holding another type, so this type must not change on its own.
    row->setTag(measurement);
    return row;
}

// Colours the row and its cells alike. The colour alone decides whether there is work to do, so
// each colour must go with one boldness, as here: failed is bold, normal is not.
void XResultGrid::FormatRow(orvex::ListRow* row, uint32_t foreColor, bool bold) {
    if (!row) return;
    // An unchanged colour leaves the row alone, so a tick over an unchanged result repaints
    // nothing.
    if (row->foreColor() == foreColor) return;
    row->setForeColor(foreColor);
    row->setBold(bold);
    for (int n = 1; n <= row->cellCount(); ++n) {
        orvex::ListCell cell = row->cellAt(n);
        cell.setForeColor(foreColor);
        cell.setBold(bold);
    }
    m_list->refresh();
}

// Empties the list but, unlike Initialize, keeps the standards.
void XResultGrid::ClearItems() {
    orvex::step(where("ClearItems").constData(), [&] { m_list->clearRows(); });
    // The entries are keyed by row pointers, which must not outlast the rows: a later row could
    // get the same address.
    m_shown.clear();
    m_headerRows = 0;
    stopFollowing();
}

// Sets the row's own text, which is the first column, not its value cell.
void XResultGrid::UpdateItem(const QString& sKey, const QString& sValue) {
    orvex::guarded(where("UpdateItem").constData(), [&] { m_list->row(sKey)->setText(sValue); });
}

} // namespace OrvexQuelo4
