#pragma once

#include "plugin/views/XDetailedResultPage.h"

namespace OrvexQuelo4 {

// The detailed result page of the Dual Flow test (300), "OrvexQuelo4.XDetailedResultDualFlow": per
// channel the flow curve (flc) and the trumpet curve (trc) of its one flow waveform. A click
// that meets the busy flag clears it.
class XDetailedResultDualFlow : public XDetailedResultPage {
    Q_OBJECT
public:
    explicit XDetailedResultDualFlow(QWidget* parent = nullptr);

protected:
    void initializePage(const orvex::HostObjectPtr& vInData) override;
    void lvwMenu_ItemClick(orvex::ListRow* item) override;
    void lvwMenu_ItemCheck(orvex::ListRow* item) override;
    void mccbCallback_ReceivedEvent(const QString& sEventName, const QVariantList& vEventData) override;
    std::shared_ptr<ResultFrame> resultOf(const orvex::HostObjectPtr& vInData) const override;
};

} // namespace OrvexQuelo4
