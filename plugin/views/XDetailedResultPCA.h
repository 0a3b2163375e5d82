#pragma once

#include "plugin/views/XDetailedResultPage.h"

namespace OrvexQuelo4 {

// The detailed result page of the PCA test (400), "OrvexQuelo4.XDetailedResultPCA": one instant
// flow graph per channel.
class XDetailedResultPCA : public XDetailedResultPage {
    Q_OBJECT
public:
    explicit XDetailedResultPCA(QWidget* parent = nullptr);
};

} // namespace OrvexQuelo4
