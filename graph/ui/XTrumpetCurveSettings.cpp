/*
 * Edits one trumpet-curve setting, filled either from a preset in the registry or by the user.
 * Initialize takes the setting, loads the presets and looks for one of the same name; after that,
 * user input goes straight into m_setting and is reported by Change. A preset's fields are
 * read-only until the user types another name, which unlocks the setting. While m_updateDepth is
 * above zero the code itself is filling the fields, and their handlers do nothing. A position in
 * the combo box is also the index into m_presets.
 */
#include "graph/ui/XTrumpetCurveSettings.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/MUtils.h"
#include "graph/ui/GraphPictures.h"
#include "graph/ui/ParseMessages.h"
#include "graph/ui/PropertyBag.h"
#include "graph/ui/SkipStep.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/registry/RegistryKey.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>

namespace twips = orvex::twips;

using MUtils::translated;

namespace {

// Defaults shared by ReadProperties and WriteProperties, which must agree on what a missing entry
// means.
constexpr uint32_t kSettingsBackColor = orvex::ole::SysButtonFace;
constexpr uint32_t kSettingsForeColor = orvex::ole::SysWindowText;

// Base colours the text fields and Window the panel itself, so one call serves either.
void setBackground(QWidget* w, uint32_t oleColor) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, orvex::ole::toColor(oleColor));
    pal.setColor(QPalette::Window, orvex::ole::toColor(oleColor));
    w->setPalette(pal);
}

void setTextColor(QWidget* w, uint32_t oleColor) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, orvex::ole::toColor(oleColor));
    pal.setColor(QPalette::WindowText, orvex::ole::toColor(oleColor));
    w->setPalette(pal);
}

} // namespace

XTrumpetCurveSettings::XTrumpetCurveSettings(QWidget* parent)
    : QWidget(parent), m_combo(new QComboBox(this)), m_refresh(new QToolButton(this)),
      m_spanLabel(new QLabel(this)), m_popUp(new QLabel(this)), m_spans(new QLineEdit(this)),
      m_description(new QPlainTextEdit(this)), m_menu(new TimeUnitMenu(this)) {
    setAutoFillBackground(true);
    m_combo->setEditable(true);
    // Keeps a typed name from becoming a list entry on Enter, which would break the match between
    // list positions and m_presets.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    twips::placeAndNotify(m_combo, QRect(0, 0, 2055, 315));
    m_refresh->setIcon(GraphPictures::refresh());
    m_refresh->setToolTip(translated(QStringLiteral("20578::Redraw graph with new settings.")));
    twips::placeAndNotify(m_refresh, QRect(2025, 0, 270, 300));
    m_refresh->hide();
    m_spanLabel->setText(translated(QStringLiteral("20577::Time spans %%1:")));
    m_spanLabel->adjustSize();
    twips::placeAndNotify(m_spanLabel, QRect(0, 360, twips::fromPixelsX(m_spanLabel->width()),
                                             twips::fromPixelsY(m_spanLabel->height())));
    // Labels give no click signal, so eventFilter opens the unit menu for the caption and the
    // arrow.
    m_spanLabel->installEventFilter(this);
    m_popUp->installEventFilter(this);
    twips::placeAndNotify(m_popUp, QRect(1905, 435, 135, 75));
    twips::placeAndNotify(m_spans, QRect(0, 600, 2295, 285));
    twips::placeAndNotify(m_description, QRect(0, 960, 2295, 645));
    m_description->setReadOnly(true);
    setBackground(m_spans, kSettingsBackColor);
    setBackground(m_description, kSettingsBackColor);

    // activated reports the user's choice and not setCurrentIndex, so DisplaySetting has to call
    // ApplyPreset itself.
    connect(m_combo, &QComboBox::activated, this, [this](int) {
        if (!m_setting || m_updateDepth > 0) return;
        skipStep([&] { ApplyPreset(); });
    });
    // textEdited fires for typing, not for setEditText. A typed name parts the setting from its
    // preset: it is unlocked and renamed, and its fields open for editing. The entry in m_presets
    // is untouched, as m_setting is a separate object.
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_setting || m_updateDepth > 0 || m_locked) return;
        skipStep([&] {
            m_setting->setLocked(false);
            m_setting->setName(text);
            SetEditable(true);
        });
        emit Change();
    });
    // textChanged also fires for setText, so without the depth check filling the field would parse
    // its text back into m_setting.
    connect(m_spans, &QLineEdit::textChanged, this, [this] {
        if (!m_setting || m_updateDepth > 0) return;
        skipStep([&] { checkSpans(); });
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_setting || m_updateDepth > 0) return;
        skipStep([&] { m_setting->setDescription(m_description->toPlainText()); });
        emit Change();
    });
    // Hands out the live setting, not a copy, so a receiver that keeps it sees later edits too.
    connect(m_refresh, &QToolButton::clicked, this, [this] { emit ObsWndChange(m_setting); });
    layoutControls();
}

void XTrumpetCurveSettings::setBackColor(uint32_t oleColor) {
    m_backColor = oleColor;
    setBackground(this, oleColor);
    emit PropertyChanged(QStringLiteral("BackColor"));
}

void XTrumpetCurveSettings::setForeColor(uint32_t oleColor) {
    m_foreColor = oleColor;
    setTextColor(m_spanLabel, oleColor);
    emit PropertyChanged(QStringLiteral("ForeColor"));
}

QFont XTrumpetCurveSettings::Font() const {
    return m_spanLabel->font();
}

// adjustSize comes before placePopUp, which takes the label's pixel size to place the arrow.
void XTrumpetCurveSettings::setFont(const QFont& font) {
    m_spanLabel->setFont(font);
    m_spanLabel->adjustSize();
    placePopUp();
    emit PropertyChanged(QStringLiteral("Font"));
}

void XTrumpetCurveSettings::setDropDownPicture(const QPixmap& picture) {
    m_dropDown = picture;
    m_popUp->setPixmap(picture);
    emit PropertyChanged(QStringLiteral("DropDownPicture"));
}

// The combo box takes over the button's width when the button is hidden, hence the new layout.
void XTrumpetCurveSettings::setShowRefreshButton(bool show) {
    m_showRefresh = show;
    m_refresh->setVisible(show);
    emit PropertyChanged(QStringLiteral("ShowRefreshButton"));
    layoutControls();
}

// Two locks are combined, the panel's own and the setting's. Unlocking the panel while it shows a
// preset reopens the name but leaves the spans and description read-only. With the lock on,
// eventFilter ignores both the caption and the hidden arrow.
void XTrumpetCurveSettings::setLocked(bool lock) {
    if (lock == m_locked) return;
    m_locked = lock;
    m_combo->lineEdit()->setReadOnly(lock);
    const bool settingLocked = m_setting && m_setting->Locked();
    m_spans->setReadOnly(lock || settingLocked);
    m_description->setReadOnly(lock || settingLocked);
    m_popUp->setVisible(!lock);
}

// Shares the caller's object, so later edits change it in place. Change can be emitted from in
// here, when the name matches a preset and ApplyPreset runs.
void XTrumpetCurveSettings::Initialize(const std::shared_ptr<CTrumpetCurveSetting>& cts) {
    ++m_updateDepth;
    m_setting = cts;
    // Lowers the depth however the function is left, exceptions included. It is a counter and not
    // a flag because ApplyPreset raises it again from within: 0, 1, 2, 1, 0.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_updateDepth};
    LoadPresets();
    DisplaySetting();
}

void XTrumpetCurveSettings::LoadPresets() {
    m_presets.clear();
    orvex::RegistryKey key;
    // Without the key the preset list stays empty, and DisplaySetting then shows a setting with
    // its own values.
    if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                     QString::fromLatin1(CTrumpetCurveSetting::PresetsKey)))
        return;
    const int count = key.SubKeyCount();
    int failed = 0;
    // SubKey is called from 1 while the K numbers start at 0, and a failed entry's number is used
    // again. With three keys of which the second fails, the first is K0 and the third is 3 - 1 -
    // 1, so K1.
    for (int i = 1; i <= count; ++i) {
        auto preset = std::make_shared<CTrumpetCurveSetting>();
        preset->Initialize(QStringLiteral("K%1").arg(i - 1 - failed));
        preset->setLocked(true);
        // Stays false if the step ends before RegLoad returns, so such a key counts as failed too.
        bool loaded = false;
        skipStep([&] {
            const orvex::RegistryKey sub = key.SubKey(i);
            loaded = preset->RegLoad(&sub);
        });
        if (loaded)
            m_presets.push_back(preset);
        else
            ++failed;
    }
}

// A preset with the setting's name replaces the setting's contents, even where they differed.
// Otherwise the setting's own values are shown and, unless the panel is locked, can be edited.
void XTrumpetCurveSettings::DisplaySetting() {
    const QString name = m_setting ? m_setting->Name() : QString();
    m_combo->clear();
    int found = -1;
    for (size_t i = 0; i < m_presets.size(); ++i) {
        m_combo->addItem(m_presets[i]->Name());
        if (m_presets[i]->Name() == name) found = int(i); // the last of equal names wins
    }
    if (found >= 0) {
        m_combo->setCurrentIndex(found);
        ApplyPreset();
        SetEditable(false);
        return;
    }
    if (!m_setting) return;
    // Adding the first item to an empty combo box selects it, so the selection is cleared here.
    // That empties the edit text as well, which is why the name goes in afterwards.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(m_setting->Name());
    m_spans->setText(m_setting->TimeSpansString());
    setSpanCaption(m_setting->Unit());
    m_description->setPlainText(m_setting->Description());
    SetEditable(true);
}

// Fills m_setting from the chosen preset instead of pointing it at the preset, so whoever shares
// the setting keeps the same object. The raised depth keeps the setText calls from being taken for
// user edits.
void XTrumpetCurveSettings::ApplyPreset() {
    ++m_updateDepth;
    skipStep([&] {
        const int position = m_combo->currentIndex();
        // Leaves only the lambda, so the depth is still lowered at the end.
        if (!m_setting || position < 0 || position >= int(m_presets.size())) return;
        const CTrumpetCurveSetting& preset = *m_presets[size_t(position)];
        m_spans->setText(preset.TimeSpansString());
        m_description->setPlainText(preset.Description());
        setSpanCaption(preset.Unit());
        m_setting->CopyFrom(preset);
        // Set after the copy; this lock is what setLocked and SelectTimeUnit check to treat the
        // setting as fixed.
        m_setting->setLocked(true);
        SetEditable(false);
        emit Change();
    });
    --m_updateDepth;
}

// fEditable tells whether the setting may change, and the panel's lock can only restrict that
// further. The background follows fEditable alone.
void XTrumpetCurveSettings::SetEditable(bool fEditable) {
    const uint32_t back = fEditable ? orvex::ole::SysWindowBackground : m_backColor;
    m_spans->setReadOnly(!fEditable || m_locked);
    m_description->setReadOnly(!fEditable || m_locked);
    setBackground(m_spans, back);
    setBackground(m_description, back);
}

// Shows the unit without storing it; chooseUnit does that separately. The arrow moves along
// because the caption's width changes with the unit.
void XTrumpetCurveSettings::setSpanCaption(int unit) {
    m_spanLabel->setText(
        translated(QStringLiteral("20302::Time spans %%1"), {MUtils::TimeUnitCaption(unit)}));
    m_spanLabel->adjustSize();
    placePopUp();
}

// Writes the label's pixel size back in twips before using its geometry. A label at 0, 360 and
// 1500 wide puts the arrow at 1515, 435.
void XTrumpetCurveSettings::placePopUp() {
    twips::placeAndNotify(m_spanLabel,
                          QRect(twips::geometryOf(m_spanLabel).left(), twips::geometryOf(m_spanLabel).top(),
                                twips::fromPixelsX(m_spanLabel->width()),
                                twips::fromPixelsY(m_spanLabel->height())));
    twips::placeAndNotify(
        m_popUp, QRect(twips::geometryOf(m_spanLabel).left() + twips::geometryOf(m_spanLabel).width() + 15,
                       twips::geometryOf(m_spanLabel).top() + 75, twips::geometryOf(m_popUp).width(),
                       twips::geometryOf(m_popUp).height()));
}

// Parses straight into m_setting, unlike the range in XGraphSettings, which is tested on a spare
// object first. Change goes out only on success, ParseStatus either way and with the message
// untranslated.
void XTrumpetCurveSettings::checkSpans() {
    const EParseStatus status = m_setting->Parse(m_spans->text());
    const QString message = parseStatusMessage(status);
    if (status == epsSuccess) {
        emit Change();
        m_refresh->setEnabled(true);
        setTextColor(m_spans, orvex::ole::SysWindowText);
        m_spans->setToolTip(QString());
    } else {
        m_refresh->setEnabled(false);
        setTextColor(m_spans, orvex::ole::Red);
        m_spans->setToolTip(message.isEmpty() ? QString() : translated(message));
    }
    emit ParseStatus(status, message);
}

// The last argument is false while the setting is locked, as it is after ApplyPreset.
int XTrumpetCurveSettings::SelectTimeUnit(int unit, int x, int y) {
    return m_menu->Select(unit, x, y, !(m_setting && m_setting->Locked()));
}

// Choosing the present unit again changes nothing. Parse is not handed a unit here, so the new one
// is stored before checkSpans parses the unchanged text again.
void XTrumpetCurveSettings::chooseUnit() {
    if (!m_setting || m_updateDepth > 0) return;
    const int x = twips::geometryOf(m_popUp).left() + twips::geometryOf(m_popUp).width();
    const int y = twips::geometryOf(m_spanLabel).top() + twips::geometryOf(m_spanLabel).height();
    const int u = SelectTimeUnit(m_setting->Unit(), x, y);
    if (u == m_setting->Unit()) return;
    setSpanCaption(u);
    m_setting->setUnit(ETCTimeUnit(u));
    checkSpans();
}

bool XTrumpetCurveSettings::eventFilter(QObject* watched, QEvent* event) {
    // The arrow needs no lock test of its own, since setLocked hides it. isHidden, unlike
    // isVisible, does not depend on whether a parent is shown.
    if (event->type() == QEvent::MouseButtonPress &&
        ((watched == m_spanLabel && !m_locked) || (watched == m_popUp && !m_popUp->isHidden()))) {
        skipStep([&] { chooseUnit(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void XTrumpetCurveSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    skipStep([&] { layoutControls(); });
}

// For a panel 2295 by 1575 with a button 270 wide and a label 195 high, the button starts at 2025,
// spansTop is 360 + 195 + 30 = 585 and descriptionTop is 585 + 285 + 75 = 945. The description
// gets the remaining 630.
void XTrumpetCurveSettings::layoutControls() {
    const int W = twips::geometryOf(this).width();
    const int H = twips::geometryOf(this).height();
    const int refreshLeft = W - twips::geometryOf(m_refresh).width();
    twips::placeAndNotify(m_refresh,
                          QRect(refreshLeft, twips::geometryOf(m_refresh).top(),
                                twips::geometryOf(m_refresh).width(), twips::geometryOf(m_refresh).height()));
    twips::placeAndNotify(m_combo,
                          QRect(0, 0, m_showRefresh ? refreshLeft : W, twips::geometryOf(m_combo).height()));
    // Has to come before spansTop, which is computed from the label geometry refreshed here.
    placePopUp();
    const int spansTop = twips::geometryOf(m_spanLabel).top() + twips::geometryOf(m_spanLabel).height() + 30;
    twips::placeAndNotify(m_spans, QRect(0, spansTop, W, twips::geometryOf(m_spans).height()));
    const int descriptionTop = spansTop + twips::geometryOf(m_spans).height() + 75;
    twips::placeAndNotify(m_description, QRect(0, descriptionTop, W, H - descriptionTop));
}

// Writes the fields directly, so loading emits no PropertyChanged. The font and the picture keep
// their present values when the bag has none.
void XTrumpetCurveSettings::ReadProperties(const PropertyBag& bag) {
    skipStep([&] {
        m_backColor = bag.ReadProperty(QStringLiteral("BackColor"), kSettingsBackColor).toUInt();
        setBackground(this, m_backColor);
        setBackground(m_spans, m_backColor);
        setBackground(m_description, m_backColor);
    });
    skipStep([&] {
        m_foreColor = bag.ReadProperty(QStringLiteral("ForeColor"), kSettingsForeColor).toUInt();
        setTextColor(m_spanLabel, m_foreColor);
    });
    skipStep([&] {
        const QVariant font = bag.ReadProperty(QStringLiteral("Font"));
        if (font.isValid()) {
            QFont f;
            f.fromString(font.toString());
            m_spanLabel->setFont(f);
        }
    });
    skipStep([&] {
        m_showRefresh = bag.ReadProperty(QStringLiteral("ShowRefreshButton"), false).toBool();
        m_refresh->setVisible(m_showRefresh);
    });
    skipStep([&] {
        const QVariant picture = bag.ReadProperty(QStringLiteral("DropDownPicture"));
        if (picture.isValid()) {
            m_dropDown = picture.value<QPixmap>();
            m_popUp->setPixmap(m_dropDown);
        }
    });
    // Comes last because m_showRefresh decides the combo box's width.
    skipStep([&] { layoutControls(); });
}

// The defaults are those ReadProperties uses. The font is stored only when the label's differs
// from the panel's own, and the picture only when there is one; ReadProperties leaves both alone
// if they are absent.
void XTrumpetCurveSettings::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("BackColor"), m_backColor, kSettingsBackColor);
    bag.WriteProperty(QStringLiteral("ForeColor"), m_foreColor, kSettingsForeColor);
    if (m_spanLabel->font() != QWidget::font())
        bag.WriteProperty(QStringLiteral("Font"), m_spanLabel->font().toString());
    bag.WriteProperty(QStringLiteral("ShowRefreshButton"), m_showRefresh, false);
    if (!m_dropDown.isNull()) bag.WriteProperty(QStringLiteral("DropDownPicture"), m_dropDown);
}
