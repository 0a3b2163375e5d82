#include "graph/ui/XGraphChannel.h"

#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

namespace twips = orvex::twips;

XGraph::Design XGraphChannel::channelDesign() {
    Design d;
    d.size = QSize(11880, 5760);
    d.title = QRect(0, 480, 8055, 375);
    d.plot = QRect(30, 960, 11850, 4455);
    d.legends = {QRect(840, 5400, 2625, 255), QRect(2400, 5400, 1935, 255), QRect(3840, 5400, 3810, 255)};
    d.channelLabel = QRect(0, 0, 0, 0);
    d.shadow = QRect(30, 5400, 11850, 375);
    d.scaleX = QRect(10320, 5400, 1230, 300);
    d.scaleY = QRect(60, 855, 300, 1230);
    d.settings = QRect(7200, 840, 2415, 3015);
    d.channelLabelShown = false;
    d.forwardMouseDown = false;
    return d;
}

XGraphChannel::XGraphChannel(QWidget* parent)
    : XGraph(parent, channelDesign()), m_gridDetView(new orvex::GridControl(this)) {
    m_gridDetView->setObjectName(QStringLiteral("vbalGridDetView"));
    m_gridDetView->setFont(orvex::designfont::standard());
    m_gridDetView->setImageList({});
    twips::placeAndNotify(m_gridDetView, QRect(0, 960, 11775, 3975));
    m_gridDetView->hide();
}
