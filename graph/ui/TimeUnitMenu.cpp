/*
 * Builds three exclusive, translated unit items once, then lets each Select tick the current unit,
 * show the menu and read the tick back.
 */
#include "graph/ui/TimeUnitMenu.h"

#include "host/HostTranslator.h"
#include "platform/grid/Twips.h"

#include <QActionGroup>

TimeUnitMenu::TimeUnitMenu(QWidget* parent) : QMenu(parent) {
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    static const char* const items[3] = {"20303::[dT]", "20304::[minutes]", "20305::[hh:mm]"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = addAction(
            orvex::HostTranslator::Translate(QStringLiteral("Quelo4"), QString::fromLatin1(items[i])));
        a->setCheckable(true);
        // The unit travels with the action, so Select does not depend on an item's position.
        a->setData(i);
        group->addAction(a);
    }
}

int TimeUnitMenu::Select(int unit, int x, int y, bool enabled) {
    for (QAction* a : actions()) {
        a->setChecked(a->data().toInt() == unit);
        a->setEnabled(enabled);
    }
    const QSize size = sizeHint();
    // Blocks until the menu closes, so the loop below sees the user's choice; dismissing the menu
    // leaves the tick set above. The parent is needed to turn the panel position into a screen
    // position.
    exec(parentWidget()->mapToGlobal(
        QPoint(orvex::twips::toPixelsX(x) - size.width(), orvex::twips::toPixelsY(y))));
    for (QAction* a : actions())
        if (a->isChecked()) return a->data().toInt();
    return 0;
}
