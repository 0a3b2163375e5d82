#pragma once

#include "plugin/views/XDetailedResultPage.h"

namespace OrvexQuelo4 {

// The detailed result page of the PCA test (400), "OrvexQuelo4.XDetailedResultPCA": one instant
// flow graph per channel.
class XDetailedResultPCA : public XDetailedResultPage {
    Q_OBJECT
public:
    explicit XDetailedResultPCA(QWidget* parent = nullptr);

protected:
    void initializePage(const orvex::HostObjectPtr& vInData) override;
    void lvwMenu_ItemClick(orvex::ListRow* item) override;
    void lvwMenu_ItemCheck(orvex::ListRow* item) override;
    void mccbCallback_ReceivedEvent(const QString& sEventName, const QVariantList& vEventData) override;
    std::shared_ptr<ResultFrame> resultOf(const orvex::HostObjectPtr& vInData) const override;
};

} // namespace OrvexQuelo4
