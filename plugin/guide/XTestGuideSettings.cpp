/*
 * Ties a check list of four options to a shared settings object. The constructor builds the rows
 * once; Initialize keeps the settings and sets the ticks from their button mask and from two flags
 * the page has written beforehand. After that a user's tick goes through onItemCheck, which
 * updates the mask or reports the option by signal.
 */
#include "plugin/guide/XTestGuideSettings.h"

#include "common/Guard.h"
#include "host/HostTranslator.h"
#include "host/ITestGuideSettings.h"
#include "platform/automation/RuntimeError.h"
#include "platform/listview/CheckList.h"
#include "plugin/foundation/PluginWhere.h"
#include "platform/grid/DesignFont.h"

namespace OrvexQuelo4 {

namespace {
// Row keys: the option each item stands for, so that removing Autostart moves no meaning.
const QString kSkip = QStringLiteral("Skip");
const QString kNA = QStringLiteral("NA");
const QString kAutoStart = QStringLiteral("AutoStart");
const QString kAutoAdvance = QStringLiteral("AutoAdvance");
} // namespace

XTestGuideSettings::XTestGuideSettings(QWidget* parent) : QWidget(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    m_list = new orvex::CheckList(this);
    m_list->setObjectName(QStringLiteral("lstSettings"));
    const struct {
        QString key;
        const char* text;
        const char* module;
    } items[] = {{kSkip, "171::Enable Skip button", ""},
                 {kNA, "172::Enable NA button", ""},
                 {kAutoStart, "21028::Enable Autostart", "Quelo4"},
                 {kAutoAdvance, "21027::Auto Advance", "Quelo4"}};
    for (const auto& item : items) {
        orvex::step(PLUGIN_WHERE("XTestGuideSettings", "UserControl_Initialize"), [&] {
            m_list->addRow(item.key, orvex::HostTranslator::Translate(QString::fromLatin1(item.module),
                                                                      QString::fromLatin1(item.text)));
        });
    }
    // Connected after the rows exist, so filling the list cannot reach onItemCheck.
    connect(m_list, &orvex::ListView::itemCheck, this, &XTestGuideSettings::onItemCheck);
}

void XTestGuideSettings::Initialize(const std::shared_ptr<orvex::ITestGuideSettings>& itgSettings,
                                    bool fAutoStartDisable) {
    const char* where = PLUGIN_WHERE("XTestGuideSettings", "Initialize");
    // While this is set onItemCheck returns at once, so the ticks set below are not taken for the
    // user's and written back.
    m_initialising = true;
    m_settings = itgSettings;
    if (!itgSettings) {
        m_list->setEnabled(false);
    } else {
        orvex::step(where, [&] { lEnableBtn = static_cast<int32_t>(itgSettings->ButtonMask()); });
        m_list->setVisible(false);
        // With a mask of 5, 5 & 1 is 1 and ticks Skip, while 5 & 2 is 0 and leaves NA unticked.
        const struct {
            const QString& key;
            bool state;
        } ticks[] = {{kSkip, (lEnableBtn & 1) != 0},
                     {kNA, (lEnableBtn & 2) != 0},
                     {kAutoStart, mfAutoStart},
                     {kAutoAdvance, mfAutoAdvance}};
        for (const auto& tick : ticks) {
            orvex::step(where, [&] {
                // Rows are made in the constructor alone, so one removed by an earlier call is not
                // found here and is skipped.
                if (orvex::ListRow* row = m_list->findRow(tick.key)) row->setChecked(tick.state);
            });
        }
        m_list->setVisible(true);
        // This also undoes an earlier setLocked(true); a page that wants the list locked must call
        // setLocked after Initialize.
        m_list->setEnabled(true);
        if (fAutoStartDisable) {
            orvex::step(where, [&] { m_list->removeRow(kAutoStart); });
        }
    }
    m_initialising = false;
}

void XTestGuideSettings::setLocked(bool fLock) {
    m_list->setEnabled(!fLock);
}

// From mask 5, setting bit 2 gives 7 and clearing bit 1 gives 4; the other bits survive.
int32_t XTestGuideSettings::StoreMaskBit(int32_t lMask, int32_t lBit, bool fSet) {
    return fSet ? (lMask | lBit) : (lMask & ~lBit);
}

void XTestGuideSettings::onItemCheck(orvex::ListRow* row) {
    const char* where = PLUGIN_WHERE("XTestGuideSettings", "lstSettings_ItemCheck");
    if (m_initialising || !row) return;
    const bool state = row->checked();
    const QString option = row->key();
    int32_t mask = 0;
    // The mask is read afresh instead of taken from lEnableBtn, so bits changed in the settings
    // since Initialize are kept.
    orvex::step(where, [&] {
        if (!m_settings) orvex::raise(orvex::err::ObjectRequired);
        mask = static_cast<int32_t>(m_settings->ButtonMask());
    });
    if (option == kSkip)
        mask = StoreMaskBit(mask, 1, state);
    else if (option == kNA)
        mask = StoreMaskBit(mask, 2, state);
    else if (option == kAutoAdvance)
        emit AutoAdvance(state);
    else if (option == kAutoStart)
        emit AutoStart(state);
    orvex::step(where, [&] {
        if (!m_settings) orvex::raise(orvex::err::ObjectRequired);
        m_settings->SetButtonMask(mask);
    });
    // Comes after the store, so a listener that reads the settings finds the new mask.
    emit Change();
}

void XTestGuideSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
}

} // namespace OrvexQuelo4
