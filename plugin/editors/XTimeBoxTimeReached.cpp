/*
 * Configures the shared time box for hours and minutes; the behaviour itself stays in the base
 * class.
 */
#include "plugin/editors/XTimeBoxTimeReached.h"

#include "platform/grid/OleColor.h"

// At 270 twips the component is lower than its container, so the base cuts the hours box at 269.
XTimeBoxTimeReached::XTimeBoxTimeReached(QWidget* parent)
    : XTimeBoxBase(Design{.object = "XTimeBoxTimeReached",
                          .size = QSize(1080, 270),
                          .backColor = orvex::ole::White,
                          .hoursShown = true,
                          .secondsShown = false,
                          .firstDelimiterShown = false,
                          .secondDelimiterShown = false,
                          .hoursCapped = true,
                          .spinWithoutBox = false},
                   parent) {}
