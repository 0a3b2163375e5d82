#pragma once

#include "plugin/foundation/XText.h"

namespace OrvexQuelo4 {

// The alert about instantaneous flow rates above 1000 ml/h that the test guide window lays over
// its views: the message naming the channels, wrapped at the alert's design width, and its place
// below an anchor the window chooses.
class FlowRateAlert : public XText {
    Q_OBJECT
public:
    explicit FlowRateAlert(QWidget* parent);

    // The message for "1,3," (channels 1 and 3; the piece after the last "," is no channel):
    // "... on Channel #1 and Channel #3. ..."; the alert takes the lines it needs.
    void setChannels(const QString& sChannels);
    // Centred across the anchor's x, standing below its y (twips).
    void placeBelow(double x, double y);
};

} // namespace OrvexQuelo4
