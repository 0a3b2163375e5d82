#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

namespace orvex {
class CheckList;
class ITestGuideSettings;
class ListRow;
} // namespace orvex

namespace OrvexQuelo4 {

// The editor pages' check list of test-guide options: "Enable Skip button" and "Enable NA
// button" are bits 1 and 2 of the configuration's test-guide settings (ButtonMask, other bits
// kept); "Enable Autostart" and "Auto Advance" are the configuration's own flags, which the
// control only reports (AutoStart, AutoAdvance) for the page to store. Every tick of the user
// raises Change last.
class XTestGuideSettings : public QWidget {
    Q_OBJECT
public:
    explicit XTestGuideSettings(QWidget* parent = nullptr);

    // The states Initialize gives the Autostart and Auto Advance items; the page writes them
    // first. The control never changes them.
    bool mfAutoAdvance = false;
    bool mfAutoStart = false;

    // Fills the ticks from the settings (none: the list is disabled and left as it is); with
    // fAutoStartDisable the Enable Autostart item goes.
    void Initialize(const std::shared_ptr<orvex::ITestGuideSettings>& itgSettings,
                    bool fAutoStartDisable = false);
    void setLocked(bool fLock);

    orvex::CheckList* lstSettings() const { return m_list; }

signals:
    void Change();
    void AutoAdvance(bool fAutoAdvance);
    void AutoStart(bool fAutoStart);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static int32_t StoreMaskBit(int32_t lMask, int32_t lBit, bool fSet);
    void onItemCheck(orvex::ListRow* row);

    orvex::CheckList* m_list;
    std::shared_ptr<orvex::ITestGuideSettings> m_settings;
    int32_t lEnableBtn = 0;
    bool m_initialising = false;
};

} // namespace OrvexQuelo4
