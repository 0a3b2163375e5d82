#pragma once

#include <QMenu>

// The pop-up menu of the settings panels that chooses a time unit: "[dT]", "[minutes]" and
// "[hh:mm]" (units 0, 1 and 2), at most one of them ticked.
class TimeUnitMenu : public QMenu {
    Q_OBJECT
public:
    // The panel that opens the menu is its parent.
    explicit TimeUnitMenu(QWidget* parent);

    // Opens the menu with `unit` ticked and its items enabled or not, its right edge at x and its
    // top at y (twips in the parent panel); returns the unit ticked when it closes, 0 for none.
    int Select(int unit, int x, int y, bool enabled);
};
