/*
 * Builds the form the editor pages share and moves data between a configuration, a grid of channel
 * rows and two floating editors, one for numbers and one for times. Initialize binds the
 * configuration and fills the grid; later a request from the grid opens an editor over a cell, its
 * changes go into that cell and SaveGridData writes the rows back. Separate row and column pairs
 * remember the cell last requested, the cell last edited and the time box's cell. mfInitializing
 * and mfSkipGridReload keep changes made by code from being handled as the user's.
 */
#include "plugin/editors/XConfigPage.h"

#include "common/SettingsRow.h"

#include "common/Guard.h"
#include "graph/ui/PropertyBag.h"
#include "graph/ui/XTrumpetCurveSettings.h"
#include "host/HostTranslator.h"
#include "host/ICallBack.h"
#include "host/XHelpText.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/DesignFont.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/editors/ConfigPageGrid.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/editors/XTimeBoxTimeReached.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/XText.h"
#include "plugin/guide/XTestGuideSettings.h"
#include "vti/decode/SettingsRowRule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <cmath>
#include <map>
#include <string>
#include <utility>

// A page offers no more rows than a configuration keeps when it is loaded.
static_assert(XConfigPage::MaxChannels == OrvexQuelo4::ConfigFrame::kMaxChannelRows);

namespace {

// The style sheet's font and colour would also reach the controls inside the frame, so each
// control placed in one needs keepPageFont. The parent owns the returned frame.
QGroupBox* makeFrame(QWidget* parent, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    // Caption in the highlight colour and bold, the frame's contents in the page's own font.
    frame->setStyleSheet(QStringLiteral("QGroupBox { %1 color: palette(highlight); }")
                             .arg(orvex::designfont::styleSheet(
                                 orvex::designfont::font(QStringLiteral("Arial"), 9.75, true))));
    return frame;
}

} // namespace

XConfigPage::XConfigPage(const Design& design, std::vector<Column> columns, QWidget* parent)
    : QWidget(parent), m_design(design), m_columns(std::move(columns)) {
    // Grid columns count from 1 and the table from 0. On the Flow page the tick is entry 3 and the
    // time entry 4, which makes m_checkCol 4 and m_timeCol 5. If a table held two columns of one
    // of these kinds, the later one would win.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].kind == CellKind::Check) m_checkCol = static_cast<int>(i) + 1;
        if (m_columns[i].kind == CellKind::Time) m_timeCol = static_cast<int>(i) + 1;
    }
    createControls();
}

XConfigPage::~XConfigPage() {
    // Focus can still change while the base destructor takes the child widgets down, and the
    // connected handler uses m_edit. Cutting the connection first keeps it from running on a
    // half-destroyed page; on a page that never connected, this does nothing.
    disconnect(m_focusConnection);
}

// Returns a trace name such as OrvexQuelo4.XConfigFlow.SaveGridData. The pointer stays valid until
// the thread ends, because map nodes do not move and emplace leaves an existing entry alone; it
// must not be kept by another thread beyond that.
const char* XConfigPage::where(const char* procedure) const {
    static thread_local std::map<std::string, std::string> names;
    const std::string key = std::string("OrvexQuelo4.") + m_design.object + "." + procedure;
    return names.emplace(key, key).first->second.c_str();
}

QString XConfigPage::T(const QString& text) {
    return OrvexQuelo4::MUtils::translated(text);
}

void XConfigPage::sendEvent(const QString& name) {
    if (micbCallBack) micbCallBack->SendEvent(name, {});
}

XConfigPage::Column XConfigPage::ruleColumn(int32_t testId, orvex::RowField field, const char* key, int width,
                                            CellKind kind, QString defaultText) {
    // The caption, and for a number also the range, message and replacement, come from the test's
    // row rule, so the page cannot drift from it. A field the rule does not hold makes at() throw
    // instead of reading beyond the list.
    const int at = orvex::SettingsRow::position(testId, field);
    const auto& f = vti::SettingsRowRule::fieldsOf(testId).at(static_cast<size_t>(at));
    Column c{QString::fromLatin1(key), QString::fromLatin1(f.caption), 2, width, kind,
             std::move(defaultText)};
    // Decided by the rule's own kind, not by the cell kind passed in. txtEdit_LostFocus reads
    // these three values when it checks an entry.
    if (f.kind == vti::SettingsRowRule::Kind::Number) {
        c.bound = f.bound;
        c.message = QString::fromLatin1(f.message);
        c.replacement = f.replacement;
    }
    return c;
}

int32_t XConfigPage::wholeNumberAt(int row, int col) const {
    return orvex::rt::toLong(orvex::rt::leadingNumber(m_grid->cellText(row, col)));
}

// ------------------------------------------------------------------ the form

void XConfigPage::createControls() {
    using orvex::twips::place;
    const QFont pageFont = orvex::designfont::standard();
    setFont(pageFont);
    // The page is still hidden, so Qt holds the resize event back until it is shown. By then the
    // frames and the grid that UserControl_Resize lays out exist.
    resize(orvex::twips::toPixelsX(m_design.pageSize.width()),
           orvex::twips::toPixelsY(m_design.pageSize.height()));

    m_fraTestSettings = makeFrame(this, m_design.testSettingsCaption);
    place(m_fraTestSettings, m_design.fraTestSettings);

    // The box stands to the right of its caption, which wraps over the design's two lines.
    m_chkAllowFewerCha = new QCheckBox(m_fraTestSettings);
    keepPageFont(m_chkAllowFewerCha);
    const QRect chk = m_design.chkAllowFewerCha;
    // QRect::right() is x + width - 1, so the 1 restores the true right edge. The tick box takes
    // the last 240 twips of the rectangle and the caption below the rest.
    place(m_chkAllowFewerCha, QRect(chk.right() + 1 - 240, chk.y(), 240, chk.height()));
    auto* chkCaption = new QLabel(
        QStringLiteral("29537::Execute test even if 'Total Channels'>Channels available on Quelo4"),
        m_fraTestSettings);
    chkCaption->setObjectName(QStringLiteral("chkAllowFewerChaCaption"));
    chkCaption->setWordWrap(true);
    chkCaption->setBuddy(m_chkAllowFewerCha);
    keepPageFont(chkCaption);
    place(chkCaption, QRect(chk.x(), chk.y(), chk.width() - 240, chk.height()));
    connect(m_chkAllowFewerCha, &QCheckBox::toggled, this, [this] { chkAllowFewerCha_Click(); });

    m_lblTitle = new QLabel(QStringLiteral("20427::Total channels:"), m_fraTestSettings);
    keepPageFont(m_lblTitle);
    place(m_lblTitle, m_design.lblTitle);
    // A caption that begins left of its frame is set against its right edge, so it shows whole.
    if (m_design.lblTitle.left() < 0) m_lblTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_cmbChannel = new QComboBox(m_fraTestSettings);
    m_cmbChannel->setEditable(false);
    keepPageFont(m_cmbChannel);
    place(m_cmbChannel, m_design.cmbChannel);
    // The filter watches for the list gaining the focus, the sign that the next change of count
    // may come from the user.
    m_cmbChannel->installEventFilter(this);
    // This signal also fires when code changes the selection, so cmbChannel_Click runs while the
    // page is being filled; mfSkipGridReload tells the two cases apart. An index of -1, no
    // selection, is ignored.
    connect(m_cmbChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) cmbChannel_Click();
    });

    m_grid = new orvex::GridControl(m_fraTestSettings);
    keepPageFont(m_grid);
    m_grid->setFont(pageFont);
    // Where the page is too narrow for the design's column widths (the PCA grid is wider than
    // its own page), the columns narrow and their headers wrap rather than the grid scrolling.
    m_grid->setFitColumns(true);
    place(m_grid, m_design.grid);
    // The combined caption stands over the columns it names, wherever their fitting puts them.
    connect(m_grid, &orvex::GridControl::columnsFitted, this, [this] {
        if (m_design.usesCombine && m_xtCombine && m_grid->columns() >= 1) ResizeCustomCtl();
    });
    connect(m_grid, &orvex::GridControl::requestEdit, this, [this](int row, int col, int key, bool& cancel) {
        vbalGridDetails_RequestEdit(row, col, key, cancel);
    });
    connect(m_grid, &orvex::GridControl::cancelEdit, this, [this] { vbalGridDetails_CancelEdit(); });
    connect(m_grid, &orvex::GridControl::keyPress, this, [this](int) { SaveGridData(); });
    connect(m_grid, &orvex::GridControl::lostFocus, this, [this] { SaveGridData(); });
    connect(m_grid, &orvex::GridControl::scrollChange, this, [this](int) { vbalGridDetails_ScrollChange(); });
    // Columns keep their design widths.
    connect(m_grid, &orvex::GridControl::columnWidthStartChange, this,
            [](int, bool& cancel) { cancel = true; });

    m_edit = new EditorTextBox(m_fraTestSettings);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setTypedMaxLength(9);
    m_edit->setFrame(true);
    keepPageFont(m_edit);
    place(m_edit, m_design.txtEdit);
    m_edit->hide();
    // textChanged also fires for setText, so code that loads the editor has to set mfInitializing
    // first, as openNumberEditor does.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { txtEdit_Change(); });
    connect(m_edit, &EditorTextBox::keyPress, this, [this](int& key) { txtEdit_KeyPress(key); });
    connect(m_edit, &EditorTextBox::gotFocus, this,
            [this] { OrvexQuelo4::MUtils::HighlightTextBox(m_edit); });
    connect(m_edit, &EditorTextBox::lostFocus, this, [this] { txtEdit_LostFocus(); });

    // openTimeBox computes the box's place from the grid's position inside the test settings
    // frame. A box whose parent is the page lands on the same spot once UserControl_Resize has
    // moved that frame to 0,0.
    m_timeBox =
        new XTimeBoxTimeReached(m_design.timeBoxOnPage ? static_cast<QWidget*>(this) : m_fraTestSettings);
    m_timeBox->ReadProperties(PropertyBag()); // the design's steps of 1
    place(m_timeBox, m_design.timeBox);
    if (!m_design.timeBoxOnPage) m_timeBox->hide();
    connect(m_timeBox, &XTimeBoxBase::ValueChanged, this, [this] { timeBox_ValueChanged(); });
    connect(m_timeBox, &XTimeBoxBase::GotFocus, this, [this] { SaveGridData(); });
    connect(m_timeBox, &XTimeBoxBase::LostFocus, this, [this] { SaveGridData(); });

    m_xtCombine = new XText(m_fraTestSettings);
    keepPageFont(m_xtCombine);
    // Over columns narrowed to fit the page the caption wraps, as the headers under it do.
    m_xtCombine->label()->setWordWrap(true);
    // It stands over the two column headers it names: drawn in the header's colour, it hides them.
    m_xtCombine->setAutoFillBackground(true);
    QPalette combinePalette = m_xtCombine->palette();
    combinePalette.setColor(QPalette::Window, combinePalette.color(QPalette::Button));
    m_xtCombine->setPalette(combinePalette);
    place(m_xtCombine, m_design.xtCombine);
    // A page without the stop-at-time columns never captions it: shown, its "Display Text" lay
    // over the grid's rows.
    if (!m_design.usesCombine) m_xtCombine->hide();

    // A design without this rectangle, such as those of the Occlusion and PCA pages, gets no
    // trumpet-curve controls. Both pointers then stay null, which is why later code tests them
    // before use.
    if (!m_design.fraTCSettings.isEmpty()) {
        m_fraTCSettings = makeFrame(this, QStringLiteral("20412::Trumpet Curve Settings"));
        place(m_fraTCSettings, m_design.fraTCSettings);
        m_xtcTCSettings = new XTrumpetCurveSettings(m_fraTCSettings);
        keepPageFont(m_xtcTCSettings);
        place(m_xtcTCSettings, m_design.xtcTCSettings);
        connect(m_xtcTCSettings, &XTrumpetCurveSettings::Change, this, [this] { trumpetCurveChange(); });
    }

    m_fraTGSettings = makeFrame(this, QStringLiteral("170::Test guide settings:"));
    place(m_fraTGSettings, m_design.fraTGSettings);
    m_xtgTestGuideConfig = new OrvexQuelo4::XTestGuideSettings(m_fraTGSettings);
    keepPageFont(m_xtgTestGuideConfig);
    place(m_xtgTestGuideConfig, m_design.xtgTestGuideConfig);
    connect(m_xtgTestGuideConfig, &OrvexQuelo4::XTestGuideSettings::Change, this,
            [this] { testGuideChange(); });
    connect(m_xtgTestGuideConfig, &OrvexQuelo4::XTestGuideSettings::AutoAdvance, this, [this](bool f) {
        orvex::guarded(where("xtgTestGuideConfig_AutoAdvance"), [&] {
            if (!m_config) orvex::raise(orvex::err::ObjectRequired);
            m_config->setAutoAdvance(f);
        });
    });
    connect(m_xtgTestGuideConfig, &OrvexQuelo4::XTestGuideSettings::AutoStart, this, [this](bool f) {
        orvex::guarded(where("xtgTestGuideConfig_AutoStart"), [&] {
            if (!m_config) orvex::raise(orvex::err::ObjectRequired);
            m_config->setAutoStart(f);
        });
    });

    m_xhtHelpText = new orvex::XHelpText(this);
    // The strip fills the bottom of the design: on the PCA page it starts at 5340 - 975 = 4365
    // twips.
    place(m_xhtHelpText, QRect(0, m_design.pageSize.height() - m_design.helpHeight, m_design.pageSize.width(),
                               m_design.helpHeight));
    m_xhtHelpText->setAlign(orvex::XHelpText::AlignBottom);
    m_xhtHelpText->hide();

    if (m_design.hasLostFocusHandler) {
        // The page as a whole losing the focus to another control of the window (a message box
        // or another window taking the keyboard is no loss).
        m_focusConnection =
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
                if (old && now && isAncestorOf(old) && !isAncestorOf(now) && now != this)
                    orvex::guarded(where("UserControl_LostFocus"), [&] { m_edit->hide(); });
            });
    }
}

bool XConfigPage::eventFilter(QObject* watched, QEvent* event) {
    // fillRows leaves the flag set after loading, so that selecting the stored count does not
    // rebuild the rows. Clearing it here, before the user can pick, lets the next choice of count
    // add or remove rows. The event itself is passed on.
    if (watched == m_cmbChannel && event->type() == QEvent::FocusIn) mfSkipGridReload = false;
    return QWidget::eventFilter(watched, event);
}

void XConfigPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

// ------------------------------------------------------------------ ICustomControl

void XConfigPage::Initialize(const orvex::HostObjectPtr& inData) {
    // Set for the whole run, so signals from controls being filled neither store values nor send
    // events to the host. The steps below trace a failure and go on, which means the flag is
    // cleared at the end even if translation or binding raised.
    mfInitializing = true;
    orvex::step(where("ICustomControl_Initialize"),
                [&] { orvex::HostTranslator::TranslateControls(OrvexQuelo4::MUtils::moduleKey(), this); });
    orvex::step(where("ICustomControl_Initialize"), [&] {
        auto cfg = asConfig(inData);
        // asConfig gives null for an object of another type as well as for no object. m_config is
        // assigned after this test, so a wrong object leaves the earlier binding, if there was
        // one, in place.
        if (!cfg) orvex::raise(orvex::err::TypeMismatch);
        m_config = std::move(cfg);
    });
    mfSkipGridReload = false;
    initializeBound();
    mfInitializing = false;
}

// Returns false, with the page locked, when there is no configuration; callers must then stop,
// because the steps that follow dereference it. Otherwise the run flags are copied to the
// test-guide control and the auto-advance flag also to MDeclares, which is shared beyond this
// page.
bool XConfigPage::bindRunFlags() {
    if (!m_config) {
        SetLocked(true);
        return false;
    }
    OrvexQuelo4::MDeclares::mfRunAutoAdvance = m_config->AutoAdvance();
    m_xtgTestGuideConfig->mfAutoAdvance = m_config->AutoAdvance();
    m_xtgTestGuideConfig->mfAutoStart = m_config->AutoStart();
    return true;
}

void XConfigPage::initializeBound() {
    if (!bindRunFlags()) return;
    initializeTrumpetCurve();
    UpdateControls();
}

void XConfigPage::initializeTestGuide() {
    orvex::step(where("UpdateControls"), [&] {
        m_xtgTestGuideConfig->Initialize(m_config->TestGuideConfig(), m_design.autoStartDisable);
    });
}

void XConfigPage::initializeTrumpetCurve() {
    if (!m_xtcTCSettings) return;
    orvex::step(where("ICustomControl_Initialize"),
                [&] { m_xtcTCSettings->Initialize(m_config->TrumpetCurveSetting()); });
}

void XConfigPage::SetLocked(bool fLock) {
    orvex::guarded(where("ICustomControl_Locked"), [&] {
        // A repeated call with the same state does nothing, so lockExtras runs on a change of
        // state and not on each call. presentGrid reads mfLocked later, so a page locked before it
        // is filled gets a grid that cannot be edited.
        if (fLock == mfLocked) return;
        mfLocked = fLock;
        if (m_xtcTCSettings) m_xtcTCSettings->setLocked(fLock);
        m_xtgTestGuideConfig->setLocked(fLock);
        m_cmbChannel->setEnabled(!fLock);
        m_chkAllowFewerCha->setEnabled(!fLock);
        m_timeBox->Locked(fLock);
        m_edit->setReadOnly(fLock);
        m_grid->setEditable(!fLock);
        lockExtras(fLock);
    });
}

void XConfigPage::SetFocus() {
    orvex::guarded(where("ICustomControl_SetFocus"), [&] {
        if (m_edit->isVisible()) m_edit->setFocus(Qt::OtherFocusReason);
    });
}

// ------------------------------------------------------------------ filling the page

void XConfigPage::UpdateControls() {
    // The order matters. Columns must exist before the combined caption can be measured from their
    // widths, the count list before a count can be selected, and fillRows must run before
    // selectChannelCount so that its mfSkipGridReload stops the selection from reloading and
    // saving the rows. allowFewerFirst moves just the check box, whose toggling hides the time box
    // and may hide the number editor.
    initializeTestGuide();
    addColumns();
    presentGrid();
    if (m_design.usesCombine) setUpCombine();
    fillChannelList();
    if (m_design.allowFewerFirst) setAllowFewerFromConfig();
    fillRows();
    selectChannelCount();
    if (!m_design.allowFewerFirst) setAllowFewerFromConfig();
}

void XConfigPage::addColumns() {
    orvex::step(where("UpdateControls"), [&] { cells().addColumns(); });
}

void XConfigPage::presentGrid() {
    orvex::step(where("UpdateControls"), [&] { cells().present(!mfLocked); });
}

void XConfigPage::setUpCombine() {
    orvex::step(where("UpdateControls"), [&] { m_xtCombine->LineColor(0x80000010); }); // button shadow
    // The caption is placed before its text is set and raised last, since it has to lie above the
    // grid headers it replaces.
    ResizeCustomCtl();
    orvex::step(where("UpdateControls"), [&] {
        m_xtCombine->HeaderCaption(T(QStringLiteral("29538::Stop test when time reached[hh:mm]")));
        m_xtCombine->raise();
    });
}

void XConfigPage::fillChannelList() {
    int32_t n = 0;
    orvex::step(where("UpdateControls"), [&] {
        orvex::RegistryKey key;
        if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                         QString::fromLatin1(OrvexQuelo4::ConfigFrame::SettingsKey)))
            return;
        if (!key.HasValue(QStringLiteral("Channels"))) return;
        const QString text = key.GetValue(QStringLiteral("Channels")).toString().trimmed();
        if (!orvex::rt::isNumeric(text)) return;
        const double v = orvex::rt::parseNumber(text);
        // Past the cap the value counts as the cap: a list of two thousand million entries
        // would keep the page busy for hours.
        n = v >= MaxChannels ? MaxChannels : orvex::rt::toLong(v);
    });
    // The returns above leave just the step, so a missing key, a missing value or a text that is
    // no number arrives here as 0 and still gives a usable list. A stored 8 becomes 12, a stored
    // 40 stays 40 as long as the cap allows it.
    if (n < 12) n = 12;
    QStringList entries;
    entries.reserve(n);
    for (int32_t i = 1; i <= n; ++i)
        entries << QString::number(i);
    orvex::step(where("UpdateControls"), [&] {
        // Qt selects the first entry when items are added to an empty list. Unblocked, that would
        // reach cmbChannel_Click and store 1 as the configuration's channel count; the former
        // index is put back before signals resume.
        const QSignalBlocker block(m_cmbChannel); // appending to an empty list selects nothing by code
        const int before = m_cmbChannel->currentIndex();
        m_cmbChannel->addItems(entries);
        m_cmbChannel->setCurrentIndex(before);
    });
}

void XConfigPage::setAllowFewerFromConfig() {
    orvex::step(where("UpdateControls"),
                [&] { m_chkAllowFewerCha->setChecked(m_config->AllowFewerch() != 0); });
}

void XConfigPage::selectChannelCount() {
    orvex::step(where("UpdateControls"), [&] {
        const int index = m_cmbChannel->findText(QString::number(m_config->ChannelSelect()));
        // A count the list does not hold selects nothing: the page then keeps the rows it shows.
        if (index >= 0) m_cmbChannel->setCurrentIndex(index);
    });
}

void XConfigPage::fillRows() {
    orvex::step(where("UpdateControls"), [&] {
        const OrvexQuelo4::GridRowsPtr rows = m_config->GridDetails();
        // Without stored rows mfSkipGridReload stays as Initialize cleared it. Selecting the count
        // then goes through LoadGridDetails, which gives the new rows their defaults.
        if (!rows) return;
        mfSkipGridReload = true;
        // A damaged count cannot make more rows than the page ever offers.
        const int32_t count = std::min(m_config->ChannelSelect(), MaxChannels);
        m_grid->setRedraw(false);
        // The configuration's count decides the number of rows, not the number stored. With a
        // count of 5 and three stored rows, rows 4 and 5 are each traced as out of range and added
        // with empty cells.
        for (int r = 1; r <= count; ++r) {
            QStringList fields;
            bool have = r <= rows->Count();
            if (have)
                fields = orvex::SettingsRow::columns(rows->Item(r));
            else
                orvex::step(where("UpdateControls"), [] { orvex::raise(orvex::err::SubscriptOutOfRange); });
            cells().fillRow(r, fields);
        }
        m_grid->setRedraw(true);
    });
}

ConfigPageGrid XConfigPage::cells() const {
    // Built afresh for each use. The object refers to the page's grid and column table and does
    // not own them, so it must not outlive the page.
    return ConfigPageGrid(m_grid, m_columns, m_checkCol, m_timeCol, &XConfigPage::T);
}

// ------------------------------------------------------------------ count, switch, notifications

void XConfigPage::cmbChannel_Click() {
    orvex::guarded(where("cmbChannel_Click"), [&] {
        if (m_design.hideEditOnCount) orvex::step(where("cmbChannel_Click"), [&] { m_edit->hide(); });
        orvex::step(where("cmbChannel_Click"), [&] { m_timeBox->hide(); });
        orvex::step(where("cmbChannel_Click"), [&] {
            if (!m_config) orvex::raise(orvex::err::ObjectRequired);
            // Stored before the rows are touched, because LoadGridDetails takes its last row from
            // the configuration's count and not from the list.
            m_config->setChannelSelect(
                orvex::rt::toLong(orvex::rt::leadingNumber(m_cmbChannel->currentText())));
        });
        // Skipped while the page selects the stored count itself: the rows are already those of
        // the configuration, and saving them would rewrite it.
        if (!mfSkipGridReload) {
            LoadGridDetails();
            SaveGridData();
        }
        orvex::step(where("cmbChannel_Click"), [&] {
            m_chkAllowFewerCha->setEnabled(orvex::rt::leadingNumber(m_cmbChannel->currentText()) != 1);
        });
    });
}

void XConfigPage::chkAllowFewerCha_Click() {
    orvex::step(where("chkAllowFewerCha_Click"), [&] {
        if (!m_config) orvex::raise(orvex::err::ObjectRequired);
        m_config->setAllowFewerch(m_chkAllowFewerCha->isChecked() ? 1 : 0);
    });
    if (m_design.hideEditOnCount) m_edit->hide();
    m_timeBox->hide();
}

void XConfigPage::testGuideChange() {
    // Settings controls may report changes while Initialize fills them. Those are not edits by the
    // user, so the host hears nothing until mfInitializing is cleared.
    if (!micbCallBack || mfInitializing) return;
    orvex::guarded(where("xtgTestGuideConfig_Change"), [&] { sendEvent(QStringLiteral("Change")); });
}

void XConfigPage::trumpetCurveChange() {
    if (!micbCallBack || mfInitializing) return;
    orvex::guarded(where("xtcTCSettings_Change"), [&] { sendEvent(QStringLiteral("Change")); });
}

// ------------------------------------------------------------------ layout

void XConfigPage::keepPageFont(QWidget* child) {
    // A frame's style sheet font would pass on to its children: they keep the page's.
    child->setStyleSheet(QStringLiteral("%1 color: palette(window-text);")
                             .arg(orvex::designfont::styleSheet(orvex::designfont::standard())));
}

void XConfigPage::moveIfSized(QWidget* w, const QRect& r) {
    // A move that would give a negative size is skipped; the others still apply.
    if (r.width() < 0 || r.height() < 0) return;
    orvex::twips::placeAndNotify(w, r);
}

void XConfigPage::UserControl_Resize() {
    // Works in twips. The test guide keeps its width and the test settings take the rest: a Flow
    // page 13395 wide gives L = 13395 - 2655 - 120 = 10620, a grid 10380 wide and a right-hand
    // column starting at 10740.
    orvex::guarded(where("UserControl_Resize"), [&] {
        using orvex::twips::geometryOf;
        const int W = orvex::twips::fromPixelsX(width());
        const int H = orvex::twips::fromPixelsY(height());
        const QRect tg = geometryOf(m_fraTGSettings);
        const int L = W - tg.width() - 120;
        moveIfSized(m_fraTestSettings, QRect(0, 0, L, H));
        const QRect g = geometryOf(m_grid);
        moveIfSized(m_grid, QRect(g.x(), g.y(), L - 240, H - 120 - g.y()));
        if (m_fraTCSettings) {
            // Both right-hand frames get this height with a gap of 120 between them. At a page
            // height of 5505 the half is 2692.5, which rounds to the even 2692, so the lower frame
            // starts at 2812 and ends at 5504.
            const int hh = static_cast<int>(orvex::rt::roundHalfEven((H - 120) / 2.0));
            const QRect tc = geometryOf(m_fraTCSettings);
            moveIfSized(m_fraTCSettings, QRect(L + 120, 0, tc.width(), hh));
            // Read back instead of reusing hh, because the move may have been skipped or rounded
            // to whole pixels.
            const QRect tcNow = geometryOf(m_fraTCSettings);
            const QRect x = geometryOf(m_xtcTCSettings);
            moveIfSized(m_xtcTCSettings,
                        QRect(120, x.y(), tcNow.width() - 120 - 60, tcNow.height() - 120 - x.y()));
            moveIfSized(m_fraTGSettings, QRect(L + 120, tcNow.height() + 120, tg.width(), hh));
        } else {
            moveIfSized(m_fraTGSettings, QRect(L + 120, 0, tg.width(), H));
        }
        const QRect tgNow = geometryOf(m_fraTGSettings);
        const QRect x = geometryOf(m_xtgTestGuideConfig);
        moveIfSized(m_xtgTestGuideConfig,
                    QRect(120, 360, tgNow.width() - x.x() - 60, tgNow.height() - 120 - 360));
        if (m_design.usesCombine && m_grid->columns() >= 1) ResizeCustomCtl();
    });
}

void XConfigPage::ResizeCustomCtl() {
    orvex::guarded(where("ResizeCustomCtl"), [&] {
        // Spans the caption over the columns after splitAfter. Column widths are in pixels and the
        // grid's geometry in twips, hence the factors. With the Dual Flow table's widths unfitted,
        // 15 twips to a pixel and no scrolling, sl is 440 and sr 190, so x = 120 + 6600 = 6720 and
        // the width starts as 2850.
        const int tx = orvex::twips::perPixelX();
        const int ty = orvex::twips::perPixelY();
        const int split = m_design.splitAfter;
        double sl = 0;
        double sr = 0;
        for (int c = 1; c <= m_grid->columns(); ++c)
            (c <= split ? sl : sr) += m_grid->columnWidth(c - 1);
        const QRect g = orvex::twips::geometryOf(m_grid);
        const double o = m_grid->columnOffset();
        const double x = g.x() + tx * sl + tx * o;
        double wc = tx * sr;
        if (m_design.pcaCombineWidth) {
            wc = orvex::rt::roundHalfEven(o / 2 + wc + 100);
            if (!(g.width() > x - 120 + wc)) wc = wc - 30 - ((x - 120 + wc) - g.width());
        } else {
            wc = wc + o;
            // Trims a caption that would reach past the grid. In the Dual Flow case 6720 - 120 +
            // 2850 = 9450 exceeds the grid's 8895 by 555, which leaves 2850 - 30 - 555 = 2265.
            // Placed at 6730, it ends at 8995, inside the grid's right edge at 9015.
            if (g.width() > x - 120 + wc)
                wc = wc - 30;
            else
                wc = wc - 30 - ((x - 120 + wc) - g.width());
        }
        // Nothing of the caption's columns is left in view. A later call with a positive width
        // shows it again.
        if (wc <= 0) {
            m_xtCombine->hide();
            return;
        }
        m_xtCombine->show();
        orvex::twips::placeAndNotify(m_xtCombine, QRect(static_cast<int>(std::lround(x + 10)), g.y() + 15,
                                                        static_cast<int>(std::lround(wc)),
                                                        ty * m_grid->headerHeight() - 30));
    });
}

// ------------------------------------------------------------------ the grid

int XConfigPage::chosenCount() const {
    return orvex::rt::toLong(orvex::rt::leadingNumber(m_cmbChannel->currentText()));
}

int XConfigPage::savedRowCount() const {
    // While the list has no selection (a count it does not offer), the rows shown are the
    // configuration's: they are saved as they are, never as none.
    if (m_cmbChannel->currentIndex() < 0) return m_grid->rows();
    return chosenCount();
}

void XConfigPage::LoadGridDetails() {
    orvex::guarded(where("LoadGridDetails"), [&] {
        const int chosen = chosenCount();
        // Growing keeps the rows there are and appends defaults; shrinking cuts from the end. From
        // 4 rows, choosing 6 adds rows 5 and 6, while choosing 2 drops rows 3 and 4 with their
        // values, and going back to 4 brings defaults. The configuration's count must already be
        // the chosen one.
        if (chosen > m_grid->rows()) {
            const int32_t last = std::min(m_config->ChannelSelect(), MaxChannels);
            m_grid->setRedraw(false);
            for (int r = m_grid->rows() + 1; r <= last; ++r)
                cells().appendDefaultRow(r, [this](int col) { return defaultOf(col); });
            m_grid->setRedraw(true);
        } else {
            m_grid->setRows(chosen);
        }
    });
}

void XConfigPage::SaveGridData() {
    orvex::guarded(where("SaveGridData"), [&] {
        QStringList rows;
        // The smaller of the two counts, so rows the grid does not have are not read, even if
        // LoadGridDetails failed to add them.
        const int count = std::min(savedRowCount(), m_grid->rows());
        const QString channel = T(QStringLiteral("21002::Channel #"));
        for (int r = 1; r <= count; ++r) {
            // Each row becomes one text with its fields joined by "#", and the whole set replaces
            // the configuration's rows on each call. Column 1 is then rewritten, which puts the
            // channel caption back if something else was written there.
            rows << cells().rowFields(r).join(QLatin1Char('#'));
            m_grid->setCellText(r, 1, channel + QLatin1Char(' ') + QString::number(r));
        }
        if (!m_config) orvex::raise(orvex::err::ObjectRequired);
        m_config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    });
}

void XConfigPage::hideEditors() {
    m_edit->hide();
    m_timeBox->hide();
}

void XConfigPage::openNumberEditor(int row, int col) {
    m_timeBox->hide();
    // At this point mlEditRow and mlEditCol may still name the previous cell. Without the flag,
    // loading the new text would run txtEdit_Change and write it into that old cell.
    mfInitializing = true;
    orvex::step(where("vbalGridDetails_RequestEdit"), [&] { m_edit->setText(m_grid->cellText(row, col)); });
    mfInitializing = false;
    const QRect g = orvex::twips::geometryOf(m_grid);
    const QRect cell = m_grid->cellBoundary(row, col);
    orvex::twips::place(m_edit, QRect(g.x() + cell.x(), g.y() + cell.y(), cell.width(), cell.height()));
    // The whole text is selected, so the first character typed replaces the old number.
    m_edit->setSelection(0, m_edit->text().size());
    m_edit->show();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->raise();
}

QString XConfigPage::prefillText(int row) const {
    return orvex::guarded(
        where("vbalGridDetails_RequestEdit"),
        [&] {
            // Works out how long the volume takes at the flow: 20 at 500 is 0.04 hours, or 144
            // seconds. A flow of 0 raises and falls back to 99:59, and a result of more than 99
            // hours is held to 99:59 as well.
            const auto [volume, flow] = prefillVolumeFlow(row);
            if (flow == 0) orvex::raise(orvex::err::DivisionByZero);
            const float hours = static_cast<float>(volume) / static_cast<float>(flow);
            const float seconds = hours * 3600.0f;
            const QString text =
                OrvexQuelo4::MUtils::SecondsToTimeStringAltered(orvex::rt::toLong(std::fabs(seconds)));
            if (orvex::rt::leadingNumber(text.section(QLatin1Char(':'), 0, 0)) > 99)
                return QStringLiteral("99:59");
            return text;
        },
        QStringLiteral("99:59"));
}

void XConfigPage::openTimeBox(int row, int col, bool prefill, bool lockout) {
    m_edit->hide();
    // Has to precede SetValue below, which takes the box's time from the cell.
    if (prefill) m_grid->setCellText(row, col, prefillText(row));
    // The box belongs to this cell from now on: its every change goes here, even the one that
    // SetValue raises.
    m_boxRow = row;
    m_boxCol = col;
    m_timeBox->SetValue(m_grid->cellText(row, col));
    const QRect g = orvex::twips::geometryOf(m_grid);
    const QRect cell = m_grid->cellBoundary(row, col);
    // A lockout box is set in by five times the grid's left edge, 600 twips where that edge is
    // 120. In a cell 1800 wide the limit below is 120 + 1800 - 1080 = 840, so 600 stands; in one
    // 1200 wide it is 240 and the box moves left to that. In a cell narrower than the box, the
    // cell's left edge wins.
    int left = lockout ? 5 * g.x() + cell.x() : g.x() + cell.x() + 20;
    // In a column narrowed to fit the page the box stays inside its cell.
    left = std::max(g.x() + cell.x(),
                    std::min(left, g.x() + cell.x() + cell.width() - ConfigPageGrid::kTimeBoxWidth));
    orvex::twips::place(m_timeBox,
                        QRect(left, g.y() + cell.y(), ConfigPageGrid::kTimeBoxWidth, cell.height()));
    m_timeBox->show();
    m_timeBox->setFocus(Qt::OtherFocusReason);
    m_timeBox->raise();
}

void XConfigPage::vbalGridDetails_RequestEdit(int row, int col, int /*keyAscii*/, bool& cancel) {
    orvex::guarded(where("vbalGridDetails_RequestEdit"), [&] {
        // Recorded before an editor opens, because storeTyped and the check on leaving the editor
        // take their column from here. A column outside the table is treated as a row header and
        // opens nothing.
        mvRequestRow = row;
        mlRequestCol = col;
        const CellKind kind = col >= 1 && col <= static_cast<int>(m_columns.size()) ? m_columns[col - 1].kind
                                                                                    : CellKind::RowHeader;
        bool openBox = false;
        bool prefill = false;
        switch (kind) {
        case CellKind::Number:
            // The open box's time goes back to the cell it was opened on, not to the row that a
            // request recorded last.
            if (m_design.boxTimeOnNumberRequest && m_boxRow >= 1 && m_boxRow <= m_grid->rows() &&
                m_timeBox->isVisible())
                orvex::step(where("vbalGridDetails_RequestEdit"),
                            [&] { m_grid->setCellText(m_boxRow, m_boxCol, m_timeBox->Value(0).left(5)); });
            openNumberEditor(row, col);
            break;
        case CellKind::Lockout:
            openTimeBox(row, col, false, true);
            break;
        case CellKind::Time:
            openBox = true;
            // A row that is not ticked yet gets its tick and a worked-out time. On a ticked row
            // the time in the cell is kept and merely opened for editing.
            if (m_grid->cellIcon(row, m_checkCol) == 0) {
                cells().setTicked(row, true);
                prefill = true;
            }
            break;
        case CellKind::Check:
            if (m_grid->cellIcon(row, col) == 0) {
                // Ticking leads straight on to the time cell, so col, the requested column and the
                // grid's current cell all move there. From here on the request counts as one for
                // the time column.
                cells().setTicked(row, true);
                prefill = true;
                openBox = true;
                col = m_timeCol;
                mlRequestCol = m_timeCol;
                goTo(row, m_timeCol);
            } else {
                // Clicking a ticked cell takes the tick away and ends the grid's request.
                cancel = true;
                cells().setTicked(row, false);
                // No editor opens: neither may stay open over a cell it no longer edits.
                hideEditors();
            }
            break;
        case CellKind::RowHeader:
            // No editor opens on a row header: an editor left open would write what is typed
            // next into this cell, where it is lost.
            hideEditors();
            break;
        }
        if (openBox) openTimeBox(row, col, prefill, false);
        // Set after the editor has opened, so until then the pair still names the former cell. col
        // may have become the time column in the Check case. txtEdit_KeyPress steps on from here
        // when Enter is pressed.
        mlEditCol = col;
        mlEditRow = row;
        SaveGridData();
    });
}

void XConfigPage::txtEdit_Change() {
    if (mfInitializing) return;
    orvex::guarded(where("txtEdit_Change"), [&] {
        // Each change is stored at once, without a range check: typing 12 stores 1 and then 12.
        // The range is checked in txtEdit_LostFocus.
        const double value = orvex::rt::toSingle(orvex::rt::leadingNumber(m_edit->text()));
        const int row = m_design.changeOnTyping ? mvRequestRow : mlEditRow;
        const int col = m_design.changeOnTyping ? mlRequestCol : mlEditCol;
        orvex::step(where("txtEdit_Change"),
                    [&] { m_grid->setCellText(row, col, orvex::rt::singleText(static_cast<float>(value))); });
        // Pages that report typing raise if there is no configuration and send Change after
        // storing. The others return quietly without one and send no event.
        if (m_design.changeOnTyping) {
            orvex::step(where("txtEdit_Change"), [&] {
                if (!m_config) orvex::raise(orvex::err::ObjectRequired);
                storeTyped(mlRequestCol, orvex::rt::toLong(value));
            });
            sendEvent(QStringLiteral("Change"));
            return;
        }
        if (!m_config) return;
        storeTyped(mlRequestCol, orvex::rt::toLong(value));
    });
}

void XConfigPage::txtEdit_KeyPress(int& keyAscii) {
    orvex::guarded(where("txtEdit_KeyPress"), [&] {
        // The code goes back by reference to EditorTextBox, which drops the key if it is 0. The
        // character is not in the text yet, so the save below covers the text as it was before
        // this key.
        keyAscii = OrvexQuelo4::MUtils::ValidateChar(
            static_cast<int16_t>(keyAscii), QStringLiteral("0123456789") + QChar(8) + QStringLiteral(".,"));
        SaveGridData();
        if (keyAscii != 13 || !m_design.hasEnterStep) return;
        if (mlEditCol <= m_grid->columns()) {
            // Checks the entry as if the box had lost the focus, and moves on if it passes. On the
            // Flow page Enter goes from the rate in column 2 to the volume in column 3, then to
            // the tick in column 4, where a row not yet ticked is ticked and the time box opens.
            txtEdit_LostFocus();
            if (!mfEditRejected) {
                bool cancel = false;
                vbalGridDetails_RequestEdit(mlEditRow, mlEditCol + 1, 13, cancel);
            }
            mfEditRejected = false;
        } else {
            hideEditors();
        }
    });
}

void XConfigPage::txtEdit_LostFocus() {
    orvex::guarded(where("txtEdit_LostFocus"), [&] {
        const QString text = m_edit->text();
        const double value = orvex::rt::leadingNumber(text);
        // A text holding the translated channel caption is a row's name and not a number, so being
        // out of range does not reject it.
        const bool caption = text.contains(T(QStringLiteral("21002::Channel #")));
        const int col = mlRequestCol;
        // Just number columns are checked. When Enter or a click has already moved the request to
        // a tick or time column, the later loss of focus does nothing but save.
        if (col >= 2 && col <= static_cast<int>(m_columns.size()) &&
            m_columns[col - 1].kind == CellKind::Number) {
            const Column& rule = m_columns[col - 1];
            bool rejected = false;
            const bool inRange = vti::SettingsRowRule::inRange(value, rule.bound);
            // The two rules differ for a caption text whose leading number is negative: the first
            // accepts it, the second rejects it. Without the caption, both reject a value out of
            // range.
            if (m_design.captionRule == CaptionRule::AcceptsAnything)
                rejected = !caption && !inRange;
            else
                rejected = value < 0 || (!inRange && !caption);
            if (rejected) {
                // If Enter led here, the editor still has the focus while the message shows.
                // EditorTextBox does not report a switch to another window as lost focus, so the
                // check is not run a second time.
                orvex::msgbox::show(T(rule.message), orvex::msgbox::OkOnly | orvex::msgbox::Exclamation,
                                    T(QStringLiteral("20952::Orvex Quelo-4 Plus Plug-In")));
                // Written before the cell is requested again, because openNumberEditor loads the
                // editor from the cell. The user then finds the replacement selected and ready to
                // be overtyped.
                m_grid->setCellText(mvRequestRow, col, QString::number(rule.replacement));
                afterRejected(col);
                bool cancel = false;
                vbalGridDetails_RequestEdit(mvRequestRow, col, 0, cancel);
                goTo(mvRequestRow, col);
                // Tells the Enter step in txtEdit_KeyPress to stay on this cell instead of opening
                // the next one.
                mfEditRejected = true;
            }
        }
        SaveGridData();
    });
}

void XConfigPage::timeBox_ValueChanged() {
    orvex::guarded(where("XTimeBoxTimeReached_ValueChanged"), [&] {
        // Only into the cell the box was opened on; before it was ever opened, it has none.
        if (m_boxRow < 1 || m_boxRow > m_grid->rows()) return;
        // The cell takes the first five characters of the box's text. m_boxRow and m_boxCol are
        // used because the requested cell may have changed while the box was open.
        m_grid->setCellText(m_boxRow, m_boxCol, m_timeBox->Value(0).left(5));
        SaveGridData();
    });
}

void XConfigPage::goTo(int row, int col) {
    // The grid ends an edit it holds on another cell when the page moves it on outside the
    // grid's own request (Enter, a rejected entry); the editor the page has just opened on the
    // cell is not what that ends.
    const bool outer = std::exchange(m_goingToCell, true);
    orvex::step(where("vbalGridDetails_RequestEdit"), [&] { m_grid->goToCell(row, col); });
    m_goingToCell = outer;
}

void XConfigPage::vbalGridDetails_CancelEdit() {
    if (m_goingToCell) return;
    orvex::guarded(where("vbalGridDetails_CancelEdit"), [&] { hideEditors(); });
}

void XConfigPage::vbalGridDetails_ScrollChange() {
    orvex::guarded(where("vbalGridDetails_ScrollChange"), [&] {
        // The editors were placed over a cell's former position and do not move with the grid, so
        // they close. The combined caption stays and is placed again from the new column offset.
        hideEditors();
        if (m_design.usesCombine) ResizeCustomCtl();
        // Giving the list the focus also clears mfSkipGridReload through eventFilter, so a count
        // chosen next changes the rows.
        if (m_cmbChannel->isVisible()) m_cmbChannel->setFocus(Qt::OtherFocusReason);
    });
}
