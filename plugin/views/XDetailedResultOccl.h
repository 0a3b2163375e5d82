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
    QString channelName(int32_t channel) const override;
    void setUpGraph() override;
};

} // namespace OrvexQuelo4
