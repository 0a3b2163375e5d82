/*
 * Keeps the channel menu's actions in a list by index, null where none is loaded, and passes each
 * click to the owner as that index. Loading and unloading change list and menu together.
 */
#include "plugin/guide/FMenu.h"

#include "plugin/guide/FTestGuide.h"

#include <QAction>
#include <QMenu>

namespace OrvexQuelo4 {

FMenu::FMenu(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("FMenu"));
    setVisible(false);
    m_menu = new QMenu(QStringLiteral("Channel"), this);
    loadItem(0)->setText(QStringLiteral("-"));
}

QAction* FMenu::mnuChannelMenu(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QAction* FMenu::loadItem(int index) {
    if (index < 0) return nullptr;
    if (QAction* existing = mnuChannelMenu(index)) return existing;
    while (m_items.size() <= index)
        m_items.append(nullptr);
    auto* item = new QAction(m_menu);
    // Its place in the menu follows the index.
    QAction* before = nullptr;
    // The nearest loaded item above the index is the insertion point: with 0 and 3 loaded, item 2
    // goes before 3. Null makes insertAction append.
    for (int i = index + 1; i < m_items.size() && !before; ++i)
        before = m_items[i];
    m_menu->insertAction(before, item);
    connect(item, &QAction::triggered, this, [this, item] { mnuChannelMenu_Click(m_items.indexOf(item)); });
    m_items[index] = item;
    return item;
}

void FMenu::unloadItem(int index) {
    QAction* item = mnuChannelMenu(index);
    if (!item || index == 0) return;
    m_items[index] = nullptr;
    // Trailing nulls are cut so that highestIndex() names a loaded item; gaps in the middle stay.
    while (!m_items.isEmpty() && !m_items.last())
        m_items.removeLast();
    m_menu->removeAction(item);
    delete item;
}

int FMenu::highestIndex() const {
    return static_cast<int>(m_items.size()) - 1;
}

void FMenu::mnuChannelMenu_Click(int index) {
    if (m_owner) m_owner->ChannelMenu(index);
}

} // namespace OrvexQuelo4
