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
};

} // namespace OrvexQuelo4
