#pragma once

#include "plugin/views/XDetailedResultPage.h"

namespace OrvexQuelo4 {

// The detailed result page of the Occlusion test (200), "OrvexQuelo4.XDetailedResultOccl": one
// pressure graph per channel, named by the store's Name. It never stops early for a result of
// another kind: each step that needs the result fails on its own.
class XDetailedResultOccl : public XDetailedResultPage {
    Q_OBJECT
public:
    explicit XDetailedResultOccl(QWidget* parent = nullptr);

protected:
    void initializePage(const orvex::HostObjectPtr& vInData) override;
    void lvwMenu_ItemClick(orvex::ListRow* item) override;
    void lvwMenu_ItemCheck(orvex::ListRow* item) override;
    void mccbCallback_ReceivedEvent(const QString& sEventName, const QVariantList& vEventData) override;
    std::shared_ptr<ResultFrame> resultOf(const orvex::HostObjectPtr& vInData) const override;
};

} // namespace OrvexQuelo4
