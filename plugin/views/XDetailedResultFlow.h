#pragma once

#include "plugin/views/XDetailedResultPage.h"

namespace OrvexQuelo4 {

// The detailed result page of the Flow test (100), "OrvexQuelo4.XDetailedResultFlow": per
// channel the instant flow (flc), the average flow (flv) and the trumpet curve (trc). Without a
// flow result it stays empty and busy for its life.
class XDetailedResultFlow : public XDetailedResultPage {
    Q_OBJECT
public:
    explicit XDetailedResultFlow(QWidget* parent = nullptr);

protected:
    void clearReportFlags(const Waves& waves) override;
    void clearEmptyChannel(const Waves& waves) override;
};

} // namespace OrvexQuelo4
