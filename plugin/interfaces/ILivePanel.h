#pragma once

#include "platform/automation/Collection.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class CQuelo4Result;

namespace OrvexQuelo4 {

// The live panel of a test type as the test guide window and the test elements call it
// (XTempResultsFlow, XTempResultsOccl, XTempResultsDualFlow, XTempResultsPCA). The window gets
// its panels from the view factory (plugin/interfaces/GuideViewFactory.h); members of the same name
// mean the same in the four panels.
class ILivePanel : public QWidget {
    Q_OBJECT
public:
    using TextCollectionPtr = std::shared_ptr<orvex::Collection<QString>>;

    using QWidget::QWidget;

    // Keeps the pressure unit text; decides from the kept stop-at-time flag and seconds whether
    // the remaining time shows (flag 1 and seconds above 0).
    virtual void Initialize(const QString& sPressureUnit) = 0;
    // The seconds of the text as the remaining time "hh:mm:ss", kept.
    virtual void TimeRemaining(const QString& sTimeRem) = 0;
    // The stop-at-time flag (0 or 1), kept.
    virtual void TimeRemainingChk(int32_t miTimeRemchk) = 0;
    // Refills the channel list: the parts after "%" when the first item holds one, else "1" to
    // the number of items; the first entry (the occlusion panel: the entry it had) is selected.
    virtual void ChannelSelected(const TextCollectionPtr& mGrid) = 0;
    // Keeps the rows for the per-channel times and shows "00:00:00" as elapsed and remaining.
    virtual void InitTimeIndicators(const TextCollectionPtr& mGridTime) = 0;
    // The latest complete record of the channel chosen in the panel; none is ignored.
    virtual void DisplayResults(const std::shared_ptr<CQuelo4Result>& result) = 0;
    // The occlusion panel's form, with a text every caller passes empty.
    virtual void DisplayResults(const std::shared_ptr<CQuelo4Result>& result, const QString& sText) {
        (void)sText;
        DisplayResults(result);
    }
    // Remaining seconds of a channel; channel -1 means the run stopped.
    virtual void DisplayRemTime(int32_t lChannel, int32_t lSeconds) = 0;
    // Refreshes the channel data and shows the chosen channel's values.
    virtual void SelectedComboCtl() = 0;
    virtual void ClearValues() = 0;

    // The PCA panel's own settings, as texts; the other panels have none.
    virtual void LoadingDose(const QString& sValue) { (void)sValue; }
    virtual void BolusVolume(const QString& sValue) { (void)sValue; }
    virtual void LockOutTime(const QString& sValue) { (void)sValue; }

    // Set False by the test elements at every start; nothing in the panels reads it.
    bool ComboVisited = false;

signals:
    // The panel's re-test button: the channel-info item of the chosen channel and its text in
    // the channel list.
    void RetestTheChannel(const QString& sData, const QString& sKey);
};

} // namespace OrvexQuelo4
