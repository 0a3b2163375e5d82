#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;

namespace OrvexQuelo4 {

class FTestGuide;

// The hidden form that owns the graph page's channel menu and passes its clicks back to the
// test guide window. Item 0 ("-") is a permanent placeholder (a menu keeps one item while the
// others go); items 1..n are made for the run's channels each time the menu opens.
class FMenu : public QWidget {
    Q_OBJECT
public:
    explicit FMenu(QWidget* parent = nullptr);

    void TestGuideObj(FTestGuide* frmTest) { m_owner = frmTest; }
    FTestGuide* owner() const { return m_owner; }

    QMenu* mnuChannel() const { return m_menu; }
    // The item of the index, or null where none is loaded.
    QAction* mnuChannelMenu(int index) const;
    // Loads item `index` (at its place by index), or returns the one loaded.
    QAction* loadItem(int index);
    void unloadItem(int index);
    // The highest index loaded.
    int highestIndex() const;

    // As a click on item `index`: the owner's ChannelMenu(index), when there is an owner.
    void mnuChannelMenu_Click(int index);

private:
    QMenu* m_menu;
    QList<QAction*> m_items; // by index; null where none is loaded
    QPointer<FTestGuide> m_owner;
};

} // namespace OrvexQuelo4
