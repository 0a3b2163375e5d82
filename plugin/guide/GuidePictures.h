#pragma once

#include <QPixmap>
#include <QString>

namespace OrvexQuelo4 {

// The plug-in's own page-button pictures, by resource name: "GRAPH_FLOW_NORMAL",
// "GRAPH_FLOW_SELECTED", "GRAPH_TRUMPET_NORMAL", "GRAPH_TRUMPET_SELECTED". 32 x 34 pixels on pure
// red, the colour the page buttons' mask makes transparent: a small chart with a peaked line; the
// trumpet pictures cross it with two converging lines; the selected ones put white behind the
// chart. An unknown name gives a null pixmap.
QPixmap guidePicture(const QString& name);

} // namespace OrvexQuelo4
