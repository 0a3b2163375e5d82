/*
 * Sets up the common time box base as a white box showing hours and seconds, with only the second
 * delimiter visible and hours uncapped; it adds no logic here.
 */
#include "plugin/editors/XTimeBox.h"

#include "platform/grid/OleColor.h"

XTimeBox::XTimeBox(QWidget* parent)
    : XTimeBoxBase(Design{.object = "XTimeBox",
                          .size = QSize(1035, 270),
                          .backColor = orvex::ole::White,
                          .hoursShown = true,
                          .secondsShown = true,
                          .firstDelimiterShown = false,
                          .secondDelimiterShown = true,
                          .hoursCapped = false,
                          .spinWithoutBox = false},
                   parent) {}
