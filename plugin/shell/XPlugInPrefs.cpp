/*
 * Builds and runs the preferences page: a list of trumpet-curve presets with boxes to edit the
 * selected one, a default pressure unit and a PCA pre-trigger time. Initialize must supply the
 * preferences object before edits can take effect; the controls are then filled from it and from
 * the registry. Pressure unit and pre-trigger time pass to that object as they change, whereas
 * preset edits wait in the boxes until Apply. The page writes nothing to the registry itself: it
 * shares its list entries with the preferences object, whose save walks them and then signals the
 * page to take up the reloaded presets.
 */
#include "plugin/shell/XPlugInPrefs.h"

#include "common/Guard.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/MUtils.h"
#include "host/HostTranslator.h"
#include "host/ICallBack.h"
#include "host/XHelpText.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/DesignFont.h"
#include "platform/grid/Twips.h"
#include "platform/listview/ListView.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/shell/CPlugInPrefs.h"
#include "plugin/shell/PresetListItems.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>

#define PAGE_WHERE(procedure) PLUGIN_WHERE("XPlugInPrefs", procedure)

namespace {

// The factory returns a raw pointer that Qt's object tree deletes along with the parent; with a
// null parent, whoever asked for the page has to delete it.
const orvex::ClassRegistration kPage(QString::fromLatin1(XPlugInPrefs::ProgId),
                                     [](QWidget* parent) -> QWidget* { return new XPlugInPrefs(parent); });

// Section titles and field labels in the page's blue.
const QColor kTitleColour(1, 72, 178);

QFont sectionFont() {
    QFont f = orvex::designfont::font(QStringLiteral("Arial"), 9.75);
    f.setBold(true);
    return f;
}

QFont fieldFont() {
    QFont f = orvex::designfont::font(QStringLiteral("Tahoma"), 8.25);
    f.setBold(true);
    return f;
}

// The toolbar's pictures: a plus, a cross and two arrows, drawn in the label colour.
QIcon buttonImage(const QString& key) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kTitleColour, 2));
    p.setBrush(kTitleColour);
    // The keys are the ones in the button table of createControls. Any key other than the first
    // three gets the downward arrow.
    if (key == QLatin1String("add")) {
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else if (key == QLatin1String("del")) {
        p.setPen(QPen(QColor(190, 30, 30), 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (key == QLatin1String("up")) {
        // Pixel y grows downwards, so the corner at y = 3 is the tip and the triangle points up;
        // the other one has its tip at y = 13.
        p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(13, 10), QPointF(3, 10)}));
    } else {
        p.drawPolygon(QPolygonF({QPointF(8, 13), QPointF(13, 6), QPointF(3, 6)}));
    }
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pm);
}

// The small downward arrow that opens the time-unit menu: 9 x 5 pixels.
QPixmap arrowImage(const QColor& colour) {
    QImage img(9, 5, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Each row loses one pixel at both ends: y = 0 fills x 0 to 8, y = 4 fills x 4 alone, which
    // gives the downward tip.
    for (int y = 0; y < 5; ++y)
        for (int x = y; x < 9 - y; ++x)
            img.setPixelColor(x, y, colour);
    return QPixmap::fromImage(img);
}

// The Apply messages for a rejected spans text, by the status Parse gives.
QString spansMessage(EParseStatus status) {
    // A status without a case here gives an empty text, and cmdApply_Click then shows no message
    // box.
    switch (status) {
    case epsSyntaxError:
        return QStringLiteral(
            "20318::The time spans string contains a syntax error and/or is not consistent with "
            "the selected time unit.\r\nPlease correct and try again.");
    case epsInvalidChar:
        return QStringLiteral(
            "20319::The time spans string contains invalid characters for the selected unit "
            "format. Please correct and try again.");
    case epsInvalidTime:
        return QStringLiteral(
            "20320::The time spans string contains an invalid time. Please correct and try again.");
    case epsIllegalRange:
        return QStringLiteral(
            "20321::The time spans string contains an illegal interval. Please correct and try again.");
    case epsNoString:
        return QStringLiteral("20322::The time spans string is empty. Please correct and try again.");
    default:
        return QString();
    }
}

using PresetPtr = std::shared_ptr<CTrumpetCurveSetting>;

} // namespace

XPlugInPrefs::XPlugInPrefs(QWidget* parent)
    : QWidget(parent), m_items(std::make_shared<OrvexQuelo4::PresetListItems>()) {
    // Comes first: the translation and EnableButtons below work on the widgets and dereference
    // them without a check.
    createControls();
    // Creation: the captions translated, the buttons as for an empty list.
    orvex::step(PAGE_WHERE("UserControl_Initialize"),
                [&] { orvex::HostTranslator::TranslateControls(OrvexQuelo4::MUtils::moduleKey(), this); });
    orvex::step(PAGE_WHERE("UserControl_Initialize"), [&] {
        orvex::HostTranslator::TranslateToolbar(OrvexQuelo4::MUtils::moduleKey(), m_tbrTCTimeSpans);
    });
    EnableButtons();
}

XPlugInPrefs::~XPlugInPrefs() {
    // Qt would cut this connection only in the QObject destructor, when the page's own members are
    // already gone. Cutting it here keeps a late AfterRegSave from running on a half-destroyed
    // page.
    disconnect(m_prefsConnection);
}

QString XPlugInPrefs::T(const QString& text) {
    return OrvexQuelo4::MUtils::translated(text);
}

// Gives null for an unknown key. EnableButtons uses the result unchecked, so "up", "down" and
// "del" must stay in the button table of createControls.
QAction* XPlugInPrefs::button(const QString& key) const {
    auto it = m_buttons.find(key);
    return it == m_buttons.end() ? nullptr : it->second;
}

QLabel* XPlugInPrefs::lblTitle(int index) const {
    auto it = m_lblTitle.find(index);
    return it == m_lblTitle.end() ? nullptr : it->second;
}

QAction* XPlugInPrefs::mnuTimeUnit(int index) const {
    return index >= 0 && index < 3 ? m_mnuTimeUnit[index] : nullptr;
}

// ------------------------------------------------------------------ the form

void XPlugInPrefs::createControls() {
    using orvex::twips::place;
    // The rectangles in this method are in twips; place converts them for the widget.
    setFont(orvex::designfont::standard());
    place(this, QRect(0, 0, WidthTwips, HeightTwips));

    auto title = [&](int index, const QString& caption, const QRect& at, bool section) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("lblTitle(%1)").arg(index));
        label->setFont(section ? sectionFont() : fieldFont());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, kTitleColour);
        label->setPalette(pal);
        place(label, at);
        // A negative index keeps a label out of the map, as for Label1. Index 6 has to exist,
        // because the time-spans caption is fetched with at(), which throws on a missing key.
        if (index >= 0) m_lblTitle[index] = label;
        return label;
    };
    auto textBox = [&](const char* name, const QRect& at) {
        auto* box = new EditorTextBox(this);
        box->setObjectName(QString::fromLatin1(name));
        place(box, at);
        return box;
    };
    title(4, QStringLiteral("20300::Trumpet Curve Time Spans"), QRect(120, 0, 2715, 240), true);

    m_lvw = new orvex::ListView(this);
    m_lvw->setObjectName(QStringLiteral("lvw"));
    m_lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvw->header()->setMinimumSectionSize(0);
    // The name column is as wide as the list: nothing to scroll sideways.
    m_lvw->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lvw->addColumn(QStringLiteral("order"), QStringLiteral("Order"), 0);
    // "Order" is zero wide: the entries' position numbers are there to sort and save by.
    m_lvw->setColumnHidden(0, true);
    m_lvw->addColumn(QStringLiteral("name"), QStringLiteral("Name"), 2655);
    place(m_lvw, QRect(240, 360, 2655, 2055));
    // EnableButtons also refills the edit boxes from the clicked entry, so text that was typed but
    // not applied is dropped here.
    connect(m_lvw, &orvex::ListView::itemClick, this, [this](orvex::ListRow*) {
        orvex::guarded(PAGE_WHERE("lvw_ItemClick"), [&] { EnableButtons(); });
    });
    connect(m_lvw, &orvex::ListView::keyDown, this, [this](int keyCode, int) { lvw_KeyDown(keyCode); });

    // The four buttons stand one under the other beside the list, each 375 x 390 twips.
    m_tbrTCTimeSpans = new QToolBar(this);
    m_tbrTCTimeSpans->setObjectName(QStringLiteral("tbrTCTimeSpans"));
    m_tbrTCTimeSpans->setOrientation(Qt::Vertical);
    m_tbrTCTimeSpans->setIconSize(QSize(16, 16));
    const std::pair<const char*, const char*> buttons[] = {{"add", "20325::Create new item"},
                                                           {"del", "20312::Delete item"},
                                                           {"up", "20313::Move selected item up"},
                                                           {"down", "20314::Move selected item down"}};
    // The key serves three purposes: object name, index into m_buttons and command for ProcessBtn.
    // A renamed key has to change in all of them, and in buttonImage and EnableButtons.
    for (const auto& [key, tip] : buttons) {
        const QString k = QString::fromLatin1(key);
        QAction* action = m_tbrTCTimeSpans->addAction(buttonImage(k), QString());
        action->setObjectName(k);
        action->setToolTip(QString::fromLatin1(tip));
        m_buttons[k] = action;
        // The key is captured by value, since the loop's string is gone by the time the button is
        // pressed.
        connect(action, &QAction::triggered, this, [this, k] {
            orvex::guarded(PAGE_WHERE("tbrTCTimeSpans_ButtonClick"), [&] { ProcessBtn(k); });
        });
    }
    place(m_tbrTCTimeSpans, QRect(3000, 600, 375, 4 * 390));

    title(1, QStringLiteral("20301::Name:"), QRect(3600, 240, 1575, 255), false);
    m_txtTCName = textBox("txtTCName", QRect(3600, 480, 2895, 285));

    title(6, QStringLiteral("20302::Time spans"), QRect(3600, 840, 1575, 195), false);
    m_imgPopup = new QLabel(this);
    m_imgPopup->setObjectName(QStringLiteral("imgPopup"));
    m_imgPopup->setPixmap(arrowImage(kTitleColour));
    m_imgPopup->setAlignment(Qt::AlignCenter);
    m_imgPopup->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter catches the mouse release and opens the menu.
    m_imgPopup->installEventFilter(this);
    place(m_imgPopup, QRect(6120, 960, 135, 75));

    m_mnuTimeUnitPopup = new QMenu(QStringLiteral("Time Unit Popup"), this);
    m_mnuTimeUnitPopup->setObjectName(QStringLiteral("mnuTimeUnitPopup"));
    const char* units[] = {"20303:: [dT]", "20304::[minutes]", "20305::[hh:mm]"};
    // The position in this menu is the unit's number: imgPopup_Click compares it with the preset's
    // Unit() and casts it to ETCTimeUnit. Reordering the captions alone would give presets the
    // wrong unit.
    for (int i = 0; i < 3; ++i) {
        QAction* item = m_mnuTimeUnitPopup->addAction(QString::fromLatin1(units[i]));
        item->setObjectName(QStringLiteral("mnuTimeUnit(%1)").arg(i));
        item->setCheckable(true);
        m_mnuTimeUnit[i] = item;
        connect(item, &QAction::triggered, this, [this, i] { mnuTimeUnit_Click(i); });
    }

    m_txtTCTimeSpan = textBox("txtTCTimeSpan", QRect(3600, 1080, 2895, 285));

    title(2, QStringLiteral("20306::Description:"), QRect(3600, 1440, 1575, 255), false);
    m_txtTCDescription = new QPlainTextEdit(this);
    m_txtTCDescription->setObjectName(QStringLiteral("txtTCDescription"));
    m_txtTCDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the box instead of being typed into the description.
    m_txtTCDescription->setTabChangesFocus(true);
    m_txtTCDescription->installEventFilter(this);
    place(m_txtTCDescription, QRect(3600, 1680, 2895, 525));

    m_cmdApply = new QPushButton(QStringLiteral("&Apply"), this);
    m_cmdApply->setObjectName(QStringLiteral("cmdApply"));
    m_cmdApply->setToolTip(QStringLiteral("20311::Apply changes"));
    m_cmdApply->setEnabled(false);
    place(m_cmdApply, QRect(5640, 2280, 855, 375));
    connect(m_cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });

    m_label1 = title(-1, QStringLiteral("20331::Test Parameters"), QRect(240, 2640, 2190, 240), true);
    m_label1->setObjectName(QStringLiteral("Label1"));
    title(5, QStringLiteral("20308::Default Pressure Unit:"), QRect(240, 3000, 1935, 255), false);
    m_cboPressureUnit = new QComboBox(this);
    m_cboPressureUnit->setObjectName(QStringLiteral("cboPressureUnit"));
    m_cboPressureUnit->setEditable(false);
    // The order fixes the stored number, which is the index plus one: mmHg is 1, kPa is 2 and psi
    // is 3.
    m_cboPressureUnit->addItems({QStringLiteral("mmHg"), QStringLiteral("kPa"), QStringLiteral("psi")});
    // Nothing is chosen until UpdateControls runs. Starting from -1 makes the first selection of
    // index 0 count as a change too, so the handler runs for it.
    m_cboPressureUnit->setCurrentIndex(-1);
    place(m_cboPressureUnit, QRect(2160, 3000, 975, 315));

    title(8, QStringLiteral("20330::PCA Pre Trigg Time:"), QRect(3240, 3000, 1935, 255), false);
    m_txtPTT = textBox("txtPTT", QRect(4920, 3000, 975, 285));
    title(0, QStringLiteral("20332::Sec"), QRect(6000, 3000, 615, 255), false);

    m_xhtHelpText = new orvex::XHelpText(this);
    m_xhtHelpText->setObjectName(QStringLiteral("xhtHelpText"));
    m_xhtHelpText->setText(T(QStringLiteral(
        "20309::Trumpet Curve Time spans will be available when displaying trumpet curves for a Flow test "
        "and "
        "Dual flow test.\\nUnit settings will be used as default values for all Quelo4 Plus test elements "
        "created.\\nPCA pre trigg time is set for the PCA test.")));
    place(m_xhtHelpText, QRect(120, 3360, 7095, 1095));

    // The change handlers: connected after the controls are filled, so that only changes made
    // from here on run them.
    auto presetBoxChanged = [this] { m_cmdApply->setEnabled(true); };
    // These handlers cannot tell typing from filling by code, so DisplayCurrentSelection turns
    // Apply off again after it has set the boxes.
    connect(m_txtTCName, &QLineEdit::textChanged, this, presetBoxChanged);
    connect(m_txtTCTimeSpan, &QLineEdit::textChanged, this, presetBoxChanged);
    connect(m_txtTCDescription, &QPlainTextEdit::textChanged, this, presetBoxChanged);
    for (EditorTextBox* box : {m_txtTCName, m_txtTCTimeSpan})
        connect(box, &EditorTextBox::gotFocus, this, [box] { OrvexQuelo4::MUtils::HighlightTextBox(box); });
    // Clearing the choice gives index -1, which stands for no unit and must not reach the
    // preferences as 0.
    connect(m_cboPressureUnit, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cboPressureUnit_Click();
    });
    connect(m_txtPTT, &EditorTextBox::keyPress, this, [this](int& key) { txtPTT_KeyPress(key); });
    connect(m_txtPTT, &QLineEdit::textChanged, this, [this] { txtPTT_Change(); });
}

void XPlugInPrefs::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Thin rules beside the two section titles. The designed rule along the top edge (x 0 to
    // 4080) is left out: the first title stands over most of it, and the rest showed as a short
    // stray line above the title's end, separating nothing.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    using namespace orvex::twips;
    // Takes twips. Each rule lies at half the height of its title: the first title is 240 high
    // from y 0, so its rule is at 120, and the second starts at 2640, so its rule is at 2760.
    auto rule = [&](int x0, int x1, int y) {
        p.drawLine(toPixelsX(x0), toPixelsY(y), toPixelsX(x1), toPixelsY(y));
    };
    rule(2880, 6600, 120);
    rule(2040, 6600, 2760);
}

bool XPlugInPrefs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_imgPopup && event->type() == QEvent::MouseButtonRelease) {
        imgPopup_Click();
        // The release is used up here. The focus event below is passed on instead, because the
        // description box still needs it to show its cursor.
        return true;
    }
    if (watched == m_txtTCDescription && event->type() == QEvent::FocusIn) {
        // The description box selects its whole text on entry, as the two one-line boxes do.
        orvex::step(PAGE_WHERE("txtTCDescription_GotFocus"), [&] { m_txtTCDescription->selectAll(); });
    }
    return QWidget::eventFilter(watched, event);
}

void XPlugInPrefs::sendChange() {
    // Before the host has given a callback (during Initialize) the event goes nowhere.
    if (micbCallBack) micbCallBack->SendEvent(QStringLiteral("Change"), QVariantList());
}

// ------------------------------------------------------------------ ICustomControl

void XPlugInPrefs::SetLocked(bool fLock) {
    // Remembered only: the page still takes every edit.
    if (fLock != mfLocked) mfLocked = fLock;
}

// Schedules a repaint only; the controls are not filled again from the preferences or the
// registry.
void XPlugInPrefs::Refresh() {
    update();
}

void XPlugInPrefs::Initialize(const orvex::HostObjectPtr& vInData) {
    orvex::guarded(PAGE_WHERE("ICustomControl_Initialize"), [&] {
        auto prefs = std::dynamic_pointer_cast<CPlugInPrefs>(vInData);
        // Reached for a null pointer as well as for an object of another class. The page then
        // keeps the preferences object and connection it had.
        if (!prefs) orvex::raise(orvex::err::TypeMismatch);
        // Initialize may run more than once. Without this, the previous preferences object would
        // go on triggering the page, or the same one would trigger it twice for each save. On the
        // first call the connection is empty and this does nothing.
        disconnect(m_prefsConnection);
        mcppEdit = prefs;
        m_prefsConnection =
            connect(mcppEdit.get(), &CPlugInPrefs::AfterRegSave, this, [this] { mcppEdit_AfterRegSave(); });
        // From here the preferences object holds the same entry list as the page, so syncItems
        // only has to replace its contents for the next save to see them.
        mcppEdit->Initialize(m_items);
        const auto presets = mcppEdit->TCSettings();
        if (!presets || presets->Count() == 0) return;
        UpdateControls();
        if (m_lvw->rowCount() == 0) return;
        m_lvw->setSelectedRow(m_lvw->rowAt(1));
        DisplayCurrentSelection();
    });
}

// ------------------------------------------------------------------ filling the page

void XPlugInPrefs::UpdateControls() {
    // The steps are trapped separately, so an unreadable registry value or an unusable pressure
    // unit does not stop the list from being filled. The three preset boxes are not touched here;
    // callers that need them refreshed run DisplayCurrentSelection or EnableButtons afterwards.
    const char* w = PAGE_WHERE("UpdateControls");
    {
        orvex::RegistryKey key;
        orvex::step(w,
                    [&] { key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, CPlugInPrefs::SettingsKey); });
        // Setting the box runs the pre-trigger handler, which hands the stored value to the
        // preferences; the value the handler puts back after a rejection is read only afterwards.
        orvex::step(w,
                    [&] { m_txtPTT->setText(key.GetValue(QStringLiteral("PCAPreTriggTime")).toString()); });
        orvex::step(w,
                    [&] { msLastPreTrigTime = key.GetValue(QStringLiteral("PCAPreTriggTime")).toString(); });
    }
    orvex::step(w, [&] {
        // The preferences accept any number as unit, so the index is checked first. Unit 3 selects
        // index 2; unit 0 would give -1 and blank the box, and unit 7 would give 6, past the end.
        // Both raise and leave the box as it was.
        const int index = mcppEdit->PressureUnit() - 1;
        if (index < 0 || index >= m_cboPressureUnit->count()) orvex::raise(orvex::err::InvalidProcedureCall);
        m_cboPressureUnit->setCurrentIndex(index);
    });
    fillList();
}

// Rebuilds the rows from the preferences' collection, numbering them from "1" and tagging each
// with its preset object. The selection ends on the first row, so a caller that wants another row
// selected must note which one beforehand and select it again.
void XPlugInPrefs::fillList() {
    orvex::step(PAGE_WHERE("UpdateControls"), [&] {
        m_lvw->clearRows();
        const auto presets = mcppEdit->TCSettings();
        if (presets) {
            int position = 0;
            for (const PresetPtr& preset : *presets) {
                orvex::ListRow* row = m_lvw->addRow(QString(), QString::number(++position));
                row->addCell(QStringLiteral("name"), preset->Name());
                row->setTag(preset);
            }
        }
        if (m_lvw->rowCount() > 0) m_lvw->setSelectedRow(m_lvw->rowAt(1));
    });
    // Outside the step, so that the shared entries match the rows even when filling them stopped
    // halfway.
    syncItems();
}

// Rebuilds the shared entries from the rows in their present order. It has to run after a change
// to the rows, or the next save would work from the old entries. Row numbers start at 1.
void XPlugInPrefs::syncItems() {
    std::vector<OrvexQuelo4::PresetListItems::Entry> entries;
    for (int i = 1; i <= m_lvw->rowCount(); ++i) {
        const orvex::ListRow* row = m_lvw->rowAt(i);
        entries.push_back({row->text(), row->tagAs<PresetPtr>()});
    }
    m_items->setEntries(std::move(entries));
}

// Null covers an empty list, no selection and a row without a preset; callers must check for it.
PresetPtr XPlugInPrefs::selectedPreset() const {
    if (m_lvw->rowCount() == 0) return nullptr;
    const orvex::ListRow* row = m_lvw->selectedRow();
    return row ? row->tagAs<PresetPtr>() : nullptr;
}

void XPlugInPrefs::setSpansCaption(int unit) {
    QLabel* caption = m_lblTitle.at(6);
    caption->setText(
        OrvexQuelo4::MUtils::translated(QStringLiteral("20302::Time spans %%1"), {GetUnitString(unit)}));
    // The label takes the width of its text.
    const QRect at = orvex::twips::geometryOf(caption);
    // adjustSize changes the height as well, so the position and height noted before are put back
    // and only the new width is kept, converted to twips.
    caption->adjustSize();
    orvex::twips::place(caption,
                        QRect(at.x(), at.y(), orvex::twips::fromPixelsX(caption->width()), at.height()));
}

void XPlugInPrefs::DisplayCurrentSelection() {
    orvex::guarded(PAGE_WHERE("DisplayCurrentSelection"), [&] {
        // Without a preset the pending unit keeps its old value. That has no effect, because
        // cmdApply_Click leaves before using it when nothing is selected.
        const PresetPtr preset = selectedPreset();
        if (!preset) {
            m_lblTitle.at(6)->setText(
                OrvexQuelo4::MUtils::translated(QStringLiteral("20302::Time spans %%1"), {QString()}));
            m_txtTCName->setText(QString());
            m_txtTCTimeSpan->setText(QString());
            m_txtTCDescription->setPlainText(QString());
        } else {
            m_txtTCName->setText(preset->Name());
            m_txtTCTimeSpan->setText(preset->TimeSpansString());
            m_txtTCDescription->setPlainText(preset->Description());
            setSpansCaption(preset->Unit());
            // Drops a unit that was picked for the preset shown before but never applied, so it
            // cannot pass to this one.
            metuPendingUnit = preset->Unit();
        }
        // Must stay last: setting the boxes above runs their change handlers, which turn Apply on.
        m_cmdApply->setEnabled(false);
    });
}

QString XPlugInPrefs::GetUnitString(int unit) {
    // The graph library's caption is translated once already; the second pass meets a text
    // without its number and leaves it.
    return T(::MUtils::TimeUnitCaption(unit));
}

void XPlugInPrefs::EnableButtons() {
    orvex::guarded(PAGE_WHERE("EnableButtons"), [&] {
        const int count = m_lvw->rowCount();
        const orvex::ListRow* row = m_lvw->selectedRow();
        if (count < 2) {
            button(QStringLiteral("down"))->setEnabled(false);
            button(QStringLiteral("up"))->setEnabled(false);
        } else {
            // Positions count from 1. In a list of three, position 1 turns "up" off and "down" on,
            // position 3 does the reverse, and position 2 leaves both on.
            const int position = row ? row->index() : 0;
            button(QStringLiteral("up"))->setEnabled(position != 1);
            button(QStringLiteral("down"))->setEnabled(position != count);
        }
        button(QStringLiteral("del"))->setEnabled(count >= 1);
    });
    // Outside the guard, so the boxes follow the selection even when setting a button fails.
    DisplayCurrentSelection();
}

// ------------------------------------------------------------------ commands

void XPlugInPrefs::lvw_KeyDown(int keyCode) {
    orvex::guarded(PAGE_WHERE("lvw_KeyDown"), [&] {
        QString key;
        if (keyCode == 45)
            key = QStringLiteral("add");
        else if (keyCode == 46 && m_lvw->rowCount() > 0)
            key = QStringLiteral("del");
        // Other key codes, and 46 on an empty list, leave the key empty, and ProcessBtn does
        // nothing with an empty key.
        ProcessBtn(key);
    });
}

void XPlugInPrefs::ProcessBtn(const QString& key) {
    if (key == QLatin1String("add"))
        CreateNewItem();
    else if (key == QLatin1String("del"))
        DeleteItem();
    else if (key == QLatin1String("up"))
        MoveItem(-1);
    else if (key == QLatin1String("down"))
        MoveItem(+1);
}

void XPlugInPrefs::CreateNewItem() {
    orvex::guarded(PAGE_WHERE("CreateNewItem"), [&] {
        if (!mcppEdit) orvex::raise(orvex::err::ObjectRequired);
        const PresetPtr preset = mcppEdit->CreateNewItem();
        orvex::ListRow* added = nullptr;
        if (preset) {
            // The order text is the next position: with three rows the new one gets "4".
            added = m_lvw->addRow(QString(), QString::number(m_lvw->rowCount() + 1));
            added->addCell(QStringLiteral("name"), preset->Name());
            added->setTag(preset);
        }
        // The preset is already in the preferences' collection, but a save walks the shared
        // entries, so without this call the new preset would not be written.
        syncItems();
        // The new entry is the one shown (with a sorted list it need not stand last).
        m_lvw->setSelectedRow(added ? added : m_lvw->rowAt(m_lvw->rowCount()));
        DisplayCurrentSelection();
        sendChange();
        // Giving the name box the focus also runs its gotFocus handler, which highlights the box
        // for typing over the placeholder name.
        m_txtTCName->setFocus(Qt::OtherFocusReason);
    });
}

void XPlugInPrefs::DeleteItem() {
    const char* w = PAGE_WHERE("DeleteItem");
    orvex::guarded(w, [&] {
        orvex::ListRow* row = m_lvw->selectedRow();
        if (!row) orvex::raise(orvex::err::ObjectRequired);
        // The number of the text is translated and the name put after it, so a translated
        // question still names the preset.
        const QString question = T(QStringLiteral("20315::Delete")) + QStringLiteral(" '") +
                                 row->cell(QStringLiteral("name")).text() + QStringLiteral("'?");
        const int answer = orvex::msgbox::show(question, orvex::msgbox::YesNo | orvex::msgbox::Question,
                                               T(QStringLiteral("20316::Please confirm")));
        if (answer != orvex::msgbox::Yes) return;
        // This copy keeps the preset alive while it is removed from the collection and its row is
        // dropped.
        const PresetPtr preset = row->tagAs<PresetPtr>();
        orvex::step(w, [&] {
            if (!preset) orvex::raise(orvex::err::ObjectRequired);
            mcppEdit->TCSettings()->Remove(preset->Key());
        });
        // The rows are rebuilt from the collection, so a preset that could not be removed shows up
        // again. The rest are renumbered: after deleting the second of three, "1" and "2" remain.
        // The old row pointer must not be used beyond this point.
        UpdateControls();
        sendChange();
        // Needed after the rebuild: the count has changed and the first row is now selected, so
        // both the buttons and the edit boxes have to follow.
        EnableButtons();
        m_lvw->setFocus(Qt::OtherFocusReason);
    });
}

void XPlugInPrefs::MoveItem(int step) {
    orvex::guarded(PAGE_WHERE("MoveItem"), [&] {
        const orvex::ListRow* row = m_lvw->selectedRow();
        if (!row) orvex::raise(orvex::err::ObjectRequired);
        const int s = row->index();
        // Only the order texts change places here; the sort below then moves the rows. With A as
        // "1" and B as "2", moving B up makes A "2" and B "1", and sorting puts B first. Name and
        // preset stay with their row throughout.
        Swap(s, s + step);
        m_lvw->setSortKey(1);
        m_lvw->setSorted(true);
        m_lvw->refresh();
        // Has to follow the sort, since the entries are read in row order.
        syncItems();
        // The moved row may now be first or last, which decides which arrow stays on.
        EnableButtons();
    });
}

void XPlugInPrefs::Swap(int first, int second) {
    orvex::guarded(PAGE_WHERE("Swap"), [&] {
        const int count = m_lvw->rowCount();
        // A target before the first or after the last row changes nothing, for example position 0
        // when the first row is moved up.
        if (first >= 1 && first <= count && second >= 1 && second <= count) {
            orvex::ListRow* a = m_lvw->rowAt(first);
            orvex::ListRow* b = m_lvw->rowAt(second);
            const QString text = a->text();
            a->setText(b->text());
            b->setText(text);
        }
    });
    sendChange();
}

// ------------------------------------------------------------------ editing

void XPlugInPrefs::imgPopup_Click() {
    orvex::guarded(PAGE_WHERE("imgPopup_Click"), [&] {
        const PresetPtr preset = selectedPreset();
        if (!preset) return;
        // Resets the marks to the preset's own unit, so marks left from another preset cannot be
        // taken for a pick.
        for (int i = 0; i < 3; ++i)
            m_mnuTimeUnit[i]->setChecked(i == preset->Unit());
        // Blocks until the menu closes. A pick runs mnuTimeUnit_Click before this returns, so the
        // marks can be read directly afterwards.
        m_mnuTimeUnitPopup->exec(QCursor::pos());
        int marked = -1;
        for (int i = 0; i < 3; ++i)
            if (m_mnuTimeUnit[i]->isChecked()) marked = i;
        // The preset's own unit, picked or left marked by a menu closed without a pick, changes
        // nothing: a unit picked before for this preset stays pending.
        if (marked == preset->Unit()) return;
        // The preset itself is not changed yet; the unit waits here for Apply. If the preset has
        // unit 1 and 2 is picked, only the caption and the pending unit show 2.
        metuPendingUnit = static_cast<ETCTimeUnit>(marked);
        setSpansCaption(marked);
        // Changing a caption does not run the boxes' change handlers, so Apply is turned on by
        // hand.
        m_cmdApply->setEnabled(true);
    });
}

// The items are not in an exclusive group, and Qt has already toggled the picked one. Setting all
// three leaves exactly that one marked, even when the pick had just unmarked it. setChecked does
// not emit triggered, so the handler does not call itself.
void XPlugInPrefs::mnuTimeUnit_Click(int index) {
    for (int i = 0; i < 3; ++i)
        m_mnuTimeUnit[i]->setChecked(i == index);
}

void XPlugInPrefs::cboPressureUnit_Click() {
    orvex::guarded(PAGE_WHERE("cboPressureUnit_Click"), [&] {
        if (!mcppEdit) orvex::raise(orvex::err::ObjectRequired);
        // The index counts from 0 and the unit from 1. This also runs when UpdateControls selects
        // the stored unit, which merely hands the same number back.
        mcppEdit->SetPressureUnit(m_cboPressureUnit->currentIndex() + 1);
        sendChange();
    });
}

// Judges one key at a time and writes the result back through the reference; "\b" is in the list
// so that backspace keeps working. The text as a whole is checked in txtPTT_Change, which rejects
// "1.2.3" although each of its keys is allowed.
void XPlugInPrefs::txtPTT_KeyPress(int& keyAscii) {
    keyAscii =
        OrvexQuelo4::MUtils::ValidateChar(static_cast<int16_t>(keyAscii), QStringLiteral("0123456789\b.,"));
}

void XPlugInPrefs::txtPTT_Change() {
    // Runs for every change of the text, whether typed or set by UpdateControls. Suppose "1.5" is
    // stored and "400" is typed: "4" and "40" are accepted and handed on, "400" is rejected, and
    // putting "1.5" back runs this handler again, so the preferences return to "1.5" as well.
    const QString text = m_txtPTT->text();
    // The stored value put back after a rejection is no new entry of the user's.
    if (m_inPreTrigRejection && text == m_rejectingPreTrig) return;
    orvex::guarded(PAGE_WHERE("txtPTT_Change"), [&] {
        sendChange();
        // The whole text must be a "." number, as every stored number is: "1,5" and "" are
        // rejected like a value above 300.
        const bool valid = orvex::rt::isNumeric(text) && orvex::rt::parseNumber(text) <= 300.0;
        if (!valid) {
            orvex::msgbox::show(T(QStringLiteral("29533::Please enter a number between 0 to 300")),
                                orvex::msgbox::OkOnly | orvex::msgbox::Exclamation);
            m_txtPTT->setFocus(Qt::OtherFocusReason);
            // Rejections can nest, because putting the stored value back runs this handler again.
            // Each run restores the rejected text of the run around it, and only the outermost one
            // clears the flag.
            const bool outer = !m_inPreTrigRejection;
            const QString previous = m_rejectingPreTrig;
            m_inPreTrigRejection = true;
            m_rejectingPreTrig = text;
            // Runs this handler once more when the stored value differs from the rejected text.
            orvex::step(PAGE_WHERE("txtPTT_Change"), [&] { m_txtPTT->setText(msLastPreTrigTime); });
            m_rejectingPreTrig = previous;
            if (outer) m_inPreTrigRejection = false;
            return;
        }
        if (!mcppEdit) orvex::raise(orvex::err::ObjectRequired);
        mcppEdit->SetPCAPreTrigTime(text);
    });
}

void XPlugInPrefs::cmdApply_Click() {
    const char* w = PAGE_WHERE("cmdApply_Click");
    // Declared outside the guard because the refill and reselection below still need it, even
    // after an error inside.
    PresetPtr preset;
    orvex::guarded(w, [&] {
        preset = selectedPreset();
        if (!preset) return;
        const ETCTimeUnit ownUnit = preset->Unit();
        // Parse is given only the text, so the unit has to be in the preset before the call for
        // the spans to be read in it.
        preset->setUnit(metuPendingUnit);
        const EParseStatus status = preset->Parse(m_txtTCTimeSpan->text());
        if (status == epsSuccess) {
            // Name and description are written only once the spans are accepted, so a rejected
            // Apply changes neither.
            preset->setDescription(m_txtTCDescription->toPlainText());
            preset->setName(m_txtTCName->text());
            m_cmdApply->setEnabled(false);
            sendChange();
        } else {
            const QString message = spansMessage(status);
            if (!message.isEmpty())
                orvex::msgbox::show(T(message), orvex::msgbox::OkOnly | orvex::msgbox::Exclamation);
            // Parse kept the stored spans; the unit goes back too, so the preset is as it was.
            preset->setUnit(ownUnit);
        }
    });
    if (!preset) return;
    // Shows a changed name in the list, after a rejection too. The edit boxes are not refilled, so
    // rejected text stays there to be corrected.
    UpdateControls();
    orvex::step(w, [&] {
        for (int i = 1; i <= m_lvw->rowCount(); ++i) {
            orvex::ListRow* row = m_lvw->rowAt(i);
            // The refill selected the first row, so the applied preset is looked for again. It is
            // compared by object, since two presets may have the same name; if it is not found,
            // the first row stays selected.
            if (row->tagAs<PresetPtr>() == preset) {
                m_lvw->setSelectedRow(row);
                break;
            }
        }
    });
}

void XPlugInPrefs::mcppEdit_AfterRegSave() {
    orvex::guarded(PAGE_WHERE("mcppEdit_AfterRegSave"), [&] {
        // The save reloaded the presets into new objects. The list takes them at once, at the
        // same positions (the save wrote them in list order), so an Apply or a delete after the
        // save acts on the presets the preferences now hold instead of on orphans.
        const orvex::ListRow* row = m_lvw->selectedRow();
        // The place is kept as a number, because fillList replaces the rows and a row pointer
        // would not survive it.
        const int position = row ? row->index() : 0;
        const int before = m_lvw->rowCount();
        fillList();
        const int count = m_lvw->rowCount();
        // The list may have become shorter: with position 3 noted and two rows left, the second is
        // selected.
        if (position > 0 && count > 0) m_lvw->setSelectedRow(m_lvw->rowAt(std::min(position, count)));
        // A preset the reload left out (a new one saved without spans) shifts the entries: the
        // boxes would then stand for another preset than the selected one, and an Apply would
        // write them into it. The selection is shown afresh in that case.
        if (count != before) EnableButtons();
        update();
    });
}
