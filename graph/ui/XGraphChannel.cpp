/*
 * Builds a second panel layout by shifting and replacing parts of the base panel's design, passes
 * it to the base constructor, then adds a grid that starts hidden.
 */
#include "graph/ui/XGraphChannel.h"

#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

namespace twips = orvex::twips;

// The graph panel's design 480 twips lower, taller by less than that, with the shadow bar 30
// twips in and no channel label.
XGraph::Design XGraphChannel::channelDesign() {
    constexpr int kLower = 480;
    Design d = graphDesign();
    d.size = QSize(11880, 5760);
    for (QRect* place : {&d.title, &d.plot, &d.scaleX, &d.scaleY, &d.settings})
        place->translate(0, kLower);
    for (QRect& legend : d.legends)
        legend.translate(0, kLower);
    d.channelLabel = QRect(0, 0, 0, 0);
    // Ends at the panel's right edge, 30 + 11850 = 11880, so a new width in d.size needs a new one
    // here.
    d.shadow = QRect(30, 5400, 11850, 375);
    d.channelLabelShown = false;
    d.forwardMouseDown = false;
    return d;
}

// channelDesign is static, so it can run before the base part exists. The grid's parent is this
// panel, which deletes it.
XGraphChannel::XGraphChannel(QWidget* parent)
    : XGraph(parent, channelDesign()), m_gridDetView(new orvex::GridControl(this)) {
    m_gridDetView->setObjectName(QStringLiteral("vbalGridDetView"));
    m_gridDetView->setFont(orvex::designfont::standard());
    m_gridDetView->setImageList({});
    twips::placeAndNotify(m_gridDetView, QRect(0, 960, 11775, 3975));
    m_gridDetView->hide();
}
