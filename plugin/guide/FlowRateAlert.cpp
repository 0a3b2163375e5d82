#include "plugin/guide/FlowRateAlert.h"

#include "host/HostTranslator.h"
#include "platform/automation/Runtime.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/MUtils.h"

#include <QStringList>

namespace OrvexQuelo4 {

namespace {

// The alert's width as designed, twips.
constexpr int kAlertWidth = 5655;

// Whole twips, halves to the even neighbour.
int roundTwips(double value) {
    return static_cast<int>(orvex::rt::roundHalfEven(value));
}

} // namespace

FlowRateAlert::FlowRateAlert(QWidget* parent) : XText(parent) {
    setObjectName(QStringLiteral("xtAlert"));
    // Its design width: the wrapped message keeps it and takes the lines it needs.
    orvex::twips::place(this, QRect(0, 0, kAlertWidth, 735));
    setVisible(false);
}

void FlowRateAlert::setChannels(const QString& sChannels) {
    QStringList pieces = sChannels.split(QLatin1Char(','));
    pieces.removeLast();
    QString list;
    for (int i = 0; i < pieces.size(); ++i) {
        list += OrvexQuelo4::MUtils::translated(QStringLiteral("21002::Channel #")) + pieces[i];
        if (i == pieces.size() - 2)
            list += QStringLiteral(" and ");
        else if (i < pieces.size() - 2)
            list += QStringLiteral(", ");
    }
    const QString message = OrvexQuelo4::MUtils::translated(
        QStringLiteral("21029::Instantaneous flow rate higher than maximum allowable (1000 ml/hr) on %%1.  "
                       "Accuracy may be lower than specified."),
        {list});
    HeaderCaption(message);
    ResizeCtl();
}

void FlowRateAlert::placeBelow(double x, double y) {
    // Centred across the anchor, but standing below it rather than on it: centred on the page
    // area's top edge it hid the page buttons and the graph's title, and in the four-pane view
    // half of it lay above the window. 375 twips clear the graph's title and the panes' lists.
    constexpr int kBelowAnchor = 375;
    const QRect alert = orvex::twips::geometryOf(this);
    const int left = roundTwips(roundTwips(x) - alert.width() / 2.0);
    const int top = roundTwips(y) + kBelowAnchor;
    orvex::twips::place(this, QRect(left, top, alert.width(), alert.height()));
}

} // namespace OrvexQuelo4
