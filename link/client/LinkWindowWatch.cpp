/*
 * Watches windows registered with the link server and posts WindowClosed when one is hidden or
 * destroyed. Entries are keyed by window id, and a second watch on the same id changes nothing. A
 * report removes the entry and its signal connections, so a window shown again must be passed to
 * watch again.
 */
#include "link/client/LinkWindowWatch.h"

#include "link/client/LinkBus.h"
#include "link/client/LinkConnection.h"

#include <QGuiApplication>

namespace OrvexQueloLink {

LinkWindowWatch& LinkWindowWatch::instance() {
    static LinkWindowWatch* watch = new LinkWindowWatch; // lives with the process
    return *watch;
}

QWindow* LinkWindowWatch::findWindow(int32_t lHwnd) {
    if (lHwnd == 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Only windows that exist on the platform have an id; asking others would create them.
        if (window->handle() && static_cast<int32_t>(window->winId()) == lHwnd) return window;
    }
    return nullptr;
}

void LinkWindowWatch::watch(const QString& server, int32_t lHwnd) {
    if (m_watched.count(lHwnd)) return;
    QWindow* window = findWindow(lHwnd);
    if (!window) return;
    m_watched[lHwnd] = Watched{server, window};
    connect(window, &QWindow::visibleChanged, this, [this, lHwnd](bool visible) {
        if (!visible) report(lHwnd);
    });
    // The QPointer is already null when destroyed is emitted, so forget then skips the disconnect.
    connect(window, &QObject::destroyed, this, [this, lHwnd] { report(lHwnd); });
}

void LinkWindowWatch::forget(int32_t lHwnd) {
    auto it = m_watched.find(lHwnd);
    if (it == m_watched.end()) return;
    if (it->second.window) it->second.window->disconnect(this);
    m_watched.erase(it);
}

void LinkWindowWatch::report(int32_t lHwnd) {
    auto it = m_watched.find(lHwnd);
    if (it == m_watched.end()) return;
    // Copied because forget erases the entry. Forgetting before the post means that a window
    // hidden and then destroyed is reported once.
    const QString server = it->second.server;
    forget(lHwnd);
    LinkConnection::post(server, QString::fromLatin1(LinkBus::kGGlobalsPath), LinkBus::kGGlobalsInterface,
                         "WindowClosed", {static_cast<int>(lHwnd)});
}

} // namespace OrvexQueloLink
